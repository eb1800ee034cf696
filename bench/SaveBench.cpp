// Saving the workbook that holds a result as .xlsx, against writing the same cells'
// texts, tab-separated, to a plain file.
#include "BenchData.h"
#include "BenchExcel.h"
#include "BenchMeasure.h"
#include "BenchSizes.h"

#include "lx4/excel/RangeOps.h"
#include "lx4/query/ColumnWriters.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include <sqlite3.h>
#if LX4_BENCH_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace {

using namespace bench;
namespace fs = std::filesystem;

#if LX4_BENCH_XLSXWRITER
// The peer: libxlsxwriter in its constant-memory mode, reading the table from SQLite
// and writing its cells as a workbook, row by row.
void BM_SaveBaselineXlsxwriter(benchmark::State& state)
{
    const unsigned rows = Rows(state), columns = Columns(state);
    ScratchFolder folder;
    const fs::path table = folder.file("wide.db");
    std::string error;
    if (!WriteSqliteTable(table, rows, columns, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string select = TableSelect(columns);
    const std::string path = folder.file("Peer.xlsx").string();
    const std::string tmpdir = folder.file("").string();
    IterationTimes times;
    ResetPeakMemory();
    for (auto _ : state) {
        // The timed span runs from opening the database to closing it and the workbook, so reading
        // the table counts as part of the peer's time.
        times.Start();
        sqlite3* db = nullptr;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_open_v2(table.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, select.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            state.SkipWithError("the table cannot be read");
            return;
        }
        lxw_workbook_options options = {};
        // In this mode libxlsxwriter keeps just the current row in memory and puts finished rows
        // into a temporary file, so cells must be written in ascending row order. The loop below
        // does that by stepping through the query once.
        options.constant_memory = LXW_TRUE;
        // The option stores a bare pointer, so the string tmpdir has to outlive the workbook. It
        // is declared before the loop for that reason.
        options.tmpdir = const_cast<char*>(tmpdir.c_str());
        lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
        lxw_worksheet* sheet = workbook ? workbook_add_worksheet(workbook, nullptr) : nullptr;
        lxw_row_t row = 0;
        // A workbook or sheet that could not be made leaves row at 0, and the check after the
        // timing then reports the failure.
        while (sheet != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
            for (unsigned c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, int(c))) {
                // Integers and floating-point values both go out as doubles, the one number type
                // that worksheet_write_number takes.
                case SQLITE_INTEGER:
                case SQLITE_FLOAT:
                    worksheet_write_number(sheet, row, lxw_col_t(c), sqlite3_column_double(stmt, int(c)), nullptr);
                    break;
                case SQLITE_TEXT:
                    worksheet_write_string(sheet, row, lxw_col_t(c),
                                           reinterpret_cast<const char*>(sqlite3_column_text(stmt, int(c))), nullptr);
                    break;
                // NULL and blob values write nothing, and the cell stays empty.
                default:
                    break;
                }
            }
            ++row;
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        // workbook_close assembles the .xlsx file and frees the workbook, also when it returns an
        // error. It must stay inside the timed span, because much of the saving happens here.
        const bool written = workbook != nullptr && workbook_close(workbook) == LXW_NO_ERROR;
        times.Stop();
        // The row count is compared as well, since a query that stops early would still give a
        // valid but smaller workbook and a time that is too good.
        if (!written || row != rows) {
            state.SkipWithError("the peer could not write the workbook");
            return;
        }
    }
    // The median is stored under the name that BM_SaveWorkbookXlsx passes to ReportRatio, so the
    // two strings must stay equal.
    RecordPeer("xlsxwriter", state, times.Median());
    state.counters["bytes"] = double(fs::file_size(path));
    ReportMemory(state, std::uint64_t(fs::file_size(table)));
    CountCells(state);
}
#endif

// Fills the session's sheet once, column by column, and then times nothing but SaveWorkbook. Each
// iteration saves the same cells to the same path, so the byte count taken after the loop is that
// of the last save.
void BM_SaveWorkbookXlsx(benchmark::State& state)
{
    const unsigned rows = Rows(state), columns = Columns(state);
    std::string error;
    ScratchFolder folder;
    // The result as a SQLite table, for the memory figure.
    const fs::path table = folder.file("wide.db");
    if (!WriteSqliteTable(table, rows, columns, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::uint64_t tableBytes = fs::file_size(table);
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
        FrameColumnValues values(frame->GetColumn(long(c)));
        // Any result other than 0 is an Excel error. Going on would measure the saving of a partly
        // filled sheet.
        if (LXWriteColumn(written, 1, 1, c, rows, values, session.sheet()) != 0) {
            state.SkipWithError("a column writer reported an Excel error");
            return;
        }
    }
    written.Release();
    // The workbook holds the cells now; the result database is not part of a save.
    ldb.reset();
    const std::string path = folder.file("Result.xlsx").string();
    IterationTimes times;
    ResetPeakMemory();
    for (auto _ : state) {
        times.Start();
        // The workbook's name is asked for at each save and not kept from before the loop, so the
        // call follows whatever name the workbook has by then.
        const bool saved = session.excel().SaveWorkbook(session.excel().ActiveWorkbookName(), path, &error);
        times.Stop();
        if (!saved) {
            state.SkipWithError(("the workbook cannot be saved: " + error).c_str());
            return;
        }
    }
    state.counters["bytes"] = double(fs::file_size(path));
    ReportMemory(state, tableBytes);
    ReportRatio(state, times, "xlsxwriter");
    CountCells(state);
}

// Writes the cells as rows of text and generates each value while writing, so the time includes
// making the values. It records no peer time and serves as a plain figure beside the others.
void BM_SaveBaselinePlainText(benchmark::State& state)
{
    const unsigned rows = Rows(state), columns = Columns(state);
    ScratchFolder folder;
    const fs::path path = folder.file("Result.txt");
    char number[64];
    ResetPeakMemory();
    for (auto _ : state) {
        // Truncating makes each iteration start from an empty file. The size reported at the end
        // is therefore that of one result, not of all iterations together.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (unsigned r = 0; r < rows; ++r) {
            for (unsigned c = 0; c < columns; ++c) {
                // The tab goes before every cell but the first, so three columns give two tabs and
                // no row ends in one.
                if (c)
                    out.put('\t');
                switch (ColumnType(c)) {
                case MVLDB_LONG:
                    out << LongValue(r, c);
                    break;
                case MVLDB_DOUBLE:
                    // Fifteen significant digits are what Excel shows of a number. One third
                    // becomes 0.333333333333333, which fits the buffer easily.
                    std::snprintf(number, sizeof number, "%.15g", DoubleValue(r, c));
                    out << number;
                    break;
                default:
                    out << TextValue(r, c);
                }
            }
            out.put('\n');
        }
        // Closing flushes what is still buffered, so the stream is tested only afterwards. A full
        // disk might otherwise go unnoticed.
        out.close();
        if (!out) {
            state.SkipWithError("the text file cannot be written");
            return;
        }
    }
    state.counters["bytes"] = double(fs::file_size(path));
    ReportMemory(state);
    CountCells(state);
}

} // namespace

#if LX4_BENCH_XLSXWRITER
// The peer is registered ahead of the workbook benchmark because benchmarks run in registration
// order by default, and its median has to be recorded before the ratio is reported.
LX4_BENCH_SIZES(BM_SaveBaselineXlsxwriter);
#endif
LX4_BENCH_SIZES(BM_SaveWorkbookXlsx);
LX4_BENCH_SIZES(BM_SaveBaselinePlainText);
