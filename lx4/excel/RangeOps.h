// Range operations: cells and ranges by position or reference text, the active cell,
// the selected range, activation and selection, values, clearing, copying, inserting
// and deleting cells, geometry, the sheet of a range, entire rows and columns,
// auto-fit, the empty-range scan, sorting, unions and areas. Ranges obtained are kept
// in the context's Range member. Unless marked as a soft query, each raises the
// framework's automation exceptions unchanged.
#pragma once

#include "lx4/excel/ExcelContext.h"

// Cells, activation and selection (rows and columns 1-based).
LXExcelRange* XlGetCell(SHORT row, SHORT column, LXExcelWorksheet& sheet);
// Soft query: null when there is no active cell.
LXExcelRange* XlGetActiveCell();
LXExcelRange* XlActivateCell(SHORT row, SHORT column, LXExcelWorksheet& sheet);
// Activates the range's sheet, then the range.
void XlActivateRange(LXExcelRange& range);
LXExcelRange* XlSelectRange(LXExcelRange& range);
LXExcelRange* XlSelectCellRange(SHORT row1, SHORT column1, SHORT row2, SHORT column2,
                                LXExcelWorksheet& sheet);
// A reference in A1 form, or in R1C1 form with Excel's own row and column letters.
LXExcelRange* XlGetRangeByReference(const char* reference);
// The window's selected range. Under Excel 5 a selection that is not a range raises
// CLXException code 3.
LXExcelRange* XlGetSelectedRange(LXExcelWindow& window);
// Soft query: true when the object answers Areas.
bool XlIsRange(LXExcelObject& object);

// Values and contents.
// Clears the caller's variant and fills it with the value: one value for one cell, a
// two-dimensional array for several.
VARIANT* XlGetRangeValue(VARIANT* value, LXExcelRange& range);
void XlSetRangeValue(LXExcelRange& range, const VARIANT& value);
void XlClearRange(LXExcelRange& range);
void XlCopyRange(LXExcelRange& range);
// shift: xlShiftDown or xlShiftToRight.
void XlInsertCells(LXExcelRange& range, SHORT shift);
// shift: xlShiftUp or xlShiftToLeft.
void XlDeleteCells(LXExcelRange& range, SHORT shift);
bool XlIsRangeEmpty(LXExcelRange& range);

// Geometry.
unsigned short XlGetFirstRow(LXExcelRange& range);
unsigned short XlGetFirstColumn(LXExcelRange& range);
inline unsigned short XlGetRow(LXExcelRange& range) { return XlGetFirstRow(range); }
inline unsigned short XlGetColumn(LXExcelRange& range) { return XlGetFirstColumn(range); }
SHORT XlGetRowCount(LXExcelRange& range);
SHORT XlGetColumnCount(LXExcelRange& range);
void XlGetRangeBounds(LXExcelRange& range, SHORT& firstRow, SHORT& firstColumn, SHORT& lastRow,
                      SHORT& lastColumn);
// The absolute address in the given reference style (xlA1 or xlR1C1).
const char* XlGetRangeAddress(LXExcelRange& range, SHORT referenceStyle);
// The context's Worksheet member.
LXExcelWorksheet* XlGetRangeSheet(LXExcelRange& range);
const char* XlGetRangeSheetName(LXExcelRange& range);

// Rows, columns, sorting, protection.
LXExcelRange* XlSelectEntireRows(LXExcelRange& range);
LXExcelRange* XlSelectEntireColumns(LXExcelRange& range);
// Fits the range's columns and selects the range's own cells again.
void XlAutoFitColumns(LXExcelRange& range);
void XlSortRange(LXExcelRange& range, SHORT header, bool matchCase, LXExcelRange& key1,
                 SHORT order1, SHORT orientation, LXExcelRange* key2, SHORT order2,
                 LXExcelRange* key3, SHORT order3);
bool XlIsRangeLocked(LXExcelRange& range);
// Locked, and its sheet protects its contents.
bool XlIsRangeProtected(LXExcelRange& range);

// Union and areas.
LXExcelRange* XlUnionRanges(LXExcelRange& first, LXExcelRange& second);
int XlGetAreaCount(LXExcelRange& range);
// The areas walk, on a temporary context: the walk context's Range member, or null.
LXExcelRange* XlFirstArea(LXExcelContext* walk, LXExcelRange& range);
LXExcelRange* XlNextArea(LXExcelContext* walk);
// Area number n (1-based) into the Range member.
LXExcelRange* XlGetArea(LXExcelRange& range, int n);
