// Hook callbacks: a key or button event marks the menu states dirty; a system key,
// system command or mouse movement while dirty runs "LX_UpdateMenus" through Excel.
// F1 over one of the add-in's framework dialogs becomes that dialog's help.
#include "lx4/addin/HookCallbacks.h"

#include "lx4/addin/AddinApp.h"
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/WindowHooks.h"

#include <mfc/afxwin.h>

#include <cstring>

#ifndef WM_HELP
#define WM_HELP 0x0053
#endif

namespace {

int g_menuStateDirty = 0;
HHOOK g_keyboardHook = nullptr;

// Runs the refresh macro; an Excel error there must not reach the hook chain.
void RunUpdateMenus()
{
    try {
        XlRunMacro("LX_UpdateMenus");
    } catch (CException* e) {
        e->Delete();
    }
}

} // namespace

int LXGetMenuStateDirty() { return g_menuStateDirty; }
void LXSetMenuStateDirty(int dirty) { g_menuStateDirty = dirty; }
void LXSetKeyboardHookHandle(HHOOK hook) { g_keyboardHook = hook; }
HHOOK LXGetKeyboardHookHandle() { return g_keyboardHook; }

LRESULT CALLBACK MainWindowCallback(int, WPARAM, LPARAM lParam)
{
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (!msg || msg->hwnd != XlGetMainWindow())
        return 0;
    switch (msg->message) {
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        g_menuStateDirty = 1;
        break;
    case WM_SYSCOMMAND:
        if (g_menuStateDirty)
            RunUpdateMenus();
        break;
    case WM_PARENTNOTIFY:
        if (LOWORD(msg->wParam) == WM_CREATE) {
            char className[256] = {};
            HWND child = reinterpret_cast<HWND>(msg->lParam);
            GetClassNameA(child, className, sizeof className);
            if (std::strcmp(className, "EXCEL3") == 0)
                SetWindowMessageCallback(child, ChildWindowCallback);
        }
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CALLBACK ChildWindowCallback(int, WPARAM, LPARAM lParam)
{
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (msg && msg->message == WM_MOUSEMOVE && g_menuStateDirty)
        RunUpdateMenus();
    return 0;
}

LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    // Neither the hook code nor the key-up bit counts: a press and a release of F1
    // each ask for help.
    if (wParam == VK_F1) {
        // The hook runs under the host's module state: the add-in's own application
        // holds the add-in's main window. It opens no frame windows, only dialogs.
        CWnd* window = theApp.m_pMainWnd;
        if (window && window->GetSafeHwnd() && window->IsKindOf(RUNTIME_CLASS(CDialog))) {
            window->SendMessage(WM_HELP, 0, 0);
            return 1;
        }
    }
    return CallNextHookEx(g_keyboardHook, code, wParam, lParam);
}
