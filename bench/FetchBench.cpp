// Fetching a result into the local result database, against a plain in-memory SQLite
// table filled with the same rows by one prepared insert in one transaction.
#include "BenchData.h"
#include "BenchMeasure.h"
#include "BenchSizes.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

namespace {

using namespace bench;

// Times loading generated rows into a new frame, and the same load into an in-memory SQLite table.
// Both loops create their database, take the rows in chunks of kChunkRows and destroy the database
// before the iteration's time is stopped. The SQLite side records its median as sqlite_insert, and
// the frame side reports its own median as a ratio to it.
void BM_FetchIntoResultDatabase(benchmark::State& state)
{
    const unsigned rows = Rows(state), columns = Columns(state);
    IterationTimes times;
    ResetPeakMemory();
    for (auto _ : state) {
        times.Start();
        MVLDB* ldb = MVLDB::Create();
        MVFrame* frame = nullptr;
        if (ldb != nullptr)
            ldb->CreateFrame(MVFrameDescription(MVString("DP1")), frame);
        // One test covers both failures, since frame stays null when no database was made;
        // deleting a null ldb does nothing.
        if (frame == nullptr) {
            delete ldb;
            state.SkipWithError("the result frame cannot be made");
            return;
        }
        for (unsigned c = 0; c < columns; ++c)
            frame->AddColumn(MVString(ColumnName(c)), ColumnType(c));
        for (unsigned first = 0; first < rows; first += kChunkRows) {
            // The provider's rows come from its source; making them is not the fetch.
            state.PauseTiming();
            // The last chunk is shorter when the rows do not divide evenly: 16383 rows make 31
            // chunks of 512 and one of 511.
            std::vector<MVLDBRow> chunk = MakeRows(first, std::min(kChunkRows, rows - first), columns);
            state.ResumeTiming();
            if (!frame->AppendRows(chunk)) {
                delete ldb;
                state.SkipWithError("the rows cannot be appended");
                return;
            }
        }
        benchmark::DoNotOptimize(frame->GetRowCount());
        // Deleting the database counts as part of the iteration, as closing the connection does in
        // the baseline.
        delete ldb;
        times.Stop();
    }
    ReportMemory(state);
    ReportRatio(state, times, "sqlite_insert");
    CountCells(state);
}

bool Exec(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

void BM_FetchBaselineSqliteInsert(benchmark::State& state)
{
    const unsigned rows = Rows(state), columns = Columns(state);
    std::string create = "CREATE TABLE dp1(", insert = "INSERT INTO dp1 VALUES(";
    for (unsigned c = 0; c < columns; ++c) {
        const char* type = ColumnType(c) == MVLDB_LONG ? "INTEGER" : ColumnType(c) == MVLDB_DOUBLE ? "REAL" : "TEXT";
        create += (c ? "," : "") + ColumnName(c) + " " + type;
        insert += c ? ",?" : "?";
    }
    create += ")";
    insert += ")";
    IterationTimes times;
    ResetPeakMemory();
    for (auto _ : state) {
        times.Start();
        sqlite3* db = nullptr;
        sqlite3_stmt* stmt = nullptr;
        // The steps run left to right and stop at the first failure. Preparing comes last, so on
        // this path there is no statement to finalize, only the connection to close.
        if (sqlite3_open(":memory:", &db) != SQLITE_OK || !Exec(db, create) || !Exec(db, "BEGIN") ||
            sqlite3_prepare_v2(db, insert.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            state.SkipWithError("the baseline table cannot be made");
            return;
        }
        bool ok = true;
        for (unsigned first = 0; ok && first < rows; first += kChunkRows) {
            state.PauseTiming();
            std::vector<MVLDBRow> chunk = MakeRows(first, std::min(kChunkRows, rows - first), columns);
            state.ResumeTiming();
            for (const MVLDBRow& row : chunk) {
                for (unsigned c = 0; c < columns; ++c) {
                    const MVLDBValue& v = row[c];
                    // The value's own type picks the bind call. Text is passed with its length, so
                    // SQLite need not search for its end.
                    if (v.type == MVLDB_LONG)
                        sqlite3_bind_int64(stmt, int(c + 1), v.l);
                    else if (v.type == MVLDB_DOUBLE)
                        sqlite3_bind_double(stmt, int(c + 1), v.d);
                    else
                        sqlite3_bind_text(stmt, int(c + 1), v.text.str().data(), int(v.text.str().size()), SQLITE_TRANSIENT);
                }
                // A statement that has been stepped must be reset before it takes the next row's
                // values.
                ok = sqlite3_step(stmt) == SQLITE_DONE && sqlite3_reset(stmt) == SQLITE_OK;
                // This leaves only the current chunk; the ok in the outer loop's condition then
                // stops the remaining chunks.
                if (!ok)
                    break;
            }
        }
        sqlite3_finalize(stmt);
        ok = ok && Exec(db, "COMMIT");
        sqlite3_close(db);
        times.Stop();
        if (!ok) {
            state.SkipWithError("the baseline rows cannot be inserted");
            return;
        }
    }
    RecordPeer("sqlite_insert", state, times.Median());
    ReportMemory(state);
    CountCells(state);
}

} // namespace

// Benchmarks run in the order of registration by default, so the baseline stands first. Swapped,
// the frame benchmark would find no recorded median and report no ratio.
LX4_BENCH_SIZES(BM_FetchBaselineSqliteInsert);
LX4_BENCH_SIZES(BM_FetchIntoResultDatabase);
