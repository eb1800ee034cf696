// LXQuery::OutputToExcel and its steps: the query's current result written into a
// query range of the active sheet, one area per cube, then registered with the range
// store (a new range) or re-attached to its defined name (a refreshed one).
#include "lx4/query/ResultWriter.h"

#include "lx4/addin/Manager.h"
#include "lx4/addin/QueryDirector.h"
#include "lx4/addin/StatusBar.h"
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/Formatting.h"
#include "lx4/excel/LXException.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeResize.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/Variants.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/query/ColumnWriters.h"
#include "lx4/query/Query.h"
#include "lx4/settings/LXOptions.h"

#include <cellar/MVFrame.h>
#include <mfc/afx.h>
#include <ole/safearray.h>
#include <win32/windows.h>
#include <wrench/MVTools.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Carries a query result from the active cell to a registered range. LXQuery::OutputToExcel finds
// the target, fills the range record, then drops surplus areas, rewrites the shared ones and adds
// the rest, in that order. Rewriting and adding both go through LXWriteCubes, which hands each
// cube to WriteOneCube. The steps share state in the query: m_range is the target, m_oldRange the
// area last filled, m_resultRange the union of areas written, and m_rangeProperties the record
// that steers each resize. Failures travel up as result codes, and an MFC exception in a step
// comes back as 11.
enum : unsigned long { kPersonalDomainString = 4687, kProgressLabelString = 4873 };

void MarkWorkbookModified()
{
    if (LXExcelWorkbook* workbook = XlGetActiveWorkbook())
        XlSetWorkbookModified(*workbook, 1);
}

// Borders off, no fill, plain black text: the look a default-formatted area had.
void ClearFormatting(LXExcelRange& range)
{
    // WriteOneCube runs this on the old area before resizing it, so cells that end up outside the
    // new area do not keep the default look.
    for (SHORT border : {LX_BORDER_TOP, LX_BORDER_BOTTOM, LX_BORDER_RIGHT, LX_BORDER_LEFT})
        XlSetBorder(range, border, LX_LINE_NONE, 0);
    XlSetFontColor(range, LX_FONT_COLOR_BODY);
    XlSetInteriorColor(range, LX_COLOR_NONE);
    XlSetFontBold(range, false);
}

// Both corners are inclusive, so a single row is r1 to r1 and a single column c1 to c1.
LXExcelRange CellRange(SHORT r1, SHORT c1, SHORT r2, SHORT c2, LXExcelWorksheet& sheet)
{
    return *XlSelectCellRange(r1, c1, r2, c2, sheet);
}

// Thin lines throughout on the body colour, then a medium outline.
void ApplyDefaultFormatting(LXExcelRange& range, SHORT r1, SHORT c1, SHORT r2, SHORT c2,
                            LXExcelWorksheet& sheet)
{
    // The thin pass must come first: it touches the same outer sides that the strips below set to
    // medium, and would thin them again.
    for (SHORT border : {LX_BORDER_TOP, LX_BORDER_BOTTOM, LX_BORDER_RIGHT, LX_BORDER_LEFT})
        XlSetBorder(range, border, LX_LINE_CONTINUOUS, LX_WEIGHT_THIN);
    XlSetInteriorColor(range, LX_COLOR_BODY);
    XlSetFontBold(range, false);
    XlSetFontColor(range, LX_FONT_COLOR_BODY);

    // Each outline side is set on a strip one cell deep, because a side applied to the whole area
    // would mark inner cells too. For rows 3 to 7 and columns 2 to 4, the top strip is row 3 and
    // the right strip is column 4.
    LXExcelRange edge = CellRange(r1, c1, r1, c2, sheet);
    XlSetBorder(edge, LX_BORDER_TOP, LX_LINE_CONTINUOUS, LX_WEIGHT_MEDIUM);
    edge = CellRange(r2, c1, r2, c2, sheet);
    XlSetBorder(edge, LX_BORDER_BOTTOM, LX_LINE_CONTINUOUS, LX_WEIGHT_MEDIUM);
    edge = CellRange(r1, c2, r2, c2, sheet);
    XlSetBorder(edge, LX_BORDER_RIGHT, LX_LINE_CONTINUOUS, LX_WEIGHT_MEDIUM);
    edge = CellRange(r1, c1, r2, c1, sheet);
    XlSetBorder(edge, LX_BORDER_LEFT, LX_LINE_CONTINUOUS, LX_WEIGHT_MEDIUM);
}

