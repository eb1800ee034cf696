// The menu and toolbar operations: the add-in's menu on the worksheet menu bar found
// by caption, its items enabled and disabled, and its toolbar added, placed, shown,
// hidden and deleted, with buttons whose faces are cut from a bitmap strip.
// Each operation keeps the object it obtains in the context's member of that type.
#pragma once

#include "lx4/excel/ExcelContext.h"

#include <win32/windows.h>

// The menu of that caption on the worksheet menu bar, or null (any error is deleted).
LXExcelMenu* XlGetWorksheetMenu(const char* caption);
// The item of that caption in menu (a menu or a submenu item); errors pass through.
LXExcelMenuItem* XlGetMenuItem(LXExcelObject& menu, const char* caption);
// Sets the item's Enabled (a missing item raises Excel's error).
LXExcelMenuItem* XlEnableMenuItem(LXExcelObject& menu, const char* caption, int enabled);

// The toolbar of that name, or null (any error is deleted).
LXExcelToolbar* XlGetToolbar(const char* name);
bool XlIsToolbarVisible(LXExcelToolbar& toolbar);
void XlSetToolbarVisible(LXExcelToolbar& toolbar, bool visible);
LXExcelToolbar* XlAddToolbar(const char* name, short position);
void XlDeleteToolbar(const char* name);

// The button of that name with the lowest index (exact, case-sensitive), or null; a
// gap never matches.
LXExcelToolbarButton* XlFindToolbarButton(LXExcelToolbar& toolbar, const char* name);
// Raises CLXException code 0 when no button has the name.
void XlEnableToolbarButton(LXExcelToolbar& toolbar, const char* name, int enabled);

// Adds a button (button id 0: a gap) at position (-1: at the end), names it, and,
// when both ids are non-zero, pastes face number faceIndex of the imageCount faces of
// the bitmap strip bitmapId through the clipboard. A face that cannot be made leaves
// the button with Excel's face for its button id.
LXExcelToolbarButton* XlAddToolbarButton(LXExcelToolbar& toolbar, UINT buttonId, UINT bitmapId,
                                         short imageCount, short faceIndex, const char* macro,
                                         bool pushed, bool enabled, const char* statusText,
                                         const char* buttonName, const char* helpFile,
                                         LONG helpContextId, short position);

void XlGetToolbarPlacement(LXExcelToolbar& toolbar, LONG& top, LONG& left, LONG& width, short& position);
// Sets Top, Left, Width and Position in that order.
void XlSetToolbarPlacement(LXExcelToolbar& toolbar, LONG top, LONG left, LONG width, short position);
