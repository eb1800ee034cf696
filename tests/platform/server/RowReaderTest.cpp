// The rows a reader thread hands over: every row in order, each cell as the frame takes it from
// what SQLite holds, the limit, a source failing part way, a reader stopped with batches in
// flight, and what it reads ahead bounded by the batches that go round.
#include "DistinctRows.h"
#include "RowReader.h"
#include "Sqlite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using server::CubeSql;
using server::DistinctRows;
using server::FetchedCell;
using server::RowBatch;
using server::RowReader;

struct MemoryDb {
    sqlite3* db = nullptr;
    MemoryDb() { sqlite3_open(":memory:", &db); }
    ~MemoryDb() { sqlite3_close(db); }
    void exec(const std::string& sql) {
        char* err = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
        sqlite3_free(err);
    }
};

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const std::string& sql) {
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }
    ~Statement() { sqlite3_finalize(stmt); }
};

std::string Cell(const RowBatch& batch, const FetchedCell& c) {
    switch (c.kind) {
    case FetchedCell::kNull:
        return "null";
    case FetchedCell::kNumber:
        return "n:" + std::to_string(c.number);
    case FetchedCell::kDate:
        return "d:" + std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-" +
               std::to_string(c.date.day);
    default:
        return "t:" + std::string(batch.Text(c), c.text.size);
    }
}

// Every row the reader hands over, its cells joined; the batches counted.
std::vector<std::string> ReadAll(RowReader& reader, size_t width, size_t* batches = nullptr) {
    std::vector<std::string> rows;
    for (const RowBatch* b; (b = reader.Next());) {
        if (batches)
            ++*batches;
        EXPECT_EQ(b->cells.size(), b->rows * width);
        for (size_t r = 0; r < b->rows; ++r) {
            std::string row;
            for (size_t c = 0; c < width; ++c)
                row += (c ? "|" : "") + Cell(*b, b->cells[r * width + c]);
            rows.push_back(row);
        }
    }
    return rows;
}

CubeSql Cube(const std::string& table, const std::vector<std::string>& expressions) {
    CubeSql cube;
    std::string list;
    for (const auto& e : expressions)
        list += (list.empty() ? "" : ", ") + e;
    cube.sql = "SELECT DISTINCT " + list + " FROM " + server::QuoteIdentifier(table);
    cube.distinct = true;
    cube.table = table;
    cube.expressions = expressions;
    return cube;
}

const std::vector<long> kTypes = {MVLDB_TEXT, MVLDB_DOUBLE, MVLDB_DATE};

// Values of every kind in columns of every type: a number of a text column as SQLite prints it, a
// blob's bytes up to its first NUL, a text of a number column only when it is a number whole, a
// date from its text; the same whether SQLite or the reader makes the rows distinct, and in
// batches of any size.
TEST(RowReaderTest, CellsAreWhatTheFrameTakesFromSqlitesValues) {
    MemoryDb m;
    m.exec("CREATE TABLE t(a, b, c)");
    m.exec("INSERT INTO t VALUES (1, 1, '2024-02-29'), (1.0, '2.5', '2023-02-29'), ('1', 'x', 7), (x'31', 2.5, NULL),"
           "(x'610062', '3 ', '2024-01-02 10:00'), (NULL, x'34', 'soon'), (1, 1, '2024-02-29'), (0.5, -0.0, ''),"
           "(9007199254740993, 1e300, '2024-13-01'), ('', NULL, '0001-01-01'), (2, 5, NULL), (2.0, 5, NULL), ('2', 5, NULL)");
    const std::vector<std::string> all = {
        "t:1|n:1.000000|d:2024-2-29",
        "t:1.0|n:2.500000|null",
        "t:1|null|null",
        "t:1|n:2.500000|null",
        "t:a|null|d:2024-1-2",
        "null|n:4.000000|null",
        "t:1|n:1.000000|d:2024-2-29",
        "t:0.5|n:-0.000000|null",
        "t:9007199254740993|n:" + std::to_string(1e300) + "|null",
        "t:|null|d:1-1-1",
        "t:2|n:5.000000|null",
        "t:2.0|n:5.000000|null",
        "t:2|n:5.000000|null",
    };
    // SQLite's DISTINCT drops the seventh row, a repeat of the first, and the real 2.0 after the
    // integer 2 (the text '2' is another value).
    std::vector<std::string> distinct = all;
    distinct.erase(distinct.begin() + 11);
    distinct.erase(distinct.begin() + 6);
    for (const server::ReaderLimits limits : {server::ReaderLimits{}, server::ReaderLimits{3, 4, 2}}) {
        SCOPED_TRACE("cells per batch " + std::to_string(limits.cellsPerBatch));
        {
            Statement plain(m.db, "SELECT a, b, c FROM t");
            RowReader reader(m.db, plain.stmt, nullptr, kTypes, 0, limits);
            EXPECT_EQ(ReadAll(reader, 3), all);
            EXPECT_EQ(reader.Code(), SQLITE_DONE);
        }
        {
            std::unique_ptr<DistinctRows> ours = DistinctRows::Open(m.db, Cube("t", {"a", "b", "c"}));
            ASSERT_TRUE(ours);
            RowReader reader(m.db, nullptr, ours.get(), kTypes, 0, limits);
            EXPECT_EQ(ReadAll(reader, 3), distinct);
            EXPECT_EQ(reader.Code(), SQLITE_DONE);
        }
    }
}