// The column titles as one row of text values, each kept as text as a text column's
// values are: an object name may look like a number, a truth value or a formula.
void WriteHeaderRow(LXQuery& query, LXExcelRange& row, unsigned columns)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, columns);
    if (array == nullptr)
        AfxThrowMemoryException();
    const MVArrayMVString& headers = query.GetColumnHeaders();
    for (LONG k = 0; k < LONG(columns); ++k) {
        MVString title = k < headers.GetSize() ? LXCellText(headers.GetAt(k)) : MVString();
        COleVariant text = XlTextArg(title.GetBuffer());
        SafeArrayPutElement(array, &k, static_cast<VARIANT*>(&text));
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = array;
    try {
        XlSetRangeValue(row, value);
    } catch (CException*) {
        SafeArrayDestroy(array);
        throw;
    }
    SafeArrayDestroy(array);
}

void ShowProgress(unsigned maximum)
{
    if (g_pLXManager == nullptr)
        return;
    g_pLXManager->ShowProgressBar(TRUE, MVLoadResourceString(kProgressLabelString));
    if (LXProgressStatusBar* bar = g_pLXManager->GetProgressBar()) {
        bar->SetMax(LONG(maximum));
        bar->SetCurrentPos(0);
    }
}

void SetProgress(unsigned position)
{
    if (g_pLXManager != nullptr)
        if (LXProgressStatusBar* bar = g_pLXManager->GetProgressBar())
            bar->SetCurrentPos(LONG(position));
}

void CloseProgress()
{
    if (g_pLXManager != nullptr)
        g_pLXManager->ShowProgressBar(FALSE, MVString());
}

// The cube's frame is given back once its area is written (or could not be).
void DropCubeFrame(LXQuery& query)
{
    // A null frame makes this a no-op, which matters because WriteOneCube drops the frame after a
    // failed resize and LXWriteCubes drops it again for any non-zero code.
    if (query.m_pCurrentFrame == nullptr)
        return;
    // The name is read while the frame still exists, as deletion works by name. The pointer is
    // cleared only when the deletion reports success.
    MVString frameName = query.m_pCurrentFrame->GetName();
    if (query.DeleteCubeFrame(query.m_pResultDatabase, frameName))
        query.m_pCurrentFrame = nullptr;
}

// The activity log says why a block was refused; the caller's code 11 reaches the
// user as the refusal's message.
int ReportRefusal(CException* e)
{
    auto* refusal = dynamic_cast<CLXException*>(e);
    if (refusal != nullptr && g_pLXManager != nullptr && g_pLXManager->GetQueryDirector() != nullptr)
        g_pLXManager->GetQueryDirector()->Log(MVString((const char*)refusal->GetMessage()), nullptr, 5);
    e->Delete();
    return 11;
}

// A block whose rows or columns cannot fit the sheet from its first cell is refused
// before the prompt, the formatting or the resizing change anything: counted in 16
// bits it would be sized for a remainder while every row is written.
int RefuseOversizedBlock(LXExcelRange& current, unsigned rows, unsigned columns)
{
    try {
        CheckResultBounds(current, rows, columns);
    } catch (CException* e) {
        return ReportRefusal(e);
    }
    return 0;
}

// Every block is tested against the sheet before anything is written, moved or
// renamed: a block refused after the blocks before it were rewritten would leave the
// range neither old nor new. Each block is tested where the walk will start it: right
// of the block before, or at its own area when that lies further right.
int RefuseOversizedResult(LXQuery& query, LXExcelRange& target)
{
    const unsigned cubes = query.m_nCubeCount;
    const unsigned areas = query.m_nNewRange ? 0 : query.m_nAreaCount;
    // One cube's frame is the result's own: it is let go here, not deleted.
    const bool ownFrames = query.GetNumberOfCubes() > 1;
    const int counted = query.m_cubeColumnCounts.GetSize();
    const bool cellsMove = query.m_rangeProperties.ColumnStrategy != 1;
    int code = 0;
    try {
        SHORT top = 0, left = 0, bottom = 0, right = 0;
        if (areas > 0) {
            LXExcelRange first = *XlGetArea(target, 1);
            XlGetRangeBounds(first, top, left, bottom, right);
        } else {
            XlGetRangeBounds(target, top, left, bottom, right);
        }
        long next = left;  // the column right of the block before
        long moved = 0;    // how far the blocks before moved the cells right of them
        for (unsigned cube = 0; cube < cubes && code == 0; ++cube) {
            // A cube that cannot be read is left to the walk, which reports it.
            if (query.PrepareCube(cube) != 0) {
                if (ownFrames)
                    DropCubeFrame(query);
                break;
            }
            const unsigned rows = query.GetRowCount();
            const unsigned columns = query.GetColumnCount();
            int row = top;
            long column = next;
            if (cube < areas) {
                LXExcelRange area = *XlGetArea(target, int(cube + 1));
                SHORT r1 = 0, c1 = 0, r2 = 0, c2 = 0;
                XlGetRangeBounds(area, r1, c1, r2, c2);
                row = r1;
                column = std::max<long>(next, c1 + (cellsMove ? moved : 0));
                if (cellsMove)
                    moved += long(std::max(columns, 1u)) - (c2 - c1 + 1);
            }
            try {
                CheckResultBoundsAt(row, int(std::min<long>(column, 0x7fff)), rows, columns);
            } catch (CException* e) {
                code = ReportRefusal(e);
            }
            next = column + long(std::max(columns, 1u));
            if (ownFrames)
                DropCubeFrame(query);
            else
                query.m_pCurrentFrame = nullptr;
        }
    } catch (CException* e) {
        e->Delete();
        code = 11;
    }
    query.m_cubeColumnCounts.SetSize(counted);
    return code;
}

