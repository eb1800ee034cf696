// Workbook, window and sheet operations: the open workbooks, the active workbook,
// window and sheet, the worksheets of a workbook (count, walk, search, add) and a
// sheet's name, activation, visibility and protection. Unless marked as a soft
// query, each raises the framework's automation exceptions unchanged.
#pragma once

#include "lx4/excel/ExcelContext.h"

int XlGetWorkbookCount();
// The context's Workbook member, or null when no workbook is active (the member
// then keeps what it held).
LXExcelWorkbook* XlGetActiveWorkbook();
// Texts in the WideToAnsi buffer.
const char* XlGetWorkbookName(LXExcelWorkbook& workbook);
const char* XlGetWorkbookPath(LXExcelWorkbook& workbook);
// Saved becomes False when modified is 1, True for any other value.
void XlSetWorkbookModified(LXExcelWorkbook& workbook, int modified);
// Saves in Excel's normal workbook format under the given file name.
void XlSaveWorkbookAs(LXExcelWorkbook& workbook, const char* fileName);

LXExcelWindow* XlGetActiveWindow();
// The caption when it is a string, else null.
const char* XlGetWindowCaption(LXExcelWindow& window);

LXExcelWorksheet* XlGetActiveSheet();
// Leaves the collection in the context's Worksheets member.
int XlGetWorksheetCount(LXExcelWorkbook& workbook);
// Soft query: true only for a sheet of Excel's worksheet type whose cells answer.
bool XlIsWorksheet(LXExcelObject& sheet);
const char* XlGetSheetName(LXExcelWorksheet& sheet);
void XlActivateSheet(LXExcelWorksheet& sheet);

// The worksheet walk, always on a temporary context: the walk context's Worksheet
// member, or null when the workbook has none / after the last.
LXExcelWorksheet* XlFirstWorksheet(LXExcelContext* walk, LXExcelWorkbook& workbook);
LXExcelWorksheet* XlNextWorksheet(LXExcelContext* walk);
// The worksheet whose name equals the given one, case-blind: the context's
// Worksheet member, or null.
LXExcelWorksheet* XlFindWorksheet(LXExcelWorkbook& workbook, const char* name);
// A new worksheet before the first one, already named: the context's Worksheet member.
LXExcelWorksheet* XlAddWorksheet(LXExcelWorkbook& workbook, const char* name);

bool XlGetSheetVisible(LXExcelWorksheet& sheet);
void XlSetSheetVisible(LXExcelWorksheet& sheet, bool visible);
bool XlIsSheetProtected(LXExcelWorksheet& sheet);

// Deletes a temporary context on every way out of a walk.
class LXScopedContext {
public:
    LXScopedContext() : m_pContext(XlCreateContext()) {}
    ~LXScopedContext() { XlDeleteContext(m_pContext); }
    LXScopedContext(const LXScopedContext&) = delete;
    LXScopedContext& operator=(const LXScopedContext&) = delete;
    LXExcelContext* get() const { return m_pContext; }

private:
    LXExcelContext* m_pContext;
};
