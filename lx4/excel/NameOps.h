// Defined-name operations: reading a name's text, the name of a range, walking,
// finding, adding, hiding, showing and deleting a workbook's defined names, and
// resolving a name to the range it refers to. Names obtained are kept in the
// context's Name member, a workbook's names collection in its Names member.
#pragma once

#include "lx4/excel/ExcelContext.h"

// The name's text, in the WideToAnsi buffer.
const char* XlGetNameText(LXExcelName& name);
// Soft query: the text of the name Excel reports for the range, or the empty text
// when the range has none.
const char* XlGetRangeNameText(LXExcelRange& range);
// Soft query: the Name member holding the name Excel reports for the range, or null.
LXExcelName* XlGetRangeName(LXExcelRange& range);
// The number of defined names; the workbook becomes the context's Workbook member
// and its names collection the Names member.
int XlGetNameCount(LXExcelWorkbook& workbook);

// The names walk, on a temporary context: the walk context's Name member, or null
// when the workbook has no names / after the last.
LXExcelName* XlFirstName(LXExcelContext* walk, LXExcelWorkbook& workbook);
LXExcelName* XlNextName(LXExcelContext* walk);

// Exact, case-sensitive comparison of the names' texts with the given ANSI text.
bool XlNameExists(const char* text, LXExcelWorkbook& workbook);
// The Name member holding the match, or null.
LXExcelName* XlFindName(const char* text, LXExcelWorkbook& workbook);

// Gives the range a workbook-level name and returns the Name member holding exactly
// that name (null when Excel then cannot give it back). CLXException code 0 without
// an active workbook, code 1 when the active workbook already has the name.
LXExcelName* XlAddRangeName(const char* text, LXExcelRange& range);

// The name's reference as Excel gives it ("=Sheet1!$A$1:$B$3"), in the WideToAnsi
// buffer: text, so that it keeps the cells it named while ranges move.
const char* XlGetNameReferenceText(LXExcelName& name);

void XlHideName(LXExcelName& name);
void XlShowName(LXExcelName& name);
bool XlIsNameVisible(LXExcelName& name);
void XlDeleteName(LXExcelName& name);

// The range the name refers to, in the Range member. Under Excel 5, which has no
// RefersToRange, through XlResolveNameReference.
LXExcelRange* XlGetNameRange(LXExcelName& name);
// Reads the name's reference text, activates its sheet in the active workbook and
// returns the range of its address part. CLXException code 2 for a reference that
// is no longer valid (deleted, another workbook's, not a reference to cells); code 0
// when the active workbook or the name's worksheet cannot be reached.
LXExcelRange* XlResolveNameReference(LXExcelName& name);
