// The query-range store against the simulated Excel: its two lists through add,
// update, remove and validate, the load with users' names and stray names, the
// search by cell, a saved workbook reopened, two workbooks switched, and the
// compaction of the hidden sheet on save.
#include "lx4/excel/LXException.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/WorkbookOps.h"

#include "StoreFixture.h"
#include "support/ExcelFixture.h"

#include <excel/dispids.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using lx4::excel::ObjectKind;

// Base of the tests here. The store's lists are static, so entries would survive from one test
// into the next; SetUp therefore clears the store before it makes the hidden sheet.
class RangeStore : public StoreFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        // A fatal failure inside a helper returns from that helper alone. The wrapper makes SetUp
        // stop as well, so no test body runs against an add-in that was not attached.
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
        LXRangeStore::Clear();
        ASSERT_NO_FATAL_FAILURE(MakeSheet());
        // Sheet1 and cell A1 are the user's place that adds, loads and saves have to give back;
        // several tests check the active sheet afterwards.
        ASSERT_TRUE(excel().Select("Sheet1!A1"));
    }
    // QueryRef is left unset on purpose: AddRange gives the number, and tests that call
    // UpdateRange set it by hand. For "Q1" the description is "Q1.Demo.Sales", to which the add
    // puts the number in front.
    static QueryPropertiesStruct Record(const char* query, DWORD refreshOrder = 0)
    {
        QueryPropertiesStruct p;
        p.Domain = "Sales";
        p.Universe = "Demo";
        p.QueryName = query;
        p.RowStrategy = 2;
        p.ColumnStrategy = 2;
        p.RefreshOrder = refreshOrder;
        p.Action = 3;
        p.Description = std::string(query) + ".Demo.Sales";
        p.UserStrategy = 24;
        return p;
    }
    // Registers the cells as a query range; its QueryRef.
    DWORD Add(const char* reference, const char* query, DWORD refreshOrder = 0)
    {
        LXExcelRange range(*XlGetRangeByReference(reference));
        QueryPropertiesStruct p = Record(query, refreshOrder);
        LXExcelName name;
        // EXPECT and not ASSERT, because the fatal forms return without a value and do not compile
        // in a function that returns a DWORD.
        EXPECT_EQ(LXRangeStore::AddRange(range, p, name), 0);
        // AddRange writes the number it chose into p, so formatting p afterwards must give the
        // text of the name handed back: number 1 gives _LX4.1.
        EXPECT_STREQ(XlGetNameText(name), LXRangeStore::FormatRangeName(p));
        return p.QueryRef;
    }
    // Collects the numbers in list order, so comparing with a vector checks which entries are
    // there and how they are sorted. GetNext returns the entry at pos and moves pos on, to null
    // after the tail.
    static std::vector<DWORD> Refs(LXRangeList& list)
    {
        std::vector<DWORD> refs;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
            refs.push_back(static_cast<DynamicRangeStruct*>(list.GetNext(pos))->Properties.QueryRef);
        return refs;
    }
    // Every entry of the first list stands once in the second, and nothing else.
    static void ExpectConsistent()
    {
        // Pointers are compared, not contents: both lists must share the same structs. The
        // multisets notice an entry that stands twice in one list and once in the other.
        std::multiset<void*> all, ordered;
        for (POSITION pos = LXRangeStore::AllRanges.GetHeadPosition(); pos != nullptr;)
            all.insert(LXRangeStore::AllRanges.GetNext(pos));
        for (POSITION pos = LXRangeStore::RangesByRefreshOrder.GetHeadPosition(); pos != nullptr;)
            ordered.insert(LXRangeStore::RangesByRefreshOrder.GetNext(pos));
        EXPECT_EQ(all, ordered);
        // Equal multisets would still allow the same entry twice in both lists. With {a, a} on
        // each side the set has size 1 against 2, and the check fails.
        EXPECT_EQ(std::set<void*>(all.begin(), all.end()).size(), all.size());
    }
    // Joins the keys in column A from row 2 down to the first empty cell, giving for example
    // "1,2". The order is that of the rows, and a key below a gap would not show up.
    std::string KeysOfSheet()
    {
        std::string keys;
        for (int row = 2;; ++row) {
            std::string key = excel().Cell("'#Lexora#'!A" + std::to_string(row)).text;
            if (key.empty())
                return keys;
            keys += (keys.empty() ? "" : ",") + key;
        }
    }
    bool NameDefined(const std::string& name)
    {
        for (const auto& [n, refersTo] : excel().DefinedNames())
            if (n == name)
                return true;
        return false;
    }
    // Deletes the name as a user would, without telling the store: the row on the hidden sheet and
    // the entries in the lists stay until the store itself notices.
    void DeleteName(const char* text)
    {
        LXExcelName* name = XlFindName(text, *XlGetActiveWorkbook());
        // The pointer is dereferenced next, so a name that is not found has to end the helper
        // here.
        ASSERT_NE(name, nullptr) << text;
        LXExcelName copy(*name);
        XlDeleteName(copy);
    }
    // Names cells without going through the store: no row is written and no entry made. This is
    // how tests plant users' names and stray query names.
    void NameCells(const char* text, const char* reference)
    {
        LXExcelRange range(*XlGetRangeByReference(reference));
        ASSERT_NE(XlAddRangeName(text, range), nullptr);
    }
    // Works on a cleared store too, because the search loads it from the workbook. Fetch the entry
    // again after a further search or load instead of keeping an older pointer.
    DynamicRangeStruct* EntryAt(const char* reference)
    {
        LXExcelRange range(*XlGetRangeByReference(reference));
        return LXRangeStore::FindEntryContaining(range);
    }
};

