// The query commands over a logged-in manager and a workbook: the target check, the
// new-query flow with its overwrite question, the current query's life and codes, the
// refresh-all and update walks in refresh order, the ranges skipped silently, the
// personal-domain label, cancelling a fetch with Esc, and the small commands.
#include "QueryCommandsFixture.h"

#include "lx4/addin/AddinApp.h"
#include "lx4/addin/Commands.h"
#include "lx4/addin/HookCallbacks.h"
#include "lx4/addin/QueryCommands.h"
#include "lx4/addin/QueryDirector.h"
#include "lx4/query/Query.h"

#include <plinth/MVModule.h>
#include <win32/platform.h>
#include <wrench/MVTools.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const char kCountries[] = "result Customers.Country\nresult Measures.Revenue\nsort Customers.Country";
const unsigned short kUniverseSelection = 4501, kUniverseList = 1003, kQueryName = 1009;

// One city, or the two of France: whole results, so that no partial-fetch warning
// comes between the log lines the walks write.
std::string Cities(int rows)
{
    return rows == 1 ? "result Customers.City\nwhere Customers.City = 'Lyon'"
                     : "result Customers.City\nwhere Customers.Country = 'France'\nsort Customers.City";
}

class QueryCommands : public QueryCommandsFixture {
protected:
    // The activity-log lines written since the mark.
    std::vector<std::string> LogSince(size_t mark)
    {
        std::vector<std::string> lines;
        const MVObList& log = manager->GetQueryDirector()->GetLog();
        size_t i = 0;
        for (MVPosition pos = log.GetHeadPosition(); pos; ++i) {
            auto* entry = static_cast<LXLogEntry*>(log.GetNext(pos));
            if (i >= mark)
                lines.push_back(entry->GetText().str());
        }
        return lines;
    }
    size_t LogMark() { return size_t(manager->GetQueryDirector()->GetLog().GetCount()); }

    // Three ranges side by side, Q1 at A1, Q2 at E1, Q3 at I1, each of one city.
    void WriteThree()
    {
        ASSERT_EQ(WriteAt("Sheet1!A1", "Q1", Cities(1)), 0);
        ASSERT_EQ(WriteAt("Sheet1!E1", "Q2", Cities(1)), 0);
        ASSERT_EQ(WriteAt("Sheet1!I1", "Q3", Cities(1)), 0);
    }
    // Sets a stored field of the range of that QueryRef, as the Query Director would.
    template <class Change>
    void ChangeRange(DWORD queryRef, Change change)
    {
        DynamicRangeStruct* entry = Entry(queryRef);
        ASSERT_NE(entry, nullptr);
        change(entry->Properties);
        LXRangeStore::WriteProperties(entry->Properties);
        LXRangeStore::Clear();
        LXRangeStore::Load();
    }
    // The query file is rewritten so that a refresh brings two cities instead of one.
    void GrowQuery(const std::string& name)
    {
        script.Answer(2);
        ASSERT_EQ(Store(name, Cities(2)), 0);
    }
    std::string Description(DWORD queryRef)
    {
        QueryPropertiesStruct p;
        LXRangeStore::GetPropertiesById(queryRef, p);
        return p.Description.str();
    }
};

TEST_F(QueryCommands, TargetCheck)
{
    ASSERT_EQ(WriteAt("Sheet1!B2", "Countries", kCountries), 0);
    ASSERT_TRUE(excel().Type("Sheet1!H8", "taken"));
    struct Case {
        const char* cell;
        int answer;  // 0: no question
        int expected;
    };
    const Case cases[] = {
        {"Sheet1!C3", 0, -1},  // inside the query range: a message, no new query
        {"Sheet1!H1", 0, 0},   // empty
        {"Sheet1!H8", 2, 0},   // not empty, the user agrees
        {"Sheet1!H8", 1, -1},  // not empty, the user refuses
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        ASSERT_TRUE(excel().Select(c.cell));
        if (c.expected == -1 && c.answer == 0)
            script.Answer(1);
        if (c.answer != 0)
            script.Answer(c.answer);
        size_t before = script.BoxTexts().size();
        EXPECT_EQ(manager->CheckTargetCell(), c.expected);
        EXPECT_EQ(script.BoxTexts().size(), before + (c.cell == std::string("Sheet1!H1") ? 0 : 1));
    }
    EXPECT_NE(script.BoxTexts()[0].find("lies in a query range"), std::string::npos);

    ASSERT_TRUE(excel().AddSheet("Chart1", -4109));
    ASSERT_TRUE(excel().ActivateSheet("Chart1"));
    EXPECT_EQ(manager->CheckTargetCell(), 2);
}