// The data rows of the cube, column by column below the header row.
int WriteDataColumns(LXQuery& query, SHORT r1, SHORT c1, LXExcelRange& newRange)
{
    unsigned rows = query.GetRowCount();
    unsigned columns = query.GetColumnCount();
    int result = 0;
    if (rows == 0)
        return 0;
    ShowProgress(rows * columns);
    // The columns written are fitted once the block is, each run of them side by side
    // in one call: a column is not changed again once written, and the sheet measures
    // many columns faster row by row than one after another.
    LXExcelWorksheet sheet;
    sheet = query.m_sheet;
    unsigned fitFrom = 0, fitCount = 0;
    auto fit = [&] {
        if (fitCount == 0)
            return;
        const SHORT last = SHORT(c1 + fitFrom + fitCount - 1);
        LXExcelRange cells = CellRange(r1, SHORT(c1 + fitFrom), r1, last, sheet);
        LXExcelRange entire = *XlSelectEntireColumns(cells);
        XlAutoFitColumns(entire);
        if (fitCount > 1) {
            // The fitting leaves its columns selected; the last one alone stays so, as
            // when each column is fitted once written: the active cell given back at
            // the end must not fall inside the others and keep them all selected.
            LXExcelRange lastCell = CellRange(r1, last, r1, last, sheet);
            XlSelectEntireColumns(lastCell);
        }
        fitCount = 0;
    };
    for (unsigned c = 0; c < columns; ++c) {
        SetProgress(rows * c);
        MVFrameColumn* column = query.m_pCurrentFrame->GetColumn(long(c));
        LXExcelObject written;
        // A failed column does not stop the others, nor is it hidden by them.
        int code = query.WriteColumn(written, r1, c1, c, rows, column);
        if (result == 0)
            result = code;
        if (query.m_rangeProperties.AutoFit) {
            if (written.IsEmpty()) {
                fit();
            } else {
                if (fitCount == 0)
                    fitFrom = c;
                ++fitCount;
            }
        }
        query.m_oldRange = newRange;
    }
    fit();
    SetProgress(rows * columns);
    Sleep(10);
    CloseProgress();
    return result;
}

// True when the resizing will leave the area at current on its own cells: the default
// look given next then sets every property the clearing would on every cell it would,
// the outer edges included, and the clearing is left out.
bool KeepsItsSize(LXExcelRange& current, unsigned rows, unsigned columns, const QueryPropertiesStruct& record)
{
    if (rows == 0 && columns == 0)
        return false;  // collapsed to its first cell
    SHORT r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    XlGetRangeBounds(current, r1, c1, r2, c2);
    const long newRows = long(rows == 0 ? 1 : rows) + (record.Header ? 1 : 0);
    const long newColumns = long(columns == 0 ? 1 : columns);
    return newRows == r2 - r1 + 1 && newColumns == c2 - c1 + 1;
}

// One cube into the area at current: sized, formatted, titled and filled; the cells
// right of it move down to besideLastRow (0: its own rows only). newRange receives
// the area written, written the column writers' result; a non-zero return ends the
// walk.
int WriteOneCube(LXQuery& query, unsigned cube, unsigned end, int newAreas, LXExcelRange& current,
                 int besideLastRow, LXExcelRange& newRange, SHORT& lastColumn, int& written)
{
    int code = query.PrepareCube(cube);
    if (code != 0)
        return code;
    QueryPropertiesStruct& record = query.m_rangeProperties;
    unsigned rows = query.GetRowCount();
    unsigned columns = query.GetColumnCount();
    code = RefuseOversizedBlock(current, rows, columns);
    if (code != 0) {
        DropCubeFrame(query);
        return code;
    }
    query.DecideStrategy(cube, end, rows, columns, newAreas);
    if (record.AutoFormat && !KeepsItsSize(current, rows, columns, record))
        ClearFormatting(current);

    LXExcelRange* resized = nullptr;
    try {
        resized = ResizeResultRange(current, rows, columns, record, besideLastRow);
    } catch (CException* e) {
        e->Delete();
        DropCubeFrame(query);
        return 11;
    }
    MarkWorkbookModified();
    if (resized == nullptr) {
        DropCubeFrame(query);
        return 12;
    }
    newRange = *resized;

    SHORT r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    XlGetRangeBounds(newRange, r1, c1, r2, c2);
    LXExcelWorksheet sheet;
    sheet = query.m_sheet;
    if (record.AutoFormat)
        ApplyDefaultFormatting(newRange, r1, c1, r2, c2, sheet);

    LXExcelRange result;
    if (cube == 0 || query.m_resultRange.IsEmpty()) {
        query.m_resultRange = newRange;
    } else {
        result = query.m_resultRange;
        query.m_resultRange = *XlUnionRanges(result, newRange);
    }

    if (record.Header) {
        try {
            LXExcelRange header = CellRange(r1, c1, r1, c2, sheet);
            WriteHeaderRow(query, header, unsigned(c2 - c1 + 1));
            if (record.AutoFormat) {
                XlSetInteriorColor(header, LX_COLOR_HEADER);
                XlSetFontBold(header, true);
                XlSetFontColor(header, LX_FONT_COLOR_HEADER);
            }
            if (record.AutoFit)
                XlAutoFitColumns(header);
        } catch (CException* e) {
            e->Delete();
            return 11;
        }
        ++r1;
    }

    lastColumn = c2;
    try {
        written = WriteDataColumns(query, r1, c1, newRange);
    } catch (CException* e) {
        e->Delete();
        CloseProgress();
        return 11;
    }
    return 0;
}

