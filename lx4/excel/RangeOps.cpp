// The range operations.
#include "lx4/excel/RangeOps.h"

#include "lx4/excel/ContextResults.h"
#include "lx4/excel/LXException.h"
#include "lx4/excel/References.h"
#include "lx4/excel/Variants.h"
#include "lx4/excel/WorkbookOps.h"

#include <algorithm>

namespace {

using lx4ops::Ctx;
using lx4ops::Keep;
using lx4ops::TakeObject;

// An object result that the operation needs: Excel answering without one is a
// failed call, never a null to dereference.
template <typename T>
T* Need(T& member, VARIANT result)
{
    // Keep has already stored the result in the member when null is tested here. A pointer
    // returned from Need is therefore never null, and callers use it without a check of their own.
    T* kept = Keep(member, result);
    if (kept == nullptr)
        AfxThrowOleException(E_UNEXPECTED);
    return kept;
}

// Only VT_EMPTY counts as empty. A cell whose formula yields a zero-length text comes back as a
// string, so it counts as holding a value.
bool IsEmptyValue(const VARIANT& value)
{
    return value.vt == VT_EMPTY;
}

// True when any element of a value array is not empty.
bool ArrayHoldsValue(SAFEARRAY* array)
{
    // One dimension is walked on its own; anything else is read as rows by columns through
    // dimensions 1 and 2. An empty or unreadable dimension keeps lo = 0 and hi = -1, so its loop
    // runs no times.
    UINT dims = SafeArrayGetDim(array);
    if (dims == 1) {
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(array, 1, &lo);
        SafeArrayGetUBound(array, 1, &hi);
        for (LONG i = lo; i <= hi; ++i) {
            // Declared inside the loop so that each element starts as a fresh variant and is
            // released before the next one is fetched.
            LXVariant element;
            if (SUCCEEDED(SafeArrayGetElement(array, &i, &element)) && !IsEmptyValue(element))
                return true;
        }
        return false;
    }
    LONG lo1 = 0, hi1 = -1, lo2 = 0, hi2 = -1;
    SafeArrayGetLBound(array, 1, &lo1);
    SafeArrayGetUBound(array, 1, &hi1);
    SafeArrayGetLBound(array, 2, &lo2);
    SafeArrayGetUBound(array, 2, &hi2);
    for (LONG i = lo1; i <= hi1; ++i) {
        for (LONG j = lo2; j <= hi2; ++j) {
            LONG index[2] = {i, j};
            LXVariant element;
            if (SUCCEEDED(SafeArrayGetElement(array, index, &element)) && !IsEmptyValue(element))
                return true;
        }
    }
    return false;
}

// Expects m_Areas to be attached and the index to lie in 1..m_nWalkCount. Each call replaces the
// previous area in the walk's Range member, so a caller that needs an area for longer must copy
// it.
LXExcelRange* WalkArea(LXExcelContext* walk)
{
    return Keep(walk->m_Range, walk->m_Areas.Item(XlShortArg(walk->m_nWalkIndex)));
}

}  // namespace

LXExcelRange* XlGetCell(SHORT row, SHORT column, LXExcelWorksheet& sheet)
{
    return Need(Ctx().m_Range, sheet.GetCells(XlShortArg(row), XlShortArg(column)));
}

LXExcelRange* XlGetActiveCell()
{
    try {
        return Keep(Ctx().m_Range, Ctx().m_Application.GetActiveCell());
    } catch (CException* e) {
        // MFC exceptions caught by pointer must be deleted by the handler, or they leak.
        e->Delete();
        return nullptr;
    }
}

// The sheet is not activated here, and Excel refuses to activate a cell on a sheet that is not
// active. The returned pointer is the Range member, which the next range operation may overwrite.
LXExcelRange* XlActivateCell(SHORT row, SHORT column, LXExcelWorksheet& sheet)
{
    LXExcelRange* cell = XlGetCell(row, column, sheet);
    LXVariant dropped = cell->Activate();
    return cell;
}

void XlActivateRange(LXExcelRange& range)
{
    // Held in a local, so the context's Worksheet member stays as it was. The sheet has to come
    // first because Excel activates a range only on the active sheet.
    LXExcelWorksheet sheet = TakeObject<LXExcelWorksheet>(range.GetWorksheet());
    LXVariant activated = sheet.Activate();
    LXVariant dropped = range.Activate();
}

LXExcelRange* XlSelectRange(LXExcelRange& range)
{
    LXVariant dropped = range.Select();
    Ctx().m_Range = range;
    return &Ctx().m_Range;
}