TEST_F(QueryCommands, NewQueryAsksAgainAfterARefusedOverwriteAndCancelEndsIt)
{
    ASSERT_EQ(Store("Orders", kCountries), 0);
    ASSERT_TRUE(excel().Select("Sheet1!A1"));
    script.Select(kUniverseSelection, kUniverseList, "Shop")
        .Type(kUniverseSelection, kQueryName, "Orders")
        .Click(kUniverseSelection, 1)
        .Answer(1)  // no, keep the existing file
        .Click(kUniverseSelection, 2);
    EXPECT_EQ(manager->NewQuery(), 5);
    std::vector<unsigned long> shown = script.DialogTemplates();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), kUniverseSelection), 2);
    EXPECT_EQ(manager->GetCurrentQuery(), nullptr);
    EXPECT_EQ(manager->IsQueryOpen(), 0);

    // Agreeing leaves the new query current and open for the command to go on.
    script.Select(kUniverseSelection, kUniverseList, "Shop")
        .Type(kUniverseSelection, kQueryName, "Fresh")
        .Click(kUniverseSelection, 1);
    EXPECT_EQ(manager->NewQuery(), 0);
    ASSERT_NE(manager->GetCurrentQuery(), nullptr);
    EXPECT_EQ(manager->IsQueryOpen(), 1);
    EXPECT_EQ(manager->GetCurrentQuery()->GetName(), "Fresh");
    EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
}

TEST_F(QueryCommands, CurrentQueryCodes)
{
    // Without a current query every operation on it says so.
    EXPECT_EQ(manager->SaveCurrentQuery(), 304);
    EXPECT_EQ(manager->CloseCurrentQuery(1), 304);
    EXPECT_EQ(manager->EditCurrentQuery(), 304);
    EXPECT_EQ(manager->RefreshCurrentQuery(), 304);
    EXPECT_EQ(manager->OutputCurrentQuery(1), 304);
    EXPECT_EQ(manager->ShowCurrentQueryProperties(0), 304);
    EXPECT_EQ(manager->ResolveCurrentQueryUniverse(), nullptr);

    // A failed create leaves none behind, and the next open succeeds.
    EXPECT_EQ(manager->CreateQueryWithParameter(folder, "Bad", 0, "no such line", UniverseId(), 0), 109);
    EXPECT_EQ(manager->GetCurrentQuery(), nullptr);
    EXPECT_EQ(manager->IsQueryOpen(), 0);
    ASSERT_EQ(Store("Countries", kCountries), 0);
    ASSERT_EQ(manager->OpenQuery("Sales", "Shop", "Countries", 1, TRUE), 0);
    EXPECT_EQ(manager->IsQueryOpen(), 1);
    // Only one current query at a time.
    EXPECT_EQ(manager->OpenQuery("Sales", "Shop", "Countries", 1, TRUE), 401);
    EXPECT_EQ(manager->CloseCurrentQuery(1), 0);
    // A missing file is the query's own code, passed on; nothing stays current.
    EXPECT_NE(manager->OpenQuery("Sales", "Shop", "Nowhere", 1, TRUE), 0);
    EXPECT_EQ(manager->GetCurrentQuery(), nullptr);

    // The universe must be the user's.
    EXPECT_EQ(manager->RefreshQuery("Sales", "Elsewhere", "Countries", 1), 3);
}

