// Defined-name operations against the simulated Excel: the walk and exact search,
// adding a range's name, names following inserted and deleted cells, multi-area
// names, hidden names, and the Excel 5 way of resolving a name.
#include "lx4/excel/LXException.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/WorkbookOps.h"

#include "support/ExcelFixture.h"

#include <excel/dispids.h>

#include <string>
#include <vector>

// These tests add, search, walk, move, hide and delete defined names through the Xl functions and
// check the outcome. Add creates a name through the code under test, while RefersTo reads the
// reference back from the simulator's own list, so a fault in the add-in's lookups cannot hide
// itself. Failing calls are caught as CException pointers, which each handler must delete, either
// directly or through CodeOf. The derived Excel 5 fixture reuses all of this with another version
// option.
class NameOps : public ExcelFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        // A fatal failure inside AttachAddin returns only from that function; the wrapper makes
        // SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
    }
    // The result is dereferenced unchecked, so the reference passed in must resolve.
    LXExcelRange Range(const char* reference) { return *XlGetRangeByReference(reference); }
    LXExcelWorkbook Book() { return *XlGetActiveWorkbook(); }
    LXExcelName Add(const char* text, const char* reference)
    {
        LXExcelRange range = Range(reference);
        LXExcelName* name = XlAddRangeName(text, range);
        // A null result is recorded without ending the test, since a fatal assertion cannot be
        // used in a function that returns a value; the caller then gets a default-constructed
        // name.
        EXPECT_NE(name, nullptr) << text;
        return name != nullptr ? *name : LXExcelName();
    }
    std::string RefersTo(const std::string& name)
    {
        for (const auto& [n, refersTo] : excel().DefinedNames())
            if (n == name)
                return refersTo;
        // References read back here start with "=", so a missing name shows up as a plain
        // mismatch.
        return "(none)";
    }
    // Consumes the exception: the code is read before Delete, because lx points to the same
    // object, and the caller must not touch e afterwards. -1 means it was not a CLXException.
    static int CodeOf(CException* e)
    {
        auto* lx = dynamic_cast<CLXException*>(e);
        int code = lx != nullptr ? lx->GetCode() : -1;
        e->Delete();
        return code;
    }
    void InsertRows(const char* reference)
    {
        // The reference is widened to entire rows, so "A1:A2" inserts two full rows whatever
        // column it names.
        LXExcelRange rows(*XlSelectEntireRows(*XlGetRangeByReference(reference)));
        XlInsertCells(rows, XlConst::xlShiftDown);
    }
    void DeleteRows(const char* reference)
    {
        LXExcelRange rows(*XlSelectEntireRows(*XlGetRangeByReference(reference)));
        XlDeleteCells(rows, XlConst::xlShiftUp);
    }
};

