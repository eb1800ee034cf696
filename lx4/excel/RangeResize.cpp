// The result-range resizing and its four steps. Bands are blocks of cells addressed
// by row and column; cells move with Range.Insert and Range.Delete, entire lines go
// through EntireRow and EntireColumn, and a copied line is inserted by an Insert that
// follows its Copy.
#include "lx4/excel/RangeResize.h"

#include "lx4/excel/LXException.h"
#include "lx4/excel/RangeOps.h"

#include <excel/dispids.h>

#include <algorithm>

namespace {

// The bounds as the resizing tests them, before the header row is counted: a result
// without a header row ends at row 16382 at most, one with a header at 16383.
const unsigned long kRowBound = 16383;
const unsigned long kColumnBound = 256;

enum Line { Rows, Columns };

// `count` lines from line `from` (rows or columns) across the lines crossFirst..crossLast.
LXExcelRange Lines(Line line, int from, int count, int crossFirst, int crossLast, LXExcelWorksheet& sheet)
{
    int r1 = line == Rows ? from : crossFirst;
    int r2 = line == Rows ? from + count - 1 : crossLast;
    int c1 = line == Rows ? crossFirst : from;
    int c2 = line == Rows ? crossLast : from + count - 1;
    return *XlSelectCellRange(static_cast<SHORT>(r1), static_cast<SHORT>(c1), static_cast<SHORT>(r2),
                              static_cast<SHORT>(c2), sheet);
}

LXExcelRange Entire(LXExcelRange band, Line line)
{
    return line == Rows ? *XlSelectEntireRows(band) : *XlSelectEntireColumns(band);
}

void Insert(LXExcelRange band, Line line)
{
    XlInsertCells(band, static_cast<SHORT>(line == Rows ? XlConst::xlShiftDown : XlConst::xlShiftToRight));
}

void Delete(LXExcelRange band, Line line)
{
    XlDeleteCells(band, static_cast<SHORT>(line == Rows ? XlConst::xlShiftUp : XlConst::xlShiftToLeft));
}

[[noreturn]] void Undefined(Line line)
{
    ThrowLXException(7, line == Rows ? LXExceptionText::RowStrategyUndefined
                                     : LXExceptionText::ColumnStrategyUndefined,
                     0);
}

void Clear(LXExcelRange band) { XlClearRange(band); }

void Copy(LXExcelRange band) { XlCopyRange(band); }

// Grows by `added` lines. The far-edge band starts at the old last line; the inside
// strategies copy line start + k and insert right after it.
void Grow(Line line, NB_Strategy strategy, int start, int oldCount, int added, int k, int crossFirst,
          int crossLast, LXExcelWorksheet& sheet)
{
    const int farEdge = start + oldCount - 1;
    switch (strategy) {
    case 1:
        Clear(Lines(line, farEdge, added, crossFirst, crossLast, sheet));
        break;
    case 2:
        Insert(Lines(line, farEdge, added, crossFirst, crossLast, sheet), line);
        break;
    case 3:
        Copy(Lines(line, start + k, 1, crossFirst, crossLast, sheet));
        Insert(Lines(line, start + k + 1, added, crossFirst, crossLast, sheet), line);
        break;
    case 4:
        Insert(Entire(Lines(line, farEdge, added, crossFirst, crossLast, sheet), line), line);
        break;
    case 5:
        Copy(Entire(Lines(line, start + k, 1, crossFirst, crossLast, sheet), line));
        Insert(Entire(Lines(line, start + k + 1, added, crossFirst, crossLast, sheet), line), line);
        break;
    default:
        Undefined(line);
    }
}

// Shrinks by `dropped` lines from the far-edge band starting at line farEdge, or from
// the inside band starting at line inside.
void Shrink(Line line, NB_Strategy strategy, int farEdge, int inside, int dropped, int crossFirst,
            int crossLast, LXExcelWorksheet& sheet)
{
    switch (strategy) {
    case 1:
        Clear(Lines(line, farEdge, dropped, crossFirst, crossLast, sheet));
        break;
    case 2:
        Delete(Lines(line, farEdge, dropped, crossFirst, crossLast, sheet), line);
        break;
    case 3:
        Delete(Lines(line, inside, dropped, crossFirst, crossLast, sheet), line);
        break;
    case 4:
        Delete(Entire(Lines(line, farEdge, dropped, crossFirst, crossLast, sheet), line), line);
        break;
    case 5:
        Delete(Entire(Lines(line, inside, dropped, crossFirst, crossLast, sheet), line), line);
        break;
    default:
        Undefined(line);
    }
}

// The line of a range with `count` lines that the inside strategies work from.
int InsideOffset(int count) { return count >= 3 ? 1 : 0; }

// The rows a column step covers: the old rows before a row grow, the new ones after a
// row shrink; the smaller of the two either way.
int ColumnBandRows(SHORT oldRows, SHORT newRows) { return std::min<int>(oldRows, newRows); }

} // namespace

void GrowResultColumns(SHORT firstRow, SHORT firstColumn, SHORT oldRows, SHORT oldColumns,
                       SHORT newRows, SHORT newColumns, const QueryPropertiesStruct& properties,
                       LXExcelWorksheet& sheet)
{
    const int bandRows = ColumnBandRows(oldRows, newRows);
    Grow(Columns, properties.ColumnStrategy, firstColumn, oldColumns, newColumns - oldColumns,
         InsideOffset(oldColumns), firstRow, firstRow + bandRows - 1, sheet);
}

