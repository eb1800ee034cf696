// The resizing of a large result range while a refresh records it for its undo: what
// the recording holds once the resizing is done, against the same resizing not
// recorded. Only the old values and the cells of the user's it moves need keeping.
#include "BenchExcel.h"
#include "BenchMeasure.h"

#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeResize.h"
#include "lx4/excel/Variants.h"
#include "lx4/excel/WorkbookOps.h"

#include <malloc.h>

#include <memory>

namespace {

using namespace bench;

struct ResizeCase {
    unsigned rows, columns, newRows, newColumns;
    NB_Strategy rowStrategy, columnStrategy;
};

// Entire columns dropped from a short range, entire rows and cells dropped from a
// tall one, and a tall one refreshed to its own size.
const ResizeCase kCases[] = {
    {3, 150, 3, 50, 1, 4},
    {16000, 10, 10, 10, 4, 1},
    {16000, 100, 10, 100, 2, 1},
    {16000, 100, 16000, 100, 2, 1},
};

double HeapBytes()
{
    struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

void BM_RecordedResize(benchmark::State& state)
{
    const ResizeCase& c = kCases[state.range(0)];
    const bool recorded = state.range(1) != 0;
    ExcelSession session;
    if (!session.error().empty()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    double held = 0;
    ResetPeakMemory();
    for (auto _ : state) {
        state.PauseTiming();
        session.excel().NewWorkbook();
        session.sheet() = *XlGetActiveSheet();
        LXExcelRange block = session.Block(c.rows, c.columns);
        XlSetRangeValue(block, XlTextArg("old"));
        QueryPropertiesStruct record;
        record.RowStrategy = c.rowStrategy;
        record.ColumnStrategy = c.columnStrategy;
        LXResizeJournal journal;
        const double before = HeapBytes();
        state.ResumeTiming();
        try {
            std::unique_ptr<LXResizeRecording> recording;
            if (recorded)
                recording = std::make_unique<LXResizeRecording>(journal);
            ResizeResultRange(block, c.newRows, c.newColumns, record);
        } catch (CException* e) {
            state.SkipWithError(ExceptionText(e).c_str());
            return;
        }
        held = HeapBytes() - before;
    }
    ReportMemory(state);
    state.counters["held_MB"] = held / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK(BM_RecordedResize)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"case", "recorded"})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
