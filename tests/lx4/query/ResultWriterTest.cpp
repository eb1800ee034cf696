// Writing a query's result into the worksheet: a new range with its titles, default
// look, fitted columns and registered name; refreshes that grow, shrink, gain and lose
// cube areas; empty cubes; and a chart sheet that takes nothing.
#include "../addin/QueryCommandsFixture.h"

#include "lx4/addin/QueryDirector.h"
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/Formatting.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/query/Query.h"
#include "lx4/query/ResultWriter.h"

#include <excel/dispids.h>
#include <server/Home.h>
#include <server/Setup.h>

#include <sqlite3.h>
#include <wrench/MVTools.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const kTypedTitles[] = {"1997", "TRUE", "#N/A", "=N", "-1"};

const char kCountries[] = "result Customers.Country\nresult Measures.Revenue\nsort Customers.Country";

std::string Cities(int rows)
{
    return "result Customers.City\nsort Customers.City\nmaxrows " + std::to_string(rows);
}

class ResultWriter : public QueryCommandsFixture {
protected:
    // Refreshes the range under the cell with the query file rewritten to the text.
    int RefreshAs(const std::string& cell, const std::string& name, const std::string& text)
    {
        script.Answer(2);  // yes, replace the query file
        int code = Store(name, text);
        if (code != 0)
            return code;
        DynamicRangeStruct* entry = Entry(1);
        if (entry == nullptr || !excel().Select(cell))
            return -102;
        return manager->RefreshRange(entry);
    }
    bool NameVisible(const std::string& text)
    {
        LXExcelName name = *XlFindName(text.c_str(), *XlGetActiveWorkbook());
        return XlIsNameVisible(name);
    }

    // The universe "Sales/Made" over a data file of the test's own: the view numbers
    // (1 to 70000) and the table texts of the given values, in order. anna may use it.
    void AddMadeUniverse(const std::vector<std::string>& texts = {})
    {
        const std::string file = (server::UniverseDataDir() / "made.db").string();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        std::string sql =
            "CREATE VIEW numbers AS WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n "
            "WHERE v < 70000) SELECT v FROM n;"
            "CREATE TABLE texts(position INTEGER, code TEXT);";
        for (size_t i = 0; i < texts.size(); ++i) {
            char* quoted = sqlite3_mprintf("INSERT INTO texts VALUES(%d, %Q);", int(i + 1), texts[i].c_str());
            sql += quoted;
            sqlite3_free(quoted);
        }
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);

        server::UniverseSpec spec;
        spec.domain = "Sales";
        spec.name = "Made";
        spec.longName = "Made";
        spec.dataFile = "made.db";
        auto item = [&](const char* cls, const char* kind, const char* name, const char* expression,
                        const char* table, const char* type) {
            server::UniverseItemSpec i;
            i.className = cls;
            i.kind = kind;
            i.name = name;
            i.expression = expression;
            i.sourceTable = table;
            i.dataType = type;
            spec.items.push_back(i);
        };
        item("", "class", "Numbers", "", "", "text");
        item("Numbers", "dimension", "N", "numbers.v", "numbers", "number");
        item("Numbers", "dimension", "N2", "numbers.v", "numbers", "number");
        item("Numbers", "dimension", "M", "numbers.v", "numbers", "number");
        // Object names that typed input would read as a number, a truth value, an
        // error and a formula.
        for (const char* title : kTypedTitles)
            item("Numbers", "dimension", title, "numbers.v", "numbers", "number");
        item("", "class", "Texts", "", "", "text");
        item("Texts", "dimension", "Position", "texts.position", "texts", "number");
        item("Texts", "dimension", "Code", "texts.code", "texts", "text");
        server::AllowUniverse(server::AddUniverse(spec), "anna");
        ASSERT_EQ(manager->RefreshUniverseCache(), 0);
        made = Folder("Sales", "Made");
        ASSERT_NE(made, nullptr);
    }
    // Writes (new range) or refreshes the query of that text on the made universe.
    int WriteMade(const std::string& cell, const std::string& name, const std::string& text)
    {
        if (!excel().Select(cell))
            return -101;
        return StoreIn(made, UniverseId("Sales", "Made"), name, text, true);
    }
    int RefreshMade(const std::string& cell, const std::string& name, const std::string& text)
    {
        script.Answer(2);
        int code = StoreIn(made, UniverseId("Sales", "Made"), name, text);
        if (code != 0)
            return code;
        DynamicRangeStruct* entry = Entry(1);
        if (entry == nullptr || !excel().Select(cell))
            return -102;
        return manager->RefreshRange(entry);
    }
    // The texts of the activity log from entry `from` on.
    std::vector<std::string> LogSince(size_t from)
    {
        std::vector<std::string> texts;
        const MVObList& log = manager->GetQueryDirector()->GetLog();
        size_t i = 0;
        for (MVPosition pos = log.GetHeadPosition(); pos; ++i) {
            auto* entry = static_cast<LXLogEntry*>(log.GetNext(pos));
            if (i >= from)
                texts.push_back(entry->GetText().str());
        }
        return texts;
    }
    size_t LogSize() { return size_t(manager->GetQueryDirector()->GetLog().GetCount()); }

    MVDirectory* made = nullptr;
};

std::string Numbers(unsigned rows)
{
    return "result Numbers.N\nsort Numbers.N\nmaxrows " + std::to_string(rows);
}

TEST_F(ResultWriter, NewRangeHasTitlesDefaultLookFittedColumnsAndItsName)
{
    ASSERT_EQ(WriteAt("Sheet1!B2", "Countries", kCountries), 0);

    EXPECT_EQ(Text("Sheet1!B2"), "Country");
    EXPECT_EQ(Text("Sheet1!C2"), "Revenue");
    EXPECT_EQ(Text("Sheet1!B3"), "France");
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$C$7");  // titles and five countries
    EXPECT_TRUE(NameVisible("_LX4.1"));
    EXPECT_EQ(excel().ActiveSheetName(), "Sheet1");
    LXExcelRange* active = XlGetActiveCell();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(XlGetFirstRow(*active), 2);
    EXPECT_EQ(XlGetFirstColumn(*active), 2);

    // Titles: colour 11, bold, white text; body: colour 19, thin lines, medium outline.
    EXPECT_EQ(Format("Sheet1!B2", XlDispid::Interior, XlDispid::ColorIndex), 11);
    EXPECT_NE(Format("Sheet1!B2", XlDispid::Font, XlDispid::Bold), 0);
    EXPECT_EQ(Format("Sheet1!B2", XlDispid::Font, XlDispid::ColorIndex), 2);
    EXPECT_EQ(Format("Sheet1!B4", XlDispid::Interior, XlDispid::ColorIndex), 19);
    EXPECT_EQ(Format("Sheet1!B4", XlDispid::Font, XlDispid::Bold), 0);
    EXPECT_EQ(Format("Sheet1!B4", XlDispid::Borders, XlDispid::Weight, LX_BORDER_BOTTOM), LX_WEIGHT_THIN);
    EXPECT_EQ(Format("Sheet1!B2", XlDispid::Borders, XlDispid::Weight, LX_BORDER_TOP), LX_WEIGHT_MEDIUM);
    EXPECT_EQ(Format("Sheet1!C7", XlDispid::Borders, XlDispid::Weight, LX_BORDER_BOTTOM), LX_WEIGHT_MEDIUM);
    EXPECT_EQ(Format("Sheet1!C4", XlDispid::Borders, XlDispid::Weight, LX_BORDER_RIGHT), LX_WEIGHT_MEDIUM);
    EXPECT_EQ(Format("Sheet1!B4", XlDispid::Borders, XlDispid::Weight, LX_BORDER_LEFT), LX_WEIGHT_MEDIUM);
    EXPECT_EQ(Format("Sheet1!D4", XlDispid::Interior, XlDispid::ColorIndex), LX_COLOR_NONE);

    QueryPropertiesStruct stored;
    LXRangeStore::GetPropertiesById(1, stored);
    EXPECT_EQ(stored.Domain, "Sales");
    EXPECT_EQ(stored.Universe, "Shop");
    EXPECT_EQ(stored.QueryName, "Countries");
    EXPECT_EQ(stored.Action, 3);
    EXPECT_TRUE(stored.Header);
    EXPECT_TRUE(stored.AutoFormat);
    EXPECT_EQ(stored.CreatedBy, "anna");
    EXPECT_NE(std::string(stored.Description.str()).find("Countries.Shop.Sales"), std::string::npos)
        << stored.Description.str();
}

