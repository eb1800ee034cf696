// The callbacks the open installs on Excel's windows and the thread's keyboard. They
// never touch Excel's objects: they mark the menu states dirty and have Excel run the
// refresh macro in its own macro context.
#pragma once

#include <win32/windows.h>

LRESULT CALLBACK MainWindowCallback(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ChildWindowCallback(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam);

// The menu-state dirty flag the callbacks set and the refresh clears.
int LXGetMenuStateDirty();
void LXSetMenuStateDirty(int dirty);
// The keyboard hook's handle, kept by the open for CallNextHookEx.
void LXSetKeyboardHookHandle(HHOOK hook);
HHOOK LXGetKeyboardHookHandle();
