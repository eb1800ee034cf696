// The distinct rows of a query without measures, found without SQLite's DISTINCT, against
// SQLite's own DISTINCT over the same rows: values that are equal and values that only look so,
// with the real hash and with one under which every row collides, and the tables and
// expressions for which SQLite must do it itself.
#include "DistinctRows.h"
#include "Sqlite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using server::CubeSql;
using server::DistinctRows;

struct MemoryDb {
    sqlite3* db = nullptr;
    explicit MemoryDb(const char* encoding = nullptr) {
        sqlite3_open(":memory:", &db);
        if (encoding)
            exec(std::string("PRAGMA encoding = '") + encoding + "'");
    }
    ~MemoryDb() { sqlite3_close(db); }
    void exec(const std::string& sql) {
        char* err = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
        sqlite3_free(err);
    }
};

CubeSql Cube(const std::string& table, const std::vector<std::string>& expressions, const std::string& tail = "",
             const std::vector<server::SqlParameter>& parameters = {}) {
    CubeSql cube;
    std::string list;
    for (const auto& e : expressions)
        list += (list.empty() ? "" : ", ") + e;
    cube.sql = "SELECT DISTINCT " + list + " FROM " + server::QuoteIdentifier(table) + tail;
    cube.distinct = true;
    cube.table = table;
    cube.expressions = expressions;
    cube.tail = tail;
    cube.parameters = parameters;
    // The sort expressions, as the query's SQL is built: "ORDER BY e ASC, f DESC".
    const size_t order = tail.find(" ORDER BY ");
    for (size_t at = order == std::string::npos ? order : order + 10; at != std::string::npos;) {
        const size_t comma = tail.find(", ", at);
        std::string sort = tail.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        for (const char* way : {" ASC", " DESC"})
            if (sort.size() > std::strlen(way) && sort.compare(sort.size() - std::strlen(way), std::string::npos, way) == 0)
                sort.resize(sort.size() - std::strlen(way));
        cube.sorts.push_back(sort);
        at = comma == std::string::npos ? comma : comma + 2;
    }
    return cube;
}

std::string Hex(const void* p, int n) {
    std::string out;
    char b[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", static_cast<const unsigned char*>(p)[i]);
        out += b;
    }
    return out;
}

// A value as equality sees it: a number by its exact value (a whole real as that integer), a
// text or a blob by its bytes, each kind apart.
std::string Value(sqlite3_stmt* stmt, int c) {
    char b[64];
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_NULL:
        return "null";
    case SQLITE_INTEGER:
        return "n:" + std::to_string(sqlite3_column_int64(stmt, c));
    case SQLITE_FLOAT: {
        double r = sqlite3_column_double(stmt, c);
        if (r >= -9223372036854775808.0 && r < 9223372036854775808.0 && r == (double)(sqlite3_int64)r)
            return "n:" + std::to_string((sqlite3_int64)r);
        std::snprintf(b, sizeof b, "n:%a", r);
        return b;
    }
    case SQLITE_TEXT: {
        const unsigned char* t = sqlite3_column_text(stmt, c);
        return "t:" + Hex(t, sqlite3_column_bytes(stmt, c));
    }
    default: {
        const void* p = sqlite3_column_blob(stmt, c);
        return "b:" + Hex(p, sqlite3_column_bytes(stmt, c));
    }
    }
}

std::string Row(sqlite3_stmt* stmt, int columns) {
    std::string row;
    for (int c = 0; c < columns; ++c)
        row += (c ? "|" : "") + Value(stmt, c);
    return row;
}

std::vector<std::string> SqliteRows(sqlite3* db, const CubeSql& cube, long limit = 0) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, cube.sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    server::BindParameters(stmt, cube.parameters);
    std::vector<std::string> rows;
    while ((limit == 0 || (long)rows.size() < limit) && sqlite3_step(stmt) == SQLITE_ROW)
        rows.push_back(Row(stmt, (int)cube.expressions.size()));
    sqlite3_finalize(stmt);
    return rows;
}

const server::DistinctBudget kUnlimited{1L << 40, 1L << 40, (size_t)1 << 40};

// Steps the distinct rows as the fetch does, up to limit rows (0 for all): their number, or -1
// when the pass outran its budget; the rows given, into rows when asked.
long Fetch(DistinctRows& distinct, int columns, long limit = 0, std::vector<std::string>* rows = nullptr) {
    long n = 0;
    int rc = SQLITE_DONE;
    while ((limit == 0 || n < limit) && (rc = distinct.Step()) == SQLITE_ROW) {
        ++n;
        if (rows)
            rows->push_back(Row(distinct.statement(), columns));
    }
    EXPECT_TRUE(rc == SQLITE_ROW || rc == SQLITE_DONE || rc == DistinctRows::kOverBudget) << rc;
    return rc == DistinctRows::kOverBudget ? -1 : n;
}

