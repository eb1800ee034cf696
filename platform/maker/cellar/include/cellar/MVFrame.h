// A frame of the local result database: a named table of typed columns and rows.
// Data providers fill it in bulk; readers take a column by index and read its cells
// by row. A column may carry a formula, which the frame's evaluation turns into
// rows and columns derived from other frames (projections, selections).
#pragma once

#include <cellar/MVLDBTypes.h>
#include <plinth/MVBaseObject.h>
#include <plinth/MVString.h>
#include <wrench/MVDateTime.h>

#include <string_view>

class MVLDB;
class MVFrame;

class MVFrameColumn : public MVBaseObject {
public:
    MVFrame* GetFrame() const { return m_pFrame; }

    MVString GetName() const;
    // Renames the column; fails when another column of the frame has the name.
    MVSuccess SetName(const MVString& name);
    // The data type (MVLDBType); changing it converts the stored values, and a value
    // that does not convert becomes null.
    long GetDataType() const;
    MVSuccess SetDataType(long type);
    // A formula column derives the frame's contents when the frame is evaluated.
    MVString GetFormula() const;
    MVSuccess SetFormula(const MVString& formula);

    // Typed reads of the cell in row (0-based). Each fails for a null cell, a row out
    // of range, or a value that is not of that kind.
    MVSuccess GetLong(unsigned long row, long& value);
    MVSuccess GetULong(unsigned long row, unsigned long& value);
    MVSuccess GetDouble(unsigned long row, double& value);
    MVSuccess GetTime(unsigned long row, MVDBTime& value);
    MVSuccess GetDate(unsigned long row, MVDBDate& value);
    MVSuccess GetDateTime(unsigned long row, MVDBDateTime& value);
    MVSuccess GetString(unsigned long row, MVString& value);
    // The cell as a typed value of the column's type (null when empty or unreadable).
    MVLDBValue GetValue(unsigned long row);
    // The rows first .. first + count - 1 at once: values[k], and present[k] as the
    // read of that row one at a time would succeed (values[k] is left when it would not).
    void GetLongs(unsigned long first, unsigned long count, long* values, bool* present);
    void GetULongs(unsigned long first, unsigned long count, unsigned long* values, bool* present);
    void GetDoubles(unsigned long first, unsigned long count, double* values, bool* present);
    void GetStrings(unsigned long first, unsigned long count, MVString* values, bool* present);
    // As GetStrings, for a reader that only converts the texts: values[k] views the text
    // in the column's block as read, valid until the column is next read or changed.
    // Reads up to the end of the block that holds row first and returns the rows read;
    // the rest follow from the next call.
    unsigned long GetStringViews(unsigned long first, unsigned long count, std::string_view* values, bool* present);

private:
    friend class MVFrame;
    friend class MVLDB;
    MVFrameColumn(MVFrame* frame, long long id) : MVBaseObject(1), m_pFrame(frame), m_id(id) {}
    ~MVFrameColumn() override = default;

    MVFrame* m_pFrame;
    long long m_id;
};

// Rows appended to a frame a cell at a time, in column order, with no value object per
// cell: a data provider puts what it reads, and every 512 rows go into the frame as one
// block per column. A cell that does not fit its column (as AppendRows would refuse
// it) fails, and so does every later step. The rows are kept only when Finish
// succeeds; otherwise the frame is left as it was.
class MVFrameRows {
public:
    explicit MVFrameRows(MVFrame* frame);
    ~MVFrameRows();
    MVFrameRows(const MVFrameRows&) = delete;
    MVFrameRows& operator=(const MVFrameRows&) = delete;

    bool PutNull();
    bool PutNumber(double value);
    bool PutText(const char* text, size_t size);
    bool PutDate(const MVDBDate& value);
    // Ends the row; false when it lacks cells or its block cannot be written.
    bool EndRow();
    // Writes the rows still held and counts every row put; false when any step failed.
    bool Finish();

private:
    struct State;
    State* m_pState;
};

class MVFrame : public MVBaseObject {
public:
    MVLDB* GetLDB() const { return m_pLDB; }
    MVString GetName() const;

    long GetColumnCount() const;
    unsigned long GetRowCount() const;
    // Column by 0-based index (null out of range) or by name (null when absent).
    MVFrameColumn* GetColumn(long index);
    MVFrameColumn* GetColumn(const MVString& name);
    // Adds a column at the end; null when the name is empty or taken.
    MVFrameColumn* AddColumn(const MVString& name, long type = MVLDB_TEXT);

    // Appends rows, each with one value per column (a null value fits any column; a
    // value of another type is converted when it can be, else the whole call fails
    // and no row of it is kept).
    MVSuccess AppendRow(const MVLDBRow& row);
    MVSuccess AppendRows(const std::vector<MVLDBRow>& rows);
    // Removes every row, keeping the columns.
    MVSuccess RemoveAllRows();

    // Evaluates the formula columns: the frame's rows and data columns are replaced
    // by what the formulas derive. Formulas (frame and column names as written):
    //   PROJECTION(F,F/c1,...,F/ck)   the columns c1..ck of frame F, every row of F
    //   SELECTION_NOT_EMPTY(F,F/x)    every data column of F, the rows whose x is not
    //                                 empty (neither null nor empty text)
    // The derived columns come before the formula columns. An unknown function, frame
    // or column fails and leaves the frame as it was.
    MVSuccess Evaluate();

private:
    friend class MVLDB;
    friend class MVFrameColumn;
    friend class MVFrameRows;
    MVFrame(MVLDB* ldb, long long id) : MVBaseObject(1), m_pLDB(ldb), m_id(id) {}
    ~MVFrame() override;

    MVLDB* m_pLDB;
    long long m_id;
    struct Columns;
    Columns* m_pColumns = nullptr;
};
