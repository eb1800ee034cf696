// The data-access status bars: the fetch dialog's bars and labels, the progress
// dialog, the owner window disabled while a dialog is up, and the Esc test on the
// thread's queue.
#include "lx4/addin/StatusBar.h"

#include <mfc/afxwin.h>
#include <plinth/MVModule.h>
#include <win32/commctrl.h>
#include <win32/windows.h>
#include <wrench/MVTools.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The framework's dialogs take their templates from the loaded resource modules.
bool ResolveFromModules(HINSTANCE, LPCSTR name, lx4::mfc::DialogTemplate& out)
{
    if (!IS_INTRESOURCE(name))
        return false;
    const MVDialogTemplate* t = MVFindDialogTemplate((unsigned long)(uintptr_t)name);
    if (!t)
        return false;
    out.caption = t->caption.str();
    out.x = t->x;
    out.y = t->y;
    out.cx = t->cx;
    out.cy = t->cy;
    for (const MVDialogControl& c : t->controls) {
        lx4::mfc::DialogControlTemplate control;
        control.id = c.id;
        control.className = c.kind.str();
        control.text = c.text.str();
        out.controls.push_back(control);
    }
    return true;
}

std::vector<WPARAM> g_positions;
WNDPROC g_barProc = nullptr;

// Sits in front of a bar and records every position it is sent.
LRESULT CALLBACK RecordPositions(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == PBM_SETPOS)
        g_positions.push_back(wParam);
    return CallWindowProcA(g_barProc, window, message, wParam, lParam);
}

class StatusBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TRUE == MVLoadModule("lx4res", &m_module[0], &m_module[1]));
        lx4::mfc::SetDialogTemplateResolver(ResolveFromModules);
        owner = CreateWindowExA(0, "STATIC", "EXCEL8", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(owner, nullptr);
        // Nothing left over from another case.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void TearDown() override
    {
        DestroyWindow(owner);
        lx4::mfc::SetDialogTemplateResolver(nullptr);
        MVUnloadModule(m_module[0], m_module[1]);
    }

    static std::string Text(CWnd& dialog, int id)
    {
        CString text;
        dialog.GetDlgItemText(id, text);
        return std::string((LPCSTR)text);
    }
    static PBRANGE Range(CWnd& dialog, int id)
    {
        PBRANGE range{};
        dialog.GetDlgItem(id)->SendMessage(PBM_GETRANGE, TRUE, (LPARAM)&range);
        return range;
    }
    static LRESULT Pos(CWnd& dialog, int id) { return dialog.GetDlgItem(id)->SendMessage(PBM_GETPOS); }

    HWND owner = nullptr;

private:
    void* m_module[2] = {};
};

} // namespace

TEST_F(StatusBars, FetchDialogShowsItsBoundsAndTakesTheBarsRangeAs16Bits)
{
    auto* dialog = new LXFetchStatusBar(owner, 0, 30, 5, 1, 70000, 12);
    ASSERT_TRUE(dialog->Open());
    EXPECT_FALSE(IsWindowEnabled(owner));

    EXPECT_EQ(Text(*dialog, 1236), "0");
    EXPECT_EQ(Text(*dialog, 1238), "30");
    EXPECT_EQ(Text(*dialog, 1240), "1");
    EXPECT_EQ(Text(*dialog, 1242), "70000");
    EXPECT_EQ(Text(*dialog, 1243), MVLoadResourceString(4869).str());
    EXPECT_EQ(Text(*dialog, 1234), MVLoadResourceString(4870).str());
    EXPECT_EQ(Text(*dialog, 1239), MVLoadResourceString(4871).str());
    EXPECT_EQ(Range(*dialog, 1237).iHigh, 30);
    EXPECT_EQ(Pos(*dialog, 1237), 5);
    // The row bar's range went as a 16-bit value; the label keeps the whole number.
    EXPECT_EQ(Range(*dialog, 1241).iHigh, (int)(WORD)70000);

    // Later bounds rewrite the labels only.
    dialog->SetMinMaxTime(2, 60);
    EXPECT_EQ(Text(*dialog, 1236), "2");
    EXPECT_EQ(Text(*dialog, 1238), "60");
    EXPECT_EQ(Range(*dialog, 1237).iHigh, 30);
    dialog->SetCurrentTime(9);
    EXPECT_EQ(Pos(*dialog, 1237), 9);

    delete dialog;
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(StatusBars, ProgressDialogPassesPositionsOnUnchanged)
{
    LXProgressStatusBar dialog(owner, 100, "Writing the result");
    ASSERT_TRUE(dialog.Open());
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_EQ(Text(dialog, 1244), "Writing the result");
    EXPECT_EQ(Range(dialog, 1245).iHigh, 100);

    HWND bar = dialog.GetDlgItem(1245)->GetSafeHwnd();
    g_positions.clear();
    g_barProc = (WNDPROC)SetWindowLongPtrA(bar, GWLP_WNDPROC, (LONG_PTR)&RecordPositions);
    dialog.SetCurrentPos(40);
    dialog.SetCurrentPos(250);
    SetWindowLongPtrA(bar, GWLP_WNDPROC, (LONG_PTR)g_barProc);
    EXPECT_EQ(g_positions, (std::vector<WPARAM>{40, 250}));

    dialog.SetMax(500);
    EXPECT_EQ(Range(dialog, 1245).iHigh, 500);
    dialog.SetLabel("Almost done");
    EXPECT_EQ(Text(dialog, 1244), "Almost done");
    dialog.DestroyWindow();
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(StatusBars, EscTestTakesOneKeyDownAndCancelsOnlyForEsc)
{
    EXPECT_FALSE(LXTakeEscapeKey());

    PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, 'A', 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    // The letter is consumed without cancelling; the Esc behind it then cancels.
    EXPECT_FALSE(LXTakeEscapeKey());
    EXPECT_TRUE(LXTakeEscapeKey());
    EXPECT_FALSE(LXTakeEscapeKey());

    // Other messages stay where they are.
    PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
    EXPECT_FALSE(LXTakeEscapeKey());
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_USER);
}

TEST(WindowlessDialog, HasNoPlatformSide)
{
    LXExcelDialog dialog(nullptr, nullptr, TRUE, 0);
    EXPECT_TRUE(dialog.OnInit());
    EXPECT_TRUE(dialog.IsVisible());
    EXPECT_TRUE(dialog.OnSystemClose());
    EXPECT_EQ(dialog.OnCreatePlatform(), nullptr);
    MVString caption = "kept";
    EXPECT_FALSE(dialog.GetCaption(caption));
}