TEST_F(RangeStore, EmptyWorkbookLoadsToEmptyLists)
{
    LXRangeStore::Load();
    // The flag is separate from the lists: a workbook without query ranges counts as loaded
    // although both lists are empty.
    EXPECT_TRUE(LXRangeStore::IsLoaded());
    EXPECT_TRUE(LXRangeStore::AllRanges.IsEmpty());
    EXPECT_TRUE(LXRangeStore::RangesByRefreshOrder.IsEmpty());
    LXRangeStore::Clear();
    EXPECT_FALSE(LXRangeStore::IsLoaded());
}

TEST_F(RangeStore, AddNumbersNamesAndWritesRows)
{
    EXPECT_EQ(Add("A1:C5", "Q1"), 1u);
    EXPECT_EQ(Add("E1:F2", "Q2"), 2u);
    // The row went onto the hidden sheet, yet the user's sheet is the active one again.
    EXPECT_EQ(excel().ActiveSheetName(), "Sheet1");
    EXPECT_EQ(KeysOfSheet(), "1,2");
    // Row 1 is not a record, so range 1 stands in row 2 and range 2 in row 3. The record came in
    // with "Q1.Demo.Sales"; the leading "1." was added with the number.
    EXPECT_EQ(excel().Cell("'#Lexora#'!P2").text, "1.Q1.Demo.Sales");
    EXPECT_EQ(excel().Cell("'#Lexora#'!J3").text, "2");  // a refresh order was given
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1, 2}));
    ExpectConsistent();

    QueryPropertiesStruct read;
    LXRangeStore::GetPropertiesByName("_LX4.2", read);
    EXPECT_EQ(read.QueryName, "Q2");
    // "Alpha" is not the name of a query range, so reading its properties must throw code 2 and
    // not hand back some other record.
    try {
        LXRangeStore::GetPropertiesByName("Alpha", read);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        // The cast gives null for another kind of CException, so it is tested before GetCode.
        // EXPECT lets the handler go on to Delete, which MFC asks for when an exception is caught
        // by pointer.
        auto* lx = dynamic_cast<CLXException*>(e);
        EXPECT_TRUE(lx != nullptr && lx->GetCode() == 2);
        e->Delete();
    }
}

TEST_F(RangeStore, AddSkipsNamesLeftBehind)
{
    // Ranges 1 to 4 go to A1, A4, A7 and A10, so the next number would be 5.
    for (int i = 0; i < 4; ++i)
        Add(("A" + std::to_string(i * 3 + 1)).c_str(), "Q");
    NameCells("_LX4.5", "H1");  // a name whose row was deleted
    // Number 5 has no row but its name is in use on H1. Taking it would move that name to the new
    // cells, so the add goes on to 6 and the keys keep a gap.
    EXPECT_EQ(Add("J1:K2", "Q"), 6u);
    EXPECT_EQ(KeysOfSheet(), "1,2,3,4,6");
}

TEST_F(RangeStore, AddWithoutTheHiddenSheetAddsNoName)
{
    // The new workbook becomes the active one and has no hidden sheet, so the record has nowhere
    // to go.
    ASSERT_FALSE(excel().NewWorkbook().empty());
    LXExcelRange range(*XlGetRangeByReference("A1"));
    QueryPropertiesStruct p = Record("Q");
    LXExcelName name;
    try {
        LXRangeStore::AddRange(range, p, name);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        auto* lx = dynamic_cast<CLXException*>(e);
        EXPECT_TRUE(lx != nullptr && lx->GetCode() == 10);
        e->Delete();
    }
    // The range must not end up named when its row cannot be written, or the workbook would hold a
    // query name without a record.
    EXPECT_TRUE(excel().DefinedNames().empty());
}

