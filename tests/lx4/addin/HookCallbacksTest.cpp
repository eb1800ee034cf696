// The hook callbacks: key and button events on Excel's main window mark the menu
// states dirty, and F1 becomes help only over one of the add-in's dialogs.
#include "lx4/addin/AddinApp.h"
#include "lx4/addin/HookCallbacks.h"
#include "lx4/excel/ExcelContext.h"

#include "support/ExcelFixture.h"

#include <mfc/afxwin.h>
#include <win32/windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class HookCallbacks : public ExcelFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        AttachAddin();
        LXSetMenuStateDirty(0);
    }
    void TearDown() override
    {
        LXSetMenuStateDirty(0);
        ExcelFixture::TearDown();
    }

    static LRESULT Deliver(HOOKPROC callback, HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        MSG msg = {};
        msg.hwnd = window;
        msg.message = message;
        msg.wParam = wParam;
        msg.lParam = lParam;
        return callback(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&msg));
    }
};

TEST_F(HookCallbacks, MainWindowKeyAndButtonEventsMarkTheMenuStatesDirty)
{
    const HWND main = XlGetMainWindow();
    for (UINT message : {WM_KEYUP, WM_SYSKEYDOWN, WM_LBUTTONUP, WM_RBUTTONUP}) {
        LXSetMenuStateDirty(0);
        Deliver(MainWindowCallback, main, message);
        EXPECT_EQ(LXGetMenuStateDirty(), 1) << message;
    }

    // Neither another window's events nor other messages count.
    LXSetMenuStateDirty(0);
    Deliver(MainWindowCallback, XlGetDeskWindow(), WM_LBUTTONUP);
    Deliver(MainWindowCallback, main, WM_MOUSEMOVE);
    Deliver(ChildWindowCallback, XlGetDeskWindow(), WM_KEYDOWN);
    EXPECT_EQ(LXGetMenuStateDirty(), 0);

    // Asking for the refresh leaves the flag to the refresher, even when Excel has
    // no such macro to run.
    LXSetMenuStateDirty(1);
    Deliver(MainWindowCallback, main, WM_SYSCOMMAND);
    Deliver(ChildWindowCallback, XlGetDeskWindow(), WM_MOUSEMOVE);
    EXPECT_EQ(LXGetMenuStateDirty(), 1);
}

// A dialog of the add-in that notes the help requests it receives.
class HelpDialog : public CDialog {
public:
    int helpRequests = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == 0x0053)
            ++helpRequests;
        return CDialog::WindowProc(message, wParam, lParam);
    }
};

TEST_F(HookCallbacks, F1IsHelpOnlyOverTheAddinsDialog)
{
    // Without a dialog the key goes on to Excel.
    ASSERT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_EQ(KeyboardHookProc(HC_ACTION, VK_F1, 0), 0);

    WNDCLASSA cls = {};
    cls.lpfnWndProc = DefWindowProcA;
    cls.lpszClassName = "LX4HelpTest";
    RegisterClassA(&cls);
    HelpDialog dialog;
    ASSERT_TRUE(dialog.SubclassWindow(CreateWindowExA(0, "LX4HelpTest", "dialog", 0, 0, 0, 10, 10, nullptr,
                                                      nullptr, nullptr, nullptr)));
    theApp.m_pMainWnd = &dialog;

    // A press and a release each ask for help; other keys pass.
    EXPECT_EQ(KeyboardHookProc(HC_ACTION, VK_F1, 0), 1);
    EXPECT_EQ(KeyboardHookProc(HC_ACTION, VK_F1, 0x80000000), 1);
    EXPECT_EQ(KeyboardHookProc(HC_ACTION, 'A', 0), 0);
    EXPECT_EQ(dialog.helpRequests, 2);

    theApp.m_pMainWnd = nullptr;
    dialog.DestroyWindow();
}

} // namespace
