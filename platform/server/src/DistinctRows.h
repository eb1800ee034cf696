// The distinct rows of a query without measures, found without SQLite's DISTINCT: that builds a
// temporary index of every whole row, written out to a file. Here one pass steps the plain SELECT
// and remembers only a hash and the rowid of each row kept; a row whose hash came before is
// compared exactly with the earlier row, read again by its rowid, and passed over when they are
// equal. The pass must run in one read transaction.
#pragma once

#include "DataProviderSql.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

// A hash of the first `columns` values of a statement's current row, from a seed.
using RowHash = std::uint64_t (*)(sqlite3_stmt* stmt, int columns, std::uint64_t seed);

// Rows equal as DISTINCT sees them hash alike: a NULL as a NULL, an integral real within the range
// of a 64-bit integer as that integer, any other real by its bits, texts and blobs by their bytes,
// each kind apart. Each fetch takes a seed of its own, so that no rows can be shaped beforehand to
// share one hash.
std::uint64_t HashRow(sqlite3_stmt* stmt, int columns, std::uint64_t seed);

// Whether value a of one statement's row equals value b of another's as DISTINCT compares them
// (BINARY collation): NULLs are equal, numbers by their exact value whatever their kind, texts and
// blobs by their bytes, and a text never equals a blob or a number.
bool SameValue(sqlite3_stmt* one, int a, sqlite3_stmt* other, int b);

// Whether the distinct rows of these expressions over the table are the same set when found here
// as SQLite's DISTINCT gives: a rowid table of the main database (no view, virtual table or table
// WITHOUT ROWID, no column that hides the rowid's names) whose columns all collate BINARY, no
// expression that brings a collation or another table of its own, and texts held as UTF-8.
bool CanFindDistinctRows(sqlite3* db, const std::string& table, const std::vector<std::string>& expressions);

// What the pass may spend before it leaves the rows to SQLite's DISTINCT: exact comparisons (a
// flood of rows sharing a hash makes them grow with the square of the rows), and repeats passed
// over (each costs a reading again).
struct DistinctBudget {
    long comparisonsPerRow = 2; // beyond the slack, for each row read
    long comparisonSlack = 1024;
    size_t repeats = 65536;
};

class DistinctRows {
public:
    // What Step gives once the pass has outrun its budget.
    static constexpr int kOverBudget = -1;

    // Null when the cube has measures or its rows must be made distinct by SQLite. Throws SqlError
    // when SQLite's own statement cannot be prepared or ours cannot be bound.
    static std::unique_ptr<DistinctRows> Open(sqlite3* db, const CubeSql& cube, RowHash hash = HashRow,
                                              DistinctBudget budget = {});
    ~DistinctRows();
    DistinctRows(const DistinctRows&) = delete;
    DistinctRows& operator=(const DistinctRows&) = delete;

    // As sqlite3_step over the distinct rows: SQLITE_ROW for each row unlike every row before it,
    // SQLITE_DONE at the end, SQLite's error code when it fails. kOverBudget (and from then on)
    // when the pass outruns its budget: the rows given so far are SQLite's first ones, yet the
    // rest must come from SQLite's DISTINCT, from the start. Throws SqlError when a value cannot
    // be read.
    int Step();
    // As Step, with the hash of each row read given by hash() (called with the row current, so
    // that the caller can read its values once, for their hash and for itself): rows equal as
    // DISTINCT sees them must hash alike, as HashValue makes them from seed().
    template <class Hash> int Step(Hash&& hash) {
        return Step(hash, [] {});
    }
    // As Step(hash), with passed() called for each row passed over as a repeat, before the next
    // row is read.
    template <class Hash, class Passed> int Step(Hash&& hash, Passed&& passed) {
        if (m_over)
            return kOverBudget;
        for (;;) {
            const int rc = sqlite3_step(m_rows);
            if (rc != SQLITE_ROW)
                return rc;
            const int kept = Keep(hash());
            if (kept != 0)
                return kept;
            passed();
        }
    }
    std::uint64_t seed() const { return m_seed; }
    // From the first row again, with nothing seen.
    void Rewind();
    // The statement stepped; its row's first columns are the cube's.
    sqlite3_stmt* statement() const { return m_rows; }

private:
    DistinctRows(sqlite3* db, int columns, RowHash hash, DistinctBudget budget)
        : m_db(db), m_columns(columns), m_hash(hash), m_budget(budget) {}
    bool SameAsRow(sqlite3_int64 rowid);
    // Of the row just read with this hash: SQLITE_ROW to give it, 0 to pass over it as a repeat,
    // kOverBudget.
    int Keep(std::uint64_t h);

    sqlite3* m_db;
    int m_columns;
    RowHash m_hash;
    DistinctBudget m_budget;
    std::uint64_t m_seed = 0;
    sqlite3_stmt* m_rows = nullptr;   // the expressions and the rowid, with the cube's WHERE and ORDER BY
    sqlite3_stmt* m_lookup = nullptr; // the expressions of one row, by its rowid
    // The first row of each hash, and any later distinct rows that share it.
    std::unordered_multimap<std::uint64_t, sqlite3_int64> m_kept;
    long m_read = 0, m_comparisons = 0;
    size_t m_repeats = 0;
    bool m_over = false;
};

} // namespace server