TEST_F(RangeStore, AddThatCannotNameTheRangeLeavesNoStrayName)
{
    LXExcelRange range(*XlGetRangeByReference("A1"));
    QueryPropertiesStruct p = Record("Q");
    LXExcelName name;
    // Three faults are armed so that an add which tries the naming again fails as well; with one
    // fault a second attempt could succeed.
    for (int attempt = 1; attempt <= 3; ++attempt)
        excel().FailCall(ObjectKind::Range, XlDispid::Name, 1);  // each naming in turn fails
    try {
        LXRangeStore::AddRange(range, p, name);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        e->Delete();
    }
    // Faults still armed would hit the calls made by the checks below, so they go first.
    excel().ClearFaults();
    EXPECT_TRUE(excel().DefinedNames().empty());
    EXPECT_TRUE(LXRangeStore::AllRanges.IsEmpty());
    EXPECT_EQ(excel().ActiveSheetName(), "Sheet1");
}

// A key typed by hand as the largest number: the next number wraps past 0 (which a
// text key reads as) to the first one free.
TEST_F(RangeStore, AddAfterTheLargestNumberSkipsZero)
{
    EXPECT_EQ(Add("A1", "Q1"), 1u);
    // The key of range 1 is overwritten while its name _LX4.1 stays. The largest key is now 2^32 -
    // 1, and adding 1 in 32 bits gives 0. Zero is passed over, 1 is taken by the name, and 2 is
    // the first number free.
    ASSERT_TRUE(excel().Type("'#Lexora#'!A2", "4294967295"));
    EXPECT_EQ(Add("C1", "Q2"), 2u);  // _LX4.1 is taken
    EXPECT_FALSE(NameDefined("_LX4.0"));
    EXPECT_EQ(KeysOfSheet(), "4294967295,2");
}

// A key typed as text reads as 0 and matches no range; a name whose number reads as 0
// (typed by hand, from an older workbook, or past the 32 bits) must not take that row
// as its record.
TEST_F(RangeStore, ANameNumberedZeroTakesNoTextKeyedRow)
{
    // The second number is 2^32, which leaves 0 in 32 bits, so both names lead to number 0 by
    // different ways.
    const char* names[] = {"_LX4.0", "_LX4.4294967296"};
    for (const char* zero : names) {
        SCOPED_TRACE(zero);
        // Each pass gets its own workbook; otherwise the zero name and typed key of the first pass
        // would still be there in the second.
        ASSERT_FALSE(excel().NewWorkbook().empty());
        LXRangeStore::Clear();
        ASSERT_NO_FATAL_FAILURE(MakeSheet());
        Add("A1", "Q1");
        Add("A3", "Q2");
        // The leading apostrophe makes Excel keep the 9 as text. Range 2 then finds no row under
        // its number, and its row reads as key 0, exactly what the zero name would match by
        // mistake.
        ASSERT_TRUE(excel().Type("'#Lexora#'!A3", "'9"));  // Q2's key, typed as text
        ASSERT_NO_FATAL_FAILURE(NameCells(zero, "E5"));
        LXRangeStore::Clear();
        LXRangeStore::Load();
        // Range 2 has lost its key and the zero name has no record of its own, so range 1 alone is
        // loaded.
        EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1}));
        ExpectConsistent();
    }
}

