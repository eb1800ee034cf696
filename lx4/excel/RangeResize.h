// Resizing a query's result range before a new result is written into it: the range
// grows or shrinks by its row and column strategies (NB_Strategy), moving or
// overwriting the neighbouring cells as each strategy says.
#pragma once

#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/RangeStore.h"

#include <memory>
#include <vector>

// Resizes the range to rows x columns of data (the header row is added here when the
// record says the range has one) and returns the new range, selected, in the
// context's Range member. Counts 0 and 0 collapse the range to its first cell, which
// is activated, and answer null. Throws CLXException 9 (columns 0 but rows not), 5
// and 6 (the row and column bounds, before anything changes) and 7 (a strategy that
// is not 1 to 5, met by the step that needs it); Excel's failures pass unchanged.
// The counts are taken whole: one past the sheet is refused, never narrowed to the
// 16-bit numbers the steps work on. besideLastRow, when given, is the last row of the
// blocks that stand right of the range: a column step that moves the cells beside the
// range (strategies 2 and 3) then moves them on every row down to it, so that a block
// taller than the range moves whole rather than only its top part.
LXExcelRange* ResizeResultRange(LXExcelRange& range, unsigned long rows, unsigned long columns,
                                QueryPropertiesStruct& properties, int besideLastRow = 0);

// The resizing's bound test alone, for a caller that must refuse a result before it
// changes anything: throws CLXException 5 when rows (0 counted as 1) from the range's
// first row pass row 16383, 6 when columns from its first column pass column 256.
// The header row is not counted.
void CheckResultBounds(LXExcelRange& range, unsigned long rows, unsigned long columns);
// The same test for a block that is to start at firstRow, firstColumn.
void CheckResultBoundsAt(int firstRow, int firstColumn, unsigned long rows, unsigned long columns);

// The four steps, each given the range's first row and column, its old counts and
// its new counts (rows including the header row). The column steps work on the rows
// that belong to the range while they run, the row steps on its columns.
void GrowResultColumns(SHORT firstRow, SHORT firstColumn, SHORT oldRows, SHORT oldColumns,
                       SHORT newRows, SHORT newColumns, const QueryPropertiesStruct& properties,
                       LXExcelWorksheet& sheet);
void ShrinkResultColumns(SHORT firstRow, SHORT firstColumn, SHORT oldRows, SHORT oldColumns,
                         SHORT newRows, SHORT newColumns, const QueryPropertiesStruct& properties,
                         LXExcelWorksheet& sheet);
void GrowResultRows(SHORT firstRow, SHORT firstColumn, SHORT oldRows, SHORT oldColumns,
                    SHORT newRows, SHORT newColumns, const QueryPropertiesStruct& properties,
                    LXExcelWorksheet& sheet);
void ShrinkResultRows(SHORT firstRow, SHORT firstColumn, SHORT oldRows, SHORT oldColumns,
                      SHORT newRows, SHORT newColumns, const QueryPropertiesStruct& properties,
                      LXExcelWorksheet& sheet);

// What the resizings did to the sheet while a recording of it was on: every band
// inserted, deleted, cleared or copied, in order, with the values of the cells it
// cleared or deleted and of the cells an overwriting range takes over (each taken in
// one call before the change). Undo takes the sheet back step by step, newest first:
// an inserted band is deleted, a deleted one inserted and filled again, a cleared one
// filled again. A failed step is tried once more; a second failure passes on, the
// steps not yet undone kept for another try.
class LXResizeJournal {
public:
    struct Step;
    LXResizeJournal();
    ~LXResizeJournal();
    LXResizeJournal(const LXResizeJournal&) = delete;
    LXResizeJournal& operator=(const LXResizeJournal&) = delete;

    bool IsEmpty() const;
    void Undo(LXExcelWorksheet& sheet);
    void Add(std::unique_ptr<Step> step);

private:
    std::vector<std::unique_ptr<Step>> m_steps;
};

// While one lives, every resizing records its steps in the journal.
class LXResizeRecording {
public:
    explicit LXResizeRecording(LXResizeJournal& journal);
    ~LXResizeRecording();
    LXResizeRecording(const LXResizeRecording&) = delete;
    LXResizeRecording& operator=(const LXResizeRecording&) = delete;

private:
    LXResizeJournal* m_previous;
};