// The cells a refresh that failed part-way leaves the range on, for its name: the
// blocks resized so far where they now stand, then the blocks not reached yet where
// they stood, moved as far as the resized blocks moved the cells right of them.
// original is the range as its name gave it before the refresh.
LXExcelRange StandingRange(LXQuery& query, LXExcelRange& original)
{
    if (query.m_resultRange.IsEmpty())
        return original;
    LXExcelRange standing;
    standing = query.m_resultRange;
    const int done = XlGetAreaCount(standing);
    const int count = XlGetAreaCount(original);
    if (done >= count)
        return standing;
    const bool cellsMove = query.m_rangeProperties.ColumnStrategy != 1;
    long moved = 0;
    SHORT r1 = 0, c1 = 0, r2 = 0, c2 = 0, lastColumn = 0;
    for (int n = 1; n <= done; ++n) {
        LXExcelRange now = *XlGetArea(standing, n);
        XlGetRangeBounds(now, r1, c1, r2, c2);
        lastColumn = std::max(lastColumn, c2);
        const long width = c2 - c1 + 1;
        LXExcelRange was = *XlGetArea(original, n);
        XlGetRangeBounds(was, r1, c1, r2, c2);
        if (cellsMove)
            moved += width - (c2 - c1 + 1);
    }
    LXExcelWorksheet sheet;
    sheet = query.m_sheet;
    for (int n = done + 1; n <= count; ++n) {
        LXExcelRange was = *XlGetArea(original, n);
        XlGetRangeBounds(was, r1, c1, r2, c2);
        const long column = std::max<long>(c1 + moved, lastColumn + 1);
        if (column + (c2 - c1) > 256)  // moved off the sheet: nothing of it is left
            break;
        lastColumn = SHORT(column + (c2 - c1));
        LXExcelRange area = CellRange(r1, SHORT(column), r2, lastColumn, sheet);
        LXExcelRange before;
        before = standing;
        standing = *XlUnionRanges(before, area);
    }
    return standing;
}

}  // namespace

int LXLocateTarget(LXQuery& query, LXExcelRange& activeCell, int& found)
{
    // Reset first, so that an early return or an error leaves it 0.
    found = 0;
    try {
        LXExcelWorksheet* active = XlGetActiveSheet();
        if (active == nullptr || !XlIsWorksheet(*active))
            return 2;
        query.m_sheet = *active;
        LXExcelWorksheet* properties = LXRangeStore::GetPropertiesSheet(TRUE);
        if (properties != nullptr) {
            query.m_propertiesSheet = *properties;
            XlSetSheetVisible(*properties, false);
        }
        // A stored range sets both holders; otherwise only m_range is set, to the active cell.
        if (LXExcelRange* stored = LXRangeStore::FindRangeContaining(activeCell)) {
            query.m_range = *stored;
            query.m_oldRange = *stored;
            found = 1;
        } else {
            query.m_range = activeCell;
        }
    } catch (CException* e) {
        e->Delete();
        return 11;
    }
    return 0;
}

