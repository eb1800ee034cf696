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

// ---- Column blocks ---------------------------------------------------------------
// A frame's cells are kept a column block at a time: the cells of one column for 512
// consecutive rows, in one record keyed by BlockKey. A block is
//   kind (1 byte), width (1 byte), row count n (2 bytes), a null bit per row, n
//   fixed-size cells, and for texts the bytes of the n texts after their lengths (the
//   fixed cells).
// Integers take 1, 2, 4 or 8 bytes and texts' lengths 1, 2 or 4, the fewest that hold
// every cell of the block (the width byte gives it as a power of two; 0 for the other
// kinds); doubles take 8 bytes, times, dates and date-times their parts.
constexpr unsigned long kBlockRows = 512;

enum class Kind : unsigned char { Integer = 1, Real = 2, Time = 3, Date = 4, DateTime = 5, Text = 6 };
Kind KindOf(long columnType);

// Block b of a column: blocks follow one another row block by row block, as rows come.
inline long long BlockKey(unsigned long block, long long columnId) { return ((long long)block << 32) | columnId; }
inline unsigned long BlockOfKey(long long key) { return (unsigned long)((unsigned long long)key >> 32); }
inline long long ColumnOfKey(long long key) { return key & 0xffffffffLL; }
// The largest column id a block key can hold.
constexpr long long kMaxColumnId = 0x7fffffffLL;
// The id for a new column: the next after the largest, or a free one below the
// largest id a block key holds once that is taken; 0 when there is none.
long long NewColumnId(sqlite3* db);

// The cells of one column block being made.
class BlockWriter {
public:
    explicit BlockWriter(long columnType);
    unsigned long Count() const { return m_count; }
    void Null();
    // The value converted to the column's type; false (nothing put) when it does not
    // convert.
    bool Put(const MVLDBValue& v);
    bool PutNumber(double v);
    bool PutText(const char* text, size_t size);
    bool PutDate(const MVDBDate& d);
    void Encode(std::string& out) const;
    void Clear();

private:
    void Cell(const void* fixed);
    long m_type;
    Kind m_kind;
    unsigned m_width;
    unsigned long m_count = 0;
    // The widest integer or text length put, for the width of the stored cells.
    unsigned long long m_widest = 0;
    std::string m_nulls;
    std::string m_fixed;
    std::string m_bytes;
};

// One stored block, checked and read in place.
class Block {
public:
    // Takes the stored bytes; false when they are not a sound block.
    bool Load(const void* data, size_t size);
    Kind GetKind() const { return m_kind; }
    unsigned long Count() const { return m_count; }
    bool IsNull(unsigned long i) const { return ((unsigned char)m_data[4 + i / 8] >> (i % 8)) & 1; }
    long long Integer(unsigned long i) const;
    double Real(unsigned long i) const;
    // The text's bytes (valid while the block is).
    const char* Text(unsigned long i, size_t& size) const;
    // The cell as a value of the column's type (null when it is not one).
    MVLDBValue Value(unsigned long i, long columnType) const;

private:
    const unsigned char* Fixed(unsigned long i) const { return (const unsigned char*)m_data.data() + m_fixedAt + i * m_width; }
    unsigned long long Unsigned(unsigned long i) const;
    std::string m_data;
    Kind m_kind = Kind::Text;
    unsigned long m_count = 0;
    unsigned m_width = 0;
    size_t m_fixedAt = 0;
    std::vector<size_t> m_textAt;
};

// Reads and writes the blocks of one frame's table.
class Blocks {
public:
    Blocks(sqlite3* db, long long frameId);
    bool ok() const { return m_get.ok() && m_put.ok() && m_replace.ok(); }
    // False when the stored block is damaged; present false when there is none.
    bool Get(unsigned long block, long long columnId, Block& into, bool& present);
    bool Put(unsigned long block, long long columnId, const BlockWriter& cells);
    bool Remove(unsigned long block, long long columnId);

private:
    Stmt m_get;
    Stmt m_put;
    Stmt m_replace;
    Stmt m_remove;
    std::string m_bytes;
};
// The frame's number of rows as the catalogue keeps it.
unsigned long RowCountOf(sqlite3* db, long long frameId);
bool SetRowCount(sqlite3* db, long long frameId, unsigned long rows);
// Starts a writer with the cells already in the column's last, partly filled block.
bool Resume(Blocks& blocks, unsigned long rows, long long columnId, long columnType, BlockWriter& into);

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
    // The block each column was last read in, kept until the frame changes: readers
    // walk a column at a time, row by row.
    struct Read {
        unsigned long block;
        long type;
        bool present; // false: the column has no cells in that block (all null)
        cellar::Block cells;
    };
    std::map<long long, Read> blocks;
    // The column read last: a writer asks for its cells one after the other.
    long long lastColumn = 0;
    Read* last = nullptr;
    std::optional<unsigned long> rowCount;
    // The catalogue's columns of the frame: writers take them one by one by index.
    std::optional<std::vector<cellar::ColumnInfo>> columns;
    sqlite3_stmt* readBlock = nullptr;
    void Forget()
    {
        blocks.clear();
        last = nullptr;
        rowCount.reset();
        columns.reset();
        sqlite3_finalize(readBlock);
        readBlock = nullptr;
    }
    ~Columns() { sqlite3_finalize(readBlock); }
};
