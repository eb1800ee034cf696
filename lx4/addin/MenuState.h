// The menu and toolbar state: the refresher that enables the add-in's menu items and
// toolbar buttons from the session, the rights and the active cell, setting in Excel
// only what changed, and the callback of the active workbook's window.
#pragma once

#include <win32/windows.h>

// Computes every state and sets in Excel those that changed since the last run:
// 0 after a refresh, -1 when the store could not be validated (nothing changed).
// A missing menu item raises Excel's error to the caller.
int UpdateMenuStates();

// Forgets the cached states: the open enables every item again, so the next refresh
// must set them all as if it were the first.
void LXResetMenuStates();

// The message callback of the active workbook's window: key and button presses mark
// the states dirty, a system key or command while dirty refreshes them through Excel,
// and releases report the selection to a running cell pick.
LRESULT CALLBACK WorkbookWindowCallback(int code, WPARAM wParam, LPARAM lParam);
