// The workbook storage of query ranges: the hidden properties sheet and its titles,
// property rows written and read back with every value type, cells changed by hand,
// numbering, sorting, and the user's active sheet and cell given back on every path.
#include "lx4/excel/LXException.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/excel/WorkbookStorage.h"

#include "StoreFixture.h"
#include "support/ExcelFixture.h"

#include <excel/dispids.h>

#include <string>

using lx4::excel::ObjectKind;

// Drives LXRangeStore against a test Excel and checks what lands in the '#Lexora#' sheet, both
// through the store's own reads and directly through cell text and types. SetUp attaches the
// add-in and parks the selection at Sheet1!C3, so a test can compare Place() with "Sheet1!$C$3"
// after an operation to show that the user's position came back. Record supplies a filled row to
// write, Type alters its cells as a user would, and CodeOf consumes the exceptions thrown. Rows
// start below the titles, so the first record sits in row 2. The last two tests need no Excel and
// check pure text conversions.
class WorkbookStorage : public StoreFixture {
protected:
    void SetUp() override
    {
        // Calls the ExcelFixture step directly, so a SetUp in StoreFixture would not run for these
        // tests. Excel must be up before the add-in attaches, and the attach must succeed before a
        // cell is selected.
        ExcelFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
        ASSERT_TRUE(excel().Select("Sheet1!C3"));
    }
    // The sheet name contains #, so the reference needs the single quotes around it.
    static std::string Cell(const std::string& cell) { return "'#Lexora#'!" + cell; }
    std::string Shown(const std::string& cell) { return excel().Cell(Cell(cell)).text; }
    // Goes through Excel's own entry parsing, so "12" becomes a number and a leading apostrophe
    // forces text. ASSERT in a void helper leaves only the helper; the calling test goes on.
    void Type(const std::string& cell, const std::string& input)
    {
        ASSERT_TRUE(excel().Type(Cell(cell), input)) << cell;
    }
    // The user's place: the active sheet's name and the active cell's address.
    std::string Place()
    {
        LXExcelWorksheet sheet(*XlGetActiveSheet());
        std::string place = XlGetSheetName(sheet);
        LXExcelRange* cell = XlGetActiveCell();
        place += "!";
        // With no active cell, as on a chart sheet, the place ends in "-" instead of an address.
        place += cell != nullptr ? XlGetRangeAddress(*cell, XlConst::xlA1) : "-";
        return place;
    }
    // A record with a value in every column. RefreshOrder equals the key, so it is nonzero and is
    // stored as given; a test that wants a number assigned sets it to 0 first.
    static QueryPropertiesStruct Record(DWORD queryRef)
    {
        QueryPropertiesStruct p;
        p.QueryRef = queryRef;
        p.Domain = "Sales";
        p.Universe = "Demo";
        p.QueryName = "Orders";
        p.Header = TRUE;
        p.RowStrategy = 4;
        p.ColumnStrategy = 2;
        p.CreationDate = COleDateTime(2001, 2, 3, 4, 5, 6);
        p.RefreshDate = COleDateTime(2002, 3, 4, 5, 6, 7);
        p.RefreshOrder = queryRef;
        p.CreatedBy = "ann";
        p.RefreshedBy = "bob";
        p.Action = 3;
        p.Description = "Orders.Demo.Sales";
        p.AutoFit = TRUE;
        p.AutoFormat = FALSE;
        p.UserStrategy = 0x12;
        return p;
    }
    // Takes over the caught exception: the code is read first, then the object is deleted, so the
    // caller must not touch it afterwards. -1 marks an exception that is not a CLXException, which
    // keeps it apart from the genuine code 0.
    static int CodeOf(CException* e)
    {
        auto* lx = dynamic_cast<CLXException*>(e);
        int code = lx != nullptr ? lx->GetCode() : -1;
        e->Delete();
        return code;
    }
};