// A failure on the way leaves both lists holding the same entries, and no automation
// object alive (the fixture checks at teardown).
TEST_F(RangeStore, FailuresKeepBothListsInStep)
{
    // Each case names one automation call by object kind and member; nth says which such call,
    // counted from the arming, is to fail.
    const struct {
        const char* what;
        ObjectKind kind;
        LONG dispid;
        int nth;
        bool load;  // the failure hits a load, else an add
    } cases[] = {
        // The add's own mark of the workbook as changed (the row's write is the first).
        {"Saved put of the add", ObjectKind::Workbook, XlDispid::Saved, 2, false},
        // Moving from the second name to the third during a load.
        {"Names.Item between two names", ObjectKind::Names, XlDispid::Item, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(excel().NewWorkbook().empty());
        LXRangeStore::Clear();
        ASSERT_NO_FATAL_FAILURE(MakeSheet());
        // The refresh orders 2, 1, 3 make the two lists differ after a load: 1, 2, 3 by workbook
        // and 2, 1, 3 by refresh order. Lists that merely mirrored each other would not pass the
        // last check.
        Add("A1", "Q1", 2);
        Add("A3", "Q2", 1);
        Add("A5", "Q3", 3);
        if (c.load)
            LXRangeStore::Clear();
        // Armed after the set-up, so that the three adds above do not use up the count.
        excel().FailCall(c.kind, c.dispid, c.nth);
        try {
            if (c.load) {
                LXRangeStore::Load();
            } else {
                LXExcelRange range(*XlGetRangeByReference("A7"));
                QueryPropertiesStruct p = Record("Q4");
                LXExcelName name;
                LXRangeStore::AddRange(range, p, name);
            }
            ADD_FAILURE() << "no exception";
        } catch (CException* e) {
            e->Delete();
        }
        excel().ClearFaults();
        ExpectConsistent();
        if (c.load) {
            // A load that broke off must not count as done, or later callers would take a partial
            // list for the whole.
            EXPECT_FALSE(LXRangeStore::IsLoaded());
        } else {
            EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1, 2, 3}));
            EXPECT_FALSE(NameDefined("_LX4.4"));  // the failed add leaves no name behind
        }
        // The next load finds every range.
        LXRangeStore::Clear();
        LXRangeStore::Load();
        EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1, 2, 3}));
        // The orders 2, 1, 3 belong to ranges 1, 2 and 3, so range 2 comes first. The failure has
        // damaged neither names nor rows.
        EXPECT_EQ(Refs(LXRangeStore::RangesByRefreshOrder), (std::vector<DWORD>{2, 1, 3}));
    }
}

// An add that tells its caller it failed has registered nothing: when giving the user
// back the active sheet or cell fails at its very end, the range must not stay named,
// rowed and listed while the caller (the result writer, the conversion) takes it for
// not made.
TEST_F(RangeStore, AnAddThatFailsLeavesNoRangeEvenWhenItsLastStepFails)
{
    // The third activation of the kind is the one at the end of the add. The count depends on how
    // often AddRange activates a sheet or cell, so a change there may call for another nth.
    const struct {
        const char* what;
        ObjectKind kind;
        LONG dispid;
        int nth;
    } cases[] = {
        {"the kept sheet activated again", ObjectKind::Worksheet, XlDispid::Activate, 3},
        {"the kept cell activated again", ObjectKind::Range, XlDispid::Activate, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(excel().NewWorkbook().empty());
        LXRangeStore::Clear();
        ASSERT_NO_FATAL_FAILURE(MakeSheet());
        Add("A1", "Q1");
        Add("A3", "Q2");
        // Puts the user at a known sheet and cell before the fault is armed, so this selection
        // does not count as one of the activations.
        ASSERT_TRUE(excel().Select("Sheet1!A1"));
        excel().FailCall(c.kind, c.dispid, c.nth);
        // The result is kept in a flag so that the faults are cleared before the fatal check can
        // leave the test.
        bool failed = false;
        try {
            LXExcelRange range(*XlGetRangeByReference("A7"));
            QueryPropertiesStruct p = Record("Q3");
            LXExcelName name;
            LXRangeStore::AddRange(range, p, name);
        } catch (CException* e) {
            e->Delete();
            failed = true;
        }
        excel().ClearFaults();
        // Without this check a fault that was never reached would look like an add that had simply
        // worked.
        ASSERT_TRUE(failed) << "the fault did not reach the add";
        ExpectConsistent();
        EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1, 2}));
        EXPECT_FALSE(NameDefined("_LX4.3"));
        // Entry, name and row are each withdrawn; a row left behind would show here as "1,2,3".
        EXPECT_EQ(KeysOfSheet(), "1,2");
    }
}

// A chart sheet has no active cell: the hidden sheet's rows are still read and written.
TEST_F(RangeStore, LoadWhileAChartSheetIsActive)
{
    Add("A1", "Q1");
    Add("A3", "Q2");
    LXRangeStore::Clear();
    ASSERT_TRUE(excel().AddSheet("Chart1", XlConst::xlChart));
    // With the chart in front there is neither an active cell to remember nor one to go back to,
    // yet the load has to work and leave the chart active.
    ASSERT_TRUE(excel().ActivateSheet("Chart1"));
    LXRangeStore::Load();
    EXPECT_TRUE(LXRangeStore::IsLoaded());
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1, 2}));
    ExpectConsistent();
    EXPECT_EQ(excel().ActiveSheetName(), "Chart1");

    auto* second = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetTail());
    // Changes the entry held in the list and then writes it out. The row is found by the entry's
    // number: range 2 stands in row 3, hence P3.
    second->Properties.Description = "renamed";
    LXRangeStore::WriteProperties(second->Properties);
    EXPECT_EQ(excel().Cell("'#Lexora#'!P3").text, "renamed");
    EXPECT_EQ(excel().ActiveSheetName(), "Chart1");
}

