// The generated benchmark table and its frame.
#include "BenchData.h"

#include <algorithm>

namespace bench {

// The type repeats every three columns: column 0 is a long, 1 a double, 2 a text and 3 a long
// again. CellValue and the benchmark loops pick their value function by this result.
long ColumnType(unsigned column)
{
    static const long types[] = {MVLDB_LONG, MVLDB_DOUBLE, MVLDB_TEXT};
    return types[column % 3];
}

// The index is 0-based and the name 1-based, so column 0 is "c1".
std::string ColumnName(unsigned column)
{
    return "c" + std::to_string(column + 1);
}

// Row 2, column 3 gives 2 * 7 + 3 = 17.
long LongValue(unsigned row, unsigned column)
{
    return long(row) * 7 + long(column);
}

// Quarters and eighths are exact in binary, so no rounding creeps in: row 3, column 1 gives 3.75 +
// 0.125 = 3.875.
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

// The caller owns the returned database and deletes it; on a failure it is deleted here.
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
    // The last chunk is cut to what is left: 1000 rows go in as 512 and then 488.
    for (unsigned first = 0; first < rows; first += kChunkRows) {
        if (!frame->AppendRows(MakeRows(first, std::min(kChunkRows, rows - first), columns))) {
            error = "the result rows cannot be appended";
            delete ldb;
            return nullptr;
        }
    }
    return ldb;
}

// There is no zero digit, hence the column - 1 in both steps: 28 gives 'B' and leaves 1, which
// gives 'A' in front, so "AB". Column 0 gives an empty text.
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
