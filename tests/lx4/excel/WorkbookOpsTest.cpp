// Workbook, window and sheet operations against the simulated Excel.
#include "lx4/excel/WorkbookOps.h"
#include "lx4/excel/Variants.h"

#include "support/ExcelFixture.h"

#include <excel/dispids.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

// Runs the workbook, window and sheet helpers on a simulated Excel that starts with "Book1", with
// the add-in attached before each test. A change is made on one side, through a helper or through
// excel(), and its effect is then checked. Helpers such as XlAddWorksheet return a pointer into
// the shared context, which a later fetch can overwrite, so a test that needs an object for longer
// copies it into a local. A null pointer means that nothing fitting was found.
class WorkbookOps : public ExcelFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
    }
    LXExcelWorkbook ActiveBook()
    {
        // Returns a copy, so later fetches into the context do not change the caller's book. A
        // missing book is recorded as a failure and replaced by an empty object, because a fatal
        // assertion cannot be used in a function that returns a value.
        LXExcelWorkbook* book = XlGetActiveWorkbook();
        EXPECT_NE(book, nullptr);
        return book != nullptr ? *book : LXExcelWorkbook();
    }
};

TEST_F(WorkbookOps, WorkbooksAndTheActiveOne)
{
    EXPECT_EQ(XlGetWorkbookCount(), 1);
    LXExcelWorkbook book = ActiveBook();
    EXPECT_STREQ(XlGetWorkbookName(book), "Book1");
    EXPECT_STREQ(XlGetWorkbookPath(book), "");
    std::string second = excel().NewWorkbook();
    EXPECT_EQ(XlGetWorkbookCount(), 2);
    LXExcelWorkbook now = ActiveBook();
    EXPECT_EQ(XlGetWorkbookName(now), second);
}

TEST_F(WorkbookOps, NoActiveWorkbookLeavesTheMemberAsItWas)
{
    LXExcelWorkbook* book = XlGetActiveWorkbook();
    ASSERT_NE(book, nullptr);
    // The raw pointer is kept only to compare identity after the book is closed. The member still
    // holds it although the call returned null, so callers must test the returned pointer and not
    // the member.
    IDispatch* held = book->GetDispatch();
    ASSERT_TRUE(excel().CloseWorkbook("Book1"));
    EXPECT_EQ(XlGetActiveWorkbook(), nullptr);
    EXPECT_EQ(XlGetContext()->m_Workbook.GetDispatch(), held);
    EXPECT_EQ(XlGetActiveSheet(), nullptr);
    EXPECT_EQ(XlGetActiveWindow(), nullptr);
}

TEST_F(WorkbookOps, ModifiedFlagSetsSaved)
{
    LXExcelWorkbook book = ActiveBook();
    const struct {
        int modified;
        // The flag is the inverse of Excel's Saved property, and 2 counts as not modified just as
        // 0 does. From the second row on, each row expects the opposite of the one before, so a
        // call that changed nothing would be noticed.
        bool saved;
    } cases[] = {{1, false}, {0, true}, {1, false}, {2, true}};
    for (const auto& c : cases) {
        XlSetWorkbookModified(book, c.modified);
        LXVariant saved = book.GetProperty(XlDispid::Saved);
        EXPECT_EQ(XlVariantBool(saved), c.saved) << c.modified;
    }
}

TEST_F(WorkbookOps, SaveAsWritesTheFile)
{
    // The process id in the folder name keeps test runs at the same time from sharing a file.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("lx4-saveas-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string file = (dir / "Copy.xlsx").string();
    LXExcelWorkbook book = ActiveBook();
    XlSaveWorkbookAs(book, file.c_str());
    EXPECT_TRUE(std::filesystem::exists(file));
    LXExcelWorkbook saved = ActiveBook();
    EXPECT_STREQ(XlGetWorkbookName(saved), "Copy.xlsx");
    std::filesystem::remove_all(dir);
}

TEST_F(WorkbookOps, WindowCaption)
{
    LXExcelWindow* window = XlGetActiveWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(XlGetWindowCaption(*window), "Book1");
}

TEST_F(WorkbookOps, AddedSheetComesFirstAndNamed)
{
    // With two more sheets beside Sheet1, first place can be told apart from last place.
    ASSERT_TRUE(excel().AddSheet("Sheet2"));
    ASSERT_TRUE(excel().AddSheet("Sheet3"));
    LXExcelWorkbook book = ActiveBook();
    ASSERT_EQ(XlGetWorksheetCount(book), 3);
    LXExcelWorksheet* added = XlAddWorksheet(book, "#Lexora#");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added, &XlGetContext()->m_Worksheet);
    EXPECT_STREQ(XlGetSheetName(*added), "#Lexora#");
    EXPECT_EQ(XlGetWorksheetCount(book), 4);
    EXPECT_EQ(excel().SheetNames().front(), "#Lexora#");
}