LXExcelRange* XlSelectCellRange(SHORT row1, SHORT column1, SHORT row2, SHORT column2,
                                LXExcelWorksheet& sheet)
{
    LXExcelWorksheet keptSheet(sheet);
    // Copied out of the Range member, because activating the second corner below stores that cell
    // in the same member and would replace the first.
    LXExcelRange first(*XlActivateCell(row1, column1, keptSheet));
    // A single cell needs no second activation or GetRange call. Otherwise the two corner cells
    // are passed as objects and Excel builds the rectangle between them.
    if (row1 == row2 && column1 == column2) {
        Ctx().m_Range = first;
    } else {
        LXExcelRange last(*XlActivateCell(row2, column2, keptSheet));
        Need(Ctx().m_Range, keptSheet.GetRange(XlObjectArg(first), XlObjectArg(last)));
    }
    LXVariant dropped = Ctx().m_Range.Select();
    return &Ctx().m_Range;
}

LXExcelRange* XlGetRangeByReference(const char* reference)
{
    // Application.Range accepts only A1 text, so R1C1 text is converted in place first. An address
    // without a sheet part refers to the active sheet, which is why XlResolveNameReference
    // activates the name's sheet before calling this.
    MVString text(reference);
    if (XlIsR1C1Reference(text))
        XlConvertR1C1ToA1(text);
    return Need(Ctx().m_Range, Ctx().m_Application.GetRange(XlTextArg(text)));
}

LXExcelRange* XlGetSelectedRange(LXExcelWindow& window)
{
    // This path may return null when Excel gives no object, whereas the Excel 5 path below throws
    // in that case.
    if (!XlIsExcel5())
        return Keep(Ctx().m_Range, window.GetRangeSelection());
    // Excel 5 has no RangeSelection: its Selection may be a chart or a drawing.
    LXExcelRange* selection = Keep(Ctx().m_Range, window.GetSelection());
    if (selection == nullptr || !XlIsRange(*selection))
        ThrowLXException(3, LXExceptionText::SelectionNotRange, 0);
    return selection;
}