TEST_F(QueryCommands, RefreshAllWalksInRefreshOrderAndGoesOnAfterAFailure)
{
    ASSERT_NO_FATAL_FAILURE(WriteThree());
    // Order Q3, Q1, Q2.
    ASSERT_NO_FATAL_FAILURE(ChangeRange(3, [](QueryPropertiesStruct& p) { p.RefreshOrder = 0; }));
    ASSERT_NO_FATAL_FAILURE(ChangeRange(1, [](QueryPropertiesStruct& p) { p.RefreshOrder = 5; }));
    ASSERT_NO_FATAL_FAILURE(ChangeRange(2, [](QueryPropertiesStruct& p) { p.RefreshOrder = 7; }));
    ASSERT_NO_FATAL_FAILURE(GrowQuery("Q1"));
    ASSERT_NO_FATAL_FAILURE(GrowQuery("Q2"));
    ASSERT_NO_FATAL_FAILURE(GrowQuery("Q3"));
    // Q1's file disappears: its refresh fails, the others go on.
    std::filesystem::remove(std::filesystem::path(root) / "Sales" / "Shop" / "Q1.lxy");
    ASSERT_TRUE(excel().Select("Sheet1!Z1"));

    size_t mark = LogMark();
    EXPECT_NE(manager->RefreshAll(), 0);

    std::vector<std::string> refreshes;
    size_t failures = 0;
    for (const std::string& line : LogSince(mark)) {
        if (line.rfind("Refreshing the query range ", 0) == 0)
            refreshes.push_back(line.substr(27));
        else
            ++failures;
    }
    EXPECT_EQ(refreshes, (std::vector<std::string>{Description(3), Description(1), Description(2)}));
    EXPECT_EQ(failures, 1u);  // Q1's failure, reported once
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$A$1:$A$2");
    EXPECT_EQ(RefersTo("_LX4.2"), "=Sheet1!$E$1:$E$3");
    EXPECT_EQ(RefersTo("_LX4.3"), "=Sheet1!$I$1:$I$3");
}

TEST_F(QueryCommands, UpdateWorkbookFollowsEachRangesAction)
{
    ASSERT_NO_FATAL_FAILURE(WriteThree());
    ASSERT_TRUE(excel().Type("Sheet1!M1", "x"));
    ASSERT_NO_FATAL_FAILURE(ChangeRange(1, [](QueryPropertiesStruct& p) { p.Action = 1; }));
    ASSERT_NO_FATAL_FAILURE(ChangeRange(2, [](QueryPropertiesStruct& p) { p.Action = 2; }));
    ASSERT_NO_FATAL_FAILURE(ChangeRange(3, [](QueryPropertiesStruct& p) { p.Action = 0; }));
    ASSERT_NO_FATAL_FAILURE(GrowQuery("Q1"));
    ASSERT_NO_FATAL_FAILURE(GrowQuery("Q2"));
    ASSERT_NO_FATAL_FAILURE(GrowQuery("Q3"));
    // Cells typed over the results: only a rewritten range gets its values back.
    for (const char* cell : {"Sheet1!A2", "Sheet1!E2", "Sheet1!I2"})
        ASSERT_TRUE(excel().Type(cell, "typed"));

    size_t mark = LogMark();
    EXPECT_EQ(manager->UpdateWorkbook(), 0);
    std::vector<std::string> lines = LogSince(mark);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Skipping the query range " + Description(1));
    EXPECT_EQ(lines[1], "Inserting the query range " + Description(2));
    EXPECT_EQ(Text("Sheet1!A2"), "typed");   // action 1: a log line only
    EXPECT_NE(Text("Sheet1!E2"), "typed");   // action 2: the saved result written again
    EXPECT_EQ(RefersTo("_LX4.2"), "=Sheet1!$E$1:$E$3");
    EXPECT_EQ(Text("Sheet1!I2"), "typed");   // action 0: nothing
}