int LXFillRangeProperties(LXQuery& query, int found)
{
    QueryPropertiesStruct& record = query.m_rangeProperties;
    try {
        LXExcelRange target;
        target = query.m_range;
        // A new range counts 0 areas, so nothing is dropped or rewritten and every cube gets an
        // added area. OutputToExcel must have set m_nNewRange before this.
        query.m_nAreaCount = query.m_nNewRange ? 0 : unsigned(XlGetAreaCount(target));
        query.m_nCubeCount = unsigned(query.GetCubeCount());
        COleDateTime now = COleDateTime::GetCurrentTime();
        if (!found) {
            LXOptions* options = query.m_pOptions;
            // A fresh record clears values left by an earlier output. Without options the flags
            // become FALSE and the strategies 0.
            record = QueryPropertiesStruct();
            record.AutoFit = options ? options->GetDocumentAutoFit() : FALSE;
            record.AutoFormat = options ? options->GetDocumentUseDefaultFormatting() : FALSE;
            record.Action = 3;
            record.Domain = query.GetDomainName();
            record.Universe = query.GetUniverseName();
            record.QueryName = query.GetName();
            record.Header = options ? options->GetDocumentObjectNames() : FALSE;
            record.RowStrategy = options ? options->GetNimbrelRowStrategy() : NB_Strategy(0);
            record.ColumnStrategy = options ? options->GetNimbrelColumnStrategy() : NB_Strategy(0);
            record.UserStrategy = options ? WORD(options->GetNimbrelDefaultStrategy()) : WORD(0);
            record.RefreshOrder = 0;
            record.CreationDate = now;
            record.RefreshDate = now;
            record.CreatedBy = query.GetLastUser();
            record.RefreshedBy = query.GetLastUser();
            // Only the description gets the loaded text for the domain "."; record.Domain keeps
            // the raw value.
            MVString domain = query.GetDomainName();
            if (domain == ".")
                domain = MVLoadResourceString(kPersonalDomainString);
            MVString name = query.GetName();
            MVString universe = query.GetUniverseName();
            record.Description.SPrintf("%b.%b.%b", name, universe, domain);
        } else {
            // The stored record is looked up through the range's name, so this has to run before
            // OutputToExcel deletes that name.
            MVString nameText = XlGetRangeNameText(target);
            LXRangeStore::GetPropertiesByName(nameText, record);
            if (record.RowStrategy == 3)
                record.RowStrategy = 2;
            if (record.ColumnStrategy == 3)
                record.ColumnStrategy = 2;
            // With several cubes, a row strategy other than 1 becomes 2 unless UserStrategy has
            // the 0x10 bit: 3 cubes with strategy 0 and no such bit give 2, while strategy 1
            // stays.
            if (query.m_nCubeCount > 1 && record.RowStrategy != 1 && !(record.UserStrategy & 0x10))
                record.RowStrategy = 2;
            record.RefreshDate = now;
            record.RefreshedBy = query.GetLastUser();
        }
    } catch (CException* e) {
        e->Delete();
        return 11;
    }
    return 0;
}

int LXDropExtraAreas(LXQuery& query, LXExcelRange& range, unsigned cubeCount, unsigned areaCount)
{
    if (areaCount <= cubeCount)
        return 0;
    LXExcelContext* scratch = nullptr;
    try {
        scratch = XlCreateContext();
        // The surviving areas are gathered before any resize. Area 1 is kept even for a result of
        // 0 cubes, so the target never becomes empty.
        LXExcelRange kept = *XlGetArea(range, 1);
        for (unsigned n = 2; n <= cubeCount; ++n) {
            LXExcelRange area = *XlGetArea(range, int(n));
            kept = *XlUnionRanges(kept, area);
        }
        QueryPropertiesStruct& record = query.m_rangeProperties;
        // k is 0-based while areas count from 1. With 5 areas and 3 cubes, k runs over 3 and 4 and
        // shrinks areas 4 and 5; with 0 cubes it starts at 1 and spares area 1.
        for (unsigned k = std::max(cubeCount, 1u); k < areaCount; ++k) {
            LXExcelRange area = *XlGetArea(range, int(k + 1));
            query.DecideStrategy(k, areaCount, 0, 0, 0);
            if (record.AutoFormat)
                ClearFormatting(area);
            ResizeResultRange(area, 0, 0, record);
            MarkWorkbookModified();
        }
        XlDeleteContext(scratch);
        // The caller's range is replaced only after every resize has gone through; an error leaves
        // it as it was.
        range = kept;
    } catch (CException* e) {
        e->Delete();
        XlDeleteContext(scratch);
        return 11;
    }
    return 0;
}

int LXRewriteCubeAreas(LXQuery& query, LXExcelRange& range, unsigned first, unsigned count)
{
    if (count == 0)
        return 0;
    // LXWriteCubes takes an end index, not a count. The two agree because OutputToExcel passes 0
    // as first.
    return LXWriteCubes(query, range, first, count, 0);
}