// Many rows over batches of a few rows: all in order, in many batches; the limit keeps its rows and
// shows that more came, and a limit at the rows' number does not.
TEST(RowReaderTest, RowsAcrossManyBatchesArriveInOrderAndTheLimitHoldsThem) {
    MemoryDb m;
    m.exec("CREATE TABLE t(a); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000) "
           "INSERT INTO t SELECT 'r' || i FROM c");
    std::vector<std::string> expected;
    for (int i = 1; i <= 1000; ++i)
        expected.push_back("t:r" + std::to_string(i));
    const struct {
        long limit;
        size_t rows;
        int code;
    } cases[] = {{0, 1000, SQLITE_DONE}, {1000, 1000, SQLITE_DONE}, {999, 999, SQLITE_ROW}, {1, 1, SQLITE_ROW}};
    for (const auto& c : cases)
        for (bool ours : {false, true}) {
            SCOPED_TRACE("limit " + std::to_string(c.limit) + (ours ? ", distinct here" : ""));
            Statement plain(m.db, "SELECT a FROM t");
            std::unique_ptr<DistinctRows> distinct = ours ? DistinctRows::Open(m.db, Cube("t", {"a"})) : nullptr;
            ASSERT_EQ(!!distinct, ours);
            RowReader reader(m.db, plain.stmt, distinct.get(), {MVLDB_TEXT}, c.limit, {7, 1 << 10, 3});
            size_t batches = 0;
            EXPECT_EQ(ReadAll(reader, 1, &batches), std::vector<std::string>(expected.begin(), expected.begin() + (long)c.rows));
            EXPECT_EQ(reader.Code(), c.code);
            EXPECT_GE(batches, c.rows / 7);
        }
}

// A limit at a batch's edge, one row either side of it, and at the rows' number on an edge: the
// rows up to the limit, and the more shown only when a row beyond it came.
TEST(RowReaderTest, ALimitAtABatchsEdgeKeepsItsRows) {
    MemoryDb m;
    m.exec("CREATE TABLE t(a, b); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 32) "
           "INSERT INTO t SELECT i, 'r' || i FROM c");
    for (long limit : {0L, 7L, 8L, 9L, 15L, 16L, 17L, 31L, 32L, 33L})
        for (bool ours : {false, true}) {
            SCOPED_TRACE("limit " + std::to_string(limit) + (ours ? ", distinct here" : ""));
            Statement plain(m.db, "SELECT a, b FROM t");
            std::unique_ptr<DistinctRows> distinct = ours ? DistinctRows::Open(m.db, Cube("t", {"a", "b"})) : nullptr;
            ASSERT_EQ(!!distinct, ours);
            // Eight rows of two cells a batch.
            RowReader reader(m.db, plain.stmt, distinct.get(), {MVLDB_DOUBLE, MVLDB_TEXT}, limit, {16, 1 << 10, 2});
            const std::vector<std::string> rows = ReadAll(reader, 2);
            const size_t expected = limit > 0 && limit < 32 ? (size_t)limit : 32;
            ASSERT_EQ(rows.size(), expected);
            for (size_t i = 0; i < rows.size(); ++i)
                EXPECT_EQ(rows[i], "n:" + std::to_string((double)(i + 1)) + "|t:r" + std::to_string(i + 1));
            EXPECT_EQ(reader.Code(), limit > 0 && limit < 32 ? SQLITE_ROW : SQLITE_DONE);
        }
}