TEST_F(QueryCommands, RangesOutOfReachAreSkippedSilently)
{
    ASSERT_EQ(WriteAt("Sheet1!A1", "Q1", Cities(1)), 0);
    ASSERT_NO_FATAL_FAILURE(GrowQuery("Q1"));
    struct Case {
        const char* name;
        bool otherUniverse;
        bool protect;
    };
    for (const Case& c : {Case{"universe not the user's", true, false}, Case{"protected sheet", false, true}}) {
        SCOPED_TRACE(c.name);
        if (c.otherUniverse)
            ASSERT_NO_FATAL_FAILURE(ChangeRange(1, [](QueryPropertiesStruct& p) { p.Universe = "Elsewhere"; }));
        else
            ASSERT_NO_FATAL_FAILURE(ChangeRange(1, [](QueryPropertiesStruct& p) { p.Universe = "Shop"; }));
        ASSERT_TRUE(excel().ProtectSheet("Sheet1", c.protect));
        size_t mark = LogMark();
        size_t boxes = script.BoxTexts().size();
        EXPECT_EQ(manager->RefreshRange(Entry(1)), 0);
        EXPECT_EQ(manager->OutputRange(Entry(1)), 0);
        EXPECT_TRUE(LogSince(mark).empty());
        EXPECT_EQ(script.BoxTexts().size(), boxes);
        ASSERT_TRUE(excel().ProtectSheet("Sheet1", false));
        EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$A$1:$A$2");
    }
}

TEST_F(QueryCommands, PersonalDomainLabelOpensThePersonalFolder)
{
    MVDirectory* mine = Folder(".", "Mine");
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(StoreIn(mine, UniverseId(".", "Mine"), "Own", kCountries), 0);
    ASSERT_TRUE(excel().Select("Sheet1!A1"));
    size_t mark = LogMark();
    EXPECT_EQ(manager->OutputQuery(MVLoadResourceString(4687), "Mine", "Own", 1), 0);
    EXPECT_EQ(Text("Sheet1!A2"), "France");
    std::vector<std::string> lines = LogSince(mark);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Inserting the query " + LXQueryFilePath(MVLoadResourceString(4687), "Mine", "Own").str());
    QueryPropertiesStruct stored;
    LXRangeStore::GetPropertiesById(1, stored);
    EXPECT_EQ(stored.Domain, ".");
}

TEST_F(QueryCommands, EscDuringTheFetchCancelsTheRefresh)
{
    ASSERT_EQ(WriteAt("Sheet1!A1", "Q1", Cities(1)), 0);
    ASSERT_NO_FATAL_FAILURE(GrowQuery("Q1"));
    ASSERT_TRUE(excel().Select("Sheet1!A1"));
    PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_NE(manager->RefreshQuery("Sales", "Shop", "Q1", 0), 0);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$A$1:$A$2");
    EXPECT_EQ(manager->GetCurrentQuery(), nullptr);
}

TEST_F(QueryCommands, SmallCommands)
{
    void* tessel[2] = {};
    ASSERT_TRUE(TRUE == MVLoadModule("tessel", &tessel[0], &tessel[1]));
    script.Click(7400, 1).Click(7350, 1);
    EXPECT_EQ(manager->ShowAbout(), 0);
    EXPECT_EQ(manager->ShowUniverseList(), 0);
    EXPECT_EQ(script.DialogTemplates(), (std::vector<unsigned long>{7400, 7350}));
    MVUnloadModule(tessel[0], tessel[1]);

    script.Click(kUniverseSelection, 2);
    ASSERT_TRUE(excel().Select("Sheet1!A1"));
    EXPECT_EQ(manager->NewQuery(), 5);
}

TEST(QueryCommandsWithoutLogin, CodesOfWhatIsMissing)
{
    LXManager manager(nullptr);
    EXPECT_EQ(manager.NewQuery(), 301);
    EXPECT_EQ(manager.ShowUniverseList(), 301);
    EXPECT_EQ(manager.ChangePassword(), 302);
    EXPECT_EQ(manager.InsertQuery(), 303);
    EXPECT_EQ(manager.ShowOptions(), 303);
    EXPECT_EQ(manager.ShowQueryDirector(), 0);
}

}  // namespace

