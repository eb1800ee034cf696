// Distinct rows from one read of the plain SELECT: a hash and a rowid per row kept, an exact
// comparison whenever hashes meet.
#include "DistinctRows.h"
#include "RowHashing.h"
#include "Sqlite.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace server {

namespace {

using hashing::IsIntegral;

// An integer and a real are equal only when the real is that very whole number.
bool IntEqualsReal(sqlite3_int64 i, double r) {
    return IsIntegral(r) && (sqlite3_int64)r == i;
}

// Whether the word stands in the expression on its own (anywhere, in a string too: that only
// leaves the rows to SQLite).
bool HasWord(const std::string& expression, const std::string& word) {
    std::string lower(expression.size(), ' ');
    std::transform(expression.begin(), expression.end(), lower.begin(),
                   [](unsigned char c) { return (char)std::tolower(c); });
    auto part = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; };
    for (size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1))
        if ((at == 0 || !part(lower[at - 1])) &&
            (at + word.size() == lower.size() || !part(lower[at + word.size()])))
            return true;
    return false;
}

// The bytes of a text or a blob. SQLite gives no pointer only for an empty blob, or when it runs
// out of memory: a value that cannot be read must not pass for another.
const unsigned char* Bytes(sqlite3_stmt* stmt, int column, int type, size_t& size) {
    const void* p = type == SQLITE_TEXT ? (const void*)sqlite3_column_text(stmt, column)
                                        : sqlite3_column_blob(stmt, column);
    size = (size_t)sqlite3_column_bytes(stmt, column);
    if (!p && (type == SQLITE_TEXT || size > 0))
        throw SqlError("out of memory");
    return static_cast<const unsigned char*>(p);
}

struct Prepared {
    sqlite3_stmt* stmt = nullptr;
    Prepared(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw SqlError(sqlite3_errmsg(db));
    }
    ~Prepared() { sqlite3_finalize(stmt); }
    const char* text(int column) const {
        const unsigned char* t = sqlite3_column_text(stmt, column);
        return t ? reinterpret_cast<const char*>(t) : "";
    }
};

// The functions a statement's program calls, scalar and aggregate, as its EXPLAIN names them
// ("name(arguments)"). The connection's authorizer would name them too, but setting one removes
// the connection's own, which cannot be read and put back. Functions SQLite codes inline
// (coalesce, iif, likely...) are not called, and give the same value for the same arguments.
bool CalledFunctions(sqlite3* db, const std::string& sql, std::vector<std::string>& out) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, ("EXPLAIN " + sql).c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const char* op = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        const unsigned char* p4 = sqlite3_column_text(stmt, 5);
        if (!op || (!std::strstr(op, "Func") && std::strncmp(op, "Agg", 3) != 0))
            continue;
        const std::string called = p4 ? reinterpret_cast<const char*>(p4) : "";
        const size_t open = called.rfind('(');
        if (open == std::string::npos || open == 0) {
            sqlite3_finalize(stmt);
            return false; // a call this cannot name
        }
        out.push_back(called.substr(0, open));
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

// Whether a function gives the same value every time for the same arguments, so that reading a row
// again gives it back: a scalar function flagged deterministic
// under every number of arguments it takes. The date and time functions are flagged so, yet read
// the clock for 'now'.
bool IsDeterministic(sqlite3* db, std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    static const char* const kClock[] = {"date", "time", "datetime", "julianday", "unixepoch", "strftime",
                                         "timediff", "current_date", "current_time", "current_timestamp"};
    for (const char* clock : kClock)
        if (name == clock)
            return false;
    Prepared list(db, "SELECT type, flags FROM pragma_function_list WHERE name = ?1");
    sqlite3_bind_text(list.stmt, 1, name.c_str(), (int)name.size(), SQLITE_TRANSIENT);
    bool any = false;
    int rc;
    while ((rc = sqlite3_step(list.stmt)) == SQLITE_ROW) {
        any = true;
        if (std::strcmp(list.text(0), "s") != 0 || !(sqlite3_column_int64(list.stmt, 1) & SQLITE_DETERMINISTIC))
            return false;
    }
    return rc == SQLITE_DONE && any;
}

