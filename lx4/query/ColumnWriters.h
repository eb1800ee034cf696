// The typed column writers: one writer per data type of a result column, each putting
// the column's values into one worksheet column as typed cell values, in blocks of up
// to 512 rows so that a block costs one automation call.
#pragma once

#include "lx4/excel/ExcelObjects.h"

#include <plinth/MVString.h>
#include <plinth/MVTypes.h>
#include <wrench/MVDateTime.h>

#include <string_view>

// Data types of a result column, as the column reports them. Any other value is
// written as text.
enum LXColumnType {
    LXColumnLong = 0,
    LXColumnUnsigned = 1,
    LXColumnDouble = 2,
    LXColumnTime = 3,
    LXColumnDate = 4,
    LXColumnDateTime = 5,
};

// The values of one result column, row by row (rows 0-based). A read that reports
// failure (as for a null value) leaves the cell empty.
class LXColumnValues {
public:
    virtual ~LXColumnValues() = default;
    virtual int GetDataType() = 0;
    virtual MVBool GetLong(unsigned row, long& value) = 0;
    virtual MVBool GetUnsigned(unsigned row, unsigned long& value) = 0;
    virtual MVBool GetDouble(unsigned row, double& value) = 0;
    virtual MVBool GetTime(unsigned row, MVDBTime& value) = 0;
    virtual MVBool GetDate(unsigned row, MVDBDate& value) = 0;
    virtual MVBool GetDateTime(unsigned row, MVDBDateTime& value) = 0;
    virtual MVBool GetText(unsigned row, MVString& value) = 0;

    // The rows first .. first + count - 1 at once, as the writers read them: values[k]
    // and present[k] (false for a null) for row first + k. Each reads row by row; a
    // column that can read a block faster gives its own.
    virtual void GetLongs(unsigned first, unsigned count, long* values, bool* present);
    virtual void GetUnsigneds(unsigned first, unsigned count, unsigned long* values, bool* present);
    virtual void GetDoubles(unsigned first, unsigned count, double* values, bool* present);
    virtual void GetTimes(unsigned first, unsigned count, MVDBTime* values, bool* present);
    virtual void GetDates(unsigned first, unsigned count, MVDBDate* values, bool* present);
    virtual void GetDateTimes(unsigned first, unsigned count, MVDBDateTime* values, bool* present);
    virtual void GetTexts(unsigned first, unsigned count, MVString* values, bool* present);
    // Texts read as GetTexts reads them, for a writer that only converts them: values[k]
    // views the text, valid until the next read of the column. Returns how many rows
    // from first were read (at least one when count is not 0), or 0 when the column
    // gives no views and GetTexts is to be used.
    virtual unsigned GetTextViews(unsigned first, unsigned count, std::string_view* values, bool* present);
};

// Rows written per automation call.
constexpr unsigned LX_COLUMN_BLOCK_ROWS = 512;

// Every writer: writes rows firstRow .. firstRow + rowCount - 1 of worksheet column
// firstColumn + columnIndex on the sheet; written receives the cells of the last block.
// Returns 0, or 11 after an Excel error (the blocks already written stay).
int LXWriteLongColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                      unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                      LXExcelWorksheet& sheet);
int LXWriteUnsignedColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                          unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                          LXExcelWorksheet& sheet);
int LXWriteDoubleColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                        unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                        LXExcelWorksheet& sheet);
int LXWriteTimeColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                      unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                      LXExcelWorksheet& sheet);
int LXWriteDateColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                      unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                      LXExcelWorksheet& sheet);
int LXWriteDateTimeColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                          unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                          LXExcelWorksheet& sheet);
// Texts are cut to 254 characters; a text that Excel would read as a number, a date,
// a formula, a truth value or an error (or that starts with an apostrophe) gets an
// apostrophe in front so that Excel keeps it as that text.
int LXWriteTextColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                      unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                      LXExcelWorksheet& sheet);

// A text as it is put into a cell so that it stays that text: cut to 254 characters,
// with an apostrophe in front when Excel would read it as anything else.
MVString LXCellText(const MVString& text);

// The writer of the column's data type.
int LXWriteColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                  unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                  LXExcelWorksheet& sheet);

// Date values as Excel takes them (days since 30 December 1899, the time as the
// fraction); false when the date type cannot represent the value.
bool LXTimeToDate(const MVDBTime& time, DATE& value);
bool LXDateToDate(const MVDBDate& date, DATE& value);
bool LXDateTimeToDate(const MVDBDateTime& dateTime, DATE& value);
