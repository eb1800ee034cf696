// The Application operations as Excel observes them.
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/WorkbookOps.h"

#include "support/ExcelFixture.h"

#include <excel/dispids.h>

// Calls the application wrappers with the add-in attached and compares their effect with what
// Excel itself reports, or with the matching getter. Attaching comes first in every test, since
// the wrappers work on the attached Excel. Settings are changed and read back, event macros are
// set and cleared, and selections are made through generic objects that may hold a chart or a
// cell.
class ApplicationOps : public ExcelFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        // A fatal failure inside a called function does not stop its caller. The macro passes it
        // on, so the test body is not run without an attached add-in.
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
    }
};

TEST_F(ApplicationOps, StatusBarTextAndItsReset)
{
    XlSetStatusBarText("Fetching rows...");
    EXPECT_EQ(excel().StatusBarText(), "Fetching rows...");
    XlResetStatusBar();
    EXPECT_EQ(excel().StatusBarText(), "");
}

TEST_F(ApplicationOps, TruthSettingsRoundTrip)
{
    // False comes first, so the later true is a real change, and both settings are left on.
    for (bool value : {false, true}) {
        XlSetDisplayStatusBar(value);
        EXPECT_EQ(XlGetDisplayStatusBar(), value);
        XlSetScreenUpdating(value);
        EXPECT_EQ(XlGetScreenUpdating(), value);
        EXPECT_EQ(excel().ScreenUpdating(), value);
    }
}

TEST_F(ApplicationOps, CalculationModeRestoredExactly)
{
    // Semiautomatic is in the list because a getter that knew only manual and automatic would lose
    // it.
    for (short mode : {short(XlConst::xlCalculationManual), short(XlConst::xlCalculationSemiautomatic),
                       short(XlConst::xlCalculationAutomatic)}) {
        XlSetCalculation(mode);
        short read = XlGetCalculation();
        EXPECT_EQ(read, mode);
        // Switching to manual in between makes the restore do real work for the other two modes.
        XlSetCalculation(XlConst::xlCalculationManual);
        XlSetCalculation(read);
        EXPECT_EQ(XlGetCalculation(), mode);
    }
}

TEST_F(ApplicationOps, SheetEventMacros)
{
    XlSetOnSheetActivate("LX_OnSheetActivate");
    XlSetOnSheetDeactivate("LX_OnSheetDeactivate");
    EXPECT_EQ(excel().OnSheetActivate(), "LX_OnSheetActivate");
    EXPECT_EQ(excel().OnSheetDeactivate(), "LX_OnSheetDeactivate");
    // An empty name removes the handler.
    XlSetOnSheetActivate("");
    XlSetOnSheetDeactivate("");
    EXPECT_EQ(excel().OnSheetActivate(), "");
    EXPECT_EQ(excel().OnSheetDeactivate(), "");
}

TEST_F(ApplicationOps, RunningAnUnknownMacroRaises)
{
    try {
        XlRunMacro("NoSuchMacro");
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        // Framework exceptions are thrown as pointers, and the catcher has to delete them.
        e->Delete();
    }
}

TEST_F(ApplicationOps, NonRangeSelection)
{
    ASSERT_TRUE(excel().Select("Sheet1!B2"));
    // A selected cell is a range, so there is no other kind of selection to return.
    EXPECT_EQ(XlGetNonRangeSelection(), nullptr);

    ASSERT_TRUE(excel().AddSheet("Chart1", XlConst::xlChart));
    ASSERT_TRUE(excel().ActivateSheet("Chart1"));
    LXExcelObject* selection = XlGetNonRangeSelection();
    ASSERT_NE(selection, nullptr);
    EXPECT_FALSE(XlIsRange(*selection));

    // A copy of it selects the chart again.
    LXExcelObject chart(*selection);
    // Leaving the chart first means that only XlSelectObject can make it active again.
    ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
    XlSelectObject(chart);
    EXPECT_EQ(excel().ActiveSheetName(), "Chart1");
}

TEST_F(ApplicationOps, SelectObjectSelectsWhateverItHolds)
{
    LXExcelWorksheet* sheet = XlGetActiveSheet();
    ASSERT_NE(sheet, nullptr);
    // The row comes before the column, so 5, 2 is the cell $B$5.
    LXExcelObject cell(*XlGetCell(5, 2, *sheet));
    XlSelectObject(cell);
    LXExcelWindow* window = XlGetActiveWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(XlGetRangeAddress(*XlGetSelectedRange(*window), XlConst::xlA1), "$B$5");
}
