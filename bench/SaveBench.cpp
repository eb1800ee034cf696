// Saving the workbook that holds a result as .xlsx, against writing the same cells'
// texts, tab-separated, to a plain file.
#include "BenchData.h"
#include "BenchExcel.h"
#include "BenchSizes.h"

#include "lx4/excel/RangeOps.h"
#include "lx4/query/ColumnWriters.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

using namespace bench;
namespace fs = std::filesystem;

// A folder of its own for one benchmark's files, removed afterwards.
class ScratchFolder {
public:
    // The folder is created at once, so file() can hand out paths that are ready for writing.
    ScratchFolder()
    {
        std::random_device rd;
        m_path = fs::temp_directory_path() / ("lx4bench-" + std::to_string(rd()));
        fs::create_directories(m_path);
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        // A file that cannot be removed is ignored here instead of throwing out of the destructor.
        fs::remove_all(m_path, ec);
    }
    fs::path file(const char* name) const { return m_path / name; }

private:
    fs::path m_path;
};

// The sheet is filled once before the loop; only the saving is timed, and each iteration saves to
// the same path.
void BM_SaveWorkbookXlsx(benchmark::State& state)
{
    const unsigned rows = Rows(state), columns = Columns(state);
    std::string error;
    // Declared before the session, so the database outlives it and is freed on every return.
    std::unique_ptr<MVLDB> ldb(MakeResult(rows, columns, error));
    if (!ldb) {
        state.SkipWithError(error.c_str());
        return;
    }
    ExcelSession session;
    if (!session.error().empty()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    MVFrame* frame = nullptr;
    ldb->OpenFrame(MVString("DP1"), frame);
    LXExcelObject written;
    for (unsigned c = 0; c < columns; ++c) {
        // The reader keeps just a pointer to the frame's column, so it is usable only while ldb is
        // alive.
        FrameColumnValues values(frame->GetColumn(long(c)));
        // The same written object is handed to the writer for each column in turn and let go after
        // the last one.
        if (LXWriteColumn(written, 1, 1, c, rows, values, session.sheet()) != 0) {
            state.SkipWithError("a column writer reported an Excel error");
            return;
        }
    }
    written.Release();
    ScratchFolder folder;
    const std::string path = folder.file("Result.xlsx").string();
    for (auto _ : state) {
        if (!session.excel().SaveWorkbook(session.excel().ActiveWorkbookName(), path, &error)) {
            state.SkipWithError(("the workbook cannot be saved: " + error).c_str());
            return;
        }
    }
    // This is the size of the file from the last save, not the sum over the iterations.
    state.counters["bytes"] = double(fs::file_size(path));
    CountCells(state);
}

// The values are generated and formatted inside the timed loop, so that work counts here, whereas
// the workbook benchmark has its cells ready beforehand.
void BM_SaveBaselinePlainText(benchmark::State& state)
{
    const unsigned rows = Rows(state), columns = Columns(state);
    ScratchFolder folder;
    const fs::path path = folder.file("Result.txt");
    char number[64];
    for (auto _ : state) {
        // Each iteration starts the file anew, and binary mode keeps the newline a single byte on
        // any platform.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (unsigned r = 0; r < rows; ++r) {
            for (unsigned c = 0; c < columns; ++c) {
                if (c)
                    out.put('\t');
                switch (ColumnType(c)) {
                case MVLDB_LONG:
                    out << LongValue(r, c);
                    break;
                case MVLDB_DOUBLE:
                    // Fifteen significant digits drop trailing zeros, so row 3, column 1 is
                    // written as 3.875. The longest such text is far shorter than the 64-byte
                    // buffer.
                    std::snprintf(number, sizeof number, "%.15g", DoubleValue(r, c));
                    out << number;
                    break;
                default:
                    out << TextValue(r, c);
                }
            }
            out.put('\n');
        }
        // Closing flushes what is still buffered, so the test after it also catches an error in
        // the last write, and the flush is timed.
        out.close();
        if (!out) {
            state.SkipWithError("the text file cannot be written");
            return;
        }
    }
    state.counters["bytes"] = double(fs::file_size(path));
    CountCells(state);
}

} // namespace

// Both benchmarks register the same sizes, so their results can be set side by side.
LX4_BENCH_SIZES(BM_SaveWorkbookXlsx);
LX4_BENCH_SIZES(BM_SaveBaselinePlainText);