TEST_F(RangeStore, LoadKeepsWorkbookOrderAndSortsByRefreshOrder)
{
    Add("A1", "Q1", 5);
    Add("A3", "Q2", 3);
    Add("A5", "Q3", 3);
    Add("A7", "Q4", 1);
    LXRangeStore::Clear();
    LXRangeStore::Load();
    // The first list follows the names in the workbook and takes no notice of refresh orders 5, 3,
    // 3, 1. The second sorts them to 1, 3, 3, 5; of the two threes, range 3 was loaded later and
    // stands before range 2.
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1, 2, 3, 4}));
    // Equal refresh orders stand in the reverse of their load order.
    EXPECT_EQ(Refs(LXRangeStore::RangesByRefreshOrder), (std::vector<DWORD>{4, 3, 2, 1}));
    ExpectConsistent();
    auto* first = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetHead());
    EXPECT_EQ(first->TreeItem, -1);
    EXPECT_EQ(first->ListItem, -1);
    EXPECT_EQ(first->Properties.QueryName, "Q1");
}

TEST_F(RangeStore, InsertByRefreshOrder)
{
    Add("A1", "Q", 1);
    Add("A3", "Q", 3);
    Add("A5", "Q", 5);
    LXRangeStore::Clear();
    LXRangeStore::Load();
    auto order = [] {
        std::vector<DWORD> orders;
        for (POSITION pos = LXRangeStore::RangesByRefreshOrder.GetHeadPosition(); pos != nullptr;)
            orders.push_back(static_cast<DynamicRangeStruct*>(
                                 LXRangeStore::RangesByRefreshOrder.GetNext(pos))
                                 ->Properties.RefreshOrder);
        return orders;
    };
    Add("A7", "Q", 2);  // appended at the tail by the add
    // Takes the new entry out of the second list alone, so the lists are out of step until
    // InsertByRefreshOrder puts the same entry back at its sorted place.
    LXRangeStore::RangesByRefreshOrder.RemoveTail();
    auto* two = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetTail());
    LXRangeStore::InsertByRefreshOrder(two);
    EXPECT_EQ(order(), (std::vector<DWORD>{1, 2, 3, 5}));
    Add("A9", "Q", 3);
    LXRangeStore::RangesByRefreshOrder.RemoveTail();
    auto* three = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetTail());
    LXRangeStore::InsertByRefreshOrder(three);
    EXPECT_EQ(order(), (std::vector<DWORD>{1, 2, 3, 3, 5}));
    // Index 2 is the first of the two threes: a new entry goes in front of those with an equal
    // refresh order, the same rule that reverses ties during a load.
    POSITION pos = LXRangeStore::RangesByRefreshOrder.FindIndex(2);
    EXPECT_EQ(LXRangeStore::RangesByRefreshOrder.GetAt(pos), three);
    ExpectConsistent();
}

TEST_F(RangeStore, LoadSkipsNamesThatAreNotQueryRanges)
{
    Add("A1", "Q1");
    NameCells("_LX4.7", "C1");  // no row
    // This name has no number after the dot and the next has no dot at all. Both resemble a query
    // name but cannot lead to a row.
    NameCells("_LX4.x", "D1");
    NameCells("_LX4", "E1");
    NameCells("Mine", "F1");
    LXRangeStore::Clear();
    LXRangeStore::Load();
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1}));
    // Loading passes over a stray name without deleting it.
    EXPECT_TRUE(NameDefined("_LX4.7"));
}

TEST_F(RangeStore, AUsersNameOnAQueryRange)
{
    Add("B2:C4", "Q1");
    Add("E2:F4", "Q2");
    // Asking Excel for the name of these cells may now answer _Alpha. The store must therefore go
    // by its own names and not by the name a range reports.
    NameCells("_Alpha", "E2:F4");  // first in the collection for these cells
    LXRangeStore::Clear();
    LXRangeStore::Load();
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1, 2}));

    // Validation must not take range 2 for one whose name is gone just because another name covers
    // the same cells.
    LXRangeStore::Validate();
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1, 2}));
    EXPECT_EQ(KeysOfSheet(), "1,2");

    DynamicRangeStruct* entry = EntryAt("E3");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Properties.QueryRef, 2u);
    // The properties and the range are copied out first, because RemoveRange takes away the entry
    // they come from.
    QueryPropertiesStruct properties = entry->Properties;
    LXExcelRange range(entry->Range);
    LXRangeStore::RemoveRange(range, properties);
    // The query's name and row go, while the user's own name on the same cells stays.
    EXPECT_TRUE(NameDefined("_Alpha"));
    EXPECT_FALSE(NameDefined("_LX4.2"));
    EXPECT_EQ(KeysOfSheet(), "1");
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1}));
    ExpectConsistent();
}

