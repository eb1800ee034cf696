// Excel's windows by class or title, the thread's message hook that hands each
// retrieved message to the callback registered for its window (or to the default
// callback of "EXCEL3" windows), and the thread's keyboard hook.
#pragma once

#include "lx4/excel/WindowSearch.h"

#include <win32/windows.h>

// A callback has the signature of a WH_GETMESSAGE hook procedure; its result is ignored.
typedef HOOKPROC LXWindowCallback;

// Installs the message hook on the first call with a callback; then, for a window,
// sets its entry (a null callback keeps the entry but calls nothing).
void SetWindowMessageCallback(HWND window, LXWindowCallback callback);
// The message hook itself: calls the window's callback, then the next hook.
LRESULT CALLBACK GetMessageHookProc(int code, WPARAM wParam, LPARAM lParam);

// Installs procedure as the thread's keyboard hook unless one is installed; answers
// the hook handle, or null.
HHOOK InstallKeyboardHook(HOOKPROC procedure);
void RemoveKeyboardHook();
// Empties the window map and removes both hooks; harmless with nothing installed.
void RemoveWindowHooks();

// Children of parent (all descendants) by class or window text, compared without
// regard to case over 256 characters; window is null when none matches. Both answer
// the enumeration's result. (The main and desk windows: WindowSearch.h.)
BOOL XlFindExcel8Child(HWND parent, HWND& window);
BOOL FindChildWindowByTitle(HWND parent, const char* title, HWND& window);
// Makes callback the default "EXCEL3" callback and registers it for every child of
// class "EXCEL4", "EXCEL3" or "EXCEL>".
BOOL XlHookChildWindows(HWND parent, LXWindowCallback callback);
