// Writing a result's columns into a worksheet range with the query's typed column
// writers (512-row blocks), against one Range.Value put of the same cells as a 2-D
// array made beforehand.
#include "BenchData.h"
#include "BenchExcel.h"
#include "BenchMeasure.h"
#include "BenchSizes.h"

#include "lx4/excel/RangeOps.h"
#include "lx4/query/ColumnWriters.h"

#include <mfc/afx.h>
#include <ole/ole.h>

#include <memory>
#include <vector>

namespace {

using namespace bench;

// Times two ways of putting the same generated cells into a sheet: one writer call per column, and
// one put of a whole array. Both prepare their values before the loop, so the timed spans cover
// the transfer to the sheet and not the making of the data. The single put records its median as
// "one_put", and the column benchmark reports its own times against that name, so the single put
// has to run first. Each iteration writes over the cells of the one before.
void BM_WriteColumns(benchmark::State& state)
{
    const unsigned rows = Rows(state), columns = Columns(state);
    std::string error;
    std::unique_ptr<MVLDB> ldb(MakeResult(rows, columns, error));
    if (!ldb) {
        state.SkipWithError(error.c_str());
        return;
    }
    MVFrame* frame = nullptr;
    ldb->OpenFrame(MVString("DP1"), frame);
    // The column accessors are built once here and reused by every iteration, which keeps their
    // construction out of the measured time.
    std::vector<FrameColumnValues> values;
    for (unsigned c = 0; c < columns; ++c)
        values.emplace_back(frame->GetColumn(long(c)));
    ExcelSession session;
    if (!session.error().empty()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    IterationTimes times;
    ResetPeakMemory();
    for (auto _ : state) {
        times.Start();
        LXExcelObject written;
        for (unsigned c = 0; c < columns; ++c) {
            if (LXWriteColumn(written, 1, 1, c, rows, values[c], session.sheet()) != 0) {
                state.SkipWithError("a column writer reported an Excel error");
                return;
            }
        }
        // Released before the clock stops, so that letting go of the writers' Excel object counts
        // as part of the write.
        written.Release();
        times.Stop();
    }
    ReportMemory(state);
    ReportRatio(state, times, "one_put");
    CountCells(state);
}

// The result as one 2-D array of typed values, as a single put takes it.
SAFEARRAY* MakeArray(unsigned rows, unsigned columns)
{
    // Both dimensions start at 1, with rows first, as Excel's own value arrays do. The indexes
    // below are therefore shifted by one: r = 0 and c = 2 address element {1, 3}.
    SAFEARRAYBOUND bounds[2] = {{rows, 1}, {columns, 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (array == nullptr)
        return nullptr;
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < columns; ++c) {
            LONG index[2] = {LONG(r + 1), LONG(c + 1)};
            VARIANT* cell = nullptr;
            // This gives a pointer to the element inside the array, so the value is built in place
            // without a copy. An element that is skipped stays VT_EMPTY, as SafeArrayCreate left
            // it.
            if (FAILED(SafeArrayPtrOfIndex(array, index, reinterpret_cast<void**>(&cell))))
                continue;
            switch (ColumnType(c)) {
            case MVLDB_LONG:
                // Whole numbers are stored as doubles, since a worksheet cell holds its numbers
                // that way.
                V_VT(cell) = VT_R8;
                V_R8(cell) = double(LongValue(r, c));
                break;
            case MVLDB_DOUBLE:
                V_VT(cell) = VT_R8;
                V_R8(cell) = DoubleValue(r, c);
                break;
            default: {
                std::string text = TextValue(r, c);
                // Each char becomes one UTF-16 unit, which keeps the text the same only as long as
                // it is ASCII.
                std::u16string wide(text.begin(), text.end());
                V_VT(cell) = VT_BSTR;
                // The array owns the string from here on, and destroying the array frees it.
                V_BSTR(cell) = SysAllocStringLen(wide.data(), UINT(wide.size()));
            }
            }
        }
    }
    return array;
}

void BM_WriteBaselineOneValuePut(benchmark::State& state)
{
    const unsigned rows = Rows(state), columns = Columns(state);
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&value) = MakeArray(rows, columns);
    if (V_ARRAY(&value) == nullptr) {
        state.SkipWithError("the array cannot be made");
        return;
    }
    {
        ExcelSession session;
        if (!session.error().empty()) {
            // This return bypasses the VariantClear at the end of the function, so the array has
            // to be freed here.
            VariantClear(&value);
            state.SkipWithError(session.error().c_str());
            return;
        }
        IterationTimes times;
        ResetPeakMemory();
        for (auto _ : state) {
            times.Start();
            try {
                LXExcelRange range = session.Block(rows, columns);
                XlSetRangeValue(range, value);
            } catch (CException* e) {
                state.SkipWithError(ExceptionText(e).c_str());
                // Leaves the loop without returning, so that the array is still freed below.
                break;
            }
            times.Stop();
        }
        RecordPeer("one_put", state, times.Median());
        ReportMemory(state);
    }
    // Clearing the variant destroys the array together with every string in it.
    VariantClear(&value);
    CountCells(state);
}

} // namespace

// Registered first so that "one_put" is on record when BM_WriteColumns asks for the ratio.
LX4_BENCH_SIZES(BM_WriteBaselineOneValuePut);
LX4_BENCH_SIZES(BM_WriteColumns);