TEST_F(RangeStore, TwoQueryNamesOnOneRange)
{
    Add("B2:C4", "Q1");
    // The same cells may belong to two queries; the second add gets its own name, row and entry
    // and does not replace the first.
    Add("B2:C4", "Q2");
    LXRangeStore::Clear();
    LXRangeStore::Load();
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1, 2}));
    LXRangeStore::Validate();
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1, 2}));
    // Removal goes by number, since the cells would fit both entries. Range 1 keeps its entry and
    // its row.
    LXRangeStore::RemoveEntry(2);
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1}));
    EXPECT_EQ(Refs(LXRangeStore::RangesByRefreshOrder), (std::vector<DWORD>{1}));
    EXPECT_EQ(KeysOfSheet(), "1");
}

TEST_F(RangeStore, ValidateDropsRangesWhoseNameIsGone)
{
    Add("A1", "Q1");
    Add("A3", "Q2");
    Add("A5", "Q3");
    DeleteName("_LX4.3");
    LXRangeStore::Validate();
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1, 2}));
    ExpectConsistent();
    // Validate also deletes the row of a dropped range, whereas Load leaves such a row in place.
    EXPECT_EQ(KeysOfSheet(), "1,2");
}

TEST_F(RangeStore, UpdateRenamesWritesAndFindsTheEntry)
{
    DWORD ref = Add("A1:B2", "Q1");
    LXExcelRange bigger(*XlGetRangeByReference("A1:C4"));
    QueryPropertiesStruct p = Record("Q1");
    // The number is what ties the record to its entry and its row; Record does not set it.
    p.QueryRef = ref;
    p.RefreshedBy = "carl";
    p.RefreshOrder = 1;
    DynamicRangeStruct* entry = LXRangeStore::UpdateRange(bigger, p, "_LX4.1");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(XlGetNameText(entry->Name), "_LX4.1");
    EXPECT_EQ(entry->Properties.RefreshedBy, "carl");
    // The search loads the store afresh from the workbook: the row and the new name
    // were written.
    DynamicRangeStruct* found = EntryAt("C4");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Properties.QueryRef, 1u);
    EXPECT_EQ(found->Properties.RefreshedBy, "carl");
    LXRangeStore::Validate();
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1}));

    // A QueryRef the store does not hold: renamed and written all the same.
    LXExcelRange other(*XlGetRangeByReference("H1"));
    QueryPropertiesStruct q = Record("Q9");
    q.QueryRef = 9;
    // Null means that no list entry was updated, not that the call failed, so callers have to test
    // the result before using it.
    EXPECT_EQ(LXRangeStore::UpdateRange(other, q, "_LX4.9"), nullptr);
    EXPECT_TRUE(NameDefined("_LX4.9"));
    EXPECT_EQ(KeysOfSheet(), "1,9");
}

TEST_F(RangeStore, FindsTheRangeContainingACell)
{
    // One query range made of two areas, to check that the search looks at each area and not at
    // the rectangle around them.
    Add("A1:B2,D5:E6", "Two");
    ASSERT_TRUE(excel().AddSheet("Other"));
    ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
    LXRangeStore::Clear();
    DynamicRangeStruct* found = EntryAt("E6");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Properties.QueryName, "Two");
    // C3 lies between the areas, inside the enclosing A1:E6 but in neither of them.
    EXPECT_EQ(EntryAt("C3"), nullptr);
    // D5 and E5 are in the second area but F5 is not; cells that stick out do not count as
    // contained.
    EXPECT_EQ(EntryAt("D5:F5"), nullptr);
    // The address alone is not enough: the same cell on another sheet must not match.
    EXPECT_EQ(EntryAt("Other!E6"), nullptr);
    LXExcelRange cell(*XlGetRangeByReference("A2"));
    LXExcelRange* range = LXRangeStore::FindRangeContaining(cell);
    ASSERT_NE(range, nullptr);
    EXPECT_STREQ(XlGetRangeAddress(*range, XlConst::xlA1), "$A$1:$B$2,$D$5:$E$6");
}

TEST_F(RangeStore, EntriesFollowInsertedRows)
{
    Add("B3:C4", "Q1");
    // Two whole rows are inserted above the range, so B3:C4 becomes B5:C6. B3 is then outside it
    // and C6 is its last cell.
    LXExcelRange rows(*XlSelectEntireRows(*XlGetRangeByReference("A1:A2")));
    XlInsertCells(rows, XlConst::xlShiftDown);
    EXPECT_EQ(EntryAt("B3"), nullptr);
    ASSERT_NE(EntryAt("C6"), nullptr);
    // The name has moved along with the cells, so validation finds nothing to drop.
    LXRangeStore::Validate();
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1}));
}

