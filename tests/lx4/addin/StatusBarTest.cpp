// The data-access status bars: the status object and its fetch dialog (bars, labels,
// one dialog while fetching, over Excel), the progress dialog, the owner window
// disabled while a dialog is up, and the Esc test on the thread's queue.
#include "lx4/addin/StatusBar.h"
#include "lx4/excel/WindowHooks.h"
#include "lx4/excel/WindowSearch.h"

#include "support/ExcelFixture.h"

#include <mfc/afxwin.h>
#include <plinth/MVModule.h>
#include <win32/commctrl.h>
#include <win32/platform.h>
#include <win32/windows.h>
#include <wrench/MVTools.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// A window procedure is a plain function without access to the test object, so it records into a
// global. A case clears it before use.
std::vector<WPARAM> g_positions;
// Has to hold the bar's own procedure before the bar receives its next message, because
// RecordPositions passes everything on through it.
WNDPROC g_barProc = nullptr;

// Sits in front of a bar and records every position it is sent.
LRESULT CALLBACK RecordPositions(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Takes the raw wParam before the control can limit it to its range.
    if (message == PBM_SETPOS)
        g_positions.push_back(wParam);
    // Recorded messages are passed on too, so the bar keeps working as usual.
    return CallWindowProcA(g_barProc, window, message, wParam, lParam);
}

