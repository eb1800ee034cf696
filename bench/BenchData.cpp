// The generated benchmark table and its frame.
#include "BenchData.h"

#include <sqlite3.h>

#include <algorithm>
#include <random>

namespace bench {

// Generates a table whose cells depend only on row and column, and stores it in a frame of the
// local result database or in a SQLite file. The column index modulo 3 picks the type, and the
// value makers, both stores and the SELECT share the same names and types, so the two copies hold
// the same cells. MakeResult takes its rows from MakeRows in chunks, while WriteSqliteTable binds
// the values directly in one transaction.
long ColumnType(unsigned column)
{
    static const long types[] = {MVLDB_LONG, MVLDB_DOUBLE, MVLDB_TEXT};
    return types[column % 3];
}

std::string ColumnName(unsigned column)
{
    return "c" + std::to_string(column + 1);
}

long LongValue(unsigned row, unsigned column)
{
    return long(row) * 7 + long(column);
}

// Row 2, column 1 gives 2.5 + 0.125 = 2.625. The results are multiples of 1/8, which a double
// holds exactly.
double DoubleValue(unsigned row, unsigned column)
{
    return double(row) * 1.25 + double(column) / 8.0;
}

std::string TextValue(unsigned row, unsigned column)
{
    return "Item " + std::to_string(row + 1) + "/" + std::to_string(column + 1);
}

MVLDBValue CellValue(unsigned row, unsigned column)
{
    switch (ColumnType(column)) {
    case MVLDB_LONG:
        return MVLDBValue::Long(LongValue(row, column));
    case MVLDB_DOUBLE:
        return MVLDBValue::Double(DoubleValue(row, column));
    default:
        return MVLDBValue::Text(MVString(TextValue(row, column)));
    }
}

// first shifts only the values, not the index into the vector: with first 512, rows[0] holds table
// row 512.
std::vector<MVLDBRow> MakeRows(unsigned first, unsigned count, unsigned columns)
{
    std::vector<MVLDBRow> rows(count);
    for (unsigned r = 0; r < count; ++r) {
        rows[r].reserve(columns);
        for (unsigned c = 0; c < columns; ++c)
            rows[r].push_back(CellValue(first + r, c));
    }
    return rows;
}

// The caller owns the returned database and deletes it. The failure paths delete it here, and
// error is untouched on success.
MVLDB* MakeResult(unsigned rows, unsigned columns, std::string& error)
{
    MVLDB* ldb = MVLDB::Create();
    if (ldb == nullptr) {
        error = "the local result database cannot be made";
        return nullptr;
    }
    MVFrame* frame = nullptr;
    ldb->CreateFrame(MVFrameDescription(MVString("DP1")), frame);
    if (frame == nullptr) {
        error = "the result frame cannot be made";
        delete ldb;
        return nullptr;
    }
    for (unsigned c = 0; c < columns; ++c)
        frame->AddColumn(MVString(ColumnName(c)), ColumnType(c));
    // The last chunk is cut to what is left: 1300 rows go in as 512, 512 and 276.
    for (unsigned first = 0; first < rows; first += kChunkRows) {
        if (!frame->AppendRows(MakeRows(first, std::min(kChunkRows, rows - first), columns))) {
            error = "the result rows cannot be appended";
            delete ldb;
            return nullptr;
        }
    }
    return ldb;
}

bool WriteSqliteTable(const std::filesystem::path& file, unsigned rows, unsigned columns, std::string& error)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        error = "the data file cannot be made";
        // SQLite hands out a handle even when opening fails, so it is closed here too.
        sqlite3_close(db);
        return false;
    }
    std::string create = "CREATE TABLE wide(", insert = "INSERT INTO wide VALUES(";
    for (unsigned c = 0; c < columns; ++c) {
        const char* type = ColumnType(c) == MVLDB_LONG ? "INTEGER" : ColumnType(c) == MVLDB_DOUBLE ? "REAL" : "TEXT";
        create += (c ? "," : "") + ColumnName(c) + " " + type;
        insert += c ? ",?" : "?";
    }
    create += ")";
    insert += ")";
    sqlite3_stmt* stmt = nullptr;
    // The chain stops at the first failure and leaves stmt null, which sqlite3_finalize accepts.
    bool ok = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, insert.c_str(), -1, &stmt, nullptr) == SQLITE_OK;
    for (unsigned r = 0; ok && r < rows; ++r) {
        for (unsigned c = 0; c < columns; ++c) {
            // SQLite numbers parameters from 1, hence c + 1. SQLITE_TRANSIENT makes it copy the
            // text, whose temporary string ends with the call.
            if (ColumnType(c) == MVLDB_LONG)
                sqlite3_bind_int64(stmt, int(c + 1), LongValue(r, c));
            else if (ColumnType(c) == MVLDB_DOUBLE)
                sqlite3_bind_double(stmt, int(c + 1), DoubleValue(r, c));
            else
                sqlite3_bind_text(stmt, int(c + 1), TextValue(r, c).c_str(), -1, SQLITE_TRANSIENT);
        }
        ok = sqlite3_step(stmt) == SQLITE_DONE && sqlite3_reset(stmt) == SQLITE_OK;
    }
    // The statement goes first, because sqlite3_close refuses a connection with open statements.
    // Without the COMMIT, closing rolls the rows back.
    sqlite3_finalize(stmt);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!ok)
        error = "the data file cannot be filled";
    return ok;
}

std::string TableSelect(unsigned columns)
{
    std::string sql = "SELECT ";
    for (unsigned c = 0; c < columns; ++c)
        sql += (c ? "," : "") + ColumnName(c);
    return sql + " FROM wide";
}

ScratchFolder::ScratchFolder()
{
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() / ("lx4bench-" + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

// Letters come last to first, without a zero digit: 28 gives B, then (28 - 1) / 26 = 1 gives A, so
// AB. Column 0 gives an empty text.
std::string ColumnLetters(unsigned column)
{
    std::string letters;
    while (column > 0) {
        unsigned digit = (column - 1) % 26;
        letters.insert(letters.begin(), char('A' + digit));
        column = (column - 1) / 26;
    }
    return letters;
}

} // namespace bench
