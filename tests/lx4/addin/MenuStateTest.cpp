// The menu and toolbar state: what each item and button shows before login, on a
// protected sheet, over a range whose universe the user lacks and in a workbook
// without query ranges; only changed states are set; a removed button does not stop
// the refresh; and the workbook window's callback.
#include "lx4/addin/Commands.h"
#include "lx4/addin/HookCallbacks.h"
#include "lx4/addin/Manager.h"
#include "lx4/addin/MenuState.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/WindowHooks.h"
#include "lx4/excel/WorkbookOps.h"

#include "OpenAddinFixture.h"

#include <algorithm>

namespace {

using MenuState = OpenAddinFixture;

TEST_F(MenuState, BeforeLoginOnlyTheLoginItemAndHelpAreEnabled)
{
    Open(false);
    ASSERT_FALSE(g_pLXManager->IsLoggedIn());

    std::map<UINT, bool> states = MenuStates();
    // Items the refresher never changes keep what the open gave them.
    for (UINT untouched : {4603, 4604, 4617, 4618})
        states.erase(untouched);
    for (const auto& [id, enabled] : states)
        EXPECT_EQ(enabled, id == 4612) << id;

    for (const auto& [id, enabled] : ButtonStates())
        EXPECT_EQ(enabled, id == 4637) << id;
}

TEST_F(MenuState, AfterLoginTheStatesFollowTheActiveCell)
{
    Open(true);
    EXPECT_TRUE(ToolbarVisible());
    AddQueryRange("Sheet1!$B$2:$C$4");
    ASSERT_TRUE(excel().Select("Sheet1!A1"));
    ASSERT_EQ(UpdateMenuStates(), 0);

    // Outside the range: new and insert; the workbook's range allows the whole-book items.
    std::map<UINT, bool> menu = MenuStates();
    EXPECT_TRUE(menu[4605] && menu[4611]);
    EXPECT_FALSE(menu[4606] || menu[4607]);
    EXPECT_TRUE(menu[4608] && menu[4609] && menu[4610]);
    std::map<UINT, bool> buttons = ButtonStates();
    EXPECT_TRUE(buttons[4626] && buttons[4627] && buttons[4630]);
    EXPECT_FALSE(buttons[4628] || buttons[4629] || buttons[4634]);

    // Inside it: edit, refresh and the range's properties instead.
    ASSERT_TRUE(excel().Select("Sheet1!C3"));
    ASSERT_EQ(UpdateMenuStates(), 0);
    menu = MenuStates();
    EXPECT_FALSE(menu[4605] || menu[4611]);
    EXPECT_TRUE(menu[4606] && menu[4607]);
    buttons = ButtonStates();
    EXPECT_TRUE(buttons[4628] && buttons[4629] && buttons[4634]);

    // On a protected sheet nothing may write there, but the properties stay open.
    ASSERT_TRUE(excel().ProtectSheet("Sheet1", true));
    ASSERT_EQ(UpdateMenuStates(), 0);
    menu = MenuStates();
    EXPECT_FALSE(menu[4605] || menu[4611] || menu[4606] || menu[4607]);
    buttons = ButtonStates();
    EXPECT_FALSE(buttons[4626] || buttons[4627] || buttons[4628] || buttons[4629]);
    EXPECT_TRUE(buttons[4634]);
}

TEST_F(MenuState, RangeOfAUniverseTheUserLacksCannotBeEditedOrRefreshed)
{
    Open(true);
    AddQueryRange("Sheet1!$B$2:$C$4", "Sales", "Elsewhere");
    ASSERT_TRUE(excel().Select("Sheet1!B2"));
    ASSERT_EQ(UpdateMenuStates(), 0);
    std::map<UINT, bool> menu = MenuStates();
    EXPECT_FALSE(menu[4606] || menu[4607]);
    std::map<UINT, bool> buttons = ButtonStates();
    EXPECT_FALSE(buttons[4628] || buttons[4629]);
    EXPECT_TRUE(buttons[4634]);
}

TEST_F(MenuState, WorkbookWithoutQueryRangesHasNothingToRefreshOrDirect)
{
    Open(true);
    ASSERT_EQ(UpdateMenuStates(), 0);
    std::map<UINT, bool> menu = MenuStates();
    EXPECT_FALSE(menu[4608] || menu[4609] || menu[4610]);
    // A workbook of this version has nothing to convert.
    EXPECT_FALSE(menu[4615]);
    std::map<UINT, bool> buttons = ButtonStates();
    EXPECT_FALSE(buttons[4630] || buttons[4631] || buttons[4632]);
}

TEST_F(MenuState, ConvertItemOnlyForAWorkbookOfThePreviousVersion)
{
    for (const char* user : {"ann", "TARN"}) {
        SCOPED_TRACE(user);
        Open(true, user);
        ASSERT_EQ(UpdateMenuStates(), 0);
        EXPECT_FALSE(MenuStates()[4615]);

        XlAddRangeName("Lexora.Orders.q1.1.3", *XlGetRangeByReference("Sheet1!$A$1:$B$2"));
        ASSERT_EQ(UpdateMenuStates(), 0);
        EXPECT_EQ(MenuStates()[4615], std::string(user) != "TARN");

        // A workbook that holds query ranges of this version is converted already.
        AddQueryRange("Sheet1!$D$4:$E$6");
        ASSERT_EQ(UpdateMenuStates(), 0);
        EXPECT_FALSE(MenuStates()[4615]);

        LXAddinClose();
        ASSERT_TRUE(excel().CloseWorkbook(""));
        excel().NewWorkbook();
    }
}

TEST_F(MenuState, OnlyChangedStatesAreSet)
{
    Open(true);
    ASSERT_TRUE(excel().Select("Sheet1!A1"));
    ASSERT_EQ(UpdateMenuStates(), 0);

    // Nothing changed: a state Excel holds differently from the cache is left alone.
    SetItem(4613, false);
    SetItem(4605, false);
    ASSERT_EQ(UpdateMenuStates(), 0);
    EXPECT_FALSE(ItemEnabled(*XlGetWorksheetMenu(Text(4602).c_str()), 4613));
    EXPECT_FALSE(ItemEnabled(*XlGetWorksheetMenu(Text(4602).c_str()), 4605));

    // A new query range changes the count: the groups run, but only states that
    // changed are set, so the two items still show what Excel was told last.
    AddQueryRange("Sheet1!$B$2:$C$4");
    ASSERT_EQ(UpdateMenuStates(), 0);
    std::map<UINT, bool> menu = MenuStates();
    EXPECT_TRUE(menu[4608] && menu[4609] && menu[4610]);
    EXPECT_FALSE(menu[4613]);
    EXPECT_FALSE(menu[4605]);
    // Entering the range changes state A, which is then set again.
    ASSERT_TRUE(excel().Select("Sheet1!B2"));
    ASSERT_EQ(UpdateMenuStates(), 0);
    ASSERT_TRUE(excel().Select("Sheet1!A1"));
    ASSERT_EQ(UpdateMenuStates(), 0);
    EXPECT_TRUE(MenuStates()[4605]);
}

TEST_F(MenuState, ButtonRemovedFromTheToolbarDoesNotStopTheRefresh)
{
    Open(true);
    AddQueryRange("Sheet1!$B$2:$C$4");
    ASSERT_TRUE(excel().Select("Sheet1!A1"));
    ASSERT_EQ(UpdateMenuStates(), 0);
    {
        LXExcelToolbar toolbar = *XlGetToolbar(Text(4625).c_str());
        LXVariant deleted = XlFindToolbarButton(toolbar, Text(4628).c_str())->InvokeMethod(XlDispid::Delete);
    }

    ASSERT_TRUE(excel().Select("Sheet1!B2"));
    EXPECT_EQ(UpdateMenuStates(), 0);
    std::map<UINT, bool> buttons = ButtonStates();
    EXPECT_EQ(buttons.count(4628), 0u);
    EXPECT_FALSE(buttons[4626]);
    EXPECT_TRUE(buttons[4629] && buttons[4634]);
    EXPECT_TRUE(MenuStates()[4606]);
}

TEST_F(MenuState, NonRangeSelectionIsKeptAcrossTheRefresh)
{
    Open(true);
    ASSERT_TRUE(excel().AddSheet("Chart1", -4109));
    ASSERT_EQ(UpdateMenuStates(), 0);
    EXPECT_EQ(excel().ActiveSheetName(), "Chart1");
}

TEST_F(MenuState, WorkbookWindowCallbackMarksDirtyAndRefreshesOnASystemKey)
{
    Open(true);
    HWND window = nullptr;
    FindChildWindowByTitle(XlGetMainWindow(), excel().ActiveWorkbookName().c_str(), window);
    ASSERT_NE(window, nullptr);
    auto deliver = [&](UINT message) {
        MSG msg = {};
        msg.hwnd = window;
        msg.message = message;
        WorkbookWindowCallback(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&msg));
    };
    LXSetMenuStateDirty(0);
    for (UINT message : {WM_KEYDOWN, WM_LBUTTONDOWN, WM_RBUTTONDOWN}) {
        LXSetMenuStateDirty(0);
        deliver(message);
        EXPECT_EQ(LXGetMenuStateDirty(), 1) << message;
    }

    // A system key while dirty has Excel run the refresh macro, which clears the flag.
    const size_t before = excel().MacrosRun().size();
    deliver(WM_SYSKEYDOWN);
    ASSERT_EQ(excel().MacrosRun().size(), before + 1);
    EXPECT_EQ(excel().MacrosRun().back(), "LX_UpdateMenus");
    EXPECT_EQ(LXGetMenuStateDirty(), 0);
    // Not dirty: nothing runs.
    deliver(WM_SYSCOMMAND);
    EXPECT_EQ(excel().MacrosRun().size(), before + 1);
}

} // namespace