TEST_F(RangeStore, EnumerationsForTheTree)
{
    struct R {
        const char* cell;
        const char* domain;
        const char* universe;
        const char* query;
    } rows[] = {{"A1", "D1", "U1", "Q1"}, {"A3", "D1", "U1", "Q1"}, {"A5", "D1", "U2", "Q2"},
                {"A7", "D2", "U1", "Q1"}};
    // AddRange is called directly, because the Add helper fixes the domain and universe for each
    // record.
    for (const R& r : rows) {
        LXExcelRange range(*XlGetRangeByReference(r.cell));
        QueryPropertiesStruct p = Record(r.query);
        p.Domain = r.domain;
        p.Universe = r.universe;
        LXExcelName name;
        LXRangeStore::AddRange(range, p, name);
    }
    auto texts = [](MVListMVString& list) {
        std::vector<std::string> out;
        for (MVPosition pos = list.GetHeadPosition(); pos != nullptr;)
            out.push_back(list.GetNext(pos).str());
        return out;
    };
    MVListMVString domains, universes, queries;
    LXRangeStore::GetDomains(domains);
    // Three of the four ranges are in D1, yet it is listed once. The same holds for U1 and Q1
    // below, which two ranges of D1 share.
    EXPECT_EQ(texts(domains), (std::vector<std::string>{"D1", "D2"}));
    LXRangeStore::GetUniverses("D1", universes);
    EXPECT_EQ(texts(universes), (std::vector<std::string>{"U1", "U2"}));
    LXRangeStore::GetQueryNames("D1", "U1", queries);
    EXPECT_EQ(texts(queries), (std::vector<std::string>{"Q1"}));
    LXRangeList ranges;
    LXRangeStore::GetRangesOfQuery("D1", "U1", "Q1", ranges);
    // Range 4 has the same universe and query names but belongs to D2, so all three names have to
    // match.
    EXPECT_EQ(Refs(ranges), (std::vector<DWORD>{1, 2}));
}

TEST_F(RangeStore, SavedWorkbookReopensWithItsQueryRanges)
{
    Add("A1:B3", "Q1", 2);
    Add("D1:E3", "Q2", 1);
    LXExcelName hidden = *XlFindName("_LX4.1", *XlGetActiveWorkbook());
    XlHideName(hidden);
    // Lets go of the name before the workbook is closed below.
    hidden.Release();
    LXRangeStore::Save();
    // The entries hold names and ranges of this workbook, so they are dropped before it closes.
    // The later load then has to rely on the file alone.
    LXRangeStore::Clear();

    // The process number in the folder name keeps test runs at the same time from sharing a file.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("lx4-store-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string file = (dir / "Queries.xlsx").string();
    std::string error;
    ASSERT_TRUE(excel().SaveWorkbook("Book1", file, &error)) << error;
    // Saving has given the workbook the title of its file, so it is no longer closed as Book1.
    ASSERT_TRUE(excel().CloseWorkbook("Queries.xlsx", &error)) << error;
    ASSERT_TRUE(excel().OpenWorkbook(file, &error)) << error;
    std::filesystem::remove_all(dir);

    LXRangeStore::Load();
    ASSERT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1, 2}));
    EXPECT_EQ(Refs(LXRangeStore::RangesByRefreshOrder), (std::vector<DWORD>{2, 1}));
    auto* first = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetHead());
    EXPECT_EQ(first->Properties.QueryName, "Q1");
    // The hidden state of a name survives the save and does not keep the range from being loaded.
    EXPECT_FALSE(XlIsNameVisible(first->Name));
    EXPECT_NE(EntryAt("E2"), nullptr);
    LXExcelWorksheet sheet(*LXRangeStore::GetPropertiesSheet(FALSE));
    EXPECT_FALSE(XlGetSheetVisible(sheet));
}

