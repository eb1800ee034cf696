// Window classes and the process-wide window tree: creation and destruction,
// searches, text, visibility, window data, dialog items, the observers, and the
// window procedures of the predefined classes.
#include "Internal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

using lx4::win32::WindowEvent;
using lx4::win32::detail::CompareNoCase;
using lx4::win32::detail::Lower;

namespace {

// Keeps window classes and windows in process-wide tables and drives window procedures through
// creation, showing and destruction. A class name leads to a WindowClass, whose procedure is
// copied into a new Window record; later calls find that record by handle. State changes happen
// under g_mutex, but the functions here release their lock before they call a window procedure, an
// enumeration callback or an observer. Such a call may destroy the window, so code that continues
// afterwards looks the handle up again instead of keeping a pointer.
struct WindowClass {
  std::string name;
  WNDPROC proc;
  HINSTANCE instance;
  UINT style;
};

// The record of one window, from creation until the end of DestroyWindow. At most one of parent
// and owner is set. The handle stands in exactly one list: the parent's children, or g_topLevel
// when there is no parent.
struct Window {
  HWND handle;
  std::string className;
  std::string text;
  HWND parent = nullptr;  // child windows only
  HWND owner = nullptr;   // top-level windows only
  // In order of creation or reparenting; GetWindow and the searches follow this order.
  std::vector<HWND> children;
  // WS_VISIBLE here is the window's own bit; Visible also checks the ancestors.
  DWORD style = 0, exStyle = 0;
  int id = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR dialogData[3] = {0, 0, 0};  // DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER
  DWORD thread = 0;
  RECT rect{};
  // Set once and not cleared, so a nested DestroyWindow for the same window returns at once.
  bool destroying = false;
};

// State of one progress bar, held apart from Window and created with these defaults when
// ProgressWndProc first needs it.
struct Progress {
  int low = 0, high = 100, pos = 0, step = 10;
};

// Guards the tables and variables below, down to the focus and active handles. Being recursive, it
// lets a thread that holds it call another function that locks it.
std::recursive_mutex g_mutex;
std::map<std::string, WindowClass> g_classes;  // key: lower-case name
std::map<HWND, Window> g_windows;
std::vector<HWND> g_topLevel;
std::map<HWND, Progress> g_progress;
// Grows by 4 for each window and is not wound back, so a stale handle doesn't come to mean a newer
// window.
uintptr_t g_nextHandle = 0x100000;
HWND g_focus = nullptr, g_active = nullptr;

// Separate from g_mutex, so observers can be added or removed without touching the window tables.
std::mutex g_observerMutex;
std::map<int, lx4::win32::WindowObserver> g_observers;
int g_nextObserver = 1;

// Call with g_mutex held. Each function that uses the class table calls this first, so a program
// that registers "button" gets ERROR_CLASS_ALREADY_EXISTS whether or not a window exists yet.
void EnsurePredefined() {
  if (!g_classes.empty()) return;
  for (const char* name : {"STATIC", "BUTTON", "EDIT", "LISTBOX", "COMBOBOX", "SCROLLBAR"})
    g_classes[Lower(name)] = WindowClass{name, DefWindowProcA, nullptr, 0};
  g_classes["#32770"] = WindowClass{"#32770", lx4::win32::detail::DialogWndProc, nullptr, 0};
  g_classes[Lower(PROGRESS_CLASSA)] =
      WindowClass{PROGRESS_CLASSA, lx4::win32::detail::ProgressWndProc, nullptr, 0};
}

// Call with g_mutex held. Map entries don't move, so the pointer survives insertions, but it dies
// when the window is erased. The last error is left alone; FindOrFail sets it.
Window* Find(HWND h) {
  auto it = g_windows.find(h);
  return it == g_windows.end() ? nullptr : &it->second;
}

Window* FindOrFail(HWND h) {
  Window* w = Find(h);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// The list is chosen by w.parent, so take it before changing that field. The parent must still be
// in g_windows, or at() throws.
std::vector<HWND>& Siblings(const Window& w) {
  if (w.parent) return g_windows.at(w.parent).children;
  return g_topLevel;
}

// Depth first: if A has children B and C, and B has child D, the result is B, D, C. The starting
// window is not included.
void CollectDescendants(HWND h, std::vector<HWND>& out) {
  Window* w = Find(h);
  if (!w) return;
  for (HWND c : w->children) {
    out.push_back(c);
    CollectDescendants(c, out);
  }
}

// maxCount includes the terminator, and the result does not: "Cancel" with maxCount 4 stores "Can"
// and returns 3.
int CopyText(const std::string& text, LPSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  size_t n = std::min(text.size(), static_cast<size_t>(maxCount - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// Walks up through the parents and fails at the first one without WS_VISIBLE. Owners don't count.
bool Visible(HWND h) {
  for (Window* w = Find(h); w; w = w->parent ? Find(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return false;
  // An unknown handle skips the loop, so it has to be ruled out here.
  return Find(h) != nullptr;
}

}  // namespace

namespace lx4::win32 {

int AddWindowObserver(WindowObserver observer) {
  std::lock_guard lock(g_observerMutex);
  int id = g_nextObserver++;
  g_observers[id] = std::move(observer);
  return id;
}

// An unknown id is ignored. A Notify already under way on another thread may still call the
// removed observer from its copy.
void RemoveWindowObserver(int id) {
  std::lock_guard lock(g_observerMutex);
  g_observers.erase(id);
}

namespace detail {

void Notify(WindowEvent event, HWND window) {
  std::vector<WindowObserver> observers;
  {
    std::lock_guard lock(g_observerMutex);
    // Calling copies outside the lock lets an observer add or remove observers; doing so inside
    // the loop over g_observers would deadlock or break the iteration. They run in order of id.
    for (auto& [id, o] : g_observers) observers.push_back(o);
  }
  for (auto& o : observers) o(event, window);
}

// Copies the fields out, so the caller can use them after the lock is gone. A missing window gives
// false and leaves info unchanged.
bool GetWindowInfo(HWND window, WindowInfo& info) {
  std::lock_guard lock(g_mutex);
  Window* w = Find(window);
  if (!w) return false;
  info.proc = w->proc;
  info.thread = w->thread;
  info.className = w->className;
  return true;
}

// Null is stored as empty text. Observers are told even when the new text equals the old.
void StoreWindowText(HWND window, const char* text) {
  {
    std::lock_guard lock(g_mutex);
    Window* w = Find(window);
    if (!w) return;
    w->text = text ? text : "";
  }
  Notify(WindowEvent::TextChanged, window);
}

std::string WindowText(HWND window) {
  std::lock_guard lock(g_mutex);
  Window* w = Find(window);
  return w ? w->text : std::string();
}

// Works on the bar's state under the lock and notes it before and after, so that observers are
// called only for a real change and only once the lock is released. The setters and the step
// message return the previous value.
LRESULT CALLBACK ProgressWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Progress before, after;
  LRESULT result = 0;
  {
    std::lock_guard lock(g_mutex);
    // Must come before the lookup below, since operator[] would create the entry again.
    if (message == WM_NCDESTROY) {
      g_progress.erase(window);
      return 0;
    }
    Progress& p = g_progress[window];
    before = p;
    // std::clamp needs its bounds in order, and a caller may set low above high; min and max sort
    // them.
    auto clamp = [&p](int v) { return std::clamp(v, std::min(p.low, p.high), std::max(p.low, p.high)); };
    switch (message) {
      case PBM_SETRANGE:
        result = MAKELRESULT(p.low, p.high);
        // Both limits are unsigned 16-bit halves: lParam 0x00C80000 gives 0 to 200. A position
        // outside the new range is pulled in, so 150 becomes 100 when the range shrinks to 0 to
        // 100.
        p.low = LOWORD(lParam);
        p.high = HIWORD(lParam);
        p.pos = clamp(p.pos);
        break;
      case PBM_SETRANGE32:
        result = MAKELRESULT(p.low, p.high);
        // Unlike PBM_SETRANGE, this takes full signed integers, so negative limits work.
        p.low = static_cast<int>(wParam);
        p.high = static_cast<int>(lParam);
        p.pos = clamp(p.pos);
        break;
      case PBM_SETPOS:
        result = p.pos;
        p.pos = clamp(static_cast<int>(wParam));
        break;
      case PBM_DELTAPOS:
        result = p.pos;
        // The cast to int lets a negative delta move the bar back.
        p.pos = clamp(p.pos + static_cast<int>(wParam));
        break;
      case PBM_SETSTEP:
        result = p.step;
        p.step = static_cast<int>(wParam);
        break;
      case PBM_STEPIT: {
        result = p.pos;
        int next = p.pos + p.step;
        // Past the end the bar starts over from the beginning.
        if (next > p.high) next = p.low + (next - p.high);
        // The overshoot carries over in both directions. With range 0 to 100, position 95 and step
        // 10 give 105, which becomes 5; position 5 and step -10 give -5, which becomes 95.
        if (next < p.low) next = p.high - (p.low - next);
        // A step longer than the whole range can still land outside after wrapping.
        p.pos = clamp(next);
        break;
      }
      case PBM_GETRANGE:
        // The structure is optional; the return value alone gives one limit, chosen by wParam.
        if (lParam) {
          auto* r = reinterpret_cast<PBRANGE*>(lParam);
          r->iLow = p.low;
          r->iHigh = p.high;
        }
        return wParam ? p.low : p.high;
      case PBM_GETPOS:
        return p.pos;
      default:
        // Jumping out of the block releases the lock, so DefWindowProcA runs without it.
        goto other;
    }
    after = p;
  }
  // A new step size changes nothing that shows, so it is not compared.
  if (before.low != after.low || before.high != after.high || before.pos != after.pos)
    Notify(WindowEvent::ProgressChanged, window);
  return result;
other:
  return DefWindowProcA(window, message, wParam, lParam);
}

// Nothing is destroyed on WM_CLOSE here: the window goes away only if whatever handles the Cancel
// command does so.
LRESULT CALLBACK DialogWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // As a dialog does: closing is a Cancel command.
      return SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    case WM_INITDIALOG:
      return TRUE;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace detail
}  // namespace lx4::win32

extern "C" {

// Names are compared without case, and the instance plays no part, so two modules can't register
// the same name. The name is copied, so the caller's string may go away afterwards.
ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(g_mutex);
  EnsurePredefined();
  std::string key = Lower(wc->lpszClassName);
  if (g_classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  g_classes[key] = WindowClass{wc->lpszClassName, wc->lpfnWndProc, wc->hInstance, wc->style};
  return static_cast<ATOM>(0xC000 + g_classes.size());
}

// Windows of the class keep working, because each holds its own copy of the procedure and class
// name.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  std::lock_guard lock(g_mutex);
  EnsurePredefined();
  if (!className || !g_classes.erase(Lower(className))) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, LPWNDCLASSA wc) {
  std::lock_guard lock(g_mutex);
  EnsurePredefined();
  auto it = className ? g_classes.find(Lower(className)) : g_classes.end();
  if (it == g_classes.end() || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = WNDCLASSA{};
  wc->lpfnWndProc = it->second.proc;
  wc->hInstance = it->second.instance;
  wc->style = it->second.style;
  // Points into the class table, so it is valid only until the class is unregistered.
  wc->lpszClassName = it->second.name.c_str();
  return TRUE;
}

// Enters the window in the tables under the lock, then announces it and sends WM_NCCREATE and
// WM_CREATE without the lock, and shows it last. Returns null on failure, with the last error set.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  HWND handle;
  WNDPROC proc;
  // Carries the caller's raw arguments, so the procedure still sees CW_USEDEFAULT and WS_VISIBLE,
  // which the record below does not keep.
  CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                   windowName, className, exStyle};
  {
    std::lock_guard lock(g_mutex);
    EnsurePredefined();
    auto cls = className ? g_classes.find(Lower(className)) : g_classes.end();
    if (cls == g_classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    bool child = (style & WS_CHILD) != 0;
    // A child can't exist without a live parent; for a top-level window the parent is optional,
    // but must be live if given.
    if (child && !Find(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (!child && parent && !Find(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    handle = reinterpret_cast<HWND>(g_nextHandle);
    g_nextHandle += 4;
    Window w;
    w.handle = handle;
    w.className = cls->second.name;
    w.text = windowName ? windowName : "";
    // ShowWindow returns early when the bit already matches, so leaving it set would suppress
    // WM_SHOWWINDOW and the Shown event.
    w.style = style & ~WS_VISIBLE;  // shown below, after creation, as Windows does
    w.exStyle = exStyle;
    w.proc = cls->second.proc;
    w.instance = instance;
    w.thread = GetCurrentThreadId();
    // Stored as edges, with defaults taken as 0: x 10 and width 200 give left 10 and right 210.
    w.rect = RECT{x == CW_USEDEFAULT ? 0 : x, y == CW_USEDEFAULT ? 0 : y,
                  (x == CW_USEDEFAULT ? 0 : x) + (width == CW_USEDEFAULT ? 0 : width),
                  (y == CW_USEDEFAULT ? 0 : y) + (height == CW_USEDEFAULT ? 0 : height)};
    if (child) {
      w.parent = parent;
      // For a child window the menu argument carries the control id.
      w.id = static_cast<int>(reinterpret_cast<intptr_t>(menu));
    } else if (parent) {
      // A top-level window's "parent" is its owner, the top-level ancestor.
      HWND root = parent;
      while (Window* p = Find(root)) {
        if (!p->parent) break;
        root = p->parent;
      }
      w.owner = root;
    }
    // The record must exist before any callback, because observers and the procedure may look the
    // handle up.
    g_windows.emplace(handle, std::move(w));
    if (child) g_windows.at(parent).children.push_back(handle);
    else g_topLevel.push_back(handle);
    // Copied while the lock is held; the iterator may be invalid once another thread can
    // unregister the class.
    proc = cls->second.proc;
  }
  lx4::win32::detail::Notify(WindowEvent::Created, handle);
  // A zero from WM_NCCREATE skips WM_CREATE, and -1 from WM_CREATE also cancels the creation.
  if (!proc(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      proc(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(handle);
    // Set after DestroyWindow, whose callbacks may change the last error.
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  return handle;
}

// Destroys owned windows first, hides the window, sends WM_DESTROY, destroys the children, sends
// WM_NCDESTROY and only then removes the record. The handle therefore works throughout all these
// messages.
BOOL DestroyWindow(HWND window) {
  std::vector<HWND> owned, children;
  WNDPROC proc;
  {
    std::lock_guard lock(g_mutex);
    Window* w = FindOrFail(window);
    if (!w) return FALSE;
    // A procedure may call DestroyWindow again while handling these messages; this ends the
    // recursion.
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Handles are collected first, since destroying windows inside this loop would erase entries
    // from the map being walked.
    for (auto& [h, other] : g_windows)
      if (other.owner == window) owned.push_back(h);
    children = w->children;
    proc = w->proc;
  }
  for (HWND h : owned) DestroyWindow(h);
  // A window under a hidden ancestor counts as not visible and gets no hide message.
  if (IsWindowVisible(window)) ShowWindow(window, SW_HIDE);
  proc(window, WM_DESTROY, 0, 0);
  // Children outlive WM_DESTROY, so the parent's handler can still read its controls.
  for (HWND c : children) DestroyWindow(c);
  {
    std::lock_guard lock(g_mutex);
    if (Window* w = Find(window)) proc = w->proc;  // a subclassing proc sees the end too
  }
  proc(window, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard lock(g_mutex);
    Window* w = Find(window);
    if (!w) return TRUE;
    // Has to precede the erase, because w points into the record.
    auto& siblings = Siblings(*w);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    g_windows.erase(window);
    // Catches the case where a subclassing procedure did not pass WM_NCDESTROY on to
    // ProgressWndProc.
    g_progress.erase(window);
    if (g_focus == window) g_focus = nullptr;
    if (g_active == window) g_active = nullptr;
  }
  // Sent after removal, so IsWindow is already false for the observers.
  lx4::win32::detail::Notify(WindowEvent::Destroyed, window);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  std::lock_guard lock(g_mutex);
  return Find(window) != nullptr;
}

// Falls back to the owner for a top-level window. Null without a new error means it has neither.
HWND GetParent(HWND window) {
  std::lock_guard lock(g_mutex);
  Window* w = FindOrFail(window);
  if (!w) return nullptr;
  return w->parent ? w->parent : w->owner;
}

// A null newParent makes the window top-level. No messages are sent and no observer is called.
HWND SetParent(HWND child, HWND newParent) {
  std::lock_guard lock(g_mutex);
  Window* w = FindOrFail(child);
  if (!w || (newParent && !Find(newParent))) return nullptr;
  // Walks up from the new parent. Meeting the child there, or the child being its own new parent,
  // would close a loop that Visible and CollectDescendants could never leave.
  for (HWND p = newParent; p; p = Find(p)->parent)
    if (p == child) { SetLastError(ERROR_INVALID_PARAMETER); return nullptr; }
  HWND old = w->parent;
  // The old list must be found and cleaned before w->parent changes, or Siblings would pick the
  // new one.
  auto& siblings = Siblings(*w);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
  w->parent = newParent;
  if (newParent) {
    w->style = (w->style | WS_CHILD) & ~WS_POPUP;
    w->owner = nullptr;
    Find(newParent)->children.push_back(child);
  } else {
    w->style &= ~WS_CHILD;
    g_topLevel.push_back(child);
  }
  // Null means failure, so a former top-level window reports the desktop.
  return old ? old : GetDesktopWindow();
}

// Child and owner are answered first, as they don't need the sibling list. The window itself is in
// that list, so front and back are valid; the ends give null for next and previous.
HWND GetWindow(HWND window, UINT relation) {
  std::lock_guard lock(g_mutex);
  Window* w = FindOrFail(window);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  auto& siblings = Siblings(*w);
  auto it = std::find(siblings.begin(), siblings.end(), window);
  switch (relation) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return (it + 1) == siblings.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == siblings.begin() ? nullptr : *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

// A fixed value below the first handle given out, with no record in g_windows. Functions that
// accept the desktop compare against it explicitly.
HWND GetDesktopWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010)); }

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) { SetLastError(ERROR_INVALID_PARAMETER); return FALSE; }
  std::vector<HWND> list;
  {
    std::lock_guard lock(g_mutex);
    // The callback may create or destroy windows, so it runs over a copy.
    list = g_topLevel;
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

// All descendants, each child followed by its own descendants. A null parent
// enumerates the top-level windows, as EnumWindows.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  // The desktop handle has no record, so it must be caught before FindOrFail.
  if (!parent || parent == GetDesktopWindow()) return EnumWindows(proc, lParam);
  if (!proc) { SetLastError(ERROR_INVALID_PARAMETER); return FALSE; }
  std::vector<HWND> list;
  {
    std::lock_guard lock(g_mutex);
    if (!FindOrFail(parent)) return FALSE;
    CollectDescendants(parent, list);
  }
  // An earlier callback may have destroyed later windows in the list; IsWindow skips those. A
  // callback returning zero stops the walk, and the result is FALSE.
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

// Looks at top-level windows only, by the thread that created them. No match still returns TRUE.
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) { SetLastError(ERROR_INVALID_PARAMETER); return FALSE; }
  std::vector<HWND> list;
  {
    std::lock_guard lock(g_mutex);
    for (HWND h : g_topLevel)
      if (Find(h)->thread == threadId) list.push_back(h);
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

// Searches one level only. A null class or title matches anything; the class ignores case, but the
// title must match exactly. Passing the last result as childAfter continues the search behind it.
HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
  std::lock_guard lock(g_mutex);
  std::vector<HWND>* list = &g_topLevel;
  if (parent && parent != GetDesktopWindow()) {
    Window* p = FindOrFail(parent);
    if (!p) return nullptr;
    list = &p->children;
  }
  auto it = list->begin();
  if (childAfter) {
    it = std::find(list->begin(), list->end(), childAfter);
    // childAfter must belong to the list being searched.
    if (it == list->end()) return nullptr;
    ++it;
  }
  for (; it != list->end(); ++it) {
    Window* w = Find(*it);
    if (className && CompareNoCase(w->className, className) != 0) continue;
    if (windowName && w->text != windowName) continue;
    return *it;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  return FindWindowExA(nullptr, nullptr, className, windowName);
}

int GetClassNameA(HWND window, LPSTR buffer, int maxCount) {
  std::lock_guard lock(g_mutex);
  Window* w = FindOrFail(window);
  return w ? CopyText(w->className, buffer, maxCount) : 0;
}

// Reads the stored text directly, without sending the window a message. For an unknown window the
// buffer becomes an empty string.
int GetWindowTextA(HWND window, LPSTR buffer, int maxCount) {
  std::lock_guard lock(g_mutex);
  Window* w = FindOrFail(window);
  if (!w) {
    if (buffer && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  return CopyText(w->text, buffer, maxCount);
}

int GetWindowTextLengthA(HWND window) {
  std::lock_guard lock(g_mutex);
  Window* w = FindOrFail(window);
  return w ? static_cast<int>(w->text.size()) : 0;
}

// Only sends WM_SETTEXT, so the window procedure decides what happens to the text and whether the
// call succeeds.
BOOL SetWindowTextA(HWND window, LPCSTR text) {
  if (!IsWindow(window)) { SetLastError(ERROR_INVALID_WINDOW_HANDLE); return FALSE; }
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

// Every command except SW_HIDE counts as show. The result is the window's own earlier bit,
// whatever its ancestors' state.
BOOL ShowWindow(HWND window, int command) {
  bool wasVisible, show = command != SW_HIDE;
  {
    std::lock_guard lock(g_mutex);
    Window* w = FindOrFail(window);
    if (!w) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    if (wasVisible == show) return wasVisible;
  }
  // Sent before the bit changes, so the handler still sees the old state.
  SendMessageA(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  {
    std::lock_guard lock(g_mutex);
    Window* w = Find(window);
    if (!w) return wasVisible;
    if (show) w->style |= WS_VISIBLE; else w->style &= ~WS_VISIBLE;
  }
  lx4::win32::detail::Notify(show ? WindowEvent::Shown : WindowEvent::Hidden, window);
  return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
  std::lock_guard lock(g_mutex);
  return Visible(window) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  bool wasDisabled;
  {
    std::lock_guard lock(g_mutex);
    Window* w = FindOrFail(window);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable) w->style &= ~WS_DISABLED; else w->style |= WS_DISABLED;
  }
  // True exactly when the state flips: a disabled window being enabled, or an enabled one being
  // disabled. Unlike WM_SHOWWINDOW, the message follows the change.
  if (wasDisabled == static_cast<bool>(enable)) SendMessageA(window, WM_ENABLE, enable, 0);
  return wasDisabled ? TRUE : FALSE;
}

// Tests the window's own bit; a disabled parent makes no difference.
BOOL IsWindowEnabled(HWND window) {
  std::lock_guard lock(g_mutex);
  Window* w = FindOrFail(window);
  return w && !(w->style & WS_DISABLED);
}

// Just records the handle, without focus messages; null clears it. A null result can mean no
// earlier focus or an unknown window, which sets the last error.
HWND SetFocus(HWND window) {
  std::lock_guard lock(g_mutex);
  if (window && !FindOrFail(window)) return nullptr;
  HWND old = g_focus;
  g_focus = window;
  return old;
}
HWND GetFocus() {
  std::lock_guard lock(g_mutex);
  return g_focus;
}
// Kept independently of the focus: changing one leaves the other alone.
HWND SetActiveWindow(HWND window) {
  std::lock_guard lock(g_mutex);
  if (window && !FindOrFail(window)) return nullptr;
  HWND old = g_active;
  g_active = window;
  return old;
}
HWND GetActiveWindow() {
  std::lock_guard lock(g_mutex);
  return g_active;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  std::lock_guard lock(g_mutex);
  Window* w = FindOrFail(window);
  if (!w || !rect) return FALSE;
  *rect = w->rect;
  return TRUE;
}

// The client area is the full window size moved to the origin: 10, 20, 210, 120 gives 0, 0, 200,
// 100.
BOOL GetClientRect(HWND window, LPRECT rect) {
  std::lock_guard lock(g_mutex);
  Window* w = FindOrFail(window);
  if (!w || !rect) return FALSE;
  *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

// Only the stored rectangle changes; no message or observer event follows.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  std::lock_guard lock(g_mutex);
  Window* w = FindOrFail(window);
  if (!w) return FALSE;
  w->rect = RECT{x, y, x + width, y + height};
  return TRUE;
}

// On failure processId is left unwritten.
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  std::lock_guard lock(g_mutex);
  Window* w = FindOrFail(window);
  if (!w) return 0;
  if (processId) *processId = GetCurrentProcessId();
  return w->thread;
}

// Styles pass through LONG, so one with the top bit set, such as WS_POPUP, comes back negative. A
// result of 0 may be a real value or a failure.
LONG_PTR GetWindowLongPtrA(HWND window, int index) {
  std::lock_guard lock(g_mutex);
  Window* w = FindOrFail(window);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    case GWLP_USERDATA: return w->userData;
    case DWLP_MSGRESULT: return w->dialogData[0];
    case DWLP_USER: return w->dialogData[2];
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

// Writes the field and returns its old value. Style changes made here send no messages and reach
// no observer, so use ShowWindow or EnableWindow where others must know.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  std::lock_guard lock(g_mutex);
  Window* w = FindOrFail(window);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWL_STYLE: old = static_cast<LONG>(w->style); w->style = static_cast<DWORD>(value); break;
    case GWL_EXSTYLE: old = static_cast<LONG>(w->exStyle); w->exStyle = static_cast<DWORD>(value); break;
    case GWLP_WNDPROC:
      // A null procedure would crash the next call through it.
      if (!value) { SetLastError(ERROR_INVALID_PARAMETER); return 0; }
      // A subclassing caller needs the old procedure to pass messages on.
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_ID: old = w->id; w->id = static_cast<int>(value); break;
    case GWLP_USERDATA: old = w->userData; w->userData = value; break;
    case DWLP_MSGRESULT: old = w->dialogData[0]; w->dialogData[0] = value; break;
    case DWLP_USER: old = w->dialogData[2]; w->dialogData[2] = value; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
  return old;
}

LONG GetWindowLongA(HWND window, int index) { return static_cast<LONG>(GetWindowLongPtrA(window, index)); }
LONG SetWindowLongA(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(window, index, value));
}

// Searches direct children only; with duplicate ids the first in the list wins.
HWND GetDlgItem(HWND dialog, int id) {
  std::lock_guard lock(g_mutex);
  Window* d = FindOrFail(dialog);
  if (!d) return nullptr;
  for (HWND c : d->children)
    if (Find(c)->id == id) return c;
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  std::lock_guard lock(g_mutex);
  Window* w = FindOrFail(window);
  // A top-level window has no control id, so it gives 0.
  return w && w->parent ? w->id : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int maxCount) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // Leaves an empty string, so the caller doesn't read stale text.
    if (buffer && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(item, buffer, maxCount));
}

// Has nothing to do, because EnsurePredefined registers the progress class on demand.
void InitCommonControls() {}

}  // extern "C"