bool XlIsRange(LXExcelObject& object)
{
    try {
        // Asked by dispatch id, so an object of any type can be tested. The count itself is not
        // used; what matters is that both calls succeed.
        LXVariant v = object.GetProperty(XlDispid::Areas);
        LXExcelAreas areas(XlTakeDispatch(v));
        LXVariant count = areas.GetCount();
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

VARIANT* XlGetRangeValue(VARIANT* value, LXExcelRange& range)
{
    // The value is fetched before the caller's variant is cleared, so an exception leaves that
    // variant untouched. The plain structure copy then hands ownership to the caller, who must
    // clear it.
    VARIANT result = range.GetValue();
    VariantClear(value);
    *value = result;
    return value;
}

void XlSetRangeValue(LXExcelRange& range, const VARIANT& value)
{
    range.SetValue(value);
}

void XlClearRange(LXExcelRange& range)
{
    LXVariant dropped = range.ClearContents();
}

void XlCopyRange(LXExcelRange& range)
{
    // No destination is given, so the cells go to the clipboard. GrowResultRows and
    // GrowResultColumns rely on this for strategies 3 and 5, where the following XlInsertCells
    // inserts the copied cells.
    LXVariant dropped = range.Copy();
}

void XlInsertCells(LXExcelRange& range, SHORT shift)
{
    LXVariant dropped = range.Insert(XlShortArg(shift));
}

void XlDeleteCells(LXExcelRange& range, SHORT shift)
{
    LXVariant dropped = range.Delete(XlShortArg(shift));
}

// Works by selecting one block after another, so it changes the user's selection and the Range
// member, and the range's sheet must be active. Reading by blocks limits the size of each value
// array and lets the scan stop early.
bool XlIsRangeEmpty(LXExcelRange& range)
{
    SHORT firstRow, firstColumn, lastRow, lastColumn;
    XlGetRangeBounds(range, firstRow, firstColumn, lastRow, lastColumn);
    // Sizes in 32 bits: a whole sheet is 16384 x 256 = 4,194,304 cells.
    int width = lastColumn - firstColumn + 1;
    int height = lastRow - firstRow + 1;
    if (width <= 0 || height <= 0)
        return true;
    // Read in blocks of whole rows of about 1024 cells.
    int rowsPerBlock = (width * height / 1024 == 0) ? height : std::max(1, 1024 / width);

    // Taken before the loop, because the selections below overwrite the Range member, which may be
    // the caller's own range.
    LXExcelWorksheet sheet(*XlGetRangeSheet(range));
    bool empty = true;
    // For 10 columns and 500 rows, 5000 / 1024 gives 4, so a block step is 1024 / 10 = 102 rows
    // and blocks start at offsets 0, 102, 204, 306 and 408. For 100 rows the quotient is 0 and a
    // single block takes the full height.
    for (int block = 0, rowsDone = 0; rowsDone < height && empty; ++block, rowsDone += rowsPerBlock) {
        int blockFirst = firstRow + block * rowsPerBlock;
        int blockLast = std::min(blockFirst + rowsPerBlock, static_cast<int>(lastRow));
        LXExcelRange* part = XlSelectCellRange(static_cast<SHORT>(blockFirst), firstColumn,
                                               static_cast<SHORT>(blockLast), lastColumn, sheet);
        LXVariant value = part->GetValue();
        // A one-cell block returns its plain value rather than an array, so both shapes are
        // handled here: an empty scalar moves on, an array is searched, and any other value ends
        // the scan.
        if (IsEmptyValue(value))
            continue;
        if ((value.vt & VT_ARRAY) != 0 && value.parray != nullptr)
            empty = !ArrayHoldsValue(value.parray);
        else
            empty = false;
    }
    return empty;
}

unsigned short XlGetFirstRow(LXExcelRange& range)
{
    LXVariant v = range.GetRow();
    return static_cast<unsigned short>(XlVariantLong(v) & 0xFFFF);
}

unsigned short XlGetFirstColumn(LXExcelRange& range)
{
    LXVariant v = range.GetColumn();
    return static_cast<unsigned short>(XlVariantLong(v) & 0xFFFF);
}

SHORT XlGetRowCount(LXExcelRange& range)
{
    // Counting the Rows collection gives rows, not cells: a range of 3 rows by 4 columns gives 3,
    // where the range's own Count would be 12. The local object leaves the Range member alone.
    LXExcelRange rows = TakeObject<LXExcelRange>(range.GetRows());
    LXVariant count = rows.GetCount();
    return static_cast<SHORT>(XlVariantLong(count));
}

SHORT XlGetColumnCount(LXExcelRange& range)
{
    LXExcelRange columns = TakeObject<LXExcelRange>(range.GetColumns());
    LXVariant count = columns.GetCount();
    return static_cast<SHORT>(XlVariantLong(count));
}

void XlGetRangeBounds(LXExcelRange& range, SHORT& firstRow, SHORT& firstColumn, SHORT& lastRow,
                      SHORT& lastColumn)
{
    // Both ends are inclusive: a range starting at row 5 with 3 rows ends at 5 + 3 - 1 = 7. None
    // of these queries touches the Range member, so the range passed in may be that member.
    firstRow = static_cast<SHORT>(XlGetFirstRow(range));
    firstColumn = static_cast<SHORT>(XlGetFirstColumn(range));
    lastRow = static_cast<SHORT>(firstRow + XlGetRowCount(range) - 1);
    lastColumn = static_cast<SHORT>(firstColumn + XlGetColumnCount(range) - 1);
}

const char* XlGetRangeAddress(LXExcelRange& range, SHORT referenceStyle)
{
    // The two true flags make row and column absolute, so B5:D7 reads $B$5:$D$7 in the xlA1 style.
    LXVariant v = range.GetAddress(XlBoolArg(true), XlBoolArg(true), XlShortArg(referenceStyle));
    return XlVariantText(v);
}

LXExcelWorksheet* XlGetRangeSheet(LXExcelRange& range)
{
    // Replaces the context's Worksheet member; callers that go on working with the sheet copy it
    // first. XlGetRangeSheetName uses a local instead and leaves the member unchanged.
    return Need(Ctx().m_Worksheet, range.GetWorksheet());
}

const char* XlGetRangeSheetName(LXExcelRange& range)
{
    LXExcelWorksheet sheet = TakeObject<LXExcelWorksheet>(range.GetWorksheet());
    LXVariant name = sheet.GetName();
    return XlVariantText(name);
}

LXExcelRange* XlSelectEntireRows(LXExcelRange& range)
{
    // If the caller passed the Range member itself, its range now means the entire rows, no longer
    // the original cells. XlSelectEntireColumns has the same effect.
    LXExcelRange* rows = Need(Ctx().m_Range, range.GetEntireRow());
    LXVariant dropped = rows->Select();
    return rows;
}

LXExcelRange* XlSelectEntireColumns(LXExcelRange& range)
{
    LXExcelRange* columns = Need(Ctx().m_Range, range.GetEntireColumn());
    LXVariant dropped = columns->Select();
    return columns;
}

void XlAutoFitColumns(LXExcelRange& range)
{
    // The range may be the Range member itself, which the steps below overwrite.
    LXExcelRange target(range);
    int firstRow = XlGetFirstRow(target);
    int firstColumn = XlGetFirstColumn(target);
    int rows = XlGetRowCount(target);
    int columns = XlGetColumnCount(target);
    LXExcelWorksheet sheet(*XlGetRangeSheet(target));
    // This points at the Range member, so AutoFit must run before XlSelectCellRange below puts the
    // original cells there.
    LXExcelRange* entire = XlSelectEntireColumns(target);
    LXVariant dropped = entire->AutoFit();
    XlSelectCellRange(static_cast<SHORT>(firstRow), static_cast<SHORT>(firstColumn),
                      static_cast<SHORT>(firstRow + rows - 1),
                      static_cast<SHORT>(firstColumn + columns - 1), sheet);
}

void XlSortRange(LXExcelRange& range, SHORT header, bool matchCase, LXExcelRange& key1,
                 SHORT order1, SHORT orientation, LXExcelRange* key2, SHORT order2,
                 LXExcelRange* key3, SHORT order3)
{
    // Given keys are held with references of their own for the call.
    LXExcelRange heldKey2, heldKey3;
    if (key2 != nullptr)
        heldKey2 = *key2;
    if (key3 != nullptr)
        heldKey3 = *key3;
    // Must outlive the Sort call along with the held keys, since k1 to k3 are plain VARIANTs that
    // keep nothing alive themselves.
    COleVariant missing = XlMissingArg();
    VARIANT k1 = XlObjectArg(key1);
    VARIANT k2 = key2 != nullptr ? XlObjectArg(heldKey2) : static_cast<const VARIANT&>(missing);
    VARIANT k3 = key3 != nullptr ? XlObjectArg(heldKey3) : static_cast<const VARIANT&>(missing);
    // The order of an absent key is passed as missing too, so order2 and order3 have no effect
    // when their key is null.
    COleVariant o2 = key2 != nullptr ? XlShortArg(order2) : XlMissingArg();
    COleVariant o3 = key3 != nullptr ? XlShortArg(order3) : XlMissingArg();
    // Excel's argument order: Key1, Order1, Key2, Type, Order2, Key3, Order3, Header,
    // OrderCustom, MatchCase, Orientation.
    LXVariant dropped = range.Sort(k1, XlShortArg(order1), k2, missing, o2, k3, o3,
                                   XlShortArg(header), missing, XlBoolArg(matchCase),
                                   XlShortArg(orientation));
}

bool XlIsRangeLocked(LXExcelRange& range)
{
    LXVariant v = range.GetLocked();
    return XlVariantBool(v);
}

bool XlIsRangeProtected(LXExcelRange& range)
{
    // Excel enforces the Locked flag only while the sheet's contents are protected, and cells are
    // locked by default, so the flag alone does not tell whether a cell can be edited.
    bool locked = XlIsRangeLocked(range);
    LXExcelWorksheet sheet = TakeObject<LXExcelWorksheet>(range.GetWorksheet());
    LXVariant protectedContents = sheet.GetProtectContents();
    return XlVariantBool(protectedContents) ? locked : false;
}

LXExcelRange* XlUnionRanges(LXExcelRange& first, LXExcelRange& second)
{
    // Union is evaluated before its result replaces the Range member, so either argument may be
    // that member. Excel requires both ranges to be on the same sheet.
    return Need(Ctx().m_Range,
                Ctx().m_Application.Union(XlObjectArg(first), XlObjectArg(second)));
}

int XlGetAreaCount(LXExcelRange& range)
{
    LXExcelAreas areas = TakeObject<LXExcelAreas>(range.GetAreas());
    LXVariant count = areas.GetCount();
    return static_cast<SHORT>(XlVariantLong(count));
}

LXExcelRange* XlFirstArea(LXExcelContext* walk, LXExcelRange& range)
{
    LXVariant v = range.GetAreas();
    IDispatch* areas = XlTakeDispatch(v);
    // Reset before the first early return, so that after a null result XlNextArea also returns
    // null instead of continuing an earlier walk.
    walk->m_nWalkIndex = 0;
    walk->m_nWalkCount = 0;
    if (areas == nullptr)
        return nullptr;
    walk->m_Areas.Attach(areas);
    LXVariant count = walk->m_Areas.GetCount();
    walk->m_nWalkCount = static_cast<SHORT>(XlVariantLong(count));
    if (walk->m_nWalkCount <= 0)
        return nullptr;
    walk->m_nWalkIndex = 1;
    return WalkArea(walk);
}

LXExcelRange* XlNextArea(LXExcelContext* walk)
{
    // With 3 areas, XlFirstArea returns area 1 and two calls here return areas 2 and 3. The next
    // call finds 3 >= 3 and returns null, leaving the index at 3, so further calls also return
    // null.
    if (walk->m_nWalkIndex >= walk->m_nWalkCount)
        return nullptr;
    ++walk->m_nWalkIndex;
    return WalkArea(walk);
}

LXExcelRange* XlGetArea(LXExcelRange& range, int n)
{
    LXExcelAreas areas = TakeObject<LXExcelAreas>(range.GetAreas());
    return Need(Ctx().m_Range, areas.Item(XlShortArg(n)));
}