TEST_F(RangeStore, TwoWorkbooksSwitched)
{
    Add("A1", "Book1Q1");
    Add("A3", "Book1Q2");
    std::string second = excel().NewWorkbook();
    ASSERT_NO_FATAL_FAILURE(MakeSheet());
    ASSERT_TRUE(excel().Select("Sheet1!A1"));

    // The store still holds the first workbook's ranges: it is cleared, never saved
    // into the second workbook.
    LXRangeStore::Save();
    // Empty keys show that Book1's two ranges were not written into this workbook, although they
    // were in the store when Save was called.
    EXPECT_EQ(KeysOfSheet(), "");
    EXPECT_TRUE(LXRangeStore::AllRanges.IsEmpty());

    Add("C1", "Book2Q1");
    DynamicRangeStruct* entry = EntryAt("C1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Properties.QueryName, "Book2Q1");
    // A3 is a query range in Book1. The same address in the second workbook must find nothing.
    EXPECT_EQ(EntryAt("A3"), nullptr);

    ASSERT_TRUE(excel().ActivateWorkbook("Book1"));
    LXRangeStore::Validate();  // the second workbook's entry is not the first's to drop
    EXPECT_EQ(KeysOfSheet(), "1,2");
    entry = EntryAt("A3");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Properties.QueryName, "Book1Q2");
    ASSERT_TRUE(excel().ActivateWorkbook(second));
    // Numbers run separately in each workbook: Book2Q1 has key 1 here just as Book1Q1 has in the
    // first.
    EXPECT_EQ(KeysOfSheet(), "1");
}

TEST_F(RangeStore, SaveCompactsTheSheet)
{
    for (int i = 0; i < 5; ++i)
        Add(("A" + std::to_string(i * 2 + 1)).c_str(), "Q");
    // Two ranges whose names the user deleted.
    DeleteName("_LX4.2");
    DeleteName("_LX4.4");
    LXRangeStore::Clear();
    LXRangeStore::Load();
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1, 3, 5}));
    // Loading leaves rows 2 and 4 in place although their names are gone; it is Save that removes
    // them and closes the gaps.
    EXPECT_EQ(KeysOfSheet(), "1,2,3,4,5");
    LXRangeStore::Save();
    EXPECT_EQ(KeysOfSheet(), "1,3,5");
    EXPECT_EQ(excel().ActiveSheetName(), "Sheet1");
}

TEST_F(RangeStore, SaveKeepsTheRowOfARangeThatFailedToLoad)
{
    Add("A1", "Q1");
    Add("A3", "Q2");
    LXRangeStore::Clear();
    // Resolving the first query-range name fails once.
    excel().FailCall(ObjectKind::Name, XlDispid::RefersToRange, 1);
    LXRangeStore::Load();
    excel().ClearFaults();
    // One range that cannot be resolved does not end the load; the others still come in.
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{2}));
    LXRangeStore::Save();
    // Range 2, which is in the store, is written first. Row 1 still has its name in the workbook,
    // so it is kept behind it and not treated as left over.
    EXPECT_EQ(KeysOfSheet(), "2,1");
    LXRangeStore::Clear();
    LXRangeStore::Load();
    // The rows now stand as 2, 1 but the list is again 1, 2: the load follows the names, not the
    // rows.
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1, 2}));
}

class RangeStoreExcel5 : public RangeStore {
protected:
    // The constructor runs before SetUp, so the version is already chosen when the fixture starts
    // its work.
    RangeStoreExcel5() { options.version = "5.0"; }
};

TEST_F(RangeStoreExcel5, QuotedSheetNamesLoad)
{
    ASSERT_TRUE(excel().AddSheet("My Sheet"));
    ASSERT_TRUE(excel().Select("'My Sheet'!A1"));
    // A sheet name with a blank has to stand in quotes in a reference, and loading must read the
    // quoted form back.
    Add("'My Sheet'!B2:C3", "Q1");
    // The range is no longer on the active sheet, so the load has to take the sheet from the name
    // itself.
    ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
    ASSERT_TRUE(excel().Select("Sheet1!D4"));
    LXRangeStore::Clear();
    LXRangeStore::Load();
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1}));
    EXPECT_EQ(excel().ActiveSheetName(), "Sheet1");
    LXRangeStore::Save();
    EXPECT_EQ(KeysOfSheet(), "1");
}

TEST_F(RangeStore, FailedRenamingGivesTheNameBack)
{
    Add("A1:B2", "Q1");
    LXExcelRange bigger(*XlGetRangeByReference("A1:C4"));
    QueryPropertiesStruct p = Record("Q1");
    p.QueryRef = 1;
    p.RefreshOrder = 1;
    // One call fails, the one that puts the name on the larger range; later calls, such as those
    // that give the name back, go through.
    excel().FailCall(ObjectKind::Range, XlDispid::Name, 1);
    try {
        LXRangeStore::UpdateRange(bigger, p, "_LX4.1");
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        e->Delete();
    }
    excel().ClearFaults();
    // Validate drops a range whose name is gone, so range 1 still being listed shows that _LX4.1
    // exists again.
    LXRangeStore::Validate();
    EXPECT_EQ(Refs(LXRangeStore::AllRanges), (std::vector<DWORD>{1}));
    EXPECT_NE(EntryAt("B2"), nullptr);
}