TEST_F(WorkbookStorage, SheetIsCreatedFirstWithItsTitles)
{
    // Asking with FALSE must not create the sheet, so a workbook without one gives null.
    EXPECT_EQ(LXRangeStore::GetPropertiesSheet(FALSE), nullptr);
    LXExcelWorksheet* made = LXRangeStore::GetPropertiesSheet(TRUE);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(XlGetSheetName(*made), "#Lexora#");
    // The new sheet goes in front of Sheet1, and adding it must not leave it active.
    EXPECT_EQ(excel().SheetNames().front(), "#Lexora#");
    EXPECT_EQ(Place(), "Sheet1!$C$3");
    // The order here is the column order A to Q that the other tests address by letter:
    // RowStrategy is F, RefreshOrder J, AutoFit N. Description is column P, after AutoFormat,
    // although the record sets it earlier.
    const char* titles[] = {"QueryRef",     "Domain",       "Universe",    "QueryName",
                            "Header",       "RowStrategy",  "ColumnStrategy", "CreationDate",
                            "RefreshDate",  "RefreshOrder", "Created By",  "Refreshed By",
                            "Action",       "AutoFit",      "AutoFormat",  "Description",
                            "User Strategy"};
    auto table = excel().Table(Cell("A1:Q1"));
    ASSERT_EQ(table.size(), 1u);
    for (int c = 0; c < 17; ++c)
        EXPECT_EQ(table[0][c], titles[c]) << c + 1;

    // Fetched again, the existing sheet is hidden.
    ASSERT_NE(LXRangeStore::GetPropertiesSheet(TRUE), nullptr);
    LXExcelWorksheet again(*LXRangeStore::GetPropertiesSheet(FALSE));
    EXPECT_FALSE(XlGetSheetVisible(again));
    // Two sheets in total, Sheet1 and the properties sheet: the repeated requests with TRUE reused
    // the first one.
    EXPECT_EQ(excel().SheetNames().size(), 2u);
    EXPECT_EQ(Place(), "Sheet1!$C$3");
}

TEST_F(WorkbookStorage, RowsKeepEveryValueType)
{
    MakeSheet();
    QueryPropertiesStruct written = Record(1);
    // Each of these texts would change if Excel parsed it as typed input: "007" to the number 7,
    // "TRUE" to a boolean, "=A1" to a formula, and a leading apostrophe would be swallowed as a
    // prefix. They must come back character for character.
    written.Domain = "007";
    written.Universe = "TRUE";
    written.QueryName = "=A1";
    written.CreatedBy = "'quoted";
    written.RefreshedBy = "Zoë";
    written.RefreshOrder = 0;
    written.Description = std::string(300, 'd');
    written.CreationDate = COleDateTime(1999, 12, 31, 23, 59, 58);
    LXRangeStore::WriteProperties(written);
    // WriteProperties changes the caller's record: order 0 is replaced by the next free number, 1
    // in an empty table, and the 300-character description is cut to 255. The later comparison
    // with written.Description therefore uses the cut text.
    EXPECT_EQ(written.RefreshOrder, 1u);
    EXPECT_EQ(written.Description.GetLength(), 255);
    EXPECT_EQ(Place(), "Sheet1!$C$3");

    QueryPropertiesStruct read;
    ASSERT_TRUE(LXRangeStore::ReadSheetRow(1, read));
    EXPECT_EQ(Place(), "Sheet1!$C$3");
    EXPECT_EQ(read.QueryRef, 1u);
    EXPECT_EQ(read.Domain, "007");
    EXPECT_EQ(read.Universe, "TRUE");
    EXPECT_EQ(read.QueryName, "=A1");
    EXPECT_EQ(read.CreatedBy, "'quoted");
    EXPECT_EQ(read.RefreshedBy, "Zoë");
    EXPECT_EQ(read.Description, written.Description);
    EXPECT_EQ(read.Header, TRUE);
    EXPECT_EQ(read.RowStrategy, 4);
    EXPECT_EQ(read.ColumnStrategy, 2);
    EXPECT_EQ(read.CreationDate, written.CreationDate);
    EXPECT_EQ(read.RefreshDate, written.RefreshDate);
    EXPECT_EQ(read.RefreshOrder, 1u);
    EXPECT_EQ(read.Action, 3);
    EXPECT_EQ(read.AutoFit, TRUE);
    EXPECT_EQ(read.AutoFormat, FALSE);
    EXPECT_EQ(read.UserStrategy, 0x12);
    // The cell type proves that the text was stored as text. Reading alone would not, since a
    // numeric cell in a text column is also converted to text.
    EXPECT_EQ(excel().Cell(Cell("B2")).type, VT_BSTR);
    EXPECT_EQ(excel().Cell(Cell("C2")).type, VT_BSTR);

    // Written again in place, not appended.
    written.Domain = "Other";
    LXRangeStore::WriteProperties(written);
    EXPECT_EQ(LXRangeStore::FindSheetRow(1), 2);
    // For a key that is not in the table, FindSheetRow gives the first free row: key 1 occupies
    // row 2, so key 2 gets 3. A returned row number alone does not mean that the key exists.
    EXPECT_EQ(LXRangeStore::FindSheetRow(2), 3);
    EXPECT_EQ(Shown("B2"), "Other");
}