int LXAddCubeAreas(LXQuery& query, LXExcelRange& range, unsigned first, unsigned cubeCount)
{
    if (cubeCount == 0 || cubeCount <= first)
        return 0;
    try {
        LXExcelRange start;
        LXExcelWorksheet sheet;
        sheet = query.m_sheet;
        if (query.m_nNewRange) {
            start = range;
        } else {
            LXExcelRange old;
            old = query.m_oldRange;
            SHORT r1 = 0, c1 = 0, r2 = 0, c2 = 0;
            XlGetRangeBounds(old, r1, c1, r2, c2);
            start = *XlGetCell(r1, SHORT(c2 + 1), sheet);
        }
        // Room for the new areas only: no title row is counted here.
        QueryPropertiesStruct room;
        room.Header = FALSE;
        room.RowStrategy = query.m_rangeProperties.RowStrategy;
        room.ColumnStrategy = query.m_rangeProperties.ColumnStrategy;
        LXExcelRange* made = ResizeResultRange(start, 0, cubeCount - first, room);
        MarkWorkbookModified();
        if (made == nullptr)
            return 11;
        LXExcelRange areas = *made;
        return LXWriteCubes(query, areas, first, cubeCount, 1);
    } catch (CException* e) {
        e->Delete();
        return 11;
    }
}

int LXWriteCubes(LXQuery& query, LXExcelRange& range, unsigned first, unsigned end, int newAreas)
{
    int result = 0;
    try {
        LXExcelWorksheet sheet;
        sheet = query.m_sheet;
        LXExcelRange current;
        SHORT firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
        XlGetRangeBounds(range, firstRow, firstColumn, lastRow, lastColumn);
        // Refreshing, the areas as they stood before any block was resized.
        struct Bounds {
            SHORT r1, c1, r2, c2;
        };
        std::vector<Bounds> areas;
        if (newAreas) {
            current = *XlActivateCell(firstRow, firstColumn, sheet);
        } else {
            const int count = XlGetAreaCount(range);
            if (count < 1)
                return 12;
            for (int n = 1; n <= count; ++n) {
                LXExcelRange area = *XlGetArea(range, n);
                Bounds b{};
                XlGetRangeBounds(area, b.r1, b.c1, b.r2, b.c2);
                areas.push_back(b);
            }
            current = *XlGetArea(range, 1);
        }
        long moved = 0;  // how far the blocks written moved the cells right of them
        for (unsigned cube = first; cube < end; ++cube) {
            LXExcelRange area;
            SHORT c2 = 0;
            int written = 0;
            const size_t index = cube - first;
            // The blocks right of this one move with it, however tall they are.
            int besideLastRow = 0;
            for (size_t k = index + 1; k < areas.size(); ++k)
                besideLastRow = std::max<int>(besideLastRow, areas[k].r2);
            SHORT was1 = 0, wasColumn = 0, was2 = 0, wasLastColumn = 0;
            if (!newAreas)
                XlGetRangeBounds(current, was1, wasColumn, was2, wasLastColumn);
            int code = WriteOneCube(query, cube, end, newAreas, current, besideLastRow, area, c2, written);
            if (code != 0) {
                DropCubeFrame(query);
                return code;
            }
            if (result == 0)
                result = written;
            if (newAreas) {
                // The next block starts at its own first cell, made active as the
                // first block's was: the strategy decision judges a new block by the
                // cells from the active cell, which would otherwise still lie in the
                // block just written.
                current = *XlActivateCell(firstRow, SHORT(c2 + 1), sheet);
            } else if (index + 1 < areas.size()) {
                // The next area is taken from the range afresh for its rows, which
                // entire rows inserted or deleted may have moved. Its columns follow
                // the cells right of the blocks written: the host moves an area only
                // when one insertion or deletion moves all of its cells, and a block
                // taller than the one before it moves in two. It never starts inside
                // the block just written.
                if (query.m_rangeProperties.ColumnStrategy != 1)
                    moved += c2 - wasLastColumn;
                LXExcelRange fresh = *XlGetArea(range, int(index) + 2);
                SHORT r1 = 0, c1 = 0, r2 = 0, lastFresh = 0;
                XlGetRangeBounds(fresh, r1, c1, r2, lastFresh);
                const Bounds& was = areas[index + 1];
                long column = std::max<long>(was.c1 + moved, c2 + 1);
                long last = column + (was.c2 - was.c1);
                if (column == c1 && last == lastFresh)
                    current = fresh;
                else
                    current = CellRange(r1, SHORT(column), r2, SHORT(last), sheet);
            }
            DropCubeFrame(query);
        }
    } catch (CException* e) {
        e->Delete();
        return 11;
    }
    return result;
}

