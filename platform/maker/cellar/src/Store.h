// Inside the local result database: prepared statements, the generated names of
// frame tables and columns, the cached cells of a column and the bookkeeping of the
// frame and column objects handed out.
#pragma once

#include <cellar/MVLDB.h>

#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cellar {

class Stmt {
public:
    Stmt(sqlite3* db, const std::string& sql)
    {
        m_ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr) == SQLITE_OK;
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return m_ok; }
    Stmt& bind(int i, long long v) { m_ok = m_ok && sqlite3_bind_int64(m_stmt, i, v) == SQLITE_OK; return *this; }
    Stmt& bind(int i, double v) { m_ok = m_ok && sqlite3_bind_double(m_stmt, i, v) == SQLITE_OK; return *this; }
    Stmt& bind(int i, const std::string& v)
    {
        m_ok = m_ok && sqlite3_bind_text(m_stmt, i, v.data(), (int)v.size(), SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    Stmt& bindNull(int i) { m_ok = m_ok && sqlite3_bind_null(m_stmt, i) == SQLITE_OK; return *this; }
    int step() { return m_ok ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    bool run() { return step() == SQLITE_DONE; }
    void reset() { sqlite3_reset(m_stmt); sqlite3_clear_bindings(m_stmt); }
    long long integer(int c) const { return sqlite3_column_int64(m_stmt, c); }
    std::string text(int c) const
    {
        const unsigned char* t = sqlite3_column_text(m_stmt, c);
        return t ? std::string((const char*)t, (size_t)sqlite3_column_bytes(m_stmt, c)) : std::string();
    }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = false;
};

bool Exec(sqlite3* db, const char* sql);

// Runs a block of work in a savepoint: released on success, rolled back otherwise.
class Savepoint {
public:
    explicit Savepoint(sqlite3* db) : m_db(db) { m_ok = Exec(db, "SAVEPOINT ldb"); }
    ~Savepoint()
    {
        if (m_ok && !m_done)
            Exec(m_db, "ROLLBACK TO ldb"), Exec(m_db, "RELEASE ldb");
    }
    bool ok() const { return m_ok; }
    bool release() { m_done = true; return m_ok && Exec(m_db, "RELEASE ldb"); }

private:
    sqlite3* m_db;
    bool m_ok = false;
    bool m_done = false;
};

// Names the database makes itself; no outside text ever becomes an identifier.
inline std::string TableName(long long frameId) { return "f" + std::to_string(frameId); }
inline std::string ColumnName(long long columnId) { return "c" + std::to_string(columnId); }

// The stored form of typed values: integers, reals, and text (dates and times as
// ISO text).
std::optional<MVLDBValue> Convert(const MVLDBValue& v, long columnType);
void BindValue(Stmt& s, int index, const MVLDBValue& v);
// The stored cell read back as a value of the column's type (null when it is not one).
MVLDBValue ReadCell(sqlite3_stmt* s, int column, long columnType);
bool IsTextType(long type);

// Column facts read from the catalogue.
struct ColumnInfo {
    long long id;
    std::string name;
    long type;
    std::string formula;
};
std::vector<ColumnInfo> ColumnsOf(sqlite3* db, long long frameId);

} // namespace cellar

struct MVLDB::Frames {
    std::map<long long, MVFrame*> byId;
};

struct MVFrame::Columns {
    std::map<long long, MVFrameColumn*> byId;
    // Cells of a few neighbouring columns, kept until the frame changes or others are
    // read: readers walk one column at a time, and a scan of the rows reads several.
    std::map<long long, std::vector<MVLDBValue>> cells;
    std::optional<unsigned long> rowCount;
    void Forget() { cells.clear(); rowCount.reset(); }
};