TEST_F(WorkbookStorage, CellsChangedByHand)
{
    MakeSheet();
    QueryPropertiesStruct record = Record(5);
    LXRangeStore::WriteProperties(record);
    const struct {
        const char* cell;
        // Numbers in text columns read as their text. Fractions in number columns are cut towards
        // zero, 4.9 to 4 and -2.7 to -2. Any nonzero number is a true flag, so 7 in AutoFit gives
        // TRUE, and an emptied user strategy reads as 24, not 0.
        const char* input;
    } edits[] = {{"B2", "12"}, {"C2", "-3"}, {"D2", "2.5"}, {"F2", "4.9"}, {"G2", "-2.7"},
                 {"Q2", ""},   {"E2", "0"},  {"N2", "7"}};
    for (const auto& e : edits)
        Type(e.cell, e.input);
    QueryPropertiesStruct read;
    ASSERT_TRUE(LXRangeStore::ReadSheetRow(5, read));
    EXPECT_EQ(read.Domain, "12");
    EXPECT_EQ(read.Universe, "-3");
    EXPECT_EQ(read.QueryName, "2.5");
    EXPECT_EQ(read.RowStrategy, 4);
    EXPECT_EQ(read.ColumnStrategy, -2);
    EXPECT_EQ(read.UserStrategy, 24);
    EXPECT_EQ(read.Header, FALSE);
    EXPECT_EQ(read.AutoFit, TRUE);

    // A key typed as text is 0 and matches no range.
    Type("A2", "'5");
    EXPECT_FALSE(LXRangeStore::ReadSheetRow(5, read));
}