namespace {

// What a refreshed range was before its refresh, so that a refresh failing part-way
// puts it back: the cells of each area, the range's stored record and its name; and
// the journal of every change the resizings made to the sheet, with the values they
// cleared, deleted or took over.
struct LXRefreshUndo {
    struct Area {
        SHORT r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    };
    std::vector<Area> areas;
    QueryPropertiesStruct record;
    MVString nameText;
    int nameVisible = 1;
    LXResizeJournal journal;
    bool touched = false;  // the sheet or the name was changed since the capture
};

void CaptureRefreshUndo(LXQuery& query, LXExcelRange& target, const MVString& nameText, LXRefreshUndo& undo)
{
    const int count = XlGetAreaCount(target);
    for (int n = 1; n <= count; ++n) {
        LXExcelRange area = *XlGetArea(target, n);
        LXRefreshUndo::Area bounds;
        XlGetRangeBounds(area, bounds.r1, bounds.c1, bounds.r2, bounds.c2);
        undo.areas.push_back(bounds);
    }
    undo.record = query.m_rangeProperties;
    LXRangeStore::GetPropertiesById(query.m_rangeProperties.QueryRef, undo.record);
    undo.nameText = nameText;
}

// Puts the range back as the capture found it: every change of the resizings undone,
// newest first, which brings the neighbours back where they were and fills again the
// cells cleared, deleted or overwritten; then each area's look, its fitted columns,
// its name and its row of properties. False when the cells are back but their look
// or fitted columns could not be given again.
bool RollBackRefresh(LXQuery& query, LXRefreshUndo& undo)
{
    LXExcelWorksheet sheet;
    sheet = query.m_sheet;
    undo.journal.Undo(sheet);
    const QueryPropertiesStruct& record = undo.record;
    bool whole = true;
    LXExcelRange restored;
    for (const LXRefreshUndo::Area& b : undo.areas) {
        LXExcelRange area = CellRange(b.r1, b.c1, b.r2, b.c2, sheet);
        try {
            if (record.AutoFormat) {
                ClearFormatting(area);
                ApplyDefaultFormatting(area, b.r1, b.c1, b.r2, b.c2, sheet);
            }
            if (record.Header && record.AutoFormat) {
                LXExcelRange header = CellRange(b.r1, b.c1, b.r1, b.c2, sheet);
                XlSetInteriorColor(header, LX_COLOR_HEADER);
                XlSetFontBold(header, true);
                XlSetFontColor(header, LX_FONT_COLOR_HEADER);
            }
            if (record.AutoFit) {
                LXExcelRange entire = *XlSelectEntireColumns(area);
                XlAutoFitColumns(entire);
            }
        } catch (CException* e) {
            e->Delete();
            whole = false;
            area = CellRange(b.r1, b.c1, b.r2, b.c2, sheet);
        }
        if (restored.IsEmpty()) {
            restored = area;
        } else {
            LXExcelRange before;
            before = restored;
            restored = *XlUnionRanges(before, area);
        }
    }
    if (restored.IsEmpty())
        return whole;
    QueryPropertiesStruct old = undo.record;
    if (DynamicRangeStruct* entry = LXRangeStore::UpdateRange(restored, old, undo.nameText.GetBuffer())) {
        if (undo.nameVisible == 1)
            XlShowName(entry->Name);
        else
            XlHideName(entry->Name);
    }
    return whole;
}

// The user is told when a failed refresh could not put the sheet back whole: the
// refresh's own failure says only that the new result is not in.
void ReportPutBackFailure(unsigned long text)
{
    if (g_pLXManager != nullptr)
        g_pLXManager->ShowError(MVLoadResourceString(text));
}

enum : unsigned long { kPutBackFailedString = 5132, kLookNotPutBackString = 5133 };

// A failed refresh leaves the range as it was. True when its cells and name are back;
// a put-back that fails is reported, and the failure code tells of the refresh.
bool RollBackIfTouched(LXQuery& query, LXRefreshUndo& undo)
{
    if (!undo.touched || undo.areas.empty())
        return false;
    undo.touched = false;
    try {
        if (!RollBackRefresh(query, undo))
            ReportPutBackFailure(kLookNotPutBackString);
        return true;
    } catch (CException* e) {
        e->Delete();
        ReportPutBackFailure(kPutBackFailedString);
        return false;
    }
}

}  // namespace