// Our rows, and their count.
std::vector<std::string> OurRows(sqlite3* db, const CubeSql& cube, server::RowHash hash, long& count,
                                 long limit = 0) {
    std::vector<std::string> rows;
    // Hashes that meet this often would outrun the budget.
    std::unique_ptr<DistinctRows> distinct = DistinctRows::Open(db, cube, hash, kUnlimited);
    EXPECT_NE(distinct, nullptr);
    if (!distinct)
        return rows;
    count = Fetch(*distinct, (int)cube.expressions.size(), limit, &rows);
    return rows;
}

std::uint64_t Collide(sqlite3_stmt*, int, std::uint64_t) {
    return 42;
}

const struct {
    const char* name;
    server::RowHash hash;
} kHashes[] = {{"real hash", &server::HashRow}, {"every row collides", &Collide}};

// Few hashes, so that most rows meet rows of other values.
std::uint64_t Coarse(sqlite3_stmt* stmt, int columns, std::uint64_t seed) {
    return server::HashRow(stmt, columns, seed) % 8;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Pairs of values, each put in a row of its own; equal says whether DISTINCT keeps one of them.
struct Pair {
    const char* a;
    const char* b;
    bool equal;
};
const Pair kPairs[] = {
    {"1", "1.0", true},
    {"0", "-0.0", true},
    {"0.0", "-0.0", true},
    {"-1", "-1.0", true},
    {"9007199254740992", "9007199254740992.0", true},   // 2^53
    {"9007199254740993", "9007199254740992.0", false},  // 2^53 + 1 is no real
    {"9007199254740993", "9007199254740993.0", false},  // the real rounds to 2^53
    {"9223372036854775807", "9223372036854775807.0", false}, // the real is 2^63
    {"-9223372036854775808", "-9223372036854775808.0", true}, // -2^63 is both
    {"9223372036854775807", "9223372036854775807", true},
    {"1.5", "1.5", true},
    {"1.5", "1", false},
    {"0.1 + 0.2", "0.3", false},
    {"1e300", "1e300", true},
    {"9e999", "9e999", true},  // infinity
    {"9e999", "-9e999", false},
    {"NULL", "NULL", true},
    {"NULL", "0", false},
    {"NULL", "''", false},
    {"''", "''", true},
    {"''", "x''", false},
    {"x''", "x''", true},
    {"'1'", "1", false},
    {"'1.0'", "1.0", false},
    {"'abc'", "x'616263'", false},
    {"'abc'", "CAST(x'616263' AS TEXT)", true},
    {"'abc'", "'ABC'", false},
    {"'abc'", "'abc '", false},
    {"'a' || char(0) || 'b'", "'a' || char(0) || 'b'", true},
    {"'a' || char(0) || 'b'", "'a' || char(0) || 'c'", false},
    {"'a' || char(0)", "'a'", false},
    {"x'00'", "x'00'", true},
    {"x'0001'", "x'00'", false},
    {"'é'", "'é'", true},
    {"'é'", "'e' || char(769)", false}, // the same letter, other bytes
};

TEST(DistinctRowsTest, PairsOfValuesAreEqualExactlyWhenSqliteDistinctFindsThemSo) {
    for (const auto& hash : kHashes) {
        for (const Pair& p : kPairs) {
            SCOPED_TRACE(std::string(hash.name) + ": " + p.a + " against " + p.b);
            MemoryDb m;
            m.exec("CREATE TABLE t(x)");
            m.exec(std::string("INSERT INTO t VALUES (") + p.a + "), (" + p.b + ")");
            const CubeSql cube = Cube("t", {"t.x"});
            const std::vector<std::string> sqlite = SqliteRows(m.db, cube);
            ASSERT_EQ(sqlite.size(), p.equal ? 1u : 2u) << "the case itself is wrong";
            long count = -1;
            EXPECT_EQ(Sorted(OurRows(m.db, cube, hash.hash, count)), Sorted(sqlite));
            EXPECT_EQ(count, (long)sqlite.size());
        }
    }
}

// Every pair of the values above as the two columns of a row, each row twice over, with hashes
// that meet often.
TEST(DistinctRowsTest, RowsOfSeveralColumnsMatchSqliteDistinct) {
    MemoryDb m;
    m.exec("CREATE TABLE t(x, y, z)");
    std::vector<std::string> values;
    for (const Pair& p : kPairs) {
        values.push_back(p.a);
        values.push_back(p.b);
    }
    for (int copy = 0; copy < 2; ++copy)
        for (const std::string& x : values)
            for (const std::string& y : values)
                m.exec("INSERT INTO t VALUES (" + x + ", " + y + ", " + std::to_string(copy) + ")");
    const struct {
        const char* name;
        server::RowHash hash;
    } hashes[] = {{"real hash", &server::HashRow}, {"eight hashes", &Coarse}};
    for (const auto& hash : hashes) {
        SCOPED_TRACE(hash.name);
        const CubeSql cube = Cube("t", {"t.x", "t.y"});
        const std::vector<std::string> sqlite = SqliteRows(m.db, cube);
        long count = -1;
        EXPECT_EQ(Sorted(OurRows(m.db, cube, hash.hash, count)), Sorted(sqlite));
        EXPECT_EQ(count, (long)sqlite.size());
    }
}

// Sorted and filtered queries with bound values, and a maximum that falls among repeats: the
// same rows in the same order as SQLite's, and a count that stops at the limit.
TEST(DistinctRowsTest, OrderWhereAndLimitGiveSqlitesRows) {
    MemoryDb m;
    m.exec("CREATE TABLE sales(country TEXT, city TEXT, amount REAL, year INTEGER)");
    const char* cities[][2] = {{"France", "Lyon"}, {"France", "Paris"}, {"Italy", "Turin"},
                               {"Germany", "Munich"}, {"Germany", "Hamburg"}, {"Portugal", "Porto"}};
    for (int i = 0; i < 60; ++i) {
        const auto& c = cities[(i * 7) % 6];
        m.exec(std::string("INSERT INTO sales VALUES ('") + c[0] + "', '" + c[1] + "', " +
               std::to_string(i % 4) + (i % 3 ? ".0" : "") + ", " + std::to_string(2020 + i % 3) + ")");
    }
    server::SqlParameter france{false, 0.0, "France"}, year{true, 2021.0, ""};
    const struct {
        CubeSql cube;
        long limit;
        bool ordered;
    } cases[] = {
        {Cube("sales", {"sales.country"}), 0, false},
        {Cube("sales", {"sales.country"}, " ORDER BY sales.country DESC"), 0, true},
        {Cube("sales", {"sales.country", "sales.city"}, " ORDER BY sales.country ASC, sales.city DESC"), 0, true},
        {Cube("sales", {"sales.city"}, " WHERE sales.country <> ? AND sales.year >= ? ORDER BY sales.city ASC",
              {france, year}),
         0, true},
        {Cube("sales", {"sales.amount", "sales.year"}, " ORDER BY sales.amount ASC, sales.year DESC"), 0, true},
        {Cube("sales", {"sales.amount * 2", "sales.year - 2020"}), 0, false},
        {Cube("sales", {"sales.country"}, " ORDER BY sales.country ASC"), 3, true},
        {Cube("sales", {"sales.country", "sales.year"}, " WHERE sales.country = ? ORDER BY sales.year ASC", {france}),
         2, true},
        {Cube("sales", {"sales.city"}), 6, false}, // exactly every city
    };
    for (const auto& hash : kHashes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(hash.name) + ": " + c.cube.sql + " limit " + std::to_string(c.limit));
            ASSERT_GT(SqliteRows(m.db, c.cube).size(), 1u);
            long count = -1;
            // As the fetch asks: one row past the maximum, to know whether the result is partial.
            const std::vector<std::string> ours =
                OurRows(m.db, c.cube, hash.hash, count, c.limit ? c.limit + 1 : 0);
            const std::vector<std::string> sqliteOneMore = SqliteRows(m.db, c.cube, c.limit ? c.limit + 1 : 0);
            if (c.ordered)
                EXPECT_EQ(ours, sqliteOneMore);
            else
                EXPECT_EQ(Sorted(ours), Sorted(sqliteOneMore));
            EXPECT_EQ(count, (long)sqliteOneMore.size());
        }
    }
}