// Gives each case a visible owner window and the loaded resource module, and an empty message
// queue to start from.
class StatusBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TRUE == MVLoadModule("lx4res", &m_module[0], &m_module[1]));
        owner = CreateWindowExA(0, "STATIC", "EXCEL8", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(owner, nullptr);
        // Nothing left over from another case.
        MSG msg;
        // The queue belongs to the thread and outlives a case. A key left in it would be taken by
        // the next Esc test.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void TearDown() override
    {
        DestroyWindow(owner);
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
        // The bar fills the structure with both limits; the callers compare iHigh.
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
    // After the owner come lowest, highest and current time, then the same for rows. The dialog is
    // on the heap so that the case can choose when its destructor runs.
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

    // No DestroyWindow comes first, so this shows that deleting the dialog is enough to enable the
    // owner again.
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
    // Puts the recorder in front of the bar and keeps the procedure it replaces. It is taken out
    // again below, before the dialog is used further.
    g_barProc = (WNDPROC)SetWindowLongPtrA(bar, GWLP_WNDPROC, (LONG_PTR)&RecordPositions);
    dialog.SetCurrentPos(40);
    // 250 lies beyond the maximum of 100. A progress bar holds its position within its range, so
    // PBM_GETPOS could not tell whether the dialog or the control had limited it.
    dialog.SetCurrentPos(250);
    SetWindowLongPtrA(bar, GWLP_WNDPROC, (LONG_PTR)g_barProc);
    EXPECT_EQ(g_positions, (std::vector<WPARAM>{40, 250}));

    // Here a new maximum reaches the bar itself, unlike the later bounds of the fetch dialog,
    // which change its labels only.
    dialog.SetMax(500);
    EXPECT_EQ(Range(dialog, 1245).iHigh, 500);
    dialog.SetLabel("Almost done");
    EXPECT_EQ(Text(dialog, 1244), "Almost done");
    // The object lives on until the end of the case, so the owner is enabled by closing the window
    // and not by the destructor.
    dialog.DestroyWindow();
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(StatusBars, EscTestTakesOneKeyDownAndCancelsOnlyForEsc)
{
    EXPECT_FALSE(LXTakeEscapeKey());

    // Both keys are posted to the thread, not to a window, and come out in the order posted. Each
    // call takes one, so three calls give no, yes, and no for the empty queue.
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

// Counts the dialog windows alive.
class DialogCounter {
public:
    // The observer captures this, so the counter must stay where it was built, and its destructor
    // has to remove the observer.
    DialogCounter()
    {
        m_id = lx4::win32::AddWindowObserver([this](lx4::win32::WindowEvent e, HWND h) {
            if (e == lx4::win32::WindowEvent::Created) {
                char name[32] = {};
                GetClassNameA(h, name, sizeof(name));
                // "#32770" is the system's class name for dialogs; the controls inside them have
                // other classes and are not counted.
                if (std::string(name) == "#32770")
                    m_alive.insert(h);
            } else if (e == lx4::win32::WindowEvent::Destroyed) {
                // Needs no class test, since erasing a handle that was never inserted does
                // nothing.
                m_alive.erase(h);
            }
        });
    }
    ~DialogCounter() { lx4::win32::RemoveWindowObserver(m_id); }
    size_t Alive() const { return m_alive.size(); }

private:
    int m_id;
    std::set<HWND> m_alive;
};

TEST_F(StatusBars, FetchingStateShowsExactlyOneDialog)
{
    // Made before the status object, so that no dialog opens uncounted.
    DialogCounter dialogs;
    MVAppDAStatus* status = LX4CreateDAStatusbar();
    ASSERT_NE(status, nullptr);
    auto* bar = static_cast<LXStatusBar*>(status);
    EXPECT_EQ(LXGetLatestStatusBar(), bar);
    EXPECT_EQ(bar->GetState(), 5);

    status->SetMinMaxRows(0, 100);
    status->SetCurrentState(MVDA_FETCHING);
    // The repeated state must neither open a second dialog nor replace the count of one.
    status->SetCurrentState(MVDA_FETCHING);
    EXPECT_EQ(dialogs.Alive(), 1u);
    ASSERT_NE(bar->GetFetchDialog(), nullptr);
    EXPECT_EQ(Text(*bar->GetFetchDialog(), 1242), "100");

    status->SetCurrentRow(40);
    EXPECT_EQ(Pos(*bar->GetFetchDialog(), 1241), 40);
    EXPECT_FALSE(status->IsCancelled());

    // Leaving the fetching state closes the dialog and clears the pointer, so callers have to ask
    // for the dialog again after a change of state.
    status->SetCurrentState(MVDA_FETCHED);
    EXPECT_EQ(dialogs.Alive(), 0u);
    EXPECT_EQ(bar->GetFetchDialog(), nullptr);

    status->SetCurrentState(MVDA_FETCHING);
    EXPECT_EQ(dialogs.Alive(), 1u);
    // The dialog opens with the values kept meanwhile.
    EXPECT_EQ(Pos(*bar->GetFetchDialog(), 1241), 40);
    // Closes the open dialog and clears the latest status bar; neither status nor bar may be used
    // after it.
    status->Delete();
    EXPECT_EQ(dialogs.Alive(), 0u);
    EXPECT_EQ(LXGetLatestStatusBar(), nullptr);
}

TEST_F(StatusBars, UnchangedBoundsLeaveTheDialogAlone)
{
    LXStatusBar status(owner);
    // Bounds set before a dialog exists are kept by the status object and shown when the dialog
    // opens.
    status.SetMinMaxTime(0, 10);
    status.SetMinMaxRows(0, 70000);
    status.SetCurrentState(MVDA_FETCHING);
    // This reference holds only while the state is MVDA_FETCHING; the change to MVDA_IDLE below
    // ends the dialog.
    LXFetchStatusBar& dialog = *status.GetFetchDialog();
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_EQ(Text(dialog, 1242), "70000");

    // A text the status object would never write marks the label. Equal bounds leave the mark,
    // while 20 in place of 10 overwrites it.
    dialog.SetDlgItemText(1238, "untouched");
    status.SetMinMaxTime(0, 10);
    EXPECT_EQ(Text(dialog, 1238), "untouched");
    status.SetMinMaxTime(0, 20);
    EXPECT_EQ(Text(dialog, 1238), "20");

    status.SetCurrentState(MVDA_IDLE);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(StatusBars, ThePendingKeyDecidesTheCancel)
{
    LXStatusBar status(owner);
    // The test needs no open dialog. The letter has to be consumed by the first call, or the Esc
    // would wait behind it and the second call would answer no.
    PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, 'Q', 0);
    EXPECT_FALSE(status.IsCancelled());
    PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(status.IsCancelled());
}

TEST(WindowlessDialog, HasNoPlatformSide)
{
    // With neither template nor owner there is no window, and the calls below must answer without
    // one.
    LXExcelDialog dialog(nullptr, nullptr, TRUE, 0);
    EXPECT_TRUE(dialog.OnInit());
    EXPECT_TRUE(dialog.IsVisible());
    EXPECT_TRUE(dialog.OnSystemClose());
    EXPECT_EQ(dialog.OnCreatePlatform(), nullptr);
    MVString caption = "kept";
    EXPECT_FALSE(dialog.GetCaption(caption));
}

// Excel is set up first, then the module is loaded and the add-in attached; the module goes back
// before Excel is torn down.
class StatusBarOverExcel : public ExcelFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        ASSERT_TRUE(TRUE == MVLoadModule("lx4res", &m_module[0], &m_module[1]));
        AttachAddin();
    }
    void TearDown() override
    {
        MVUnloadModule(m_module[0], m_module[1]);
        ExcelFixture::TearDown();
    }

private:
    void* m_module[2] = {};
};

// The fetch dialog sits over Excel's "EXCEL8" window, which takes no input meanwhile.
TEST_F(StatusBarOverExcel, FactoryPutsTheDialogOverExcel8)
{
    HWND main = nullptr;
    HWND excel8 = nullptr;
    ASSERT_TRUE(XlFindMainWindow(main));
    XlFindExcel8Child(main, excel8);
    ASSERT_NE(excel8, nullptr);

    MVAppDAStatus* status = LX4CreateDAStatusbar();
    ASSERT_NE(status, nullptr);
    // The factory was given no owner, so it has to find the window itself. The disabled excel8
    // below proves which one it took.
    status->SetCurrentState(MVDA_FETCHING);
    auto* dialog = static_cast<LXStatusBar*>(status)->GetFetchDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(IsWindowEnabled(excel8));
    status->Delete();
    EXPECT_TRUE(IsWindowEnabled(excel8));
}
