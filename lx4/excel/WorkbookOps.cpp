// The workbook, window and sheet operations.
#include "lx4/excel/WorkbookOps.h"

#include "lx4/excel/ContextResults.h"
#include "lx4/excel/Variants.h"

#include <win32/windows.h>

namespace {

using lx4ops::Ctx;
using lx4ops::Keep;

// Item n of the walk context's collection into its Worksheet member.
LXExcelWorksheet* WalkItem(LXExcelContext* walk)
{
    // Excel collections count from 1, so m_nWalkIndex must lie between 1 and m_nWalkCount here;
    // both walk functions see to that before calling.
    LXExcelWorksheet* sheet =
        Keep(walk->m_Worksheet, walk->m_Worksheets.Item(XlShortArg(walk->m_nWalkIndex)));
    return sheet;
}

}  // namespace

// The collection is held in a local only, so counting leaves the context's members untouched,
// unlike XlGetWorksheetCount.
int XlGetWorkbookCount()
{
    LXVariant v = Ctx().m_Application.GetWorkbooks();
    LXExcelWorkbooks workbooks(XlTakeDispatch(v));
    LXVariant count = workbooks.GetCount();
    return static_cast<int>(XlVariantLong(count));
}

// The result points into the shared context, and the next call may put another workbook there.
// Callers that go on working with it take their own LXExcelWorkbook copy first.
LXExcelWorkbook* XlGetActiveWorkbook()
{
    return Keep(Ctx().m_Workbook, Ctx().m_Application.GetActiveWorkbook());
}

const char* XlGetWorkbookName(LXExcelWorkbook& workbook)
{
    LXVariant v = workbook.GetName();
    return XlVariantText(v);
}

const char* XlGetWorkbookPath(LXExcelWorkbook& workbook)
{
    LXVariant v = workbook.GetPath();
    return XlVariantText(v);
}

void XlSetWorkbookModified(LXExcelWorkbook& workbook, int modified)
{
    // Excel has no "modified" property, only its opposite: 1 gives Saved = False, so Excel asks
    // about saving on close.
    workbook.SetSaved(XlBoolArg(modified != 1));
}

void XlSaveWorkbookAs(LXExcelWorkbook& workbook, const char* fileName)
{
    LXVariant dropped =
        workbook.SaveAs(XlTextArg(fileName), XlShortArg(XlConst::xlWorkbookNormal));
}

LXExcelWindow* XlGetActiveWindow()
{
    return Keep(Ctx().m_Window, Ctx().m_Application.GetActiveWindow());
}

const char* XlGetWindowCaption(LXExcelWindow& window)
{
    LXVariant v = window.GetCaption();
    if (v.vt != VT_BSTR)
        return nullptr;
    return XlVariantText(v);
}

// Excel's active sheet can also be a chart sheet, which then sits in the Worksheet member all the
// same; XlIsWorksheet tells the two apart.
LXExcelWorksheet* XlGetActiveSheet()
{
    return Keep(Ctx().m_Worksheet, Ctx().m_Application.GetActiveSheet());
}

int XlGetWorksheetCount(LXExcelWorkbook& workbook)
{
    LXVariant v = workbook.GetWorksheets();
    IDispatch* worksheets = XlTakeDispatch(v);
    // Without a collection the context's Worksheets member keeps its former one, so a count of 0
    // says nothing about that member.
    if (worksheets == nullptr)
        return 0;
    Ctx().m_Worksheets.Attach(worksheets);
    LXVariant count = Ctx().m_Worksheets.GetCount();
    return static_cast<int>(XlVariantLong(count));
}