// Whether the table has an index: SQLite's DISTINCT may then read the table through it, in another
// order than the plain SELECT's.
bool HasIndex(sqlite3* db, const std::string& table) {
    Prepared list(db, "SELECT 1 FROM pragma_index_list(?1, 'main')");
    sqlite3_bind_text(list.stmt, 1, table.c_str(), (int)table.size(), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(list.stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw SqlError(sqlite3_errmsg(db));
    return rc == SQLITE_ROW;
}

} // namespace

// The values are read through sqlite3_column_value: one call of the statement per value, where the
// column routines take two or three. Its values are unprotected, which matters only when other
// threads share the connection; a fetch's connection is its own.
std::uint64_t HashRow(sqlite3_stmt* stmt, int columns, std::uint64_t seed) {
    std::uint64_t h = seed;
    for (int c = 0; c < columns; ++c) {
        sqlite3_value* v = sqlite3_column_value(stmt, c);
        h = hashing::HashValue(h, v, sqlite3_value_type(v));
    }
    return hashing::Finish(h);
}

bool SameValue(sqlite3_stmt* one, int a, sqlite3_stmt* other, int b) {
    const int ta = sqlite3_column_type(one, a), tb = sqlite3_column_type(other, b);
    auto numeric = [](int t) { return t == SQLITE_INTEGER || t == SQLITE_FLOAT; };
    if (numeric(ta) && numeric(tb)) {
        if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER)
            return sqlite3_column_int64(one, a) == sqlite3_column_int64(other, b);
        if (ta == SQLITE_FLOAT && tb == SQLITE_FLOAT)
            return sqlite3_column_double(one, a) == sqlite3_column_double(other, b);
        return ta == SQLITE_INTEGER ? IntEqualsReal(sqlite3_column_int64(one, a), sqlite3_column_double(other, b))
                                    : IntEqualsReal(sqlite3_column_int64(other, b), sqlite3_column_double(one, a));
    }
    if (ta != tb)
        return false;
    if (ta == SQLITE_NULL)
        return true;
    size_t na = 0, nb = 0;
    const unsigned char* pa = Bytes(one, a, ta, na);
    const unsigned char* pb = Bytes(other, b, tb, nb);
    return na == nb && (na == 0 || std::memcmp(pa, pb, na) == 0);
}

bool CanFindDistinctRows(sqlite3* db, const std::string& table, const std::vector<std::string>& expressions) {
    // A collation or a subquery's column could compare the values otherwise, and a window
    // function's value depends on other rows, so that reading one row again by its rowid would
    // not give it back.
    for (const std::string& e : expressions)
        if (HasWord(e, "collate") || HasWord(e, "select") || HasWord(e, "over"))
            return false;
    {
        Prepared encoding(db, "PRAGMA encoding");
        if (sqlite3_step(encoding.stmt) != SQLITE_ROW || std::strcmp(encoding.text(0), "UTF-8") != 0)
            return false;
    }
    {
        // One table of that name, in the main database, so that FROM finds this one.
        Prepared list(db, "SELECT schema, type, wr FROM pragma_table_list(?1)");
        sqlite3_bind_text(list.stmt, 1, table.c_str(), (int)table.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(list.stmt) != SQLITE_ROW || std::strcmp(list.text(0), "main") != 0 ||
            std::strcmp(list.text(1), "table") != 0 || sqlite3_column_int(list.stmt, 2) != 0 ||
            sqlite3_step(list.stmt) != SQLITE_DONE)
            return false;
    }
    Prepared columns(db, "SELECT name FROM pragma_table_xinfo(?1, 'main')");
    sqlite3_bind_text(columns.stmt, 1, table.c_str(), (int)table.size(), SQLITE_TRANSIENT);
    bool any = false;
    int rc;
    while ((rc = sqlite3_step(columns.stmt)) == SQLITE_ROW) {
        any = true;
        const std::string name = columns.text(0);
        if (sqlite3_stricmp(name.c_str(), "rowid") == 0 || sqlite3_stricmp(name.c_str(), "oid") == 0 ||
            sqlite3_stricmp(name.c_str(), "_rowid_") == 0)
            return false;
        const char* collation = nullptr;
        if (sqlite3_table_column_metadata(db, "main", table.c_str(), name.c_str(), nullptr, &collation, nullptr,
                                          nullptr, nullptr) != SQLITE_OK ||
            !collation || sqlite3_stricmp(collation, "BINARY") != 0)
            return false;
    }
    return rc == SQLITE_DONE && any;
}

