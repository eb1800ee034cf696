// Finding Excel's main window and its desk window, as the attach needs them.
#pragma once

#include <win32/windows.h>

// The top-level "XLMAIN" window whose handle's low 16 bits are those the C API
// reports for Excel. 1 and the window when found; 0 and null otherwise.
int XlFindMainWindow(HWND& window);

// The first descendant of parent of class "XLDESK" (null when none); answers the
// enumeration's result.
BOOL XlFindDeskWindow(HWND parent, HWND& window);
