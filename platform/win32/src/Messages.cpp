// Per-thread message queues, window-procedure calls, the default window
// procedure, and the WH_GETMESSAGE and WH_KEYBOARD thread hooks.
#include "Internal.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

using lx4::win32::detail::WindowInfo;

namespace {

// Gives each thread a message queue and runs hooks as messages are taken out. Posting appends to
// the target thread's queue and signals; PeekMessageA and GetMessageA both go through Retrieve,
// which runs the keyboard and get-message hooks before it returns. SendMessageA skips the queue
// and calls the window procedure directly. Queues and hooks have separate mutexes, and hook
// procedures run with neither held, so they may post, peek or unhook.
struct Queue {
  std::deque<MSG> messages;
  // Kept as a flag and not as a queued message, so that WM_QUIT can wait until no other matching
  // message is left.
  bool quit = false;
  int quitCode = 0;
};

std::mutex g_queueMutex;
// Shared by the queues of all threads: a post wakes each waiter, which then checks its own queue
// again.
std::condition_variable g_queueSignal;
std::map<DWORD, Queue> g_queues;

struct Hook {
  HHOOK handle;
  int id;
  HOOKPROC proc;
  DWORD thread;  // 0: every thread
  bool removed = false;
};

std::mutex g_hookMutex;
// Shared pointers keep a Hook alive for a chain that is still running after UnhookWindowsHookEx
// has taken it off this list.
std::vector<std::shared_ptr<Hook>> g_hooks;  // oldest first
uintptr_t g_nextHook = 0x7000;

// One running hook chain on this thread; CallNextHookEx moves along it.
struct ChainCall {
  std::vector<std::shared_ptr<Hook>> hooks;  // newest first
  size_t current = 0;
};
// A stack, because a hook may retrieve messages and so start another chain; the innermost is at
// the back.
thread_local std::vector<ChainCall*> t_chains;

// Calls just the first live hook at or after start. Later hooks run only if that one calls
// CallNextHookEx, which comes back here. Restoring current matters then: when hook 1 returns to
// hook 0, current must say 0 again.
LRESULT CallFrom(ChainCall& chain, size_t start, int code, WPARAM wParam, LPARAM lParam) {
  for (size_t i = start; i < chain.hooks.size(); ++i) {
    if (chain.hooks[i]->removed) continue;
    size_t saved = chain.current;
    chain.current = i;
    LRESULT r = chain.hooks[i]->proc(code, wParam, lParam);
    chain.current = saved;
    return r;
  }
  return 0;
}

// Works on a snapshot, so hooks installed while the chain runs do not join it, and the mutex is
// free during the calls.
LRESULT RunHooks(int id, int code, WPARAM wParam, LPARAM lParam) {
  ChainCall chain;
  DWORD thread = GetCurrentThreadId();
  {
    std::lock_guard lock(g_hookMutex);
    for (auto it = g_hooks.rbegin(); it != g_hooks.rend(); ++it)
      if ((*it)->id == id && !(*it)->removed && ((*it)->thread == thread || (*it)->thread == 0))
        chain.hooks.push_back(*it);
  }
  if (chain.hooks.empty()) return 0;
  t_chains.push_back(&chain);
  LRESULT r = CallFrom(chain, 0, code, wParam, lParam);
  t_chains.pop_back();
  return r;
}

bool IsKeyMessage(UINT m) {
  return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

// A window of -1 selects messages posted to the thread itself, and null selects messages for any
// window. A range of 0 to 0 switches the message filter off.
bool Matches(const MSG& m, HWND window, UINT low, UINT high) {
  if (window == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd != nullptr) return false;
  } else if (window != nullptr && m.hwnd != window) {
    return false;
  }
  if (low == 0 && high == 0) return true;
  return m.message >= low && m.message <= high;
}

DWORD MessageTime() { return GetTickCount(); }

// The thread id is not checked: a post to a thread without a queue creates one, and the result is
// true in either case.
bool Post(DWORD thread, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard lock(g_queueMutex);
    g_queues[thread].messages.push_back(MSG{window, message, wParam, lParam, MessageTime(), {0, 0}});
  }
  g_queueSignal.notify_all();
  return true;
}