TEST_F(ResultWriter, ARefreshOfTheSameSizeGivesBackTheDefaultLookOverTheUsersOwn)
{
    // The user's own look on cells of the range, its outline among them, is replaced
    // by the default look whether the range keeps its size or changes it.
    for (int grow : {0, 1}) {
        SCOPED_TRACE(grow ? "grown" : "same size");
        excel().NewWorkbook();
        LXRangeStore::Clear();
        const std::string name = grow ? "Grown" : "Kept";
        ASSERT_EQ(WriteAt("Sheet1!B2", name, Cities(3)), 0);
        LXExcelRange body = *XlGetRangeByReference("Sheet1!B3:B5");
        XlSetFontBold(body, true);
        XlSetFontColor(body, 3);
        XlSetInteriorColor(body, 6);
        XlSetBorder(body, LX_BORDER_LEFT, LX_LINE_NONE, 0);
        LXExcelRange bottom = *XlGetRangeByReference("Sheet1!B5");
        XlSetBorder(bottom, LX_BORDER_BOTTOM, LX_LINE_CONTINUOUS, LX_WEIGHT_THIN);
        ASSERT_EQ(RefreshAs("Sheet1!B3", name, Cities(3 + grow)), 0);
        const std::string last = grow ? "Sheet1!B6" : "Sheet1!B5";
        EXPECT_EQ(Format("Sheet1!B2", XlDispid::Interior, XlDispid::ColorIndex), 11);
        EXPECT_NE(Format("Sheet1!B2", XlDispid::Font, XlDispid::Bold), 0);
        for (const std::string cell : {"Sheet1!B3", "Sheet1!B4", last.c_str()}) {
            SCOPED_TRACE(cell);
            EXPECT_EQ(Format(cell, XlDispid::Interior, XlDispid::ColorIndex), 19);
            EXPECT_EQ(Format(cell, XlDispid::Font, XlDispid::Bold), 0);
            EXPECT_EQ(Format(cell, XlDispid::Font, XlDispid::ColorIndex), LX_FONT_COLOR_BODY);
            EXPECT_EQ(Format(cell, XlDispid::Borders, XlDispid::LineStyle, LX_BORDER_LEFT), LX_LINE_CONTINUOUS);
            EXPECT_EQ(Format(cell, XlDispid::Borders, XlDispid::Weight, LX_BORDER_LEFT), LX_WEIGHT_MEDIUM);
        }
        EXPECT_EQ(Format(last, XlDispid::Borders, XlDispid::Weight, LX_BORDER_BOTTOM), LX_WEIGHT_MEDIUM);
        EXPECT_EQ(Format("Sheet1!B4", XlDispid::Borders, XlDispid::Weight, LX_BORDER_BOTTOM), LX_WEIGHT_THIN);
    }
}

TEST_F(ResultWriter, RangeNameKeepsItsVisibilityThroughARefresh)
{
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden" : "visible");
        manager->GetOptions()->SetDocumentHideRangeNames(hide);
        excel().NewWorkbook();
        LXRangeStore::Clear();
        const std::string name = hide ? "Hidden" : "Shown";
        ASSERT_EQ(WriteAt("Sheet1!A1", name, kCountries), 0);
        EXPECT_EQ(NameVisible("_LX4.1"), !hide);
        // The option no longer matters: the name keeps what it had.
        manager->GetOptions()->SetDocumentHideRangeNames(!hide);
        ASSERT_EQ(RefreshAs("Sheet1!A2", name, kCountries), 0);
        EXPECT_EQ(NameVisible("_LX4.1"), !hide);
    }
}

TEST_F(ResultWriter, RefreshGrowsAndShrinksTheRangeMovingTheCellsBelow)
{
    ASSERT_TRUE(excel().Type("Sheet1!B10", "below"));
    ASSERT_EQ(WriteAt("Sheet1!B2", "Cities", Cities(3)), 0);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$B$5");
    // The new range grew from its first cell, pushing the cells below it down.
    EXPECT_EQ(Text("Sheet1!B13"), "below");

    ASSERT_EQ(RefreshAs("Sheet1!B3", "Cities", Cities(6)), 0);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$B$8");
    EXPECT_EQ(Text("Sheet1!B16"), "below");
    EXPECT_EQ(Text("Sheet1!B2"), "City");

    ASSERT_EQ(RefreshAs("Sheet1!B2", "Cities", Cities(2)), 0);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$B$4");
    EXPECT_EQ(Text("Sheet1!B12"), "below");
    EXPECT_EQ(Text("Sheet1!B5"), "");
    QueryPropertiesStruct stored;
    LXRangeStore::GetPropertiesById(1, stored);
    EXPECT_EQ(stored.RefreshedBy, "anna");
}

TEST_F(ResultWriter, CubesGainAndLoseTheirAreas)
{
    const std::string two = Cities(2) + "\ncube\nresult Customers.Country\nmaxrows 2";
    ASSERT_EQ(WriteAt("Sheet1!B2", "Cubes", Cities(3)), 0);

    // A second cube is written right of the first area, from its first row.
    ASSERT_EQ(RefreshAs("Sheet1!B2", "Cubes", two), 0);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$B$4,Sheet1!$C$2:$C$4");
    EXPECT_EQ(Text("Sheet1!C2"), "Country");
    EXPECT_EQ(Text("Sheet1!C3"), "France");

    // Back to one cube: the second area is shrunk away and cleared of its look.
    ASSERT_EQ(RefreshAs("Sheet1!B2", "Cubes", Cities(2)), 0);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$B$4");
    EXPECT_EQ(Text("Sheet1!C2"), "");
    EXPECT_EQ(Text("Sheet1!C3"), "");
    EXPECT_EQ(Format("Sheet1!C3", XlDispid::Interior, XlDispid::ColorIndex), LX_COLOR_NONE);
}

TEST_F(ResultWriter, TwoCubesSideBySideKeepTheirAreasThroughARefresh)
{
    const std::string two = Cities(2) + "\ncube\nresult Customers.Country\nmaxrows 2";
    ASSERT_EQ(WriteAt("Sheet1!B2", "Two", two), 0);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$B$4,Sheet1!$C$2:$C$4");
    EXPECT_EQ(Text("Sheet1!B2"), "City");
    EXPECT_EQ(Text("Sheet1!C2"), "Country");

    // The first cube grows by a row; the second area keeps its place and size.
    ASSERT_EQ(RefreshAs("Sheet1!C3", "Two", Cities(3) + "\ncube\nresult Customers.Country\nmaxrows 3"), 0);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$B$5,Sheet1!$C$2:$C$5");
    EXPECT_FALSE(Text("Sheet1!C5").empty());
    EXPECT_EQ(Text("Sheet1!B5"), "Leeds");
}