TEST_F(NameOps, WalkAndExactSearch)
{
    Add("Beta", "A1:B2");
    Add("alpha", "C3");
    LXExcelWorkbook book = Book();
    EXPECT_EQ(XlGetNameCount(book), 2);

    std::vector<std::string> walked;
    {
        // XlNextName receives only the context, so the same one must serve the whole walk.
        LXScopedContext walk;
        for (LXExcelName* n = XlFirstName(walk.get(), book); n != nullptr; n = XlNextName(walk.get()))
            walked.push_back(XlGetNameText(*n));
    }
    // The order ignores case and the order of adding: by character code "Beta" would come before
    // "alpha".
    EXPECT_EQ(walked, (std::vector<std::string>{"alpha", "Beta"}));

    const struct {
        const char* text;
        bool found;
    } cases[] = {{"Beta", true}, {"beta", false}, {"alpha", true}, {"ALPHA", false}, {"Gamma", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(XlNameExists(c.text, book), c.found) << c.text;
        LXExcelName* found = XlFindName(c.text, book);
        EXPECT_EQ(found != nullptr, c.found) << c.text;
        if (found != nullptr) {
            EXPECT_STREQ(XlGetNameText(*found), c.text);
        }
    }
}

TEST_F(NameOps, EmptyWorkbookWalksNothing)
{
    LXExcelWorkbook book = Book();
    LXScopedContext walk;
    EXPECT_EQ(XlFirstName(walk.get(), book), nullptr);
    EXPECT_FALSE(XlNameExists("x", book));
}

TEST_F(NameOps, AddingATakenNameFailsAndLeavesTheRangeUnnamed)
{
    Add("Taken", "A1");
    LXExcelRange other = Range("D4");
    try {
        XlAddRangeName("Taken", other);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        EXPECT_EQ(CodeOf(e), 1);
    }
    // An unnamed range answers an empty text but a null name object.
    EXPECT_STREQ(XlGetRangeNameText(other), "");
    EXPECT_EQ(XlGetRangeName(other), nullptr);
    EXPECT_EQ(RefersTo("Taken"), "=Sheet1!$A$1");
}

// Excel's names ignore case, beyond ASCII too: a name that differs from a user's only
// in case would take the user's name over.
TEST_F(NameOps, AddingANameThatDiffersOnlyInCaseFails)
{
    const struct {
        const char* users;
        const char* added;
    } cases[] = {{"_lx4.1", "_LX4.1"}, {"Übersicht", "übersicht"}, {"Ωμέγα_ДОМ", "ΩΜΈΓΑ_дом"}};
    for (const auto& c : cases) {
        // The users' names pile up on A1 from case to case, while D4 stays unnamed because each
        // add to it must fail.
        Add(c.users, "A1");
        LXExcelRange other = Range("D4");
        try {
            XlAddRangeName(c.added, other);
            ADD_FAILURE() << c.added << ": no exception";
        } catch (CException* e) {
            EXPECT_EQ(CodeOf(e), 1) << c.added;
        }
        EXPECT_EQ(RefersTo(c.users), "=Sheet1!$A$1") << c.users;
        EXPECT_STREQ(XlGetRangeNameText(other), "") << c.added;
        // The exact searches still tell the two apart.
        EXPECT_EQ(XlFindName(c.added, *XlGetActiveWorkbook()), nullptr) << c.added;
    }
    // A letter of another name is no clash.
    EXPECT_NE(XlAddRangeName("Ubersicht", *XlGetRangeByReference("F6")), nullptr);
}

TEST_F(NameOps, AddReturnsTheNewNameEvenWhenAnotherCoversTheCells)
{
    Add("_Alpha", "B2:C3");  // comes first in the collection
    // Looking the new name up by its cells would give "_Alpha", so this tells whether the add
    // returns the name it created.
    LXExcelName added = Add("_LX4.1", "B2:C3");
    EXPECT_STREQ(XlGetNameText(added), "_LX4.1");
    LXExcelRange range = Range("B2:C3");
    EXPECT_STREQ(XlGetRangeNameText(range), "_Alpha");
}

TEST_F(NameOps, NamesFollowInsertedAndDeletedRows)
{
    // Each step starts from the reference the previous one left. For example, inserting at row 6
    // stretches rows 5 to 6 into 5 to 7, and deleting row 1 then shifts them to 4 to 6.
    Add("Data", "B3:C4");
    const struct {
        const char* what;
        bool insert;
        const char* rows;
        const char* expected;
    } steps[] = {
        {"after", true, "A10", "=Sheet1!$B$3:$C$4"},
        {"before", true, "A1:A2", "=Sheet1!$B$5:$C$6"},
        {"inside", true, "A6", "=Sheet1!$B$5:$C$7"},
        {"delete before", false, "A1", "=Sheet1!$B$4:$C$6"},
        {"delete inside", false, "A5", "=Sheet1!$B$4:$C$5"},
        {"delete whole", false, "A4:A5", "=#REF!"},
    };
    for (const auto& s : steps) {
        if (s.insert)
            InsertRows(s.rows);
        else
            DeleteRows(s.rows);
        EXPECT_EQ(RefersTo("Data"), s.expected) << s.what;
    }
    // The name outlives its cells and can still be found; only asking for its range fails.
    LXExcelName name = *XlFindName("Data", *XlGetActiveWorkbook());
    try {
        XlGetNameRange(name);
        ADD_FAILURE() << "a deleted reference gave a range";
    } catch (CException* e) {
        // Excel's own dispatch error is expected here, not a CLXException.
        EXPECT_NE(dynamic_cast<COleDispatchException*>(e), nullptr);
        e->Delete();
    }
}

TEST_F(NameOps, MultiAreaNameResolvesToItsAreas)
{
    LXExcelName name = Add("Two", "A1:B2,D4:E5");
    // The stored reference repeats the sheet for each area, while the range address below leaves
    // it out.
    EXPECT_EQ(RefersTo("Two"), "=Sheet1!$A$1:$B$2,Sheet1!$D$4:$E$5");
    LXExcelRange range(*XlGetNameRange(name));
    EXPECT_EQ(XlGetAreaCount(range), 2);
    EXPECT_STREQ(XlGetRangeAddress(range, XlConst::xlA1), "$A$1:$B$2,$D$4:$E$5");
}

TEST_F(NameOps, HideShowAndDelete)
{
    LXExcelName name = Add("Flag", "A1");
    EXPECT_TRUE(XlIsNameVisible(name));
    XlHideName(name);
    EXPECT_FALSE(XlIsNameVisible(name));
    XlShowName(name);
    EXPECT_TRUE(XlIsNameVisible(name));
    XlDeleteName(name);
    EXPECT_FALSE(XlNameExists("Flag", *XlGetActiveWorkbook()));
    try {
        // The local object still exists after the deletion, but using it must throw.
        XlGetNameText(name);
        ADD_FAILURE() << "a deleted name answered";
    } catch (CException* e) {
        e->Delete();
    }
}

class NameOpsExcel5 : public NameOps {
protected:
    // Set in the constructor so that the option is in place before SetUp runs.
    NameOpsExcel5() { options.version = "5.0"; }
};

TEST_F(NameOpsExcel5, ResolvesQuotedSheetsAndActivatesThem)
{
    ASSERT_TRUE(excel().AddSheet("My Sheet"));
    // Sheet1 is made active first, so the last check can only pass if the active sheet changes
    // afterwards.
    ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
    LXExcelName name = Add("Spaced", "'My Sheet'!B2:C3");
    EXPECT_EQ(RefersTo("Spaced"), "='My Sheet'!$B$2:$C$3");
    LXExcelRange range(*XlGetNameRange(name));
    EXPECT_STREQ(XlGetRangeAddress(range, XlConst::xlA1), "$B$2:$C$3");
    EXPECT_STREQ(XlGetRangeSheetName(range), "My Sheet");
    EXPECT_EQ(excel().ActiveSheetName(), "My Sheet");
}

TEST_F(NameOpsExcel5, ReferencesThatAreNoLongerValid)
{
    LXExcelName gone = Add("Gone", "A3");
    DeleteRows("A3");
    try {
        XlResolveNameReference(gone);
        ADD_FAILURE() << "a deleted reference resolved";
    } catch (CException* e) {
        // Code 2 marks a reference that no longer resolves, apart from code 1 for a name already
        // taken; an Excel error let through would give -1.
        EXPECT_EQ(CodeOf(e), 2);
    }
}