// Finds (and with PM_REMOVE takes) the first matching message, then runs the
// hooks a retrieval runs. False when nothing matches.
bool Retrieve(LPMSG out, HWND window, UINT low, UINT high, UINT flags, bool alwaysQuit) {
  DWORD thread = GetCurrentThreadId();
  bool remove = (flags & PM_REMOVE) != 0;
  // Goes round again after a hook has swallowed a key, to look for the next match.
  for (;;) {
    MSG msg{};
    bool found = false;
    {
      std::lock_guard lock(g_queueMutex);
      Queue& q = g_queues[thread];
      auto it = std::find_if(q.messages.begin(), q.messages.end(),
                             [&](const MSG& m) { return Matches(m, window, low, high); });
      if (it != q.messages.end()) {
        msg = *it;
        if (remove) q.messages.erase(it);
        found = true;
      } else if (q.quit && (alwaysQuit || Matches(MSG{nullptr, WM_QUIT, 0, 0, 0, {}}, window, low, high))) {
        // Reached only when no queued message matches, so quitting comes last. GetMessageA sets
        // alwaysQuit and gets WM_QUIT through any filter; PeekMessageA gets it only if the filter
        // fits.
        msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, MessageTime(), {0, 0}};
        if (remove) q.quit = false;
        found = true;
      }
    }
    if (!found) return false;
    if (IsKeyMessage(msg.message)) {
      LRESULT discard = RunHooks(WH_KEYBOARD, remove ? HC_ACTION : HC_NOREMOVE, msg.wParam, msg.lParam);
      if (discard) {
        if (!remove) {
          // A hook that swallowed a key swallows it for good.
          std::lock_guard lock(g_queueMutex);
          // The queue was unlocked while the hook ran, so the old iterator may be invalid and the
          // message is looked up again by its contents.
          Queue& q = g_queues[thread];
          auto it = std::find_if(q.messages.begin(), q.messages.end(), [&](const MSG& m) {
            return m.hwnd == msg.hwnd && m.message == msg.message && m.wParam == msg.wParam &&
                   m.lParam == msg.lParam && m.time == msg.time;
          });
          if (it != q.messages.end()) q.messages.erase(it);
        }
        continue;
      }
    }
    // The hooks get a pointer to the local copy, so their changes reach the caller, while a
    // message that was only peeked at stays unchanged in the queue.
    RunHooks(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE, reinterpret_cast<LPARAM>(&msg));
    if (out) *out = msg;
    return true;
  }
}

}  // namespace

namespace lx4::win32 {

void detail::WakeThread(DWORD) { g_queueSignal.notify_all(); }

bool DeliverKey(HWND window, UINT virtualKey, bool alsoKeyUp) {
  WindowInfo info;
  if (!detail::GetWindowInfo(window, info)) return false;
  // Repeat count 1; bit 30 (previous state) and bit 31 (transition) set for key up.
  LPARAM down = 1;
  // Comes to 0xC0000001.
  LPARAM up = static_cast<LPARAM>(static_cast<DWORD>(1u | (1u << 30) | (1u << 31)));
  Post(info.thread, window, WM_KEYDOWN, virtualKey, down);
  if (alsoKeyUp) Post(info.thread, window, WM_KEYUP, virtualKey, up);
  return true;
}

}  // namespace lx4::win32

