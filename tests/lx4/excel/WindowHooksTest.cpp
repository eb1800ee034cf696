// Window searches and the thread hooks: messages reach the callback registered for
// their window, or the default "EXCEL3" callback, and are always passed on.
#include "lx4/excel/WindowHooks.h"

#include <excel/Excel.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_calls;

const MSG* Retrieved(LPARAM lParam) { return reinterpret_cast<const MSG*>(lParam); }

LRESULT CALLBACK CallbackA(int, WPARAM, LPARAM lParam)
{
    g_calls.push_back("A:" + std::to_string(Retrieved(lParam)->message));
    return 0;
}

LRESULT CALLBACK CallbackB(int, WPARAM, LPARAM lParam)
{
    g_calls.push_back("B:" + std::to_string(Retrieved(lParam)->message));
    return 0;
}

LRESULT CALLBACK DefaultExcel3(int, WPARAM, LPARAM lParam)
{
    g_calls.push_back("3:" + std::to_string(Retrieved(lParam)->message));
    return 0;
}

// A later hook of the same thread: the add-in's hook must pass every message on.
HHOOK g_outerHook = nullptr;
int g_outerSeen = 0;
LRESULT CALLBACK OuterHook(int code, WPARAM wParam, LPARAM lParam)
{
    ++g_outerSeen;
    return CallNextHookEx(g_outerHook, code, wParam, lParam);
}

int g_keys = 0;
LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam)
{
    ++g_keys;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Excel's window tree, made of windows of its classes.
class WindowHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* cls : {"XLMAIN", "XLDESK", "EXCEL8", "EXCEL4", "EXCEL3", "EXCEL>", "EXCEL7"}) {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = cls;
            RegisterClassA(&wc);  // already registered by an earlier case: fine
        }
        main = Make("XLMAIN", "Microsoft Excel", nullptr);
        desk = Make("XLDESK", "", main);
        excel8 = Make("EXCEL8", "", main);
        excel4 = Make("EXCEL4", "", main);
        formula = Make("EXCEL>", "", main);
        book = Make("EXCEL7", "Book1", desk);
        excel3 = Make("EXCEL3", "", main);
        g_calls.clear();
        g_outerSeen = 0;
        g_keys = 0;
    }
    void TearDown() override
    {
        RemoveWindowHooks();
        if (g_outerHook)
            UnhookWindowsHookEx(g_outerHook);
        g_outerHook = nullptr;
        DestroyWindow(main);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    static HWND Make(const char* cls, const char* title, HWND parent)
    {
        HWND w = CreateWindowExA(0, cls, title, parent ? WS_CHILD : 0, 0, 0, 10, 10, parent, nullptr, nullptr,
                                 nullptr);
        EXPECT_NE(w, nullptr) << cls;
        return w;
    }
    // Posts one message to each window and retrieves them all.
    static void Deliver(const std::vector<std::pair<HWND, UINT>>& messages)
    {
        for (const auto& [window, message] : messages)
            PostMessageA(window, message, 0, 0);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    HWND main = nullptr, desk = nullptr, excel8 = nullptr, excel4 = nullptr, formula = nullptr,
         book = nullptr, excel3 = nullptr;
};

TEST_F(WindowHooks, ChildSearchesByClassAndTitle)
{
    HWND found = (HWND)1;
    XlFindExcel8Child(main, found);
    EXPECT_EQ(found, excel8);
    FindChildWindowByTitle(main, "book1", found);  // case-blind, and below XLDESK
    EXPECT_EQ(found, book);
    FindChildWindowByTitle(main, "Book2", found);
    EXPECT_EQ(found, nullptr);
    XlFindExcel8Child(desk, found);
    EXPECT_EQ(found, nullptr);
}

TEST_F(WindowHooks, MessagesReachTheirWindowsCallback)
{
    SetWindowMessageCallback(main, CallbackA);
    SetWindowMessageCallback(excel4, CallbackB);
    g_outerHook = SetWindowsHookExA(WH_GETMESSAGE, OuterHook, nullptr, GetCurrentThreadId());
    Deliver({{main, WM_MOUSEMOVE}, {excel4, WM_SYSKEYDOWN}, {desk, WM_TIMER}});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:512", "B:260"}));
    EXPECT_EQ(g_outerSeen, 3);  // the newest hook first, then ours: both see all

    // A message only looked at reaches the callback, and again when it is removed.
    g_calls.clear();
    PostMessageA(main, WM_SYSCOMMAND, 0, 0);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:274", "A:274"}));
}

TEST_F(WindowHooks, ChildWindowsAndTheDefaultExcel3Callback)
{
    SetWindowMessageCallback(main, CallbackA);
    XlHookChildWindows(main, DefaultExcel3);
    HWND later = Make("EXCEL3", "", main);  // made after the hooking: not in the map
    HWND other = Make("EXCEL7", "", desk);
    SetWindowMessageCallback(excel3, nullptr);  // kept in the map, calls nothing
    Deliver({{excel4, WM_KEYDOWN}, {formula, WM_CHAR}, {later, WM_MOUSEMOVE}, {excel3, WM_COMMAND},
             {other, WM_COMMAND}, {excel8, WM_COMMAND}});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"3:256", "3:258", "3:512"}));
}

TEST_F(WindowHooks, NullCallbackInstallsNoHook)
{
    SetWindowMessageCallback(main, nullptr);
    Deliver({{main, WM_MOUSEMOVE}});
    EXPECT_TRUE(g_calls.empty());
    // Entries made before the hook take effect once a callback installs it.
    SetWindowMessageCallback(excel4, CallbackB);
    SetWindowMessageCallback(nullptr, CallbackA);
    Deliver({{excel4, WM_MOUSEMOVE}, {main, WM_MOUSEMOVE}});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B:512"}));
}

TEST_F(WindowHooks, RemovingHooksStopsTheCallbacks)
{
    RemoveWindowHooks();  // nothing installed yet: harmless
    RemoveKeyboardHook();

    SetWindowMessageCallback(main, CallbackA);
    HHOOK keyboard = InstallKeyboardHook(KeyboardHook);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(InstallKeyboardHook(KeyboardHook), keyboard);  // one keyboard hook only
    Deliver({{main, WM_KEYDOWN}});
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_keys, 1);

    RemoveWindowHooks();
    g_calls.clear();
    Deliver({{main, WM_KEYDOWN}});
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(g_keys, 1);

    // The map was emptied: a new hook does not call the old registration.
    SetWindowMessageCallback(excel4, CallbackB);
    Deliver({{main, WM_MOUSEMOVE}, {excel4, WM_MOUSEMOVE}});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"B:512"}));
}

TEST(MainWindow, TheOneTheCApiReportsAmongTwo)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "XLMAIN";
    RegisterClassA(&wc);
    // Another Excel's main window, older than the one the add-in runs in.
    HWND other = CreateWindowExA(0, "XLMAIN", "Microsoft Excel", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    HWND found = other;
    EXPECT_EQ(XlFindMainWindow(found), 0);  // no Excel to ask
    EXPECT_EQ(found, nullptr);

    lx4::excel::Excel& excel = lx4::excel::Excel::Start();
    EXPECT_EQ(XlFindMainWindow(found), 1);
    EXPECT_EQ(found, excel.MainWindow());
    HWND desk = nullptr;
    XlFindDeskWindow(found, desk);
    EXPECT_EQ(desk, excel.DeskWindow());
    lx4::excel::Excel::Stop();
    DestroyWindow(other);
}

}  // namespace
