// The generated result the benchmarks move along the refresh road: a table of whole
// numbers, decimals and texts (the column's index picks its type), and the frame of the
// local result database and the column readers over it.
#pragma once

#include "lx4/query/ColumnWriters.h"

#include <cellar/MVLDB.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// Rows handed to a frame per append, as a data provider hands them.
constexpr unsigned kChunkRows = 512;

// The type of column c: a whole number, a decimal or a text, in turn.
long ColumnType(unsigned column);
std::string ColumnName(unsigned column);
// The value of a cell; rows 0-based.
long LongValue(unsigned row, unsigned column);
double DoubleValue(unsigned row, unsigned column);
std::string TextValue(unsigned row, unsigned column);
// The cell's value as a frame takes it.
MVLDBValue CellValue(unsigned row, unsigned column);

// The rows first .. first + count - 1 of a table of that width.
std::vector<MVLDBRow> MakeRows(unsigned first, unsigned count, unsigned columns);

// A frame "DP1" of the table in a new database; null (with the reason) when it fails.
MVLDB* MakeResult(unsigned rows, unsigned columns, std::string& error);

// The table as a SQLite file, "wide" with the columns c1 .. cN, as a data provider's
// source holds it; false (with the reason) when it cannot be written.
bool WriteSqliteTable(const std::filesystem::path& file, unsigned rows, unsigned columns, std::string& error);
// The SELECT of every column of that table, in order.
std::string TableSelect(unsigned columns);

// A folder of its own for one benchmark's files, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::filesystem::path file(const char* name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// One frame column read as a result column, as the query's writers read it.
class FrameColumnValues : public LXColumnValues {
public:
    explicit FrameColumnValues(MVFrameColumn* column) : m_column(column), m_type(column->GetDataType()) {}
    int GetDataType() override { return int(m_type); }
    MVBool GetLong(unsigned row, long& value) override { return m_column->GetLong(row, value) ? TRUE : FALSE; }
    MVBool GetUnsigned(unsigned row, unsigned long& value) override { return m_column->GetULong(row, value) ? TRUE : FALSE; }
    MVBool GetDouble(unsigned row, double& value) override { return m_column->GetDouble(row, value) ? TRUE : FALSE; }
    MVBool GetTime(unsigned row, MVDBTime& value) override { return m_column->GetTime(row, value) ? TRUE : FALSE; }
    MVBool GetDate(unsigned row, MVDBDate& value) override { return m_column->GetDate(row, value) ? TRUE : FALSE; }
    MVBool GetDateTime(unsigned row, MVDBDateTime& value) override { return m_column->GetDateTime(row, value) ? TRUE : FALSE; }
    MVBool GetText(unsigned row, MVString& value) override { return m_column->GetString(row, value) ? TRUE : FALSE; }

private:
    MVFrameColumn* m_column;
    long m_type;
};

// A1 name of a worksheet column (1-based): A .. IV.
std::string ColumnLetters(unsigned column);

} // namespace bench
