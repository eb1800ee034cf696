// The workbook storage of query ranges: the hidden properties sheet "#Lexora#" with
// its 17 titled columns, the text rule for reading its cells, and the keepers that
// give the user back the active sheet, cell and screen updating on every path of an
// operation on that sheet. The row-level operations themselves are members of
// LXRangeStore (RangeStore.h).
#pragma once

#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/RangeStore.h"

#include <plinth/MVString.h>

#include <mfc/afxdisp.h>

namespace LXStorage {

inline constexpr const char* SheetName = "#Lexora#";
inline constexpr const char* RangeNamePrefix = "_LX4.";
inline constexpr int ColumnCount = 17;
inline constexpr int MaxDescription = 255;  // characters
inline constexpr WORD DefaultUserStrategy = 24;  // a cell that holds no number

// Columns of the properties sheet, 1-based.
enum Column {
    ColQueryRef = 1, ColDomain, ColUniverse, ColQueryName, ColHeader, ColRowStrategy,
    ColColumnStrategy, ColCreationDate, ColRefreshDate, ColRefreshOrder, ColCreatedBy,
    ColRefreshedBy, ColAction, ColAutoFit, ColAutoFormat, ColDescription, ColUserStrategy,
};

// The title of column 1 to 17.
const char* ColumnTitle(int column);

}  // namespace LXStorage

// A cell's content as text: a whole number its decimal digits, a number with a
// fraction its decimal text, a string unchanged, anything else the empty text.
MVString CellValueToText(const VARIANT& value);

// Keeps the active sheet and, when asked, the active cell, and gives them back when
// Restore is called or at the end of the scope. With required set, a missing sheet
// or cell is CLXException code 0; otherwise nothing is kept for them.
class LXKeepActiveCell {
public:
    explicit LXKeepActiveCell(bool keepCell = true, bool required = true);
    ~LXKeepActiveCell();
    LXKeepActiveCell(const LXKeepActiveCell&) = delete;
    LXKeepActiveCell& operator=(const LXKeepActiveCell&) = delete;

    // Activates the kept sheet and cell again; failures propagate. Only once.
    void Restore();

private:
    LXExcelWorksheet m_Sheet;
    LXExcelRange m_Cell;
    bool m_bRestored = false;
};

// Turns screen updating off when it was on, and back on at the end of the scope.
class LXScreenUpdatingOff {
public:
    LXScreenUpdatingOff();
    ~LXScreenUpdatingOff();
    LXScreenUpdatingOff(const LXScreenUpdatingOff&) = delete;
    LXScreenUpdatingOff& operator=(const LXScreenUpdatingOff&) = delete;

private:
    bool m_bWasOn = false;
};