TEST_F(ResultWriter, SecondBlockMovesWithTheColumnsTheFirstGainsOrLoses)
{
    // Entire columns come and go with the first block; the second block is written
    // where its area went, and the name's areas stay side by side.
    auto first = [](bool twoColumns, int rows) {
        return std::string("result Customers.City\n") + (twoColumns ? "result Customers.Country\n" : "") +
               "sort Customers.City\nmaxrows " + std::to_string(rows) + "\n";
    };
    // Two categories whatever the most rows (which holds for every cube).
    const std::string second = "cube\nresult Products.Category\nwhere Products.Category <> 'Lighting'\n"
                               "where Products.Category <> 'Decoration'\nsort Products.Category";
    struct Case {
        const char* name;
        bool wideBefore, wideAfter;
        int rowsAfter;
        const char* refersTo;
        const char* secondTitle;  // the cells of the second block's title and first value
        const char* secondValue;
        const char* emptied;      // a cell no block holds any more
    } cases[] = {
        {"GainsAColumn", false, true, 2, "=Sheet1!$B$2:$C$4,Sheet1!$D$2:$D$4", "Sheet1!D2", "Sheet1!D3", "Sheet1!E2"},
        {"GainsAColumnAndARow", false, true, 3, "=Sheet1!$B$2:$C$5,Sheet1!$D$2:$D$4", "Sheet1!D2", "Sheet1!D3",
         "Sheet1!E2"},
        {"LosesAColumn", true, false, 2, "=Sheet1!$B$2:$B$4,Sheet1!$C$2:$C$4", "Sheet1!C2", "Sheet1!C3",
         "Sheet1!D2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        excel().NewWorkbook();
        LXRangeStore::Clear();
        manager->GetOptions()->SetNimbrelColumnStrategy(4);
        ASSERT_EQ(WriteAt("Sheet1!B2", c.name, first(c.wideBefore, 2) + second), 0);
        ASSERT_EQ(RefreshAs("Sheet1!B3", c.name, first(c.wideAfter, c.rowsAfter) + second), 0);
        EXPECT_EQ(RefersTo("_LX4.1"), c.refersTo);
        EXPECT_EQ(Text("Sheet1!B2"), "City");
        if (c.wideAfter) {
            EXPECT_EQ(Text("Sheet1!C2"), "Country");
            EXPECT_FALSE(Text("Sheet1!C3").empty());
        }
        EXPECT_EQ(Text(c.secondTitle), "Category");
        EXPECT_FALSE(Text(c.secondValue).empty());
        EXPECT_EQ(Text(c.emptied), "");
        QueryPropertiesStruct stored;
        LXRangeStore::GetPropertiesById(1, stored);
        EXPECT_EQ(stored.ColumnStrategy, 4);
    }
}

TEST_F(ResultWriter, NewBlocksOverEmptyCellsAskNothing)
{
    // With the default choice (ask each time), every block of a new range over empty
    // cells is judged by its own cells, not by the block written before it.
    const std::string two = Cities(2) + "\ncube\nresult Customers.Country";
    const std::string three = two + "\ncube\nresult Products.Category";
    struct Case {
        const char* name;
        std::string text;
        const char* refersTo;
    } cases[] = {
        {"Two", two, "=Sheet1!$B$2:$B$4,Sheet1!$C$2:$C$4"},
        {"Three", three, "=Sheet1!$B$2:$B$4,Sheet1!$C$2:$C$4,Sheet1!$D$2:$D$4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        excel().NewWorkbook();
        LXRangeStore::Clear();
        manager->GetOptions()->SetNimbrelDefaultStrategy(0x12);
        const size_t shown = script.DialogTemplates().size();
        ASSERT_EQ(WriteAt("Sheet1!B2", c.name, c.text), 0);
        EXPECT_EQ(script.DialogTemplates().size(), shown);
        EXPECT_EQ(RefersTo("_LX4.1"), c.refersTo);
        EXPECT_EQ(Text("Sheet1!C2"), "Country");
        // The range keeps the options' strategies, as an empty target does.
        QueryPropertiesStruct stored;
        LXRangeStore::GetPropertiesById(1, stored);
        EXPECT_EQ(stored.UserStrategy, 0x18);
    }
}

TEST_F(ResultWriter, AnswerForOneNewBlockIsNotUndoneByALaterBlockOverEmptyCells)
{
    // The first block's cells are not empty, so the user is asked and answers OK; a
    // second block landing on empty cells must not replace that answer: the range
    // keeps what the same answer gives a single block.
    const unsigned short prompt = 4581;
    QueryPropertiesStruct answered[2];
    for (int blocks = 1; blocks <= 2; ++blocks) {
        SCOPED_TRACE(blocks);
        excel().NewWorkbook();
        LXRangeStore::Clear();
        manager->GetOptions()->SetNimbrelDefaultStrategy(0x12);  // ask; rows 2, columns 4
        ASSERT_TRUE(excel().Type("Sheet1!B4", "in the way"));
        script.Click(prompt, 1);
        const size_t shown = script.DialogTemplates().size();
        const std::string name = "Asked" + std::to_string(blocks);
        ASSERT_EQ(WriteAt("Sheet1!B2", name, Cities(2) + (blocks == 2 ? "\ncube\nresult Customers.Country" : "")), 0);
        ASSERT_EQ(script.DialogTemplates().size(), shown + 1);
        LXRangeStore::GetPropertiesById(1, answered[blocks - 1]);
    }
    EXPECT_NE(answered[0].UserStrategy, 0x18);
    EXPECT_EQ(answered[1].UserStrategy, answered[0].UserStrategy);
    EXPECT_EQ(answered[1].ColumnStrategy, answered[0].ColumnStrategy);
}

TEST_F(ResultWriter, EmptyCubeWritesItsTitlesOnly)
{
    ASSERT_EQ(WriteAt("Sheet1!A1", "Nobody", "result Customers.City\nwhere Customers.Country = 'Atlantis'"), 0);
    EXPECT_EQ(Text("Sheet1!A1"), "City");
    EXPECT_EQ(Text("Sheet1!A2"), "");
    EXPECT_EQ(manager->GetProgressBar(), nullptr);
}

TEST_F(ResultWriter, ColumnsAreFittedOnlyWhenAskedAndAnExcelErrorIsCode11)
{
    for (bool fit : {false, true}) {
        SCOPED_TRACE(fit ? "fitted" : "not fitted");
        excel().NewWorkbook();
        LXRangeStore::Clear();
        manager->GetOptions()->SetDocumentAutoFit(fit);
        excel().FailCall(lx4::excel::ObjectKind::Range, XlDispid::AutoFit, 1);
        EXPECT_EQ(WriteAt("Sheet1!A1", fit ? "Fitted" : "Plain", kCountries), fit ? 11 : 0);
        excel().ClearFaults();
        EXPECT_EQ(Text("Sheet1!A1"), "Country");
        EXPECT_EQ(manager->GetProgressBar(), nullptr);
    }
}

TEST_F(ResultWriter, OnceWrittenTheActiveCellAloneIsSelected)
{
    // The fitting selects the columns it fits; the active cell given back after it
    // must leave the user on one cell, not on whole columns that happen to hold it.
    struct Case {
        const char* name;
        bool fit;
        bool refresh;
    };
    for (const Case& c : {Case{"Plain", false, false}, Case{"Fitted", true, false}, Case{"Refreshed", true, true}}) {
        SCOPED_TRACE(c.name);
        excel().NewWorkbook();
        LXRangeStore::Clear();
        manager->GetOptions()->SetDocumentAutoFit(c.fit);
        ASSERT_EQ(WriteAt("Sheet1!B2", c.name, kCountries), 0);
        if (c.refresh)
            ASSERT_EQ(RefreshAs("Sheet1!B3", c.name, kCountries), 0);
        VARIANT v = XlGetContext()->m_Application.GetSelection();
        LXExcelRange selection(XlTakeDispatch(v));
        EXPECT_STREQ(XlGetRangeAddress(selection, 1), c.refresh ? "$B$3" : "$B$2");
    }
}

TEST_F(ResultWriter, RangeAtTheSheetsEdgeAndOneLineTooMany)
{
    // Two cities under their title end the range at row 16383, the last the resizing
    // allows; a third is refused as an Excel error and nothing is written or moved.
    ASSERT_EQ(WriteAt("Sheet1!A16381", "Bottom", Cities(2)), 0);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$A$16381:$A$16383");
    ASSERT_EQ(RefreshAs("Sheet1!A16382", "Bottom", Cities(2)), 0);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$A$16381:$A$16383");
    ASSERT_TRUE(excel().Type("Sheet1!A16384", "last"));
    EXPECT_EQ(RefreshAs("Sheet1!A16382", "Bottom", Cities(3)), 11);
    EXPECT_EQ(Text("Sheet1!A16381"), "City");
    EXPECT_EQ(Text("Sheet1!A16384"), "last");
    // The refused range keeps its name and can be refreshed again.
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$A$16381:$A$16383");
    EXPECT_EQ(RefreshAs("Sheet1!A16382", "Bottom", Cities(1)), 0);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$A$16381:$A$16382");

    // Six columns from column 250 end at column 255; a seventh is refused the same way.
    const std::string six = "result Customers.Customer\nresult Customers.City\nresult Customers.Country\n"
                            "result Products.Product\nresult Products.Category\nresult Time.Year\n"
                            "sort Customers.Customer\nmaxrows 1";
    excel().NewWorkbook();
    LXRangeStore::Clear();
    ASSERT_EQ(WriteAt("Sheet1!IP1", "Right", six), 0);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$IP$1:$IU$2");
    ASSERT_EQ(RefreshAs("Sheet1!IP1", "Right", six), 0);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$IP$1:$IU$2");
    EXPECT_EQ(RefreshAs("Sheet1!IP1", "Right", six + "\nresult Measures.Revenue"), 11);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$IP$1:$IU$2");
    EXPECT_EQ(Text("Sheet1!IU1"), "Year");
}

TEST_F(ResultWriter, ResultTallerThanTheSheetIsRefusedWithNothingWritten)
{
    // Counts past 16 bits must not wrap: 65,537 rows are not one row.
    ASSERT_NO_FATAL_FAILURE(AddMadeUniverse());
    const std::string refusal = "The new range row bound exceeds Excel capacity (16384)";
    for (unsigned rows : {16384u, 65536u, 65537u}) {
        SCOPED_TRACE(rows);
        excel().NewWorkbook();
        LXRangeStore::Clear();

        // A new range: nothing is written and no name is made.
        ASSERT_TRUE(excel().Type("Sheet1!A10", "below"));
        size_t mark = LogSize();
        const std::string tall = "Tall" + std::to_string(rows), kept = "Kept" + std::to_string(rows);
        EXPECT_EQ(WriteMade("Sheet1!A2", tall, Numbers(rows)), 11);
        EXPECT_EQ(Text("Sheet1!A2"), "");
        EXPECT_EQ(Text("Sheet1!A3"), "");
        EXPECT_EQ(Text("Sheet1!A1"), "");
        EXPECT_EQ(Text("Sheet1!A10"), "below");
        EXPECT_TRUE(excel().DefinedNames().empty());
        std::vector<std::string> told = LogSince(mark);
        EXPECT_NE(std::find(told.begin(), told.end(), refusal), told.end());

        // A refresh: the range, its values and its name stay as they were. (The new
        // range pushed the cell below it down by the three rows it grew.)
        ASSERT_EQ(WriteMade("Sheet1!A2", kept, Numbers(3)), 0);
        ASSERT_EQ(RefersTo("_LX4.1"), "=Sheet1!$A$2:$A$5");
        ASSERT_EQ(Text("Sheet1!A13"), "below");
        mark = LogSize();
        EXPECT_EQ(RefreshMade("Sheet1!A3", kept, Numbers(rows)), 11);
        EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$A$2:$A$5");
        EXPECT_EQ(Text("Sheet1!A2"), "N");
        EXPECT_EQ(Text("Sheet1!A3"), "1");
        EXPECT_EQ(Text("Sheet1!A5"), "3");
        EXPECT_EQ(Text("Sheet1!A6"), "");
        EXPECT_EQ(Text("Sheet1!A1"), "");
        EXPECT_EQ(Text("Sheet1!A13"), "below");
        told = LogSince(mark);
        EXPECT_NE(std::find(told.begin(), told.end(), refusal), told.end());
        // And it can be refreshed again.
        EXPECT_EQ(RefreshMade("Sheet1!A3", kept, Numbers(4)), 0);
        EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$A$2:$A$6");
        EXPECT_EQ(Text("Sheet1!A14"), "below");
    }
}

TEST_F(ResultWriter, TallestResultEndsOnTheLastRowTheResizingAllows)
{
    ASSERT_NO_FATAL_FAILURE(AddMadeUniverse());
    struct Case {
        unsigned rows;
        int code;
        const char* refersTo;
    } cases[] = {{16382, 0, "=Sheet1!$A$1:$A$16383"}, {16383, 11, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        excel().NewWorkbook();
        LXRangeStore::Clear();
        ASSERT_TRUE(excel().Type("Sheet1!B16384", "last"));  // beside: row growth moves only column A
        EXPECT_EQ(WriteMade("Sheet1!A1", "Edge" + std::to_string(c.rows), Numbers(c.rows)), c.code);
        EXPECT_EQ(RefersTo("_LX4.1"), c.refersTo);
        EXPECT_EQ(Text("Sheet1!A16383"), c.code == 0 ? "16382" : "");
        EXPECT_EQ(Text("Sheet1!A16384"), "");
        EXPECT_EQ(Text("Sheet1!B16384"), "last");
    }
}

TEST_F(ResultWriter, TextsStayTextsInTheSheetAndInTheSavedWorkbook)
{
    // Texts that typed input would read as a number, a truth value, an error, a
    // formula or a date; and texts that need nothing.
    const std::vector<std::string> texts = {"00123", "TRUE",   "#N/A", "=A1",   "1/2",   "-5",  "'quoted",
                                            "@home", " 42 ",   "1e3",  "false", "12%",   "+7",  ".5",
                                            "France", "Tokyo", "a=b",  "#1",    "(3)",   "$4"};
    ASSERT_NO_FATAL_FAILURE(AddMadeUniverse(texts));
    ASSERT_EQ(WriteMade("Sheet1!B2", "Codes", "result Texts.Position\nresult Texts.Code\nsort Texts.Position"), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string cell = "Sheet1!C" + std::to_string(i + 3);
        lx4::excel::CellInfo info = excel().Cell(cell);
        EXPECT_EQ(info.type, VT_BSTR) << texts[i];
        EXPECT_FALSE(info.formula) << texts[i];
        EXPECT_EQ(info.text, texts[i]);
    }

    const std::string file = (home.path() / "codes.xlsx").string();
    std::string error;
    ASSERT_TRUE(excel().SaveWorkbook(excel().ActiveWorkbookName(), file, &error)) << error;
    // Read back by this Excel...
    excel().NewWorkbook();
    ASSERT_TRUE(excel().OpenWorkbook(file, &error)) << error;
    for (size_t i = 0; i < texts.size(); ++i) {
        lx4::excel::CellInfo info = excel().Cell("Sheet1!C" + std::to_string(i + 3));
        EXPECT_EQ(info.type, VT_BSTR) << texts[i];
        EXPECT_EQ(info.text, texts[i]);
    }
    // ...and by another program, which finds strings.
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 cannot import openpyxl";
    const std::string script = file + ".py";
    std::ofstream(script) << "import sys, openpyxl\n"
                             "ws = openpyxl.load_workbook(sys.argv[1])['Sheet1']\n"
                             "for row in range(3, " << texts.size() + 3 << "):\n"
                             "    c = ws.cell(row=row, column=3)\n"
                             "    print(c.data_type + '|' + str(c.value) + '|')\n";
    std::string out;
    if (FILE* p = popen(("/usr/bin/python3 '" + script + "' '" + file + "' 2>&1").c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        EXPECT_EQ(pclose(p), 0) << out;
    }
    std::string want;
    for (const std::string& t : texts)
        want += "s|" + t + "|\n";
    EXPECT_EQ(out, want);
}

// A block of the made universe: columns N (and N2) or M, one row per number from..to.
std::string Block(const char* object, int columns, int from, int to)
{
    std::string text = std::string("result Numbers.") + object + "\n";
    for (int k = 2; k <= columns; ++k)
        text += "result Numbers.N2\n";
    return text + "where Numbers." + object + " >= " + std::to_string(from) + "\nwhere Numbers." + object +
           " <= " + std::to_string(to) + "\nsort Numbers." + object + "\n";
}

std::string Column(int column)
{
    std::string letters;
    for (; column > 0; column = (column - 1) / 26)
        letters.insert(letters.begin(), char('A' + (column - 1) % 26));
    return letters;
}

TEST_F(ResultWriter, NextBlockKeepsItsOwnCellsWhateverTheColumnStrategy)
{
    // Two blocks side by side from B2: the first gains or loses a column (and maybe a
    // row), the second keeps its size. Whatever moves, the second block must land
    // right of the first, every cell of both must hold its own block's value, and
    // the name's areas must not overlap.
    ASSERT_NO_FATAL_FAILURE(AddMadeUniverse());
    struct Case {
        NB_Strategy columnStrategy;
        int columnsBefore, columnsAfter, rowsBefore, rowsAfter;  // the first block's
        int secondRows;
    } cases[] = {
        {4, 1, 2, 2, 2, 2}, {4, 1, 2, 2, 2, 4}, {4, 1, 2, 3, 2, 3}, {4, 2, 1, 2, 2, 4}, {5, 1, 2, 2, 2, 4},
        {2, 1, 2, 2, 2, 2}, {2, 1, 2, 2, 2, 4}, {2, 1, 2, 3, 2, 3}, {2, 2, 1, 2, 2, 4}, {2, 1, 2, 2, 3, 3},
        {3, 3, 4, 2, 2, 4}, {3, 4, 3, 2, 2, 4},
    };
    for (const Case& c : cases) {
        std::string name = "S" + std::to_string(c.columnStrategy) + "C" + std::to_string(c.columnsBefore) +
                           std::to_string(c.columnsAfter) + "R" + std::to_string(c.rowsBefore) +
                           std::to_string(c.rowsAfter) + "T" + std::to_string(c.secondRows);
        SCOPED_TRACE(name);
        excel().NewWorkbook();
        LXRangeStore::Clear();
        manager->GetOptions()->SetNimbrelColumnStrategy(c.columnStrategy);
        auto text = [&](int columns, int rows) {
            return Block("N", columns, 1, rows) + "cube\n" + Block("M", 1, 101, 100 + c.secondRows);
        };
        ASSERT_EQ(WriteMade("Sheet1!B2", name, text(c.columnsBefore, c.rowsBefore)), 0);
        ASSERT_EQ(RefreshMade("Sheet1!B2", name, text(c.columnsAfter, c.rowsAfter)), 0);

        const int second = 2 + c.columnsAfter;  // the second block's column
        const std::string want = "=Sheet1!$B$2:$" + Column(1 + c.columnsAfter) + "$" +
                                 std::to_string(2 + c.rowsAfter) + ",Sheet1!$" + Column(second) + "$2:$" +
                                 Column(second) + "$" + std::to_string(2 + c.secondRows);
        EXPECT_EQ(RefersTo("_LX4.1"), want);
        for (int col = 2; col < second; ++col) {
            EXPECT_EQ(Text("Sheet1!" + Column(col) + "2"), col == 2 ? "N" : "N2") << Column(col);
            for (int r = 1; r <= c.rowsAfter; ++r)
                EXPECT_EQ(Text("Sheet1!" + Column(col) + std::to_string(2 + r)), std::to_string(r))
                    << Column(col) << 2 + r;
        }
        EXPECT_EQ(Text("Sheet1!" + Column(second) + "2"), "M");
        for (int r = 1; r <= c.secondRows; ++r)
            EXPECT_EQ(Text("Sheet1!" + Column(second) + std::to_string(2 + r)), std::to_string(100 + r))
                << Column(second) << 2 + r;
        // Nothing of either block is left beside them.
        for (int r = 2; r <= 2 + std::max(c.rowsBefore, c.secondRows); ++r)
            EXPECT_EQ(Text("Sheet1!" + Column(second + 1) + std::to_string(r)), "") << Column(second + 1) << r;
    }
}

TEST_F(ResultWriter, BlockTooLargeForTheSheetLeavesEveryBlockAsItWas)
{
    // Only the second block no longer fits: the refusal must come before the first
    // block is rewritten, and a new range must move and write nothing.
    ASSERT_NO_FATAL_FAILURE(AddMadeUniverse());
    const std::string fits = Block("N", 1, 1, 2) + "cube\n" + Block("M", 1, 101, 102);
    struct Case {
        const char* name;
        int firstColumns;  // the first block's columns in the refused result
        int secondRows;    // the second block's rows in it
    } cases[] = {
        {"SameFirstTooTallSecond", 1, 16383},
        {"WiderFirstTooTallSecond", 2, 16383},
        {"WiderFirstFarTooTallSecond", 2, 65537},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string refused =
            Block("N", c.firstColumns, 5, 9) + "cube\n" + Block("M", 1, 1, c.secondRows);

        // A refresh: both blocks, their place and the name stay as they were.
        excel().NewWorkbook();
        LXRangeStore::Clear();
        manager->GetOptions()->SetNimbrelColumnStrategy(4);
        ASSERT_EQ(WriteMade("Sheet1!B2", c.name, fits), 0);
        ASSERT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$B$4,Sheet1!$C$2:$C$4");
        ASSERT_TRUE(excel().Type("Sheet1!B8", "below"));
        ASSERT_TRUE(excel().Type("Sheet1!F3", "beside"));
        EXPECT_EQ(RefreshMade("Sheet1!B3", c.name, refused), 11);
        EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$B$4,Sheet1!$C$2:$C$4");
        EXPECT_EQ(Text("Sheet1!B2"), "N");
        EXPECT_EQ(Text("Sheet1!B3"), "1");
        EXPECT_EQ(Text("Sheet1!B4"), "2");
        EXPECT_EQ(Text("Sheet1!B5"), "");
        EXPECT_EQ(Text("Sheet1!C2"), "M");
        EXPECT_EQ(Text("Sheet1!C3"), "101");
        EXPECT_EQ(Text("Sheet1!B8"), "below");
        EXPECT_EQ(Text("Sheet1!F3"), "beside");

        // A new range: nothing written, nothing moved, no name.
        excel().NewWorkbook();
        LXRangeStore::Clear();
        ASSERT_TRUE(excel().Type("Sheet1!F3", "beside"));
        EXPECT_EQ(WriteMade("Sheet1!B2", std::string("New") + c.name, refused), 11);
        EXPECT_EQ(Text("Sheet1!B2"), "");
        EXPECT_EQ(Text("Sheet1!B3"), "");
        EXPECT_EQ(Text("Sheet1!F3"), "beside");
        EXPECT_TRUE(excel().DefinedNames().empty());
    }
}

TEST_F(ResultWriter, OneFailedExcelCallInATwoBlockRefreshIsReportedAndMendedByTheNext)
{
    // A two-block range whose first block gains a column; one Excel call fails at a
    // time. A refresh that says it wrote everything must have; one that fails must
    // keep the range's name, and the next refresh must put every cell right.
    ASSERT_NO_FATAL_FAILURE(AddMadeUniverse());
    const std::string before = Block("N", 1, 1, 2) + "cube\n" + Block("M", 1, 101, 102);
    const std::string after = Block("N", 2, 1, 2) + "cube\n" + Block("M", 1, 101, 102);
    const char* const want = "=Sheet1!$B$2:$C$4,Sheet1!$D$2:$D$4";
    auto rightCells = [&] {
        EXPECT_EQ(RefersTo("_LX4.1"), want);
        EXPECT_EQ(Text("Sheet1!B3") + Text("Sheet1!C3") + Text("Sheet1!D3"), "11101");
        EXPECT_EQ(Text("Sheet1!B4") + Text("Sheet1!C4") + Text("Sheet1!D4"), "22102");
        EXPECT_EQ(Text("Sheet1!E2") + Text("Sheet1!E3"), "");
    };
    struct Fault {
        lx4::excel::ObjectKind kind;
        LONG dispid;
        int nth;
        const char* name;
    } faults[] = {
        {lx4::excel::ObjectKind::Range, XlDispid::Value, 10, "Range.Value"},
        {lx4::excel::ObjectKind::Range, XlDispid::Insert, 1, "Range.Insert"},
        {lx4::excel::ObjectKind::Range, XlDispid::ClearContents, 1, "Range.ClearContents"},
        {lx4::excel::ObjectKind::Range, XlDispid::ClearContents, 2, "Range.ClearContents"},
        {lx4::excel::ObjectKind::Areas, XlDispid::Item, 5, "Areas.Item"},
        {lx4::excel::ObjectKind::Areas, XlDispid::Item, 6, "Areas.Item"},
        {lx4::excel::ObjectKind::Areas, XlDispid::Count, 3, "Areas.Count"},
    };
    manager->GetOptions()->SetNimbrelColumnStrategy(4);
    for (const Fault& f : faults) {
        SCOPED_TRACE(std::string(f.name) + " #" + std::to_string(f.nth));
        excel().NewWorkbook();
        LXRangeStore::Clear();
        const std::string name = "F" + std::to_string(int(f.dispid)) + "n" + std::to_string(f.nth);
        ASSERT_EQ(WriteMade("Sheet1!B2", name, before), 0);
        excel().FailCall(f.kind, f.dispid, f.nth);
        const int code = RefreshMade("Sheet1!B3", name, after);
        excel().ClearFaults();
        if (code != 0) {
            // The name still covers the range's first cell, so the range mends.
            EXPECT_EQ(RefersTo("_LX4.1").rfind("=Sheet1!$B$2:", 0), 0u) << RefersTo("_LX4.1");
            EXPECT_EQ(RefreshMade("Sheet1!B3", name, after), 0);
        }
        rightCells();
    }
}

TEST_F(ResultWriter, AFailedRefreshOfSeveralBlocksPutsEveryBlockBack)
{
    // Blocks side by side from B2: the first gains a column and a row, a second loses
    // a row, or is gained or lost. One Excel call of the refresh fails at a time: a
    // refresh that fails leaves every block, the user's cells beside and below them,
    // the name and the row of properties as they were; one that succeeds wrote
    // everything.
    const std::string first = "result Customers.City\nwhere Customers.City < 'I'\nsort Customers.City";
    const std::string firstAfter =
        "result Customers.City\nresult Customers.Country\nwhere Customers.City < 'Ly'\nsort Customers.City";
    const std::string second =
        "\ncube\nresult Customers.Country\nwhere Customers.Country < 'J'\nsort Customers.Country";
    const std::string secondAfter =
        "\ncube\nresult Customers.Country\nwhere Customers.Country < 'H'\nsort Customers.Country";
    struct Shape {
        const char* name;
        std::string before, after;
        const char* was;  // the name's cells before, and after a whole refresh
        const char* is;
        bool everyStrategy;  // else only overwriting and entire columns
    };
    const Shape shapes[] = {
        {"two blocks resized", first + second, firstAfter + secondAfter, "=Sheet1!$B$2:$B$4,Sheet1!$C$2:$C$5",
         "=Sheet1!$B$2:$C$5,Sheet1!$D$2:$D$4", true},
        {"a block gained", first, firstAfter + secondAfter, "=Sheet1!$B$2:$B$4",
         "=Sheet1!$B$2:$C$5,Sheet1!$D$2:$D$4", false},
        {"a block lost", first + second, firstAfter, "=Sheet1!$B$2:$B$4,Sheet1!$C$2:$C$5", "=Sheet1!$B$2:$C$5",
         false},
    };
    using lx4::excel::ObjectKind;
    struct Fault {
        ObjectKind kind;
        LONG dispid;
        int nth;
        const char* name;
    };
    std::vector<Fault> faults;
    for (int n = 1; n <= 14; ++n)
        faults.push_back({ObjectKind::Range, XlDispid::Value, n, "Range.Value"});
    for (int n = 1; n <= 4; ++n) {
        faults.push_back({ObjectKind::Range, XlDispid::Insert, n, "Range.Insert"});
        faults.push_back({ObjectKind::Range, XlDispid::Delete, n, "Range.Delete"});
        faults.push_back({ObjectKind::Range, XlDispid::ClearContents, n, "Range.ClearContents"});
        faults.push_back({ObjectKind::Range, XlDispid::AutoFit, n, "Range.AutoFit"});
        faults.push_back({ObjectKind::Areas, XlDispid::Item, n + 4, "Areas.Item"});
    }
    faults.push_back({ObjectKind::Range, XlDispid::EntireColumn, 1, "Range.EntireColumn"});
    faults.push_back({ObjectKind::Range, XlDispid::Copy, 1, "Range.Copy"});
    faults.push_back({ObjectKind::Name, XlDispid::Delete, 1, "Name.Delete"});
    faults.push_back({ObjectKind::Names, XlDispid::Add, 1, "Names.Add"});
    auto take = [&] {
        std::string shown;
        for (const auto& row : excel().Table("Sheet1!A1:J9")) {
            for (const auto& cell : row)
                shown += cell + "|";
            shown += "\n";
        }
        shown += "name " + RefersTo("_LX4.1") + "\nproperties";
        for (const auto& row : excel().Table("'#Lexora#'!A2:Q2"))
            for (size_t c = 0; c < row.size(); ++c)
                if (c != 8 && c != 11)  // the refresh date and the user who refreshed
                    shown += " " + row[c];
        return shown;
    };
    std::string saved;
    // The saved workbook opened afresh, its range refreshed with one fault or none.
    auto refresh = [&](const Fault* fault) {
        std::string error;
        EXPECT_TRUE(excel().CloseWorkbook(excel().ActiveWorkbookName(), &error)) << error;
        EXPECT_TRUE(excel().OpenWorkbook(saved, &error)) << error;
        DynamicRangeStruct* entry = Entry(1);
        if (entry == nullptr || !excel().Select("Sheet1!B3"))
            return -102;
        if (fault != nullptr)
            excel().FailCall(fault->kind, fault->dispid, fault->nth);
        const int code = manager->RefreshRange(entry);
        excel().ClearFaults();
        return code;
    };
    int runs = 0;
    for (const Shape& shape : shapes) {
        for (NB_Strategy columnStrategy : {1, 2, 4, 5}) {
            for (NB_Strategy rowStrategy : {1, 2}) {
                if (!shape.everyStrategy && columnStrategy != 1 && columnStrategy != 4)
                    continue;
                SCOPED_TRACE(std::string(shape.name) + ", columns " + std::to_string(columnStrategy) +
                             ", rows " + std::to_string(rowStrategy));
                excel().NewWorkbook();
                LXRangeStore::Clear();
                manager->GetOptions()->SetNimbrelDefaultStrategy(NB_PREDEFINED_CUSTOM);
                manager->GetOptions()->SetNimbrelColumnStrategy(columnStrategy);
                manager->GetOptions()->SetNimbrelRowStrategy(rowStrategy);
                const std::string name = "Blocks" + std::to_string(++runs);
                saved = (home.path() / (name + ".xlsx")).string();
                ASSERT_EQ(WriteAt("Sheet1!B2", name, shape.before), 0);
                ASSERT_EQ(RefersTo("_LX4.1"), shape.was);
                for (int row = 1; row <= 7; ++row)
                    ASSERT_TRUE(
                        excel().Type("Sheet1!E" + std::to_string(row), "beside " + std::to_string(row)));
                ASSERT_TRUE(excel().Type("Sheet1!B5", "below first"));
                ASSERT_TRUE(excel().Type("Sheet1!C6", "below second"));
                const std::string old = take();
                std::string error;
                ASSERT_TRUE(excel().SaveWorkbook(excel().ActiveWorkbookName(), saved, &error)) << error;
                script.Answer(2); // yes, replace the query file
                ASSERT_EQ(Store(name, shape.after), 0);

                ASSERT_EQ(refresh(nullptr), 0);
                const std::string fresh = take();
                EXPECT_EQ(RefersTo("_LX4.1"), shape.is);
                EXPECT_EQ(Text("Sheet1!B2") + Text("Sheet1!C2"), "CityCountry");
                for (const Fault& f : faults) {
                    SCOPED_TRACE(std::string(f.name) + " #" + std::to_string(f.nth));
                    const int code = refresh(&f);
                    EXPECT_EQ(take(), code == 0 ? fresh : old) << "refresh " << code;
                }
            }
        }
    }
}

// A range of more cells than one read of its old cells takes, refreshed smaller with
// one Range.Value call failing at a time: a refresh that fails gives back every cell
// of the range and of its neighbours; one without a fault writes the new result.
TEST_F(ResultWriter, AFailedRefreshOfALargeRangePutsEveryCellBack)
{
#if defined(__SANITIZE_ADDRESS__)
    // Nine minutes under the sanitizers; the slabs it reaches are checked there by the
    // resizing's own large-band tests.
    GTEST_SKIP() << "too slow under the sanitizers";
#endif
    ASSERT_NO_FATAL_FAILURE(AddMadeUniverse());
    const std::string before =
        "result Numbers.N\nresult Numbers.N2\nresult Numbers.M\nresult Numbers.1997\nresult Numbers.TRUE\n"
        "sort Numbers.N\nmaxrows 16000";
    const std::string after = "result Numbers.N\nresult Numbers.N2\nresult Numbers.M\nsort Numbers.N\nmaxrows 15000";
    auto take = [&] {
        std::string shown;
        for (const auto& row : excel().Table("Sheet1!A1:I16010")) {
            for (const auto& cell : row)
                shown += cell + "|";
            shown += "\n";
        }
        return shown + "name " + RefersTo("_LX4.1");
    };
    using lx4::excel::ObjectKind;
    int runs = 0;
    for (NB_Strategy strategy : {1, 4}) {
        SCOPED_TRACE("strategy " + std::to_string(strategy));
        excel().NewWorkbook();
        LXRangeStore::Clear();
        manager->GetOptions()->SetNimbrelDefaultStrategy(NB_PREDEFINED_CUSTOM);
        manager->GetOptions()->SetNimbrelColumnStrategy(strategy);
        manager->GetOptions()->SetNimbrelRowStrategy(strategy);
        const std::string name = "Large" + std::to_string(++runs);
        ASSERT_EQ(WriteMade("Sheet1!B2", name, before), 0);
        ASSERT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$F$16002");
        ASSERT_TRUE(excel().Type("Sheet1!H9", "beside"));
        ASSERT_TRUE(excel().Type("Sheet1!C16005", "below"));
        ASSERT_TRUE(excel().Type("Sheet1!A16002", "left"));
        const std::string old = take();
        script.Answer(2);  // yes, replace the query file
        ASSERT_EQ(StoreIn(made, UniverseId("Sales", "Made"), name, after), 0);
        // The first reads keep the old cells, a slab at a time; later ones write.
        int code = -1;
        for (int n : {1, 2, 3, 0}) {
            SCOPED_TRACE("Range.Value #" + std::to_string(n));
            DynamicRangeStruct* entry = Entry(1);
            ASSERT_NE(entry, nullptr);
            ASSERT_TRUE(excel().Select("Sheet1!B3"));
            if (n != 0)
                excel().FailCall(ObjectKind::Range, XlDispid::Value, n);
            code = manager->RefreshRange(entry);
            excel().ClearFaults();
            if (code == 0)
                break;
            ASSERT_EQ(take(), old) << "refresh " << code;
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$D$15002");
        EXPECT_EQ(Text("Sheet1!B15002"), "15000");
    }
}

TEST_F(ResultWriter, APutBackThatFailsTooIsReportedAndLosesNoNeighbour) {
    // A range that grows by an entire row fails at fitting its columns; the put-back
    // then meets faults of its own when it deletes the inserted row. One passes: the
    // sheet is back as it was. Two in a row: the refresh fails all the same, the user
    // is told the range could not be put back, and no cell of the user's is lost.
    const std::string before = "result Customers.City\nwhere Customers.City < 'I'\nsort Customers.City";
    const std::string after = "result Customers.City\nwhere Customers.City < 'Ly'\nsort Customers.City";
    const std::string notBack = MVLoadResourceString(5132).GetBuffer();
    ASSERT_FALSE(notBack.empty());
    auto shown = [&] {
        std::string text;
        for (const auto& row : excel().Table("Sheet1!A1:F12")) {
            for (const auto& cell : row)
                text += cell + "|";
            text += "\n";
        }
        return text;
    };
    for (int putBackFaults : {1, 2}) {
        SCOPED_TRACE(std::to_string(putBackFaults) + " faults in the put-back");
        excel().NewWorkbook();
        LXRangeStore::Clear();
        manager->GetOptions()->SetNimbrelDefaultStrategy(NB_PREDEFINED_CUSTOM);
        manager->GetOptions()->SetNimbrelRowStrategy(4);
        manager->GetOptions()->SetDocumentAutoFit(TRUE);
        const std::string name = "PutBack" + std::to_string(putBackFaults);
        ASSERT_EQ(WriteAt("Sheet1!B2", name, before), 0);
        ASSERT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$B$4");
        std::vector<std::string> mine;
        for (int row = 1; row <= 6; ++row)
            mine.push_back("beside " + std::to_string(row));
        for (int row = 1; row <= 6; ++row)
            ASSERT_TRUE(excel().Type("Sheet1!D" + std::to_string(row), mine[size_t(row - 1)]));
        mine.push_back("below");
        ASSERT_TRUE(excel().Type("Sheet1!B5", "below"));
        const std::string old = shown();
        script.Answer(2);
        ASSERT_EQ(Store(name, after), 0);
        DynamicRangeStruct* entry = Entry(1);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(excel().Select("Sheet1!B3"));
        const size_t logged = LogSize();
        excel().FailCall(lx4::excel::ObjectKind::Range, XlDispid::AutoFit, 1);
        // Each armed fault fires at the next call the faults before it let pass.
        for (int n = 1; n <= putBackFaults; ++n)
            excel().FailCall(lx4::excel::ObjectKind::Range, XlDispid::Delete, 1);
        EXPECT_EQ(manager->RefreshRange(entry), 11);
        excel().ClearFaults();
        const std::vector<std::string> log = LogSince(logged);
        const bool told = std::find(log.begin(), log.end(), notBack) != log.end();
        const std::string now = shown();
        if (putBackFaults == 1) {
            EXPECT_EQ(now, old);
            EXPECT_FALSE(told);
        } else {
            EXPECT_TRUE(told);
            for (const std::string& cell : mine)
                EXPECT_NE(now.find(cell + "|"), std::string::npos) << cell << " lost:\n" << now;
            EXPECT_FALSE(RefersTo("_LX4.1").empty());
        }
    }
}

TEST_F(ResultWriter, AFailedRefreshLeavesNothingBehindForTheNextOne)
{
    // A range grows or shrinks by many rows and a column; one Excel call of the
    // refresh fails. The sheet is then as it was, and the next refresh, in the same
    // workbook with no fault, gives what a refresh that never failed gives.
    struct Shape {
        const char* name;
        std::string before, after;
    };
    const std::string cities = "result Customers.City\nsort Customers.City\nmaxrows ";
    const std::string both = "result Customers.City\nresult Customers.Country\nsort Customers.City\nmaxrows ";
    const Shape shapes[] = {
        {"growing", cities + "3", both + "30"},
        {"shrinking", both + "30", cities + "2"},
    };
    using lx4::excel::ObjectKind;
    struct Fault {
        ObjectKind kind;
        LONG dispid;
        int nth;
        const char* name;
    };
    const Fault faults[] = {
        {ObjectKind::Range, XlDispid::Value, 2, "Range.Value"},
        {ObjectKind::Range, XlDispid::Value, 4, "Range.Value"},
        {ObjectKind::Range, XlDispid::Insert, 1, "Range.Insert"},
        {ObjectKind::Range, XlDispid::Delete, 1, "Range.Delete"},
        {ObjectKind::Range, XlDispid::ClearContents, 2, "Range.ClearContents"},
        {ObjectKind::Range, XlDispid::AutoFit, 1, "Range.AutoFit"},
        {ObjectKind::Range, XlDispid::Copy, 1, "Range.Copy"},
        {ObjectKind::Names, XlDispid::Add, 1, "Names.Add"},
    };
    auto take = [&] {
        std::string shown;
        for (const auto& row : excel().Table("Sheet1!A1:F40")) {
            for (const auto& cell : row)
                shown += cell + "|";
            shown += "\n";
        }
        shown += "name " + RefersTo("_LX4.1") + "\nproperties";
        for (const auto& row : excel().Table("'#Lexora#'!A2:Q2"))
            for (size_t c = 0; c < row.size(); ++c)
                if (c != 8 && c != 11)  // the refresh date and the user who refreshed
                    shown += " " + row[c];
        return shown;
    };
    auto refresh = [&](const Fault* fault) {
        DynamicRangeStruct* entry = Entry(1);
        if (entry == nullptr || !excel().Select("Sheet1!B3"))
            return -102;
        if (fault != nullptr)
            excel().FailCall(fault->kind, fault->dispid, fault->nth);
        const int code = manager->RefreshRange(entry);
        excel().ClearFaults();
        return code;
    };
    int runs = 0;
    for (const Shape& shape : shapes)
        for (NB_Strategy rowStrategy : {1, 2, 4, 5})
            for (NB_Strategy columnStrategy : {1, 4}) {
                SCOPED_TRACE(std::string(shape.name) + ", rows " + std::to_string(rowStrategy) + ", columns " +
                             std::to_string(columnStrategy));
                excel().NewWorkbook();
                LXRangeStore::Clear();
                manager->GetOptions()->SetNimbrelDefaultStrategy(NB_PREDEFINED_CUSTOM);
                manager->GetOptions()->SetNimbrelColumnStrategy(columnStrategy);
                manager->GetOptions()->SetNimbrelRowStrategy(rowStrategy);
                const std::string name = "Next" + std::to_string(++runs);
                const std::string saved = (home.path() / (name + ".xlsx")).string();
                ASSERT_EQ(WriteAt("Sheet1!B2", name, shape.before), 0);
                for (int row = 1; row <= 36; row += 5)
                    ASSERT_TRUE(excel().Type("Sheet1!E" + std::to_string(row), "beside " + std::to_string(row)));
                ASSERT_TRUE(excel().Type("Sheet1!A38", "far below"));
                std::string error;
                ASSERT_TRUE(excel().SaveWorkbook(excel().ActiveWorkbookName(), saved, &error)) << error;
                script.Answer(2);
                ASSERT_EQ(Store(name, shape.after), 0);
                auto reopen = [&] {
                    EXPECT_TRUE(excel().CloseWorkbook(excel().ActiveWorkbookName(), &error)) << error;
                    EXPECT_TRUE(excel().OpenWorkbook(saved, &error)) << error;
                };
                reopen();
                const std::string old = take();
                ASSERT_EQ(refresh(nullptr), 0);
                const std::string fresh = take();
                for (const Fault& f : faults) {
                    SCOPED_TRACE(std::string(f.name) + " #" + std::to_string(f.nth));
                    reopen();
                    const int code = refresh(&f);
                    EXPECT_EQ(take(), code == 0 ? fresh : old) << "refresh " << code;
                    ASSERT_EQ(refresh(nullptr), 0);
                    EXPECT_EQ(take(), fresh);
                }
            }
}

TEST_F(ResultWriter, APutBackMetByFaultsOfItsOwnLosesNoCellNameOrRecord)
{
    // The refresh fails at fitting its columns, when everything is written; the
    // put-back then meets a fault that its second try meets too. Whatever it could
    // not put back, the user is told, no cell of the user's is lost, the range keeps
    // its name and its row of properties, and the next refresh works.
    const std::string small = "result Customers.City\nwhere Customers.City < 'I'\nsort Customers.City";
    const std::string large = "result Customers.City\nwhere Customers.City < 'Ly'\nsort Customers.City";
    const std::string notBack = MVLoadResourceString(5132).GetBuffer();
    using lx4::excel::ObjectKind;
    struct Fault {
        ObjectKind kind;
        LONG dispid;
        int nth;
        const char* name;
    };
    std::vector<Fault> faults;
    for (int n = 1; n <= 6; ++n)
        faults.push_back({ObjectKind::Range, XlDispid::Value, n, "Range.Value"});
    for (int n = 1; n <= 2; ++n) {
        faults.push_back({ObjectKind::Range, XlDispid::Insert, n, "Range.Insert"});
        faults.push_back({ObjectKind::Range, XlDispid::Delete, n, "Range.Delete"});
        faults.push_back({ObjectKind::Range, XlDispid::EntireRow, n, "Range.EntireRow"});
        faults.push_back({ObjectKind::Names, XlDispid::Add, n, "Names.Add"});
        faults.push_back({ObjectKind::Interior, XlDispid::ColorIndex, n, "Interior.ColorIndex"});
    }
    auto shown = [&] {
        std::string text;
        for (const auto& row : excel().Table("Sheet1!A1:F12")) {
            for (const auto& cell : row)
                text += cell + "|";
            text += "\n";
        }
        return text;
    };
    int runs = 0;
    for (bool grow : {true, false})
        for (NB_Strategy rows : {2, 4}) {
            for (const Fault& f : faults) {
                // Not kept yet: entire rows a shrink deleted that cannot be inserted again,
                // even on the second try, lose the user's cells they held (the user is told).
                if (!grow && rows == 4 && f.dispid == XlDispid::Insert)
                    continue;
                SCOPED_TRACE(std::string(grow ? "growing" : "shrinking") + " by rows " + std::to_string(rows) +
                             ", " + f.name + " #" + std::to_string(f.nth));
                excel().NewWorkbook();
                LXRangeStore::Clear();
                manager->GetOptions()->SetNimbrelDefaultStrategy(NB_PREDEFINED_CUSTOM);
                manager->GetOptions()->SetNimbrelRowStrategy(rows);
                const std::string name = "Twice" + std::to_string(++runs);
                ASSERT_EQ(WriteAt("Sheet1!B2", name, grow ? small : large), 0);
                std::vector<std::string> mine;
                for (int row = 1; row <= 8; ++row) {
                    mine.push_back("beside " + std::to_string(row));
                    ASSERT_TRUE(excel().Type("Sheet1!D" + std::to_string(row), mine.back()));
                }
                mine.push_back("below");
                ASSERT_TRUE(excel().Type("Sheet1!B9", "below"));
                const std::string old = shown();
                script.Answer(2);
                ASSERT_EQ(Store(name, grow ? large : small), 0);
                DynamicRangeStruct* entry = Entry(1);
                ASSERT_NE(entry, nullptr);
                ASSERT_TRUE(excel().Select("Sheet1!B3"));
                const size_t logged = LogSize();
                excel().FailCall(ObjectKind::Range, XlDispid::AutoFit, 1);
                excel().FailCall(f.kind, f.dispid, f.nth);
                excel().FailCall(f.kind, f.dispid, 1);
                EXPECT_EQ(manager->RefreshRange(entry), 11);
                excel().ClearFaults();
                const std::vector<std::string> log = LogSince(logged);
                const bool told = std::find(log.begin(), log.end(), notBack) != log.end();
                const std::string now = shown();
                if (!told)
                    EXPECT_EQ(now, old);
                for (const std::string& cell : mine)
                    EXPECT_NE(now.find(cell + "|"), std::string::npos) << cell << " lost:\n" << now;
                EXPECT_FALSE(RefersTo("_LX4.1").empty());
                DynamicRangeStruct* again = Entry(1);
                ASSERT_NE(again, nullptr) << "the range's record is lost";
                ASSERT_TRUE(excel().Select("Sheet1!B3"));
                EXPECT_EQ(manager->RefreshRange(again), 0);
            }
        }
}

TEST_F(ResultWriter, ARefreshOfAllRangesFailingInOneLosesNothing)
{
    // Two ranges, one above the other, and a third on another sheet, all gaining
    // rows; one Excel call of the refresh of all fails. No cell of the user's is
    // lost, and the next refresh of all gives what a refresh of all never failing
    // gives.
    const std::string small = "result Customers.City\nwhere Customers.City < 'I'\nsort Customers.City";
    const std::string large = "result Customers.City\nwhere Customers.City < 'Ly'\nsort Customers.City";
    using lx4::excel::ObjectKind;
    struct Fault {
        ObjectKind kind;
        LONG dispid;
        int nth;
        const char* name;
    };
    std::vector<Fault> faults;
    for (int n = 1; n <= 30; n += 2)
        faults.push_back({ObjectKind::Range, XlDispid::Value, n, "Range.Value"});
    for (int n = 1; n <= 3; ++n) {
        faults.push_back({ObjectKind::Range, XlDispid::Insert, n, "Range.Insert"});
        faults.push_back({ObjectKind::Range, XlDispid::AutoFit, n, "Range.AutoFit"});
        faults.push_back({ObjectKind::Names, XlDispid::Add, n, "Names.Add"});
        faults.push_back({ObjectKind::Name, XlDispid::Delete, n, "Name.Delete"});
    }
    const char* const mine[] = {"Sheet1!D3", "Sheet1!B9", "Sheet1!D14", "Sheet1!B20", "Sheet2!B8", "Sheet2!D4"};
    auto take = [&] {
        std::string shown;
        for (const char* sheet : {"Sheet1!A1:F30", "Sheet2!A1:F12"})
            for (const auto& row : excel().Table(sheet)) {
                for (const auto& cell : row)
                    shown += cell + "|";
                shown += "\n";
            }
        for (const char* name : {"_LX4.1", "_LX4.2", "_LX4.3"})
            shown += std::string(name) + " " + RefersTo(name) + "\n";
        return shown;
    };
    for (NB_Strategy rows : {2, 4}) {
        SCOPED_TRACE("rows " + std::to_string(rows));
        excel().NewWorkbook();
        LXRangeStore::Clear();
        manager->GetOptions()->SetNimbrelDefaultStrategy(NB_PREDEFINED_CUSTOM);
        manager->GetOptions()->SetNimbrelRowStrategy(rows);
        const std::string tag = "All" + std::to_string(rows);
        ASSERT_TRUE(excel().AddSheet("Sheet2"));
        ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
        ASSERT_EQ(WriteAt("Sheet1!B2", tag + "a", small), 0);
        ASSERT_EQ(WriteAt("Sheet1!B12", tag + "b", small), 0);
        ASSERT_TRUE(excel().ActivateSheet("Sheet2"));
        ASSERT_EQ(WriteAt("Sheet2!B2", tag + "c", small), 0);
        ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
        for (const char* cell : mine)
            ASSERT_TRUE(excel().Type(cell, std::string("mine ") + cell));
        const std::string saved = (home.path() / (tag + ".xlsx")).string();
        std::string error;
        ASSERT_TRUE(excel().SaveWorkbook(excel().ActiveWorkbookName(), saved, &error)) << error;
        for (const char* q : {"a", "b", "c"}) {
            script.Answer(2);
            ASSERT_EQ(Store(tag + q, large), 0);
        }
        auto reopen = [&] {
            EXPECT_TRUE(excel().CloseWorkbook(excel().ActiveWorkbookName(), &error)) << error;
            EXPECT_TRUE(excel().OpenWorkbook(saved, &error)) << error;
            LXRangeStore::Clear();
            LXRangeStore::Load();
        };
        reopen();
        ASSERT_EQ(manager->RefreshAll(), 0);
        const std::string fresh = take();
        ASSERT_NE(fresh.find("_LX4.3 =Sheet2!"), std::string::npos) << fresh;
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(f.name) + " #" + std::to_string(f.nth));
            reopen();
            excel().FailCall(f.kind, f.dispid, f.nth);
            manager->RefreshAll();
            excel().ClearFaults();
            const std::string now = take();
            for (const char* cell : mine)
                EXPECT_NE(now.find(std::string("mine ") + cell + "|"), std::string::npos) << cell << " lost:\n" << now;
            LXRangeStore::Clear();
            LXRangeStore::Load();
            EXPECT_EQ(manager->RefreshAll(), 0);
            EXPECT_EQ(take(), fresh);
        }
    }
}

TEST_F(ResultWriter, ARefreshThatWouldPushCellsOffTheSheetFailsAndChangesNothing)
{
    // The range gains a row and a column; the user's cells at the sheet's last row
    // and last column cannot move that way, so Excel refuses the insertion part-way.
    const std::string small = "result Customers.City\nwhere Customers.City < 'I'\nsort Customers.City";
    const std::string large =
        "result Customers.City\nresult Customers.Country\nwhere Customers.City < 'Ly'\nsort Customers.City";
    const struct {
        NB_Strategy rows, columns;
        const char* last;
    } cases[] = {
        {4, 1, "A16384"}, {2, 1, "B16384"}, {5, 1, "Z16384"}, {1, 4, "IV1"}, {1, 2, "IV3"}, {2, 4, "IV30"},
        {4, 2, "B16384"},
    };
    int runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("rows ") + std::to_string(c.rows) + ", columns " + std::to_string(c.columns) +
                     ", " + c.last);
        excel().NewWorkbook();
        LXRangeStore::Clear();
        manager->GetOptions()->SetNimbrelDefaultStrategy(NB_PREDEFINED_CUSTOM);
        manager->GetOptions()->SetNimbrelRowStrategy(c.rows);
        manager->GetOptions()->SetNimbrelColumnStrategy(c.columns);
        const std::string name = "Edge" + std::to_string(++runs);
        ASSERT_EQ(WriteAt("Sheet1!B2", name, small), 0);
        ASSERT_TRUE(excel().Type("Sheet1!D3", "beside"));
        ASSERT_TRUE(excel().Type("Sheet1!B5", "below"));
        ASSERT_TRUE(excel().Type(std::string("Sheet1!") + c.last, "last"));
        auto take = [&] {
            std::string shown;
            for (const auto& row : excel().Table("Sheet1!A1:F8")) {
                for (const auto& cell : row)
                    shown += cell + "|";
                shown += "\n";
            }
            return shown + Text(std::string("Sheet1!") + c.last) + "\n" + RefersTo("_LX4.1");
        };
        const std::string old = take();
        script.Answer(2);
        ASSERT_EQ(Store(name, large), 0);
        DynamicRangeStruct* entry = Entry(1);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(excel().Select("Sheet1!B3"));
        EXPECT_NE(manager->RefreshRange(entry), 0);
        EXPECT_EQ(take(), old);
    }
}

TEST_F(ResultWriter, TitlesStayTextsWhateverTheObjectNames)
{
    ASSERT_NO_FATAL_FAILURE(AddMadeUniverse());
    std::string text;
    for (const char* title : kTypedTitles)
        text += std::string("result Numbers.") + title + "\n";
    ASSERT_EQ(WriteMade("Sheet1!B2", "Titled", text + "maxrows 1"), 0);
    for (size_t k = 0; k < std::size(kTypedTitles); ++k) {
        lx4::excel::CellInfo info = excel().Cell("Sheet1!" + Column(int(2 + k)) + "2");
        EXPECT_EQ(info.type, VT_BSTR) << kTypedTitles[k];
        EXPECT_FALSE(info.formula) << kTypedTitles[k];
        EXPECT_EQ(info.text, kTypedTitles[k]);
    }
}

TEST_F(ResultWriter, HostileTextsReachTheSheetAsThemselves)
{
    // Each text is written as itself (cut to 254 characters, not bytes), as a text.
    std::string accents;
    for (int i = 0; i < 200; ++i)
        accents += "\xc3\xa9";  // 200 times e acute
    const std::string edge = std::string(253, 'a') + "\xc3\xa9";  // 254 characters
    const std::vector<std::string> texts = {"TRUE ", " 12", "\t5", "1e5", "0x10", "12%", "$5", "(5)",
                                            "2024-01-02", "1:30", "1 1/2", "Jan", "=", "-", "'", "''",
                                            "e5", "1e999", "#VALUE!", "#null!", "=1+1", accents, edge};
    ASSERT_NO_FATAL_FAILURE(AddMadeUniverse(texts));
    ASSERT_EQ(WriteMade("Sheet1!B2", "Hostile", "result Texts.Position\nresult Texts.Code\nsort Texts.Position"), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        lx4::excel::CellInfo info = excel().Cell("Sheet1!C" + std::to_string(i + 3));
        EXPECT_EQ(info.type, VT_BSTR);
        EXPECT_FALSE(info.formula);
        EXPECT_EQ(info.text, texts[i]);
    }
}

TEST_F(ResultWriter, ChartSheetTakesNothing)
{
    ASSERT_TRUE(excel().AddSheet("Chart1", -4109));
    ASSERT_TRUE(excel().ActivateSheet("Chart1"));
    EXPECT_EQ(Store("Countries", kCountries, true), 2);
    EXPECT_TRUE(excel().DefinedNames().empty());
}

}  // namespace