bool XlIsWorksheet(LXExcelObject& sheet)
{
    try {
        LXVariant type = sheet.GetProperty(XlDispid::Type);
        if (static_cast<short>(XlVariantLong(type)) != XlConst::xlWorksheet)
            return false;
        // The cell's value is not used: reading row 1, column 1 is a probe, and a sheet that
        // cannot answer throws into the handler below.
        LXVariant cell = sheet.GetProperty(XlDispid::Cells, XlShortArg(1), XlShortArg(1));
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

const char* XlGetSheetName(LXExcelWorksheet& sheet)
{
    LXVariant v = sheet.GetName();
    return XlVariantText(v);
}

void XlActivateSheet(LXExcelWorksheet& sheet)
{
    LXVariant dropped = sheet.Activate();
}

LXExcelWorksheet* XlFirstWorksheet(LXExcelContext* walk, LXExcelWorkbook& workbook)
{
    int count = XlGetWorksheetCount(workbook);
    walk->m_nWalkCount = count;
    walk->m_nWalkIndex = 0;
    // Must follow the count, which has just put this workbook's collection into the shared
    // context. With its own copy, the walk goes on even if the loop body replaces the shared
    // member.
    walk->m_Worksheets = Ctx().m_Worksheets;
    walk->m_Worksheet = Ctx().m_Worksheet;
    if (count == 0)
        return nullptr;
    walk->m_nWalkIndex = 1;
    return WalkItem(walk);
}

LXExcelWorksheet* XlNextWorksheet(LXExcelContext* walk)
{
    // The index stops at the count, so calls after the end keep answering null. With 3 sheets the
    // walk yields items 1, 2 and 3; the count is not read again on the way.
    if (walk->m_nWalkIndex >= walk->m_nWalkCount)
        return nullptr;
    ++walk->m_nWalkIndex;
    return WalkItem(walk);
}

LXExcelWorksheet* XlFindWorksheet(LXExcelWorkbook& workbook, const char* name)
{
    if (XlGetWorksheetCount(workbook) == 0)
        return nullptr;
    // A private copy, since name may point into a text buffer that reading the sheet names reuses.
    // A null name is sought as an empty one.
    std::string sought(name != nullptr ? name : "");
    LXScopedContext walk;
    for (LXExcelWorksheet* sheet = XlFirstWorksheet(walk.get(), workbook); sheet != nullptr;
         sheet = XlNextWorksheet(walk.get())) {
        if (!XlIsWorksheet(*sheet))
            continue;
        // Case-blind as Excel is, for every letter of the code page.
        if (lstrcmpiA(XlGetSheetName(*sheet), sought.c_str()) == 0) {
            // The walk context is deleted on return, so the match moves to the shared context,
            // where the pointer stays valid. Without a match the shared Worksheet member is
            // unchanged.
            Ctx().m_Worksheet = *sheet;
            return &Ctx().m_Worksheet;
        }
    }
    return nullptr;
}

LXExcelWorksheet* XlAddWorksheet(LXExcelWorkbook& workbook, const char* name)
{
    LXVariant v = workbook.GetWorksheets();
    LXExcelWorksheets worksheets(XlTakeDispatch(v));
    LXVariant firstResult = worksheets.Item(XlShortArg(1));
    LXExcelWorksheet first(XlTakeDispatch(firstResult));
    // The first argument of Add is the sheet to insert before.
    LXExcelWorksheet* added = Keep(Ctx().m_Worksheet, worksheets.Add(XlObjectArg(first)));
    if (added == nullptr)
        AfxThrowOleException(E_UNEXPECTED);  // Excel answered Add without a sheet
    added->SetName(XlTextArg(name));
    return added;
}

bool XlGetSheetVisible(LXExcelWorksheet& sheet)
{
    LXVariant v = sheet.GetVisible();
    return XlVariantBool(v);
}

void XlSetSheetVisible(LXExcelWorksheet& sheet, bool visible)
{
    // The active sheet is read into the Worksheet member first; a copy keeps the
    // given sheet even when a caller passed that very member.
    LXExcelWorksheet target(sheet);
    XlGetActiveSheet();
    // Afterwards the shared Worksheet member holds the active sheet, not the one changed here.
    target.SetVisible(XlBoolArg(visible));
}

bool XlIsSheetProtected(LXExcelWorksheet& sheet)
{
    LXVariant v = sheet.GetProtectContents();
    return XlVariantBool(v);
}
