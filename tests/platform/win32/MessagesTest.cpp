// Thread message queues, dispatch, and the WH_GETMESSAGE and WH_KEYBOARD hooks.
#include <win32/windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives one thread's message queue by posting, peeking, getting and dispatching, and checks what
// window procedures and hooks see on the way. The fixture makes two windows of one class, so that
// window filters have something to tell apart, and empties the queue after each test because the
// tests share it. Hook callbacks note their arguments in g_calls, which SetUp clears. A test has
// to remove its own hooks, or they would go on recording in the next one.
std::vector<std::string> g_calls;

LRESULT CALLBACK CountingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Doubling wParam gives a result that shows the message arrived and the answer came back: 21
  // returns 42.
  if (m == WM_USER + 1) return static_cast<LRESULT>(wp * 2);
  return DefWindowProcA(w, m, wp, lp);
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "MSGTEST";
    // The class is never unregistered here, so later tests register it again and the result is
    // ignored.
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "MSGTEST", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    other = CreateWindowExA(0, "MSGTEST", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    g_calls.clear();
  }
  void TearDown() override {
    MSG m;
    // No window and a zero range match every message; one left behind would turn up in the next
    // test.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
    DestroyWindow(window);
    DestroyWindow(other);
  }
  HWND window = nullptr, other = nullptr;
};

// For this hook lp points to the message and wp tells whether it is being removed, so peeking at
// WM_USER without removal records "first:1024:look".
LRESULT CALLBACK FirstGetMessageHook(int code, WPARAM wp, LPARAM lp) {
  auto* msg = reinterpret_cast<MSG*>(lp);
  g_calls.push_back("first:" + std::to_string(msg->message) + (wp == PM_REMOVE ? ":remove" : ":look"));
  return CallNextHookEx(nullptr, code, wp, lp);
}
LRESULT CALLBACK SecondGetMessageHook(int code, WPARAM wp, LPARAM lp) {
  g_calls.push_back("second");
  // Passing the call on is what lets the older hook run after this one.
  return CallNextHookEx(nullptr, code, wp, lp);
}
LRESULT CALLBACK SwallowEscape(int code, WPARAM vk, LPARAM lp) {
  g_calls.push_back("key:" + std::to_string(vk) + (code == HC_ACTION ? ":action" : ":noremove"));
  // A non-zero result without calling the next hook keeps the key from the application.
  if (vk == VK_ESCAPE) return 1;
  return CallNextHookEx(nullptr, code, vk, lp);
}

}  // namespace

TEST_F(Messages, PeekFiltersByWindowAndRangeAndLeavesWithNoRemove) {
  PostMessageA(window, WM_USER + 5, 1, 0);
  PostMessageA(other, WM_KEYDOWN, 'A', 1);
  PostMessageA(nullptr, WM_USER + 7, 3, 0);  // a thread message
  MSG m{};
  // The range holds a single message number, so the WM_USER + 5 posted earlier is passed over and
  // stays queued.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
  EXPECT_EQ(m.hwnd, other);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  // A window of -1 asks only for messages posted to no window.
  ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 7));
  // The other window's single message was removed above, and messages for the first window do not
  // match.
  EXPECT_FALSE(PeekMessageA(&m, other, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessageA(&m, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5));
}

TEST_F(Messages, GetMessageDispatchesAndEndsAtQuit) {
  PostMessageA(window, WM_USER + 1, 21, 0);
  // The quit is reported only after the message already posted, so the first GetMessageA still
  // returns TRUE.
  PostQuitMessage(3);
  MSG m{};
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(DispatchMessageA(&m), 42);
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  // Sending calls the window procedure directly and needs no queue, so it works after the quit
  // too.
  EXPECT_EQ(SendMessageA(window, WM_USER + 1, 5, 0), 10);
}

TEST_F(Messages, GetMessageHooksRunNewestFirstOnEveryRetrieval) {
  HHOOK first = SetWindowsHookExA(WH_GETMESSAGE, FirstGetMessageHook, nullptr, GetCurrentThreadId());
  HHOOK second = SetWindowsHookExA(WH_GETMESSAGE, SecondGetMessageHook, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(first && second);
  PostMessageA(window, WM_USER, 0, 0);
  MSG m;
  // Looking without removing leaves the message queued, so one post gives two retrievals and four
  // entries, with the newer hook first each time.
  PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
  PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
  std::string user = std::to_string(WM_USER);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"second", "first:" + user + ":look", "second",
                                               "first:" + user + ":remove"}));
  EXPECT_TRUE(UnhookWindowsHookEx(second));
  EXPECT_FALSE(UnhookWindowsHookEx(second));
  g_calls.clear();
  PostMessageA(window, WM_USER, 0, 0);
  PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"first:" + user + ":remove"}));
  UnhookWindowsHookEx(first);
  EXPECT_EQ(SetWindowsHookExA(WH_CBT, FirstGetMessageHook, nullptr, 0), nullptr);
}

TEST_F(Messages, KeyboardHookSeesDeliveredKeysAndCanSwallowThem) {
  HHOOK hook = SetWindowsHookExA(WH_KEYBOARD, SwallowEscape, nullptr, GetCurrentThreadId());
  // Delivery succeeds even for Escape; the hook's refusal shows only later, when the key never
  // comes out of the queue.
  ASSERT_TRUE(lx4::win32::DeliverKey(window, VK_ESCAPE, false));
  ASSERT_TRUE(lx4::win32::DeliverKey(window, 'B', false));
  MSG m{};
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(m.wParam, static_cast<WPARAM>('B'));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"key:27:action", "key:66:action"}));
  UnhookWindowsHookEx(hook);
}

TEST_F(Messages, TranslateMessagePostsTheCharacter) {
  // The key is built by hand and never queued, so only the translated character can be found. The
  // key code is the capital letter, while the character without Shift is small.
  MSG key{window, WM_KEYDOWN, 'Q', 1, 0, {0, 0}};
  EXPECT_TRUE(TranslateMessage(&key));
  MSG m{};
  ASSERT_TRUE(PeekMessageA(&m, window, WM_CHAR, WM_CHAR, PM_REMOVE));
  EXPECT_EQ(m.wParam, static_cast<WPARAM>('q'));
}
