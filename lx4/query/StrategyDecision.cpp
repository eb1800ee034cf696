// The strategy decision and LXQuery's member that runs it with the query's options,
// range record and the manager's remembered range.
#include "lx4/query/StrategyDecision.h"

#include "lx4/addin/Manager.h"
#include "lx4/dialogs/NimbrelPrompt.h"
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/query/Query.h"
#include "lx4/settings/LXOptions.h"

#include <algorithm>

namespace {

// The cells from (row, column) of rows x columns on the active sheet, selected, kept by
// the caller; false when there is no active sheet.
bool TargetCells(long row, long column, long rows, long columns, LXExcelRange& target)
{
    LXExcelWorksheet* sheet = XlGetActiveSheet();
    if (!sheet || row < 1 || column < 1)
        return false;
    LXExcelWorksheet active(*sheet);
    // Both corners are inclusive, so 4 rows from row 5 end at row 8.
    target = *XlSelectCellRange(static_cast<SHORT>(row), static_cast<SHORT>(column),
                                static_cast<SHORT>(row + rows - 1), static_cast<SHORT>(column + columns - 1), active);
    return true;
}

} // namespace

// Works out whether to ask, prompts if so, and last forces the row strategy for several cubes. New
// areas take the ask bit from the options, existing ones from the stored range.
int LXDecideStrategy(const LXStrategyDecision& d, unsigned cubeIndex, unsigned cubeCount, unsigned rows,
                     unsigned columns, int newArea)
{
    QueryPropertiesStruct& record = *d.Record;
    DynamicRangeStruct* entry = d.CurrentRange;
    // The stored range's own header flag wins over the option, so sizes are compared with the
    // layout the range really has.
    const long header = entry ? (entry->Properties.Header ? 1 : 0)
                              : (d.Options && d.Options->GetDocumentObjectNames() ? 1 : 0);
    const long rowsShown = rows == 0 ? 1 : static_cast<long>(rows);
    // A cube of no columns still has its first cell to show.
    const long columnsShown = std::max<long>(1, static_cast<long>(columns));

    bool ask = false;
    if (newArea == 1)
        ask = d.Options && (d.Options->GetNimbrelDefaultStrategy() & NB_ASK_USER) != 0;
    else
        ask = entry && (entry->Properties.UserStrategy & NB_ASK_USER) != 0;

    if (ask && newArea == 1) {
        LXExcelRange* active = XlGetActiveCell();
        if (active) {
            const long r = XlGetFirstRow(*active), c = XlGetFirstColumn(*active);
            LXExcelRange target;
            // Tests the whole block the cube would cover, title row included: 10 rows with a
            // header and 3 columns check 11 by 3 cells.
            if (TargetCells(r, c, rowsShown + header, columnsShown, target) && XlIsRangeEmpty(target)) {
                record.RowStrategy = 1;
                record.ColumnStrategy = 1;
                // The ask bit stays in the stored choice, because a refresh reads it from there.
                record.UserStrategy = NB_PREDEFINED_CUSTOM | NB_ASK_USER;
                if (d.EmptyTarget)
                    *d.EmptyTarget = TRUE;
                ask = false;
            }
        }
    }
    // An existing area prompts only if the options allow messages; without options it stays
    // silent.
    if (ask && newArea != 1 && !(d.Options && d.Options->GetErrorDisplayMessages()))
        ask = false;

    DynamicRangeStruct* promptEntry = nullptr;
    long r1 = 0, c1 = 0;
    if (ask && newArea != 1 && entry) {
        promptEntry = entry;
        const int area = static_cast<int>(cubeIndex) + 1;
        // Used when the range has no area for this cube yet: one cell, whose only row a header
        // would take, leaving 0 data rows.
        long oldRows = 1 - header, oldColumns = 1;
        if (area <= XlGetAreaCount(entry->Range)) {
            LXExcelRange areaRange(*XlGetArea(entry->Range, area));
            SHORT top, left, bottom, right;
            XlGetRangeBounds(areaRange, top, left, bottom, right);
            r1 = top;
            c1 = left;
            // Rows 3 to 13 with a header give 13 - 3 + 1 - 1 = 10 data rows.
            oldRows = bottom - top + 1 - header;
            oldColumns = right - left + 1;
        }
        if (oldRows == rowsShown && oldColumns == static_cast<long>(columns))
            ask = false;
    } else if (ask && newArea == 1) {
        if (LXExcelRange* active = XlGetActiveCell()) {
            r1 = XlGetFirstRow(*active);
            c1 = XlGetFirstColumn(*active);
        }
    }

    if (ask) {
        LXNimbrelPromptDialog prompt(d.BusClient, promptEntry, static_cast<long>(cubeIndex), cubeCount, rows,
                                     columns);
        // OutputToExcel turns screen updating off, so it is switched on while the dialog is up and
        // then returned to the state found here.
        const bool updating = XlGetScreenUpdating();
        XlSetScreenUpdating(true);
        LXExcelRange target;
        if (r1 > 0 && c1 > 0)
            TargetCells(r1, c1, rowsShown + header, columnsShown, target);
        // Any other answer leaves the record as it was, and the output still goes ahead.
        if (prompt.RunModal() == 1) {
            LXOptions* chosen = prompt.GetOptions();
            record.RowStrategy = chosen->GetNimbrelRowStrategy();
            record.ColumnStrategy = chosen->GetNimbrelColumnStrategy();
            record.UserStrategy = static_cast<WORD>(chosen->GetNimbrelDefaultStrategy());
        }
        XlSetScreenUpdating(updating);
    }

    // Runs after the prompt and so overrides its answer too: 3 cubes with row strategy 0 get 2,
    // while 1 is left alone.
    if (cubeCount > 1 && record.RowStrategy != 1)
        record.RowStrategy = 2;
    return 0;
}

int LXQuery::DecideStrategy(unsigned cubeIndex, unsigned cubeCount, unsigned rows, unsigned columns, int newArea)
{
    LXStrategyDecision decision;
    decision.Options = m_pOptions;
    // With no current range, existing areas never prompt and the header flag comes from the
    // options.
    decision.CurrentRange = g_pLXManager ? g_pLXManager->GetCurrentRange() : nullptr;
    decision.BusClient = m_pBusClient;
    decision.Record = &m_rangeProperties;
    decision.EmptyTarget = &m_bEmptyTarget;
    return LXDecideStrategy(decision, cubeIndex, cubeCount, rows, columns, newArea);
}
