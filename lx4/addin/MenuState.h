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

// The rules of the menu items, for their commands to check where they act: a command
// run by name (a macro can run any) must refuse where its item is disabled.
// Item 4605: right 103, a user logged in, the active cell outside every query range
// and its sheet not protected.
bool LXNewQueryAllowed();
// Item 4611 but for the active cell, which the insert answers with its own message.
bool LXInsertQueryAllowedAnywhere();
// Item 4606: right 105, the active cell in a query range of a cached universe, on a
// sheet not protected.
bool LXEditQueryAllowed();
// Items 4608 and 4610 but for the count of query ranges: the refresh condition.
bool LXRefreshAllAllowed();
// Items 4623 and 4621 (right 109) and 4624 and 4622 (right 108): a repository session.
bool LXRepositoryExchangeAllowed();
bool LXUsersExchangeAllowed();
// Item 4615 but for the workbook, which the conversion examines itself: a repository
// session of a user who converts.
bool LXConversionAllowedInSession();

// The message callback of the active workbook's window: key and button presses mark
// the states dirty, a system key or command while dirty refreshes them through Excel,
// and releases report the selection to a running cell pick.
LRESULT CALLBACK WorkbookWindowCallback(int code, WPARAM wParam, LPARAM lParam);
