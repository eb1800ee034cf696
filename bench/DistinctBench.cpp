// Making the rows of a query without measures distinct (the provider's one pass) against SQLite's
// own DISTINCT, each after the count of the plain rows that bounds the progress. Arguments: the rows, and the distinct values among them; 0 distinct values makes
// rows of two columns shaped so that all of them share one hash.
#include "DistinctRows.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

struct Table {
    sqlite3* db = nullptr;
    Table(long rows, long distinct) {
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(db, "CREATE TABLE t(a INTEGER, b INTEGER); BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr);
        constexpr std::uint64_t K = 0x9E3779B97F4A7C15ull;
        std::uint64_t inverse = K;
        for (int i = 0; i < 6; ++i)
            inverse *= 2 - K * inverse;
        auto mix = [&](std::uint64_t h, std::uint64_t v) {
            h = (h ^ v) * K;
            return h ^ (h >> 29);
        };
        const std::uint64_t state = 12345, target = state ^ (state >> 29) ^ (state >> 58);
        for (long i = 0; i < rows; ++i) {
            const long a = distinct ? i % distinct : i;
            const std::uint64_t b = distinct ? 0 : (target * inverse) ^ mix(mix(mix(0, 2), (std::uint64_t)a), 2);
            sqlite3_bind_int64(insert, 1, a);
            sqlite3_bind_int64(insert, 2, (sqlite3_int64)b);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    ~Table() { sqlite3_close(db); }
};

server::CubeSql Cube() {
    server::CubeSql cube;
    cube.sql = "SELECT DISTINCT a, b FROM \"t\"";
    cube.distinct = true;
    cube.table = "t";
    cube.expressions = {"a", "b"};
    return cube;
}

// As the provider does it: the bound of the progress from the plain rows' count, then the rows.
long SqliteDistinct(sqlite3* db, const server::CubeSql& cube) {
    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + server::QuoteIdentifier(cube.table)).c_str(), -1, &count,
                       nullptr);
    sqlite3_prepare_v2(db, cube.sql.c_str(), -1, &rows, nullptr);
    sqlite3_step(count);
    long n = sqlite3_column_int64(count, 0), fetched = 0;
    while (sqlite3_step(rows) == SQLITE_ROW)
        ++fetched;
    sqlite3_finalize(count);
    sqlite3_finalize(rows);
    return n + fetched;
}

// As the provider does it: the bound, then one pass; a pass that outruns its budget goes on with
// SQLite's DISTINCT from the start.
void BM_DistinctRowsHashed(benchmark::State& state) {
    Table t(state.range(0), state.range(1));
    const server::CubeSql cube = Cube();
    long abandoned = 0;
    for (auto _ : state) {
        auto distinct = server::DistinctRows::Open(t.db, cube);
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(t.db, "SELECT COUNT(*) FROM \"t\"", -1, &count, nullptr);
        sqlite3_step(count);
        long n = sqlite3_column_int64(count, 0), fetched = 0;
        sqlite3_finalize(count);
        int rc;
        while ((rc = distinct->Step()) == SQLITE_ROW)
            ++fetched;
        if (rc == server::DistinctRows::kOverBudget) {
            ++abandoned;
            benchmark::DoNotOptimize(SqliteDistinct(t.db, cube));
            continue;
        }
        benchmark::DoNotOptimize(n + fetched);
    }
    state.counters["left_to_sqlite"] = abandoned ? 1 : 0;
}

void BM_DistinctRowsSqlite(benchmark::State& state) {
    Table t(state.range(0), state.range(1));
    const server::CubeSql cube = Cube();
    for (auto _ : state)
        benchmark::DoNotOptimize(SqliteDistinct(t.db, cube));
}

} // namespace

BENCHMARK(BM_DistinctRowsSqlite)->Args({1000000, 3})->Args({1000000, 100000})->Args({2000, 0})->Args({8000, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistinctRowsHashed)->Args({1000000, 3})->Args({1000000, 100000})->Args({2000, 0})->Args({8000, 0})
    ->Unit(benchmark::kMillisecond);