// Cells of a received workbook: in the number columns, numbers beyond 32 bits count as
// 0, like texts (keys are clamped instead), and a date cell full of blanks is no date.
TEST_F(WorkbookStorage, NumbersBeyondThirtyTwoBitsAndBlankDates)
{
    MakeSheet();
    QueryPropertiesStruct record = Record(5);
    LXRangeStore::WriteProperties(record);
    const struct {
        const char* cell;
        std::string input;
    } edits[] = {{"F2", "5e9"},   {"G2", "-1e300"}, {"J2", "1e300"},
                 {"M2", "-5e9"},  {"N2", "1e19"},   {"Q2", "4294967296"},
                 {"H2", "'" + std::string(32767, ' ')}, {"I2", "'" + std::string(32766, ' ') + "1"}};
    for (const auto& e : edits)
        Type(e.cell, e.input);
    QueryPropertiesStruct read;
    ASSERT_TRUE(LXRangeStore::ReadSheetRow(5, read));
    EXPECT_EQ(read.RowStrategy, 0);
    EXPECT_EQ(read.ColumnStrategy, 0);
    EXPECT_EQ(read.RefreshOrder, 0u);
    EXPECT_EQ(read.Action, 0);
    EXPECT_EQ(read.AutoFit, FALSE);
    // An out-of-range number gives 0 here, whereas an emptied cell in the same column gives 24.
    EXPECT_EQ(read.UserStrategy, 0);
    EXPECT_EQ(read.CreationDate.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(read.RefreshDate.GetStatus(), COleDateTime::invalid);

    // A key beyond 32 bits is clamped: it is not taken for the small number it wraps to.
    Type("A2", "4294967301");
    // 4294967301 is 2^32 + 5, so plain truncation to 32 bits would make it 5 and wrongly match.
    EXPECT_FALSE(LXRangeStore::ReadSheetRow(5, read));
}

TEST_F(WorkbookStorage, NumberingFromTheTable)
{
    MakeSheet();
    EXPECT_EQ(LXRangeStore::NextQueryRef(), 1u);
    EXPECT_EQ(LXRangeStore::NextRefreshOrder(), 1u);
    // Keys are deliberately out of order: the next number is the highest plus one, not the last
    // plus one. Highest key 7 gives 8. Orders 1 and 4 are stored, the third record's 0 becomes 5,
    // and the next order is then 6.
    const DWORD keys[] = {3, 7, 5};
    const DWORD orders[] = {1, 4, 0};
    for (int i = 0; i < 3; ++i) {
        QueryPropertiesStruct p = Record(keys[i]);
        p.RefreshOrder = orders[i];
        LXRangeStore::WriteProperties(p);
        if (orders[i] == 0) {
            EXPECT_EQ(p.RefreshOrder, 5u);
        }
    }
    EXPECT_EQ(LXRangeStore::NextQueryRef(), 8u);
    EXPECT_EQ(LXRangeStore::NextRefreshOrder(), 6u);

    // The table ends at the first empty key: rows below it are not found.
    Type("A3", "");
    QueryPropertiesStruct read;
    EXPECT_FALSE(LXRangeStore::ReadSheetRow(5, read));
    // Key 5 is still in row 4, but the search stops at the emptied A3 and reports row 3 as free.
    EXPECT_EQ(LXRangeStore::FindSheetRow(5), 3);
}

// Keys typed by hand beyond the 32-bit numbers are clamped to them, and the numbering
// never hands out 0, which a key typed as text reads as.
TEST_F(WorkbookStorage, HandTypedKeysBeyondTheNumbers)
{
    // Large positive keys clamp to 4294967295 and large negative ones to -2^31, which as a DWORD
    // is 0x80000000; -1 reads as 4294967295. Adding one to 4294967295 would wrap to 0, so
    // numbering restarts at 1, while 4294967294 still gives 4294967295.
    const struct {
        const char* key;
        DWORD readAs;
        DWORD next;
    } cases[] = {
        {"1E+20", 4294967295u, 1},
        {"4294967295", 4294967295u, 1},
        {"4294967294", 4294967294u, 4294967295u},
        {"-1E+20", 0x80000000u, 0x80000001u},
        {"-1", 4294967295u, 1},
        {"1E+300", 4294967295u, 1},
    };
    for (const auto& c : cases) {
        MakeSheet();
        QueryPropertiesStruct record = Record(2);
        LXRangeStore::WriteProperties(record);
        Type("A2", c.key);
        EXPECT_EQ(LXRangeStore::NextQueryRef(), c.next) << c.key;
        QueryPropertiesStruct read;
        EXPECT_TRUE(LXRangeStore::ReadSheetRow(c.readAs, read)) << c.key;
        EXPECT_EQ(read.QueryRef, c.readAs) << c.key;
        Type("J2", c.key);  // the refresh orders are numbered the same way
        EXPECT_EQ(LXRangeStore::NextRefreshOrder(), c.next) << c.key;
        // The next case needs a workbook that has no properties sheet yet.
        ASSERT_FALSE(excel().NewWorkbook().empty());
    }
}

TEST_F(WorkbookStorage, DeleteRowShiftsTheRowsBelow)
{
    MakeSheet();
    for (DWORD key : {1u, 2u, 3u}) {
        QueryPropertiesStruct p = Record(key);
        LXRangeStore::WriteProperties(p);
    }
    LXRangeStore::DeleteSheetRow(Record(2));
    EXPECT_EQ(Shown("A2"), "1");
    EXPECT_EQ(Shown("A3"), "3");
    EXPECT_EQ(Shown("A4"), "");
    // Deleting a key that has no row must not throw or remove another row.
    LXRangeStore::DeleteSheetRow(Record(9));  // no row: nothing visible changes
    EXPECT_EQ(Shown("A3"), "3");
    EXPECT_EQ(Place(), "Sheet1!$C$3");
}

TEST_F(WorkbookStorage, SortByUniverseQueryNameAndKey)
{
    MakeSheet();
    const struct {
        DWORD key;
        const char* universe;
        const char* query;
    } rows[] = {{1, "b", "x"}, {2, "a", "y"}, {3, "a", "x"}, {4, "b", "x"}};
    for (const auto& r : rows) {
        QueryPropertiesStruct p = Record(r.key);
        p.Universe = r.universe;
        p.QueryName = r.query;
        LXRangeStore::WriteProperties(p);
    }
    // One title row plus four records, so the last row is 5.
    EXPECT_EQ(LXRangeStore::GetLastRow(), 5);
    LXRangeStore::SortSheet();
    auto keys = excel().Table(Cell("A2:A5"));
    // Universe decides first, then query name, then key: a/x is 3, a/y is 2, and the two b/x rows
    // follow as 1 and 4.
    EXPECT_EQ(keys, (std::vector<std::vector<std::string>>{{"3"}, {"2"}, {"1"}, {"4"}}));
    EXPECT_EQ(Place(), "Sheet1!$C$3");
}

TEST_F(WorkbookStorage, MissingSheetFailsAndKeepsThePlace)
{
    QueryPropertiesStruct p = Record(1);
    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and the list needs a single one.
    const auto operations = {
        +[](QueryPropertiesStruct& r) { LXRangeStore::WriteProperties(r); },
        +[](QueryPropertiesStruct& r) { LXRangeStore::ReadSheetRow(1, r); },
        +[](QueryPropertiesStruct& r) { LXRangeStore::DeleteSheetRow(r); },
        +[](QueryPropertiesStruct&) { LXRangeStore::NextQueryRef(); },
    };
    for (auto operation : operations) {
        try {
            operation(p);
            ADD_FAILURE() << "no exception";
        } catch (CException* e) {
            EXPECT_EQ(CodeOf(e), 10);
        }
        EXPECT_EQ(Place(), "Sheet1!$C$3");
    }
}

TEST_F(WorkbookStorage, ExcelFailuresKeepThePlace)
{
    MakeSheet();
    // The third cell written fails.
    excel().FailCall(ObjectKind::Range, XlDispid::Value, 3);
    QueryPropertiesStruct p = Record(1);
    try {
        LXRangeStore::WriteProperties(p);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        // An error from Excel reaches the caller as the automation exception itself, not wrapped
        // in a CLXException.
        EXPECT_NE(dynamic_cast<COleDispatchException*>(e), nullptr);
        e->Delete();
    }
    EXPECT_EQ(Place(), "Sheet1!$C$3");
    // Removes the armed fault so that it cannot affect the calls that prepare the next workbook.
    excel().ClearFaults();

    // A failure while the new sheet gets its titles: no sheet is returned, and the
    // user is back where he was although adding the sheet activated it.
    ASSERT_TRUE(excel().NewWorkbook().size() > 0);
    ASSERT_TRUE(excel().Select("Sheet1!B2"));
    excel().FailCall(ObjectKind::Range, XlDispid::Value, 2);
    // Unlike WriteProperties, this call reports the failure by returning null instead of letting
    // the exception through. Callers must check the result even when they asked for creation.
    EXPECT_EQ(LXRangeStore::GetPropertiesSheet(TRUE), nullptr);
    EXPECT_EQ(Place(), "Sheet1!$B$2");
}

TEST_F(WorkbookStorage, NoActiveCell)
{
    ASSERT_TRUE(excel().AddSheet("Chart1", XlConst::xlChart));
    ASSERT_TRUE(excel().ActivateSheet("Chart1"));
    try {
        LXRangeStore::GetPropertiesSheet(TRUE);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        // A chart sheet has no active cell to return to, so the request throws a CLXException with
        // code 0.
        EXPECT_EQ(CodeOf(e), 0);
    }
}

TEST(WorkbookStorageText, CellValueToText)
{
    const struct {
        VARTYPE vt;
        double number;
        // Whole numbers come out without decimals or exponent, so 5e9 gives all ten digits.
        // Booleans and empty cells give an empty text.
        const char* expected;
    } cases[] = {{VT_R8, 12, "12"}, {VT_R8, -3, "-3"}, {VT_R8, 0, "0"},
                 {VT_R8, 2.5, "2.5"}, {VT_R8, 5e9, "5000000000"}, {VT_BOOL, 1, ""},
                 {VT_EMPTY, 0, ""}};
    for (const auto& c : cases) {
        VARIANT v;
        VariantInit(&v);
        v.vt = c.vt;
        if (c.vt == VT_R8)
            v.dblVal = c.number;
        if (c.vt == VT_BOOL)
            v.boolVal = VARIANT_TRUE;
        EXPECT_EQ(CellValueToText(v), c.expected) << c.number;
    }
}

TEST(WorkbookStorageNames, Recognition)
{
    const struct {
        const char* text;
        BOOL isName;
        // A name needs the "_LX4." prefix followed by a number. Blanks before the digits and text
        // after them are tolerated, so "_LX4.12abc" gives 12; "_LX47" fails for want of the dot.
        // Null is accepted and counts as no range name, with number 0.
        DWORD number;
    } cases[] = {{"_LX4.7", TRUE, 7},   {"_LX4.12abc", TRUE, 12}, {"_LX4. 3", TRUE, 3},
                 {"_LX4.x", FALSE, 0},  {"_LX4", FALSE, 0},       {"_LX47", FALSE, 0},
                 {"Alpha", FALSE, 0},   {nullptr, FALSE, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(LXRangeStore::IsRangeName(c.text), c.isName) << (c.text ? c.text : "null");
        EXPECT_EQ(LXRangeStore::QueryRefOfName(c.text), c.number);
    }
    QueryPropertiesStruct p;
    p.QueryRef = 42;
    // The reverse direction: key 42 formats to a name in the form that the recognition above
    // accepts.
    EXPECT_STREQ(LXRangeStore::FormatRangeName(p), "_LX4.42");
}
