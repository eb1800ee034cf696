// Window searches over Excel's window tree and the thread hooks: the message hook
// dispatches by window through a process-wide map, the keyboard hook is kept by handle.
#include "lx4/excel/WindowHooks.h"

#include <mfc/afx.h>

namespace {

// Built at load and kept for the life of the library; an entry may hold null.
CMapPtrToPtr g_windowCallbacks(10);
HHOOK g_messageHook = nullptr;
HHOOK g_keyboardHook = nullptr;
LXWindowCallback g_defaultExcel3Callback = nullptr;

// What the current child search looks for; set for one search only.
const char* g_searchText = nullptr;

void* CallbackAsPointer(LXWindowCallback callback) { return reinterpret_cast<void*>(callback); }
LXWindowCallback PointerAsCallback(void* p) { return reinterpret_cast<LXWindowCallback>(p); }

// The window's class name, in a buffer that the next call overwrites.
const char* ClassNameOf(HWND window)
{
    static char className[256];
    className[0] = '\0';
    GetClassNameA(window, className, sizeof(className));
    return className;
}

// Ends the current child search at a window whose class name or title (text) is the
// one sought, ignoring case.
BOOL SearchGoesOn(HWND window, const char* text, LPARAM lParam)
{
    if (g_searchText && lstrcmpiA(text, g_searchText) == 0) {
        *reinterpret_cast<HWND*>(lParam) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK MatchClassProc(HWND window, LPARAM lParam)
{
    return SearchGoesOn(window, ClassNameOf(window), lParam);
}

BOOL CALLBACK MatchTitleProc(HWND window, LPARAM lParam)
{
    static char title[256];
    title[0] = '\0';
    GetWindowTextA(window, title, sizeof(title));
    return SearchGoesOn(window, title, lParam);
}

BOOL CALLBACK HookChildProc(HWND window, LPARAM lParam)
{
    const char* className = ClassNameOf(window);
    if (lstrcmpiA(className, "EXCEL4") == 0 || lstrcmpiA(className, "EXCEL3") == 0 ||
        lstrcmpiA(className, "EXCEL>") == 0)
        SetWindowMessageCallback(window, reinterpret_cast<LXWindowCallback>(lParam));
    return TRUE;
}

BOOL FindChild(HWND parent, const char* text, WNDENUMPROC procedure, HWND& window)
{
    window = nullptr;
    g_searchText = text;
    const BOOL result = EnumChildWindows(parent, procedure, reinterpret_cast<LPARAM>(&window));
    g_searchText = nullptr;
    return result;
}

}  // namespace

void SetWindowMessageCallback(HWND window, LXWindowCallback callback)
{
    // A failed install leaves the handle null; the entry is still recorded and takes
    // effect once a later registration installs the hook.
    if (!g_messageHook && callback)
        g_messageHook = SetWindowsHookExA(WH_GETMESSAGE, GetMessageHookProc, AfxGetInstanceHandle(),
                                          GetCurrentThreadId());
    if (window)
        g_windowCallbacks.SetAt(window, CallbackAsPointer(callback));
}

LRESULT CALLBACK GetMessageHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    // Neither the code nor wParam (removed or only looked at) is examined: a message
    // that Excel looks at twice reaches the callbacks twice.
    if (const MSG* msg = reinterpret_cast<const MSG*>(lParam)) {
        void* entry = nullptr;
        if (g_windowCallbacks.Lookup(msg->hwnd, entry)) {
            if (LXWindowCallback callback = PointerAsCallback(entry))
                callback(code, wParam, lParam);
        } else if (msg->hwnd) {
            if (lstrcmpiA(ClassNameOf(msg->hwnd), "EXCEL3") == 0 && g_defaultExcel3Callback)
                g_defaultExcel3Callback(code, wParam, lParam);
        }
    }
    return CallNextHookEx(g_messageHook, code, wParam, lParam);
}

HHOOK InstallKeyboardHook(HOOKPROC procedure)
{
    if (!g_keyboardHook && procedure)
        g_keyboardHook = SetWindowsHookExA(WH_KEYBOARD, procedure, AfxGetInstanceHandle(),
                                           GetCurrentThreadId());
    return g_keyboardHook;
}

void RemoveKeyboardHook()
{
    if (g_keyboardHook) {
        UnhookWindowsHookEx(g_keyboardHook);
        g_keyboardHook = nullptr;
    }
}

void RemoveWindowHooks()
{
    g_windowCallbacks.RemoveAll();
    if (g_messageHook)
        UnhookWindowsHookEx(g_messageHook);
    RemoveKeyboardHook();
    g_messageHook = nullptr;
}

BOOL XlFindExcel8Child(HWND parent, HWND& window) { return FindChild(parent, "EXCEL8", MatchClassProc, window); }

BOOL FindChildWindowByTitle(HWND parent, const char* title, HWND& window)
{
    return FindChild(parent, title, MatchTitleProc, window);
}

BOOL XlHookChildWindows(HWND parent, LXWindowCallback callback)
{
    g_defaultExcel3Callback = callback;
    return EnumChildWindows(parent, HookChildProc, reinterpret_cast<LPARAM>(callback));
}