namespace {

const unsigned short kQueryPanel = 7600, kQueryText = 1002;
const unsigned short kQueryList = 4503, kQueryTree = 1019, kInsertAction = 1016;

TEST_F(QueryCommands, EditKeepsWhatThePanelAcceptedAndDiscardsOnCancel)
{
    ASSERT_EQ(WriteAt("Sheet1!A1", "Q1", Cities(1)), 0);
    ASSERT_TRUE(excel().Select("Sheet1!D4"));

    // Cancelled: a failure after the open; the query is closed and nothing changes.
    script.Type(kQueryPanel, kQueryText, kCountries).Click(kQueryPanel, 2);
    EXPECT_NE(manager->EditQuery("Sales", "Shop", "Q1", 0, 0), 0);
    EXPECT_EQ(manager->GetCurrentQuery(), nullptr);
    EXPECT_EQ(manager->IsQueryOpen(), 0);
    ASSERT_EQ(manager->OpenQuery("Sales", "Shop", "Q1", 1, TRUE), 0);
    ASSERT_EQ(manager->RefreshCurrentQuery(), 0);
    ASSERT_EQ(manager->GetCurrentQuery()->PrepareCube(0), 0);
    EXPECT_EQ(manager->GetCurrentQuery()->GetColumnHeaders().GetAt(0), "City");
    ASSERT_EQ(manager->CloseCurrentQuery(0), 0);

    // Accepted: saved, and the active cell is where it was.
    script.Type(kQueryPanel, kQueryText, kCountries).Click(kQueryPanel, 1);
    EXPECT_EQ(manager->EditQuery("Sales", "Shop", "Q1", 0, 0), 0);
    LXExcelRange* active = XlGetActiveCell();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(XlGetFirstRow(*active), 4);
    EXPECT_EQ(XlGetFirstColumn(*active), 4);
    ASSERT_TRUE(excel().Select("Sheet1!A1"));
    ASSERT_EQ(manager->RefreshRange(Entry(1)), 0);
    EXPECT_EQ(Text("Sheet1!A1"), "Country");
    EXPECT_EQ(Text("Sheet1!B1"), "Revenue");
}

TEST_F(QueryCommands, CancelledNewQueryLeavesNoFileAndItsNameMakesANewQueryAgain)
{
    ASSERT_TRUE(excel().Select("Sheet1!A1"));
    const std::filesystem::path file = std::filesystem::path(root) / "Sales" / "Shop" / "Drafted.lxy";
    auto choose = [&] {
        script.Select(kUniverseSelection, kUniverseList, "Shop")
            .Type(kUniverseSelection, kQueryName, "Drafted")
            .Click(kUniverseSelection, 1);
    };

    // The query panel cancelled: the new query is closed without its changes, as the
    // command does, and its file goes with them.
    choose();
    script.Type(kQueryPanel, kQueryText, kCountries).Click(kQueryPanel, 2);
    ASSERT_EQ(manager->NewQuery(), 0);
    EXPECT_NE(manager->EditCurrentQuery(), 0);
    EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
    EXPECT_FALSE(std::filesystem::exists(file));

    // The same name again: a new query (no question about replacing a file), kept.
    choose();
    script.Type(kQueryPanel, kQueryText, kCountries).Click(kQueryPanel, 1);
    const size_t boxes = script.BoxTexts().size();
    ASSERT_EQ(manager->NewQuery(), 0);
    ASSERT_NE(manager->GetCurrentQuery(), nullptr);
    EXPECT_TRUE(manager->GetCurrentQuery()->IsNew());
    EXPECT_EQ(script.BoxTexts().size(), boxes);
    EXPECT_EQ(manager->EditCurrentQuery(), 0);
    EXPECT_EQ(manager->SaveCurrentQuery(), 0);
    EXPECT_EQ(manager->OutputCurrentQuery(1), 0);
    EXPECT_EQ(manager->CloseCurrentQuery(1), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(Text("Sheet1!A1"), "Country");
}

TEST_F(QueryCommands, ReplacingASavedQueryThenCancellingThePanelKeepsTheSavedOne)
{
    ASSERT_EQ(Store("Countries", kCountries), 0);
    const std::filesystem::path file = std::filesystem::path(root) / "Sales" / "Shop" / "Countries.lxy";
    const auto size = std::filesystem::file_size(file);
    ASSERT_TRUE(excel().Select("Sheet1!A1"));
    script.Select(kUniverseSelection, kUniverseList, "Shop")
        .Type(kUniverseSelection, kQueryName, "Countries")
        .Click(kUniverseSelection, 1);
    script.Answer(2);  // yes, replace it
    script.Type(kQueryPanel, kQueryText, "result Customers.City").Click(kQueryPanel, 2);
    ASSERT_EQ(manager->NewQuery(), 0);
    EXPECT_NE(manager->EditCurrentQuery(), 0);
    EXPECT_EQ(manager->CloseCurrentQuery(0), 0);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), size);
    // It still opens and writes what it held.
    EXPECT_EQ(manager->OutputQuery("Sales", "Shop", "Countries", 1), 0);
    EXPECT_EQ(Text("Sheet1!A1"), "Country");
}