std::unique_ptr<DistinctRows> DistinctRows::Open(sqlite3* db, const CubeSql& cube, RowHash hash, DistinctBudget budget) {
    if (!cube.distinct || cube.expressions.empty() || !CanFindDistinctRows(db, cube.table, cube.expressions))
        return nullptr;
    // SQLite keeps the first row of each combination as it reads them and then sorts those: by an
    // object not shown, the first row read is not the first in the sorted order.
    for (const std::string& sort : cube.sorts)
        if (std::find(cube.expressions.begin(), cube.expressions.end(), sort) == cube.expressions.end())
            return nullptr;
    if (HasIndex(db, cube.table))
        return nullptr;
    // What SQLite's DISTINCT refuses (a sort by a column number past the objects) fails here too,
    // rather than running once the rowid is added.
    const Prepared sqlites(db, cube.sql.c_str());
    std::string list;
    for (const std::string& e : cube.expressions)
        list += (list.empty() ? "" : ", ") + e;
    const std::string from = " FROM " + QuoteIdentifier(cube.table);
    const std::string rows = "SELECT " + list + ", _rowid_" + from + cube.tail;
    const std::string lookup = "SELECT " + list + from + " WHERE _rowid_ = ?";
    std::unique_ptr<DistinctRows> out(new DistinctRows(db, (int)cube.expressions.size(), hash, budget));
    // SQLite's own statement prepared: one of ours that the connection refuses (its authorizer,
    // say) leaves the rows to SQLite rather than failing the fetch.
    std::vector<std::string> functions;
    if (sqlite3_prepare_v2(db, rows.c_str(), -1, &out->m_rows, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, lookup.c_str(), -1, &out->m_lookup, nullptr) != SQLITE_OK ||
        !CalledFunctions(db, rows, functions))
        return nullptr;
    for (const std::string& f : functions)
        if (!IsDeterministic(db, f))
            return nullptr;
    // An expression that is several columns, or that takes a '?' of its own, would move the rowid
    // or take the rowid's value; SQLite's DISTINCT then does it.
    if (sqlite3_column_count(out->m_rows) != out->m_columns + 1 || sqlite3_bind_parameter_count(out->m_lookup) != 1)
        return nullptr;
    BindParameters(out->m_rows, cube.parameters);
    sqlite3_randomness(sizeof out->m_seed, &out->m_seed);
    return out;
}

DistinctRows::~DistinctRows() {
    sqlite3_finalize(m_rows);
    sqlite3_finalize(m_lookup);
}

bool DistinctRows::SameAsRow(sqlite3_int64 rowid) {
    sqlite3_reset(m_lookup);
    sqlite3_bind_int64(m_lookup, 1, rowid);
    const int rc = sqlite3_step(m_lookup);
    if (rc != SQLITE_ROW) {
        sqlite3_reset(m_lookup);
        if (rc == SQLITE_DONE)
            return false;
        throw SqlError(sqlite3_errmsg(m_db));
    }
    bool same = true;
    for (int c = 0; same && c < m_columns; ++c)
        same = SameValue(m_rows, c, m_lookup, c);
    sqlite3_reset(m_lookup);
    return same;
}

void DistinctRows::Rewind() {
    sqlite3_reset(m_rows);
    m_kept.clear();
    m_read = m_comparisons = 0;
    m_repeats = 0;
    m_over = false;
}

int DistinctRows::Step() {
    return Step([this] { return m_hash(m_rows, m_columns, m_seed); });
}

int DistinctRows::Keep(std::uint64_t h) {
    ++m_read;
    for (auto [it, end] = m_kept.equal_range(h); it != end; ++it) {
        if (++m_comparisons > m_budget.comparisonSlack + m_budget.comparisonsPerRow * m_read) {
            m_over = true;
            return kOverBudget;
        }
        if (SameAsRow(it->second)) {
            if (m_repeats >= m_budget.repeats) {
                m_over = true;
                return kOverBudget;
            }
            ++m_repeats;
            return 0;
        }
    }
    m_kept.emplace(h, sqlite3_column_int64(m_rows, m_columns));
    return SQLITE_ROW;
}

} // namespace server