extern "C" {

// The procedure runs on the calling thread, even when another thread owns the window.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowInfo info;
  if (!lx4::win32::detail::GetWindowInfo(window, info)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return info.proc(window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == nullptr) return Post(GetCurrentThreadId(), nullptr, message, wParam, lParam);
  WindowInfo info;
  if (!lx4::win32::detail::GetWindowInfo(window, info)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return Post(info.thread, window, message, wParam, lParam);
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  return Post(threadId, nullptr, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  {
    std::lock_guard lock(g_queueMutex);
    Queue& q = g_queues[GetCurrentThreadId()];
    // A second call before WM_QUIT is retrieved just replaces the exit code.
    q.quit = true;
    q.quitCode = exitCode;
  }
  g_queueSignal.notify_all();
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (window && window != reinterpret_cast<HWND>(-1) && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return Retrieve(msg, window, filterMin, filterMax, removeFlags, false) ? TRUE : FALSE;
}

// Waits until a message arrives (another thread, or a hook, may post one).
// Returns 0 for WM_QUIT, -1 for a bad window.
BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg || (window && window != reinterpret_cast<HWND>(-1) && !IsWindow(window))) {
    SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return -1;
  }
  DWORD thread = GetCurrentThreadId();
  for (;;) {
    if (Retrieve(msg, window, filterMin, filterMax, PM_REMOVE, true))
      return msg->message == WM_QUIT ? FALSE : TRUE;
    std::unique_lock lock(g_queueMutex);
    Queue& q = g_queues[thread];
    // The condition is tested before sleeping, so a message posted since Retrieve gave up is not
    // missed. It must accept what Retrieve accepts, or the loop would spin or sleep past a
    // message.
    g_queueSignal.wait(lock, [&] {
      return q.quit || std::any_of(q.messages.begin(), q.messages.end(), [&](const MSG& m) {
               return Matches(m, window, filterMin, filterMax);
             });
    });
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  UINT vk = static_cast<UINT>(msg->wParam);
  UINT ch = 0;
  // Letters come out in lower case whatever the Shift state: 0x41 becomes 0x61. The WM_CHAR goes
  // behind messages already queued.
  if (vk >= 'A' && vk <= 'Z') ch = vk - 'A' + 'a';
  else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE) ch = vk;
  else if (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB) ch = vk;
  if (!ch) return FALSE;
  PostMessageA(msg->hwnd, WM_CHAR, ch, msg->lParam);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      // Zero here would make window creation fail.
      return TRUE;
    case WM_SETTEXT:
      lx4::win32::detail::StoreWindowText(window, reinterpret_cast<const char*>(lParam));
      return TRUE;
    case WM_GETTEXT: {
      std::string text = lx4::win32::detail::WindowText(window);
      // wParam counts the terminator, and zero must be caught before the subtraction wraps. For
      // "Hello" with wParam 4, "Hel" is copied and 3 is returned.
      if (wParam == 0 || !lParam) return 0;
      size_t n = std::min(text.size(), static_cast<size_t>(wParam - 1));
      std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(lx4::win32::detail::WindowText(window).size());
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : 0;
}

// Keyboard navigation inside dialogs is not modelled: nothing is taken.
BOOL IsDialogMessageA(HWND, LPMSG) { return FALSE; }

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (idHook != WH_GETMESSAGE && idHook != WH_KEYBOARD) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lock(g_hookMutex);
  auto hook = std::make_shared<Hook>();
  hook->handle = reinterpret_cast<HHOOK>(g_nextHook);
  g_nextHook += 8;
  hook->id = idHook;
  hook->proc = proc;
  hook->thread = threadId;
  // Appended at the end; RunHooks walks the list backwards, so the newest hook is called first.
  g_hooks.push_back(hook);
  return hook->handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  std::lock_guard lock(g_hookMutex);
  auto it = std::find_if(g_hooks.begin(), g_hooks.end(),
                         [&](const auto& h) { return h->handle == hook; });
  if (it == g_hooks.end()) {
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  (*it)->removed = true;  // a chain running now skips it
  g_hooks.erase(it);
  return TRUE;
}

// Calls the hook after the given one in the chain that is running on this
// thread; with an unknown handle, the hook after the one running now.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  if (t_chains.empty()) return 0;
  ChainCall& chain = *t_chains.back();
  // The fallback for a handle that is not in this chain. If hook 0 of three passes its own handle,
  // the call starts at 1; from the last hook it starts past the end and returns 0.
  size_t at = chain.current;
  for (size_t i = 0; i < chain.hooks.size(); ++i)
    if (chain.hooks[i]->handle == hook) at = i;
  return CallFrom(chain, at + 1, code, wParam, lParam);
}

}  // extern "C"