int LXQuery::OutputToExcel(int newRange)
{
    LXExcelWorksheet sheet;
    bool visible = true;
    bool updating = false;
    bool haveSheet = false;
    int code = 0;
    LXRefreshUndo undo;
    bool registered = false;
    try {
        LXExcelRange* active = XlGetActiveCell();
        if (active == nullptr)
            return 2;
        LXExcelRange activeCell = *active;
        sheet = *XlGetRangeSheet(activeCell);
        haveSheet = true;
        visible = XlGetSheetVisible(sheet);
        updating = XlGetScreenUpdating();
        m_bEmptyTarget = FALSE;
        SHORT startRow = SHORT(XlGetFirstRow(activeCell));
        SHORT startColumn = SHORT(XlGetFirstColumn(activeCell));

        if (updating)
            XlSetScreenUpdating(false);
        XlSetSheetVisible(sheet, true);
        m_nNewRange = newRange;

        int found = 0;
        code = LXLocateTarget(*this, activeCell, found);
        if (code == 0) {
            MarkWorkbookModified();
            code = LXFillRangeProperties(*this, found);
        }
        if (code == 0) {
            LXExcelRange target;
            target = m_range;
            code = RefuseOversizedResult(*this, target);
        }
        if (code == 0) {
            LXExcelRange target;
            target = m_range;
            // A refreshed range's name is the one its record was read under; the
            // range's own name text is not asked again, so that a passing error
            // cannot leave it nameless.
            MVString nameText = newRange || !found ? MVString(XlGetRangeNameText(target))
                                                   : MVString(LXRangeStore::FormatRangeName(m_rangeProperties));
            int nameVisible = 1;
            bool nameDeleted = false;
            // The cells the name covered, as text: the target is a live range, which
            // the resizing may move or reshape before a failure is met. Should putting
            // the range back fail too, the name goes over those cells, as far as the
            // blocks moved them.
            MVString reference;
            if (!newRange) {
                // Taken before anything changes: a failure from here on puts it back.
                CaptureRefreshUndo(*this, target, nameText, undo);
                if (LXExcelName* name = XlGetRangeName(target)) {
                    LXExcelName held = *name;
                    nameVisible = XlIsNameVisible(held) ? 1 : 0;
                    reference = XlGetNameReferenceText(held);
                    undo.nameVisible = nameVisible;
                    undo.touched = true;
                    XlDeleteName(held);
                    nameDeleted = true;
                }
                undo.touched = true;
            }

            unsigned smaller = std::min(m_nAreaCount, m_nCubeCount);
            m_resultRange.Release();
            {
                // A refresh keeps what its resizings change, to undo it should it fail.
                std::unique_ptr<LXResizeRecording> recording;
                if (!newRange)
                    recording = std::make_unique<LXResizeRecording>(undo.journal);
                code = LXDropExtraAreas(*this, target, m_nCubeCount, m_nAreaCount);
                if (code == 0)
                    code = LXRewriteCubeAreas(*this, target, 0, smaller);
                if (code == 0)
                    code = LXAddCubeAreas(*this, target, smaller, m_nCubeCount);
            }
            m_range = target;

            // A save whose commit ran on while the cells were written is waited for
            // before anything is registered: should it have failed, the query is not
            // saved, and the writing fails with it and is put back.
            if (const int committed = FinishSave())
                code = committed;

            // A refresh that failed (a result too large for the sheet, an Excel error)
            // leaves the range's cells, name and properties as they were; should that
            // fail too, the range at least gets its name back, or it could never be
            // found again.
            if (code != 0 && !RollBackIfTouched(*this, undo) && nameDeleted && !nameText.IsEmpty() &&
                !reference.IsEmpty()) {
                LXExcelRange original = *XlGetRangeByReference(reference.GetBuffer());
                LXExcelRange before = StandingRange(*this, original);
                if (LXExcelName* name = XlAddRangeName(nameText.GetBuffer(), before)) {
                    LXExcelName held = *name;
                    if (nameVisible == 1)
                        XlShowName(held);
                    else
                        XlHideName(held);
                }
            }

            if (code == 0) {
                LXExcelRange result;
                result = m_resultRange;
                if (newRange) {
                    if (m_bEmptyTarget && m_pOptions != nullptr) {
                        m_rangeProperties.RowStrategy = m_pOptions->GetNimbrelRowStrategy();
                        m_rangeProperties.ColumnStrategy = m_pOptions->GetNimbrelColumnStrategy();
                    }
                    LXExcelName name;
                    LXRangeStore::AddRange(result, m_rangeProperties, name);
                    if (m_pOptions != nullptr && m_pOptions->GetDocumentHideRangeNames() && !name.IsEmpty())
                        XlHideName(name);
                } else if (DynamicRangeStruct* entry =
                               LXRangeStore::UpdateRange(result, m_rangeProperties, nameText)) {
                    if (nameVisible == 1)
                        XlShowName(entry->Name);
                    else
                        XlHideName(entry->Name);
                }
                // The result is in and registered: what follows only tidies up, and
                // a failure there does not undo the refresh.
                undo.touched = false;
                registered = true;
                XlActivateCell(startRow, startColumn, sheet);
            }
        }
        XlSetSheetVisible(sheet, visible);
        if (updating)
            XlSetScreenUpdating(true);
        if (code == 0)
            XlResetStatusBar();
    } catch (CException* e) {
        e->Delete();
        RollBackIfTouched(*this, undo);
        if (registered) {
            try {
                XlSetSheetVisible(sheet, visible);
                if (updating)
                    XlSetScreenUpdating(true);
            } catch (CException* again) {
                again->Delete();
            }
            return 0;
        }
        try {
            if (haveSheet)
                XlSetSheetVisible(sheet, visible);
            if (updating)
                XlSetScreenUpdating(true);
        } catch (CException* again) {
            again->Delete();
        }
        return 11;
    }
    return code;
}
