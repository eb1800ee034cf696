// The commands Excel runs by name without arguments: the macro commands behind the
// add-in's menu items and toolbar buttons, the sheet-event and timer macros, the menu
// refresh macro and the event commands; and the commands-disabled flag.
#pragma once

#define LX_COMMAND extern "C" __attribute__((visibility("default")))

// 1 while Excel's active sheet is not a worksheet (or there is none): the query
// commands then refuse to run. Written only by the sheet-activation pass.
int LXGetCommandsDisabled();

// Each returns its code to Excel; -1 when commands are disabled. An unexpected
// framework exception ends a command with -5.
LX_COMMAND int LX_LoginAs();
LX_COMMAND int LX_ChangePassword();
LX_COMMAND int LX_NewQuery();
LX_COMMAND int LX_EditQuery();
LX_COMMAND int LX_QueryRangeProperties();
LX_COMMAND int LX_RefreshQuery();
LX_COMMAND int LX_RefreshAll();
LX_COMMAND int LX_UpdateWorkbook();
LX_COMMAND int LX_QueryProperties();
LX_COMMAND int LX_InsertQuery();
LX_COMMAND int LX_QueryDirector();
LX_COMMAND int LX_ExportToRepository();
LX_COMMAND int LX_ImportFromRepository();
LX_COMMAND int LX_SendToUsers();
LX_COMMAND int LX_RetrieveFromUsers();
LX_COMMAND int LX_Options();
LX_COMMAND int LX_UniverseList();
// These run whatever the sheet.
LX_COMMAND int LX_Help();
LX_COMMAND int LX_About();
// Converts the active workbook made by the previous version: 0 without a workbook,
// 14 where its menu item is disabled by the session (nothing saved or shown), else 1
// (the conversion reports its own failures).
LX_COMMAND int LX_ConvertOldBook();

// Event macros; their result means nothing to Excel (0).
LX_COMMAND int LX_OnSheetActivate();
LX_COMMAND int LX_OnSheetDeactivate();
LX_COMMAND int LX_WorkbookTimerProc();
// Refreshes the menu and toolbar states; 1.
LX_COMMAND int LX_UpdateMenus();
// Writes the query-range rows back to the hidden sheet before Excel saves.
LX_COMMAND int fOnSave();
// Posts an Esc key-down that a long operation's status object finds and cancels on.
LX_COMMAND int LX_OnCancel();