// Sources shaped to catch the pass out: each case against SQLite's own DISTINCT over the same
// data, rows in SQLite's order (sorted only where SQLite's own order is chance), the count, and the
// maximum at and around the distinct count. A case may leave the rows to SQLite (Open gives null);
// where it does not, the rows must be SQLite's.
TEST(DistinctRowsTest, OddSourcesAndExpressionsGiveSqlitesRowsInSqlitesOrder) {
    const char* kNumbers = "CREATE TABLE r(x INTEGER PRIMARY KEY, y); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL "
                           "SELECT i + 1 FROM c WHERE i < 200) INSERT INTO r SELECT i, i % 7 FROM c";
    const struct {
        const char* schema;
        CubeSql cube;
        bool ordered; // SQLite's order is the answer, not chance
        long limit = 0;
    } cases[] = {
        // SQLite keeps each combination's first row in the order it reads the table, then sorts
        // those by the unselected object; the first row in the sorted order may be another one.
        {"CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 5), (2, 3), (1, 1)", Cube("t", {"t.a"}, " ORDER BY t.b ASC"),
         true},
        {kNumbers, Cube("r", {"r.y"}, " ORDER BY r.x DESC"), true},
        {kNumbers, Cube("r", {"r.y % 3"}, " ORDER BY r.y ASC"), true},
        // An index lets SQLite's DISTINCT read in the index's order where the plain SELECT does not.
        {"CREATE TABLE t(a, b); CREATE INDEX ia ON t(a); INSERT INTO t VALUES (2, 1), (1, 1), (2, 2)",
         Cube("t", {"t.a"}, " WHERE t.b > 0"), true},
        {"CREATE TABLE t(a, b); CREATE INDEX iab ON t(a, b); INSERT INTO t VALUES (2, 1), (1, 2), (1, 1), (2, 1)",
         Cube("t", {"t.b", "t.a"}), true},
        // Not deterministic: reading the earlier row again gives another value.
        {kNumbers, Cube("r", {"abs(random()) % 2"}), false},
        // One object's expression that is two columns: the rowid is then not where it is looked for.
        {"CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 1), (1, 1), (1, 2)", Cube("t", {"t.a, t.b"}), true},
        // A '?' of the expression's own takes the rowid meant for the reading of the earlier row.
        {"CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 1), (1, 2), (2, 3)", Cube("t", {"coalesce(?, t.a)"}), true},
        // These hold.
        {"CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 1), (1, 1), (1, 2)", Cube("t", {"t.a AS rowid"}), true},
        {"CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 1), (1, 1), (2, 2)", Cube("t", {"t.a /* , t.b */"}), true},
        {"CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 1), (1, 1), (2, 2)", Cube("t", {"t.a -- , t.b\n"}), true},
        {"CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 1), (1, 1), (2, 2)", Cube("t", {"t.a"}, " WHERE t.a > 0 --"),
         true},
        {"CREATE TABLE t(\"select\" TEXT, \"a b\"); INSERT INTO t VALUES ('x', 1), ('x', 1), ('y', 2)",
         Cube("t", {"t.\"select\"", "t.\"a b\""}), true},
        {"CREATE TABLE t(a); INSERT INTO t VALUES (1), ('1'), (1.0), (x'31'), ('1.0'), (NULL), (NULL), (1)",
         Cube("t", {"t.a"}), true},
        {"CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1), (2), (3), (4), (6), (9007199254740993), "
         "(9007199254740992)",
         Cube("t", {"t.a / 2", "t.a * 1.0", "CAST(t.a AS REAL)", "t.a / 2.0"}), true},
        {"CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1), (2), (3), (4), (6), (9007199254740993), "
         "(9007199254740992)",
         Cube("t", {"CAST(t.a AS REAL)"}), true},
        {"CREATE TABLE t(a); INSERT INTO t VALUES (0), (-0.0), (0.0), (1e308 * 10), (-1e308 * 10), (1e308 * 10)",
         Cube("t", {"t.a"}), true},
        {"CREATE TABLE t(a, b AS (a * 2), c AS (a || 'x') STORED); INSERT INTO t(a) VALUES (1), (1), (2)",
         Cube("t", {"t.b", "t.c"}), true},
        {"CREATE TABLE t(a); CREATE TABLE u(b TEXT COLLATE NOCASE); INSERT INTO t VALUES ('A'), ('a'), ('b'); "
         "INSERT INTO u VALUES ('a')",
         Cube("t", {"t.a IN u"}), true},
        {"CREATE TABLE t(a); INSERT INTO t VALUES (1), (2), (2)", Cube("t", {"max(t.a)"}), true},
        {"CREATE TABLE t(a); INSERT INTO t VALUES (1), (2), (2)", Cube("t", {"count(*)", "changes()"}), true},
        {"CREATE TABLE t(a); INSERT INTO t VALUES (1), (2), (2)", Cube("t", {"t.a", "typeof(t.a)"}), true},
        {"CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 1), (1, 1), (2, 1), (2, 1)",
         Cube("t", {"t.a"}, " ORDER BY t.a DESC, t.b ASC"), true},
        {kNumbers, Cube("r", {"r.y % 2", "r.y"}, " ORDER BY r.y % 2 DESC"), true},
        {kNumbers, Cube("r", {"r.y % 2", "r.x % 5"}, " WHERE r.x > ? ORDER BY r.y % 2 ASC", {{true, 20.0, ""}}),
         true},
        {"CREATE TABLE t(a, b, c); CREATE INDEX ib ON t(b); INSERT INTO t VALUES (2, 1, 0), (1, 2, 0), (1, 1, 0)",
         Cube("t", {"t.a"}, " ORDER BY t.b DESC"), true},
        {"CREATE TABLE t(a INTEGER PRIMARY KEY, b); INSERT INTO t VALUES (3, 1), (1, 2), (2, 1)",
         Cube("t", {"t.b"}, " ORDER BY t.b ASC"), true},
        {"CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 'x'), (1.0, 'y'), (1, 'x')",
         Cube("t", {"t.a", "typeof(t.a)"}, " ORDER BY t.a ASC"), true},
        // The maximum at, under and over the distinct count, with repeats before and after it.
        {kNumbers, Cube("r", {"r.y"}), true, 7},
        {kNumbers, Cube("r", {"r.y"}), true, 6},
        {kNumbers, Cube("r", {"r.y"}), true, 8},
        {kNumbers, Cube("r", {"r.y"}, " ORDER BY r.y DESC"), true, 7},
        {kNumbers, Cube("r", {"r.y"}, " WHERE r.x > 190 ORDER BY r.y ASC"), true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.schema) + " / " + c.cube.sql + " limit " + std::to_string(c.limit));
        MemoryDb m;
        m.exec(c.schema);
        const long limit = c.limit ? c.limit + 1 : 0; // as the fetch asks
        const std::vector<std::string> sqlite = SqliteRows(m.db, c.cube, limit);
        std::unique_ptr<DistinctRows> distinct = DistinctRows::Open(m.db, c.cube);
        if (!distinct)
            continue; // SQLite's own DISTINCT runs
        std::vector<std::string> ours;
        const long count = Fetch(*distinct, (int)c.cube.expressions.size(), limit, &ours);
        EXPECT_EQ(c.ordered ? ours : Sorted(ours), c.ordered ? sqlite : Sorted(sqlite));
        EXPECT_EQ(count, (long)sqlite.size());
    }
}

