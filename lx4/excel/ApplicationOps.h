// Operations on Excel's Application object: the status bar, screen updating, the
// calculation mode, running a macro, the sheet-event macros and the selection when
// it is not a range. Each raises the framework's automation exceptions unchanged.
#pragma once

#include "lx4/excel/ExcelObjects.h"

bool XlGetDisplayStatusBar();
void XlSetDisplayStatusBar(bool display);
void XlSetStatusBarText(const char* text);
// Gives the status bar back to Excel.
void XlResetStatusBar();
void XlSetScreenUpdating(bool update);
bool XlGetScreenUpdating();
// Excel's calculation mode constant (the low two bytes of the number).
short XlGetCalculation();
void XlSetCalculation(short mode);
// Runs an Excel macro by name; its result is dropped.
void XlRunMacro(const char* macro);
void XlSetOnSheetActivate(const char* macro);
void XlSetOnSheetDeactivate(const char* macro);
// The context's selection object when the selection is not a range, else null.
LXExcelObject* XlGetNonRangeSelection();
// Selects an object of any type (Select by DISPID, no arguments).
void XlSelectObject(LXExcelObject object);