TEST_F(WorkbookOps, WalkAndCaseBlindSearch)
{
    ASSERT_TRUE(excel().AddSheet("Data Sheet"));
    ASSERT_TRUE(excel().AddSheet("Chart1", XlConst::xlChart));
    LXExcelWorkbook book = ActiveBook();
    std::vector<std::string> walked;
    LXScopedContext walk;
    for (LXExcelWorksheet* s = XlFirstWorksheet(walk.get(), book); s != nullptr;
         s = XlNextWorksheet(walk.get())) {
        XlGetActiveSheet();  // overwriting the global context must not disturb the walk
        walked.push_back(XlGetSheetName(*s));
    }
    EXPECT_EQ(walked.size(), static_cast<size_t>(XlGetWorksheetCount(book)));
    EXPECT_NE(std::find(walked.begin(), walked.end(), "Data Sheet"), walked.end());

    LXExcelWorksheet* found = XlFindWorksheet(book, "data sheet");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(XlGetSheetName(*found), "Data Sheet");
    EXPECT_EQ(XlFindWorksheet(book, "Data Sheet "), nullptr);  // no trimming
    // Case is folded beyond ASCII, as Excel does.
    ASSERT_TRUE(excel().AddSheet("Übersicht"));
    found = XlFindWorksheet(book, "übersicht");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(XlGetSheetName(*found), "Übersicht");
    EXPECT_NE(XlFindWorksheet(book, "ÜBERSICHT"), nullptr);
    EXPECT_EQ(XlFindWorksheet(book, "Ubersicht"), nullptr);
    EXPECT_EQ(XlFindWorksheet(book, "Chart1"), nullptr);       // not a worksheet
}

TEST_F(WorkbookOps, BookWithoutWorksheetsFindsNothing)
{
    ASSERT_TRUE(excel().AddSheet("Chart1", XlConst::xlChart));
    ASSERT_TRUE(excel().AddSheet("Macro1", XlConst::xlExcel4MacroSheet));
    std::vector<std::string> names = excel().SheetNames();
    ASSERT_EQ(names.size(), 3u);
    LXExcelWorkbook book = ActiveBook();
    // Leave only the chart and the macro sheet.
    LXExcelWorksheet* sheet1 = XlFindWorksheet(book, "Sheet1");
    ASSERT_NE(sheet1, nullptr);
    LXVariant deleted = sheet1->InvokeMethod(XlDispid::Delete);
    // Sheet1 has been deleted, the chart and the macro sheet exist but are not worksheets, and the
    // empty name belongs to no sheet.
    for (const char* name : {"Sheet1", "Chart1", "Macro1", ""})
        EXPECT_EQ(XlFindWorksheet(book, name), nullptr) << name;
}

TEST_F(WorkbookOps, SheetKinds)
{
    ASSERT_TRUE(excel().AddSheet("Chart1", XlConst::xlChart));
    ASSERT_TRUE(excel().ActivateSheet("Chart1"));
    // The sheet is copied because the test fetches the active sheet again below.
    LXExcelWorksheet chart(*XlGetActiveSheet());
    EXPECT_FALSE(XlIsWorksheet(chart));
    ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
    LXExcelWorksheet sheet(*XlGetActiveSheet());
    EXPECT_TRUE(XlIsWorksheet(sheet));
    // An object that was never given a sheet is answered with false.
    LXExcelObject empty;
    EXPECT_FALSE(XlIsWorksheet(empty));
}

TEST_F(WorkbookOps, VisibilityProtectionAndActivation)
{
    ASSERT_TRUE(excel().AddSheet("Hidden"));
    LXExcelWorkbook book = ActiveBook();
    LXExcelWorksheet hidden(*XlFindWorksheet(book, "Hidden"));
    EXPECT_TRUE(XlGetSheetVisible(hidden));
    XlSetSheetVisible(hidden, false);
    EXPECT_FALSE(XlGetSheetVisible(hidden));
    EXPECT_FALSE(XlIsSheetProtected(hidden));
    ASSERT_TRUE(excel().ProtectSheet("Hidden", true));
    EXPECT_TRUE(XlIsSheetProtected(hidden));

    LXExcelWorksheet sheet1(*XlFindWorksheet(book, "Sheet1"));
    XlActivateSheet(sheet1);
    EXPECT_EQ(excel().ActiveSheetName(), "Sheet1");

    // Even the global member itself names the sheet to change, not the active one.
    XlFindWorksheet(book, "Hidden");
    // The search above is run for its side effect: it leaves "Hidden" in m_Worksheet while Sheet1
    // is active. The argument is therefore a reference to the context's own member, and a helper
    // that fetched the active sheet into that member before using it would change Sheet1 instead.
    XlSetSheetVisible(XlGetContext()->m_Worksheet, true);
    EXPECT_TRUE(XlGetSheetVisible(hidden));
    EXPECT_TRUE(XlGetSheetVisible(sheet1));
}