// Texts larger than a batch's room for texts, one row larger than a whole batch, repeats of them
// dropped between (their texts with them), and a text cut at its NUL: each row whole, in order.
TEST(RowReaderTest, TextsLargerThanABatchArriveWhole) {
    MemoryDb m;
    m.exec("CREATE TABLE t(a, b)");
    m.exec("INSERT INTO t VALUES (printf('%.*c', 100000, 'a'), 1), (printf('%.*c', 100000, 'a'), 1), ('s', 2),"
           "(printf('%.*c', 70000, 'b') || char(0) || 'tail', 3), (printf('%.*c', 100000, 'a'), 1.0),"
           "(printf('%.*c', 200000, 'c'), printf('%.*c', 200000, 'd')), ('s', 2)");
    const std::string a(100000, 'a'), b(70000, 'b'), c(200000, 'c');
    const std::vector<std::string> all = {"t:" + a + "|n:1.000000", "t:" + a + "|n:1.000000", "t:s|n:2.000000",
                                          "t:" + b + "|n:3.000000", "t:" + a + "|n:1.000000", "t:" + c + "|null",
                                          "t:s|n:2.000000"};
    // SQLite's DISTINCT keeps the first of the equal rows (1.0 equals 1); the NUL's tail keeps its row apart.
    const std::vector<std::string> distinct = {all[0], all[2], all[3], all[5]};
    for (const server::ReaderLimits limits : {server::ReaderLimits{}, server::ReaderLimits{4, 1 << 10, 2}}) {
        SCOPED_TRACE("text bytes per batch " + std::to_string(limits.textBytesPerBatch));
        {
            Statement plain(m.db, "SELECT a, b FROM t");
            RowReader reader(m.db, plain.stmt, nullptr, {MVLDB_TEXT, MVLDB_DOUBLE}, 0, limits);
            EXPECT_EQ(ReadAll(reader, 2), all);
        }
        std::unique_ptr<DistinctRows> ours = DistinctRows::Open(m.db, Cube("t", {"a", "b"}));
        ASSERT_TRUE(ours);
        RowReader reader(m.db, nullptr, ours.get(), {MVLDB_TEXT, MVLDB_DOUBLE}, 0, limits);
        EXPECT_EQ(ReadAll(reader, 2), distinct);
    }
}

// A source failing part way hands over every row before the failure, then SQLite's code and
// message; a failure the reader throws (a repeat that cannot be read again) comes after the rows
// before it too.
TEST(RowReaderTest, ASourceFailingPartWayGivesTheRowsBeforeThenTheFailure) {
    MemoryDb m;
    m.exec("CREATE TABLE t(a INTEGER, b TEXT); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
           "WHERE i < 300) INSERT INTO t SELECT i, CASE WHEN i > 200 THEN 'not json' ELSE '[' || i || ']' END FROM c");
    {
        Statement plain(m.db, "SELECT json(b) FROM t");
        RowReader reader(m.db, plain.stmt, nullptr, {MVLDB_TEXT}, 0, {16, 1 << 10, 2});
        EXPECT_EQ(ReadAll(reader, 1).size(), 200u);
        EXPECT_EQ(reader.Code(), SQLITE_ERROR);
        EXPECT_NE(reader.Error().find("JSON"), std::string::npos) << reader.Error();
    }
    // A deterministic function that fails from its fourth call on: the third row repeats the first,
    // whose reading again calls it the fourth time.
    static std::atomic<int> calls;
    calls = 0;
    ASSERT_EQ(sqlite3_create_function(
                  m.db, "fragile", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                  [](sqlite3_context* context, int, sqlite3_value** args) {
                      if (++calls > 3)
                          sqlite3_result_error(context, "fragile broke", -1);
                      else
                          sqlite3_result_value(context, args[0]);
                  },
                  nullptr, nullptr),
              SQLITE_OK);
    m.exec("CREATE TABLE r(a); INSERT INTO r VALUES (1), (2), (1), (3)");
    std::unique_ptr<DistinctRows> ours = DistinctRows::Open(m.db, Cube("r", {"fragile(a)"}));
    ASSERT_TRUE(ours);
    calls = 0;
    RowReader reader(m.db, nullptr, ours.get(), {MVLDB_DOUBLE}, 0, {1, 1 << 10, 2});
    std::vector<std::string> rows;
    try {
        for (const RowBatch* b; (b = reader.Next());)
            for (size_t r = 0; r < b->rows; ++r)
                rows.push_back(Cell(*b, b->cells[r]));
        ADD_FAILURE() << "no failure";
    } catch (const server::SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("fragile broke"), std::string::npos) << e.what();
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"n:1.000000", "n:2.000000"}));
}