// A statement SQLite's DISTINCT refuses must not become one that runs once the rowid is added:
// here a sort by the column number 2 of a single column. The fetch must fail as before (SQLite's
// DISTINCT, or an error here).
TEST(DistinctRowsTest, WhatSqlitesDistinctRefusesIsNotRunHere) {
    const struct {
        CubeSql cube;
    } cases[] = {
        {Cube("t", {"t.a"}, " ORDER BY 2 ASC")},
        {Cube("t", {"t.a", "t.b"}, " ORDER BY 3 DESC")},
        {Cube("t", {"t.a --"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cube.sql);
        MemoryDb m;
        m.exec("CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 1), (1, 2), (2, 1)");
        sqlite3_stmt* stmt = nullptr;
        EXPECT_NE(sqlite3_prepare_v2(m.db, c.cube.sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << "the case is wrong";
        sqlite3_finalize(stmt);
        try {
            EXPECT_TRUE(DistinctRows::Open(m.db, c.cube) == nullptr) << "runs here";
        } catch (const server::SqlError&) {
        }
    }
}

// Rows shaped so that every one has the same hash as the first (the hash is fixed and can be
// undone a step at a time): all of them distinct, all kept. Each row is compared with every row
// before it, so the count's time grows with the square of the rows.
TEST(DistinctRowsTest, RowsShapedToShareOneHashAreAllKept) {
    constexpr std::uint64_t K = 0x9E3779B97F4A7C15ull;
    std::uint64_t inverse = K; // Newton's step doubles the correct low bits
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - K * inverse;
    auto mix = [&](std::uint64_t h, std::uint64_t v) {
        h = (h ^ v) * K;
        return h ^ (h >> 29);
    };
    auto unshift = [](std::uint64_t y) { return y ^ (y >> 29) ^ (y >> 58); };
    const std::uint64_t target = 12345; // the state before the final mixing, for every row
    MemoryDb m;
    m.exec("CREATE TABLE t(a INTEGER, b INTEGER)");
    const int rows = 500;
    m.exec("BEGIN");
    for (int a = 1; a <= rows; ++a) {
        const std::uint64_t h = mix(mix(mix(0, 2), (std::uint64_t)a), 2); // a number, a, a number
        const std::uint64_t b = (unshift(target) * inverse) ^ h;
        m.exec("INSERT INTO t VALUES (" + std::to_string(a) + ", " + std::to_string((sqlite3_int64)b) + ")");
    }
    m.exec("COMMIT");
    const CubeSql cube = Cube("t", {"t.a", "t.b"});
    std::unique_ptr<DistinctRows> distinct = DistinctRows::Open(m.db, cube);
    ASSERT_NE(distinct, nullptr);
    ASSERT_EQ(distinct->Step(), SQLITE_ROW);
    // They share one hash from the seed 0; a fetch seeds its hash at random.
    const std::uint64_t first = server::HashRow(distinct->statement(), 2, 0);
    for (int n = 1; distinct->Step() == SQLITE_ROW; ++n)
        ASSERT_EQ(server::HashRow(distinct->statement(), 2, 0), first) << "row " << n;
    distinct->Rewind();
    EXPECT_EQ(Fetch(*distinct, 2), rows);
}

// A pass that outruns its budget - exact comparisons beyond a few per row read, or more repeats
// than it may pass over - gives up (-1), and the rows are SQLite's DISTINCT's. Within the budget
// the rows are ours and their count exact. The plain shape of a refresh (a table
// without index, plain columns, no sort) is done here.
TEST(DistinctRowsTest, ACountOverItsBudgetLeavesTheRowsToSqlite) {
    MemoryDb m;
    m.exec("CREATE TABLE t(a INTEGER, b TEXT, c REAL)");
    m.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
           "INSERT INTO t SELECT i, 'b' || (i % 3), i * 0.5 FROM n");
    m.exec("CREATE TABLE many(a INTEGER)");
    m.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70000) "
           "INSERT INTO many SELECT i % 3 FROM n");
    const server::DistinctBudget small{2, 16, 100};
    const struct {
        const char* name;
        CubeSql cube;
        server::RowHash hash;
        server::DistinctBudget budget;
        long count; // -1: left to SQLite
    } cases[] = {
        {"every row collides", Cube("t", {"t.a"}), &Collide, small, -1},
        {"many repeats", Cube("t", {"t.b"}), &server::HashRow, small, -1},
        {"repeats within the budget", Cube("t", {"t.b"}), &server::HashRow, {2, 16, 2997}, 3},
        {"one repeat too many", Cube("t", {"t.b"}), &server::HashRow, {2, 16, 2996}, -1},
        {"distinct rows", Cube("t", {"t.a", "t.b", "t.c"}), &server::HashRow, {}, 3000},
        {"repeats under the default budget", Cube("t", {"t.b", "t.c * 0"}), &server::HashRow, {}, 3},
        {"more repeats than the default budget", Cube("many", {"many.a"}), &server::HashRow, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DistinctRows> distinct = DistinctRows::Open(m.db, c.cube, c.hash, c.budget);
        ASSERT_NE(distinct, nullptr);
        EXPECT_EQ(Fetch(*distinct, (int)c.cube.expressions.size()), c.count);
    }
}

// Where our comparison could differ from SQLite's, SQLite makes the rows distinct itself.
TEST(DistinctRowsTest, OnlyPlainRowidTablesOfBinaryTextAreDoneHere) {
    const struct {
        const char* schema;
        const char* encoding;
        const char* table;
        std::vector<std::string> expressions;
        bool ours;
    } cases[] = {
        {"CREATE TABLE t(a TEXT, b REAL)", nullptr, "t", {"t.a", "t.b"}, true},
        {"CREATE TABLE t(a TEXT COLLATE BINARY, b)", nullptr, "t", {"t.a"}, true},
        {"CREATE TABLE \"odd \"\"name\"(a)", nullptr, "odd \"name", {"a"}, true},
        {"CREATE TABLE t(a TEXT, b TEXT COLLATE NOCASE)", nullptr, "t", {"t.a"}, false},
        {"CREATE TABLE t(a TEXT COLLATE RTRIM)", nullptr, "t", {"t.a"}, false},
        {"CREATE TABLE t(a TEXT)", nullptr, "t", {"t.a COLLATE NOCASE"}, false},
        {"CREATE TABLE t(a TEXT)", nullptr, "t", {"t.a", "lower(t.a) collate nocase"}, false},
        {"CREATE TABLE t(a TEXT); CREATE TABLE u(b TEXT COLLATE NOCASE)", nullptr, "t", {"(SELECT b FROM u)"}, false},
        {"CREATE TABLE t(a TEXT)", nullptr, "t", {"t.a", "count(*) OVER ()"}, false},
        {"CREATE TABLE t(a TEXT)", nullptr, "t", {"t.a", "row_number()over(ORDER BY t.a)"}, false},
        {"CREATE TABLE t(overtime TEXT, collated TEXT, selection TEXT)", nullptr, "t",
         {"t.overtime", "t.collated", "t.selection"}, true},
        {"CREATE TABLE Upper(a TEXT)", nullptr, "upper", {"a"}, true},
        {"CREATE TABLE t(a TEXT); CREATE VIEW v AS SELECT a FROM t", nullptr, "v", {"v.a"}, false},
        {"CREATE TABLE t(a TEXT PRIMARY KEY, b) WITHOUT ROWID", nullptr, "t", {"t.a"}, false},
        {"CREATE TABLE t(a TEXT, rowid INTEGER)", nullptr, "t", {"t.a"}, false},
        {"CREATE TABLE t(a TEXT, OID INTEGER)", nullptr, "t", {"t.a"}, false},
        {"CREATE TABLE t(a TEXT, _RowId_ INTEGER)", nullptr, "t", {"t.a"}, false},
        {"CREATE TABLE t(a TEXT)", "UTF-16le", "t", {"t.a"}, false},
        {"CREATE TABLE t(a TEXT); CREATE TEMP TABLE t(b)", nullptr, "t", {"t.a"}, false},
        {"CREATE TABLE t(a TEXT)", nullptr, "missing", {"a"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema + std::string(" / ") + c.expressions.back());
        MemoryDb m(c.encoding);
        m.exec(c.schema);
        EXPECT_EQ(server::CanFindDistinctRows(m.db, c.table, c.expressions), c.ours);
        CubeSql cube = Cube(c.table, c.expressions);
        if (!c.ours)
            EXPECT_EQ(DistinctRows::Open(m.db, cube), nullptr);
        cube.distinct = false; // a query with measures
        EXPECT_EQ(DistinctRows::Open(m.db, cube), nullptr);
    }
}

} // namespace

namespace {

// A function of the test's own that gives another value at each call, whatever its arguments.
void Tick(sqlite3_context* ctx, int, sqlite3_value**) {
    static sqlite3_int64 n = 0;
    sqlite3_result_int64(ctx, ++n % 2);
}
void Same(sqlite3_context* ctx, int, sqlite3_value** argv) { sqlite3_result_value(ctx, argv[0]); }

// Refuses the reading of the table "secret".
int DenySecret(void*, int action, const char* table, const char*, const char*, const char*) {
    return action == SQLITE_READ && table && std::strcmp(table, "secret") == 0 ? SQLITE_DENY : SQLITE_OK;
}

} // namespace

// Expressions whose functions the authorizer names only in part, or not at all, and sorts that
// name a result in other words: where they are done here, the rows, their order and their count
// are SQLite's DISTINCT's.
TEST(DistinctRowsTest, OperatorsOwnFunctionsAndRewordedSortsGiveSqlitesRows) {
    const char* kRows = "CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 'x'), (2, 'y'), (1, 'x'), (3, 'x%'), "
                        "(2, 'Y'), (NULL, 'x'), (1, 'x')";
    const struct {
        const char* schema;
        CubeSql cube;
    } cases[] = {
        {kRows, Cube("t", {"t.a || t.b"})},
        {kRows, Cube("t", {"t.b LIKE 'x!%' ESCAPE '!'"})},
        {kRows, Cube("t", {"t.b GLOB 'x*'"})},
        {kRows, Cube("t", {"CAST(t.a AS TEXT)"})},
        {kRows, Cube("t", {"CASE WHEN t.a > 1 THEN t.b ELSE t.a END"})},
        {kRows, Cube("t", {"t.a IN (1, 3)"})},
        {kRows, Cube("t", {"t.a"}, " WHERE tick(t.a, t.a) = 1")},
        {kRows, Cube("t", {"t.a"}, " WHERE t.b = 'x' ORDER BY t.a ASC")},
        {kRows, Cube("t", {"tick(t.a)"})}, // deterministic with one argument, not with two
        {kRows, Cube("t", {"tick(t.a, 1)"})},
        {kRows, Cube("t", {"same(t.a)"})},
        {kRows, Cube("t", {"t.a", "t.a"})},
        {kRows, Cube("t", {"t.a", "t.a"}, " ORDER BY t.a DESC")},
        {kRows, Cube("t", {"t.a", "t.b"}, " ORDER BY T.A DESC")},
        {kRows, Cube("t", {"t.a", "t.b"}, " ORDER BY (t.a) DESC")},
        {kRows, Cube("t", {"t.a", "t.b"}, " ORDER BY t.a  DESC")},
        {kRows, Cube("t", {"t.a + 0", "t.b"}, " ORDER BY t.a+0 DESC")},
        // A temporary table or view of the same name is what FROM finds.
        {"CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 1), (1, 1); CREATE TEMP TABLE t(a, b); "
         "INSERT INTO temp.t VALUES (2, 2), (2, 2), (3, 3)",
         Cube("t", {"t.a"})},
        {"CREATE TABLE t(a, b); INSERT INTO t VALUES (1, 1), (1, 1); CREATE TEMP VIEW t AS SELECT 5 AS a, 6 AS b",
         Cube("t", {"t.a"})},
        {"CREATE TABLE t(a PRIMARY KEY, b) WITHOUT ROWID; INSERT INTO t VALUES (1, 1), (2, 1)", Cube("t", {"t.b"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.schema) + " / " + c.cube.sql);
        MemoryDb m;
        sqlite3_create_function_v2(m.db, "tick", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &Same, nullptr,
                                   nullptr, nullptr);
        sqlite3_create_function_v2(m.db, "tick", 2, SQLITE_UTF8, nullptr, &Tick, nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(m.db, "same", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &Same, nullptr,
                                   nullptr, nullptr);
        m.exec(c.schema);
        std::unique_ptr<DistinctRows> distinct = DistinctRows::Open(m.db, c.cube);
        if (!distinct)
            continue; // SQLite's own DISTINCT runs
        EXPECT_EQ(c.cube.sql.find("tick(t.a, "), std::string::npos) << "a function not deterministic runs here";
        std::vector<std::string> ours;
        const long count = Fetch(*distinct, (int)c.cube.expressions.size(), 0, &ours);
        const std::vector<std::string> sqlite = SqliteRows(m.db, c.cube);
        EXPECT_EQ(ours, sqlite);
        EXPECT_EQ(count, (long)sqlite.size());
    }
}

// The authorizer that names the functions is the connection's only while the rows' statement is
// prepared: an authorizer the connection had before is in force again afterwards.
TEST(DistinctRowsTest, TheConnectionsOwnAuthorizerIsKept) {
    MemoryDb m;
    m.exec("CREATE TABLE t(a); INSERT INTO t VALUES (1), (1), (2); CREATE TABLE secret(s)");
    auto prepares = [&](const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(m.db, sql, -1, &stmt, nullptr);
        sqlite3_finalize(stmt);
        return rc == SQLITE_OK;
    };
    sqlite3_set_authorizer(m.db, &DenySecret, nullptr);
    ASSERT_FALSE(prepares("SELECT s FROM secret"));
    {
        std::unique_ptr<DistinctRows> distinct = DistinctRows::Open(m.db, Cube("t", {"t.a"}));
        ASSERT_NE(distinct, nullptr);
        EXPECT_EQ(Fetch(*distinct, 1), 2);
    }
    EXPECT_FALSE(prepares("SELECT s FROM secret")) << "the connection's authorizer is gone";
    // A connection without one is left without one.
    sqlite3_set_authorizer(m.db, nullptr, nullptr);
    ASSERT_NE(DistinctRows::Open(m.db, Cube("t", {"t.a"})), nullptr);
    EXPECT_TRUE(prepares("SELECT s FROM secret"));
}

// Refuses the reading of the rowid of the table "t", which only the rows found here read.
int DenyRowid(void*, int action, const char* table, const char* column, const char*, const char*) {
    return action == SQLITE_READ && table && std::strcmp(table, "t") == 0 && column &&
                   sqlite3_stricmp(column, "rowid") == 0
               ? SQLITE_DENY
               : SQLITE_OK;
}

// The connection's authorizer rules our statements as it rules SQLite's: one it refuses leaves the
// rows to SQLite's DISTINCT, which it allows, rather than failing the fetch.
TEST(DistinctRowsTest, StatementsTheConnectionsAuthorizerRefusesLeaveTheRowsToSqlite) {
    MemoryDb m;
    m.exec("CREATE TABLE t(a); INSERT INTO t VALUES (1), (1), (2)");
    sqlite3_set_authorizer(m.db, &DenyRowid, nullptr);
    const CubeSql cube = Cube("t", {"t.a"});
    ASSERT_EQ(SqliteRows(m.db, cube).size(), 2u);
    EXPECT_EQ(DistinctRows::Open(m.db, cube), nullptr);
}

// The budget at its very edge: five distinct rows under one hash cost 0 + 1 + 2 + 3 + 4
// comparisons, the last four on the last row; a repeat on the last row; a maximum that stops the
// pass before what would outrun the budget.
TEST(DistinctRowsTest, TheBudgetHoldsToItsLastComparisonAndRepeat) {
    MemoryDb m;
    m.exec("CREATE TABLE d(a); INSERT INTO d VALUES (1), (2), (3), (4), (5)");
    m.exec("CREATE TABLE r(a); INSERT INTO r VALUES (1), (2), (1)");
    const struct {
        const char* name;
        CubeSql cube;
        server::RowHash hash;
        server::DistinctBudget budget;
        long limit;
        long count; // -1: left to SQLite
    } cases[] = {
        {"comparisons exactly the slack", Cube("d", {"d.a"}), &Collide, {0, 10, 100}, 0, 5},
        {"one comparison over, on the last row", Cube("d", {"d.a"}), &Collide, {0, 9, 100}, 0, -1},
        {"comparisons exactly two a row", Cube("d", {"d.a"}), &Collide, {2, 0, 100}, 0, 5},
        {"the maximum the last row", Cube("d", {"d.a"}), &Collide, {0, 10, 100}, 5, 5},
        {"a maximum before the costly rows", Cube("d", {"d.a"}), &Collide, {0, 6, 100}, 4, 4},
        {"a maximum after one comparison over", Cube("d", {"d.a"}), &Collide, {0, 5, 100}, 4, -1},
        {"a repeat on the last row, none allowed", Cube("r", {"r.a"}), &server::HashRow, {2, 16, 0}, 0, -1},
        {"a repeat on the last row, one allowed", Cube("r", {"r.a"}), &server::HashRow, {2, 16, 1}, 0, 2},
        {"a maximum before the repeat", Cube("r", {"r.a"}), &server::HashRow, {2, 16, 0}, 2, 2},
        {"a maximum past the rows", Cube("r", {"r.a"}), &server::HashRow, {2, 16, 0}, 3, -1},
        // The repeat is compared with one or both earlier rows, as the hash table lists them.
        {"a repeat compared under one hash", Cube("r", {"r.a"}), &Collide, {0, 3, 1}, 0, 2},
        {"a repeat one comparison short", Cube("r", {"r.a"}), &Collide, {0, 1, 1}, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<DistinctRows> distinct = DistinctRows::Open(m.db, c.cube, c.hash, c.budget);
        ASSERT_NE(distinct, nullptr);
        std::vector<std::string> ours;
        const long count = Fetch(*distinct, 1, c.limit, &ours);
        EXPECT_EQ(count, c.count);
        if (count < 0)
            continue;
        EXPECT_EQ(count, (long)SqliteRows(m.db, c.cube, c.limit).size());
        EXPECT_EQ(ours, SqliteRows(m.db, c.cube, c.limit));
    }
}