void ShrinkResultColumns(SHORT firstRow, SHORT firstColumn, SHORT oldRows, SHORT oldColumns,
                         SHORT newRows, SHORT newColumns, const QueryPropertiesStruct& properties,
                         LXExcelWorksheet& sheet)
{
    const int bandRows = ColumnBandRows(oldRows, newRows);
    const int k = InsideOffset(newColumns);
    Shrink(Columns, properties.ColumnStrategy, firstColumn + newColumns - 1, firstColumn + k + 1,
           oldColumns - newColumns, firstRow, firstRow + bandRows - 1, sheet);
}

void GrowResultRows(SHORT firstRow, SHORT firstColumn, SHORT oldRows, SHORT /*oldColumns*/,
                    SHORT newRows, SHORT newColumns, const QueryPropertiesStruct& properties,
                    LXExcelWorksheet& sheet)
{
    // The copied row is a data row: past the header row when the range has one.
    const int k = InsideOffset(oldRows) + ((properties.Header && oldRows > 1) ? 1 : 0);
    Grow(Rows, properties.RowStrategy, firstRow, oldRows, newRows - oldRows, k, firstColumn,
         firstColumn + newColumns - 1, sheet);
}

void ShrinkResultRows(SHORT firstRow, SHORT firstColumn, SHORT oldRows, SHORT oldColumns,
                      SHORT newRows, SHORT /*newColumns*/, const QueryPropertiesStruct& properties,
                      LXExcelWorksheet& sheet)
{
    const int k = InsideOffset(newRows) + ((properties.Header && newRows > 1) ? 1 : 0);
    Shrink(Rows, properties.RowStrategy, firstRow + newRows, firstRow + k, oldRows - newRows, firstColumn,
           firstColumn + oldColumns - 1, sheet);
}

namespace {

// The bound test on counts already read: rows and columns are the data's (0 counted
// as 1), r0 and c0 the range's first row and column.
void TestBounds(unsigned long rows, unsigned long columns, int r0, int c0)
{
    const unsigned long newRows = rows == 0 ? 1 : rows;
    const unsigned long newColumns = columns == 0 ? 1 : columns;
    // The first test keeps the sum from wrapping.
    if (newRows > kRowBound || newRows + static_cast<unsigned long>(r0) > kRowBound)
        ThrowLXException(5, LXExceptionText::RowBoundExceeded, 0);
    if (newColumns > kColumnBound || newColumns + static_cast<unsigned long>(c0) > kColumnBound)
        ThrowLXException(6, LXExceptionText::ColumnBoundExceeded, 0);
}

} // namespace

void CheckResultBounds(LXExcelRange& range, unsigned long rows, unsigned long columns)
{
    LXExcelRange held(range);
    TestBounds(rows, columns, XlGetFirstRow(held), XlGetFirstColumn(held));
}

void CheckResultBoundsAt(int firstRow, int firstColumn, unsigned long rows, unsigned long columns)
{
    TestBounds(rows, columns, firstRow, firstColumn);
}

LXExcelRange* ResizeResultRange(LXExcelRange& range, unsigned long rows, unsigned long columns,
                                QueryPropertiesStruct& properties, int besideLastRow)
{
    if (columns == 0 && rows != 0)
        ThrowLXException(9, LXExceptionText::ZeroColumns, 0);
    const bool collapse = rows == 0 && columns == 0;

    // The caller's range may be the context's own Range member, which the steps reuse.
    LXExcelRange old(range);
    const int r0 = XlGetFirstRow(old);
    const int c0 = XlGetFirstColumn(old);
    const int oldRows = XlGetRowCount(old);
    const int oldColumns = XlGetColumnCount(old);
    LXExcelWorksheet sheet(*XlGetRangeSheet(old));

    // Tested whole before anything changes; past this the counts fit the sheet and
    // its 16-bit numbers.
    TestBounds(rows, columns, r0, c0);
    int newRows = rows == 0 ? 1 : static_cast<int>(rows);
    int newColumns = columns == 0 ? 1 : static_cast<int>(columns);
    if (properties.Header && !collapse)
        ++newRows;

    XlClearRange(old);

    const SHORT R = static_cast<SHORT>(oldRows), C = static_cast<SHORT>(oldColumns);
    const SHORT R2 = static_cast<SHORT>(newRows), C2 = static_cast<SHORT>(newColumns);
    const SHORT top = static_cast<SHORT>(r0), left = static_cast<SHORT>(c0);
    auto columnStep = [&] {
        if (C2 > C)
            GrowResultColumns(top, left, R, C, R2, C2, properties, sheet);
        else if (C2 < C)
            ShrinkResultColumns(top, left, R, C, R2, C2, properties, sheet);
        else
            return;
        // The cell strategies move only the band's rows; the cells right of the range
        // on the rows below the band, down to the blocks beside it, move as far.
        const int bandLast = r0 + ColumnBandRows(R, R2) - 1;
        const NB_Strategy strategy = properties.ColumnStrategy;
        if ((strategy != 2 && strategy != 3) || besideLastRow <= bandLast)
            return;
        if (C2 > C)
            Insert(Lines(Columns, c0 + C, C2 - C, bandLast + 1, besideLastRow, sheet), Columns);
        else
            Delete(Lines(Columns, c0 + C2, C - C2, bandLast + 1, besideLastRow, sheet), Columns);
    };
    if (R2 > R) {
        columnStep();
        GrowResultRows(top, left, R, C, R2, C2, properties, sheet);
    } else if (R2 < R) {
        ShrinkResultRows(top, left, R, C, R2, C2, properties, sheet);
        columnStep();
    } else {
        columnStep();
    }

    if (collapse) {
        XlActivateCell(top, left, sheet);
        return nullptr;
    }
    return XlSelectCellRange(top, left, static_cast<SHORT>(r0 + newRows - 1),
                             static_cast<SHORT>(c0 + newColumns - 1), sheet);
}