// Rows read before a step that never ends (a source of rows without end, none of them kept) come
// while SQLite steps on, and the reader stopped then is stopped in that step and joined.
TEST(RowReaderTest, RowsBeforeAStepThatNeverEndsArriveAndTheReaderStopsInIt) {
    MemoryDb m;
    Statement endless(m.db, "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000000000000) "
                            "SELECT i FROM c WHERE i < 6");
    RowReader reader(m.db, endless.stmt, nullptr, {MVLDB_DOUBLE}, 0);
    std::vector<std::string> rows;
    while (rows.size() < 5) {
        const RowBatch* b = reader.Next();
        ASSERT_TRUE(b);
        for (size_t r = 0; r < b->rows; ++r)
            rows.push_back(Cell(*b, b->cells[r]));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"n:1.000000", "n:2.000000", "n:3.000000", "n:4.000000", "n:5.000000"}));
}

// Rows read before a long step (a scan that keeps none of the rows it passes) come while it runs,
// whether SQLite or the reader makes the rows distinct: the scan sees that they were taken before it
// ends (half way through, far past the instructions after which a step hands rows over, it waits a
// while for them to be taken, so that a loaded machine cannot make the caller late).
TEST(RowReaderTest, RowsBeforeALongStepArriveWhileItRuns) {
    MemoryDb m;
    m.exec("CREATE TABLE t(a); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 300000) "
           "INSERT INTO t SELECT i FROM c");
    static std::atomic<bool> taken, seen;
    ASSERT_EQ(sqlite3_create_function(
                  m.db, "gate", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                  [](sqlite3_context* context, int, sqlite3_value** args) {
                      const sqlite3_int64 a = sqlite3_value_int64(args[0]);
                      if (a == 150000) {
                          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                          while (!taken && std::chrono::steady_clock::now() < until)
                              std::this_thread::yield();
                      }
                      if (a >= 6 && taken)
                          seen = true;
                      sqlite3_result_int(context, a < 6);
                  },
                  nullptr, nullptr),
              SQLITE_OK);
    for (bool ours : {false, true}) {
        SCOPED_TRACE(ours ? "distinct here" : "distinct by SQLite");
        taken = seen = false;
        CubeSql cube = Cube("t", {"a"});
        cube.tail = " WHERE gate(a)";
        Statement plain(m.db, "SELECT DISTINCT a FROM t WHERE gate(a)");
        std::unique_ptr<DistinctRows> distinct = ours ? DistinctRows::Open(m.db, cube) : nullptr;
        ASSERT_EQ(!!distinct, ours);
        RowReader reader(m.db, plain.stmt, distinct.get(), {MVLDB_DOUBLE}, 0);
        std::vector<std::string> rows;
        while (rows.size() < 5) {
            const RowBatch* b = reader.Next();
            ASSERT_TRUE(b);
            for (size_t r = 0; r < b->rows; ++r)
                rows.push_back(Cell(*b, b->cells[r]));
        }
        taken = true;
        EXPECT_EQ(reader.Next(), nullptr);
        EXPECT_TRUE(seen) << "the rows came only once the scan had ended";
        EXPECT_EQ(rows, (std::vector<std::string>{"n:1.000000", "n:2.000000", "n:3.000000", "n:4.000000", "n:5.000000"}));
    }
}

// A reader whose rows are not taken reads no further than the batches that go round, and one
// stopped then, or with a batch half taken, or before its first row, is joined at once.
TEST(RowReaderTest, WhatIsReadAheadStaysWithinTheBatchesAndAStoppedReaderIsJoined) {
    MemoryDb m;
    static std::atomic<long> read;
    ASSERT_EQ(sqlite3_create_function(
                  m.db, "counted", 1, SQLITE_UTF8, nullptr,
                  [](sqlite3_context* context, int, sqlite3_value** args) {
                      ++read;
                      sqlite3_result_value(context, args[0]);
                  },
                  nullptr, nullptr),
              SQLITE_OK);
    m.exec("CREATE TABLE t(a); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100000) "
           "INSERT INTO t SELECT i FROM c");
    for (int taken : {0, 1, 2}) {
        SCOPED_TRACE(std::to_string(taken) + " batches taken");
        read = 0;
        Statement plain(m.db, "SELECT counted(a) FROM t");
        {
            // Batches of 10 rows, 3 going round: the reader fills at most those the caller does not
            // hold (it gives one back as it takes the next).
            RowReader reader(m.db, plain.stmt, nullptr, {MVLDB_DOUBLE}, 0, {10, 1 << 10, 3});
            for (int i = 0; i < taken; ++i)
                ASSERT_TRUE(reader.Next());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_LE(read.load(), 10 * (2 + std::max(taken - 1, 0)));
            EXPECT_GE(read.load(), 10 * taken);
        }
        EXPECT_LT(read.load(), 1000) << "the reader went on";
    }
}

} // namespace