TEST_F(QueryCommands, InsertQueryWritesTheChosenQueryAtTheActiveCell)
{
    ASSERT_EQ(Store("Countries", kCountries), 0);
    ASSERT_TRUE(excel().Select("Sheet1!C3"));
    script.Click(kQueryList, 2);
    EXPECT_EQ(manager->InsertQuery(), 5);

    script.Select(kQueryList, kQueryTree, "Countries").Radio(kQueryList, kInsertAction).Click(kQueryList, 1);
    EXPECT_EQ(manager->InsertQuery(), 0);
    EXPECT_EQ(Text("Sheet1!C3"), "Country");
    EXPECT_EQ(Text("Sheet1!C4"), "France");
    EXPECT_FALSE(RefersTo("_LX4.1").empty());
}

}  // namespace

namespace {

// anna without the right to refresh.
class QueryCommandsWithoutRefreshRight : public QueryCommands {
protected:
    QueryCommandsWithoutRefreshRight()
    {
        userRights.erase(std::remove(userRights.begin(), userRights.end(), 106L), userRights.end());
    }
};

TEST_F(QueryCommandsWithoutRefreshRight, RangesAreSkippedSilently)
{
    ASSERT_EQ(WriteAt("Sheet1!A1", "Q1", Cities(1)), 0);
    ASSERT_NO_FATAL_FAILURE(GrowQuery("Q1"));
    ASSERT_TRUE(excel().Select("Sheet1!A1"));
    size_t mark = LogMark();
    size_t boxes = script.BoxTexts().size();
    EXPECT_EQ(manager->RefreshRange(Entry(1)), 0);
    EXPECT_EQ(manager->OutputRange(Entry(1)), 0);
    EXPECT_TRUE(LogSince(mark).empty());
    EXPECT_EQ(script.BoxTexts().size(), boxes);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$A$1:$A$2");

    // The walks over every range are refused as a whole, with one line each.
    EXPECT_EQ(manager->RefreshAll(), 14);
    EXPECT_EQ(manager->UpdateWorkbook(), 14);
    EXPECT_EQ(LogSince(mark).size(), 2u);
    EXPECT_EQ(script.BoxTexts().size(), boxes);
    EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$A$1:$A$2");
}

}  // namespace

namespace {

// F1 over the query's properties shown from a cell of its range, over each tab and over
// the options dialog the Status tab opens from it: each asks for the help of what is
// shown, the outer dialog again once the inner one is gone, and Excel once all are closed.
TEST_F(QueryCommands, F1OverThePropertiesAndTheOptionsOpenedFromThem)
{
    ASSERT_EQ(WriteAt("Sheet1!B2", "Countries", kCountries), 0);
    ASSERT_TRUE(excel().Select("Sheet1!B3"));
    // The keyboard hook, as the add-in's open installs it.
    HHOOK hook = SetWindowsHookExA(WH_KEYBOARD, KeyboardHookProc, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    std::vector<unsigned long> asked;
    lx4::win32::SetHelpObserver([&](const lx4::win32::HelpRequest& r) { asked.push_back(r.data); });
    script.Line("4507 f1").Tab(4509).Line("4509 f1").Click(4509, 1230).Line("4506 f1").Click(4506, 2);
    script.Line("4509 f1").Click(4509, 2);
    EXPECT_EQ(LX_QueryProperties(), 0);
    lx4::win32::SetHelpObserver(nullptr);
    UnhookWindowsHookEx(hook);
    // A press and a release each ask.
    EXPECT_EQ(asked, (std::vector<unsigned long>{40968, 40968, 40969, 40969, 41018, 41018, 40969, 40969}));
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

}  // namespace
