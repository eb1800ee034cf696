// The typed column writers. Each fills a one-column array of up to 512 cell values and
// assigns it to the Value of the matching worksheet cells in one call, so a column of
// n rows costs n / 512 rounded up automation calls instead of one per cell.
#include "lx4/query/ColumnWriters.h"

#include "lx4/query/Query.h"

#include "lx4/excel/RangeOps.h"
#include "lx4/excel/TextConversion.h"
#include "lx4/excel/Variants.h"

#include <cellar/MVFrame.h>
#include <ole/bstr.h>
#include <ole/oledate.h>
#include <ole/safearray.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace {

// Longest text a cell takes from a result; one more for the apostrophe that keeps a
// text that looks like a number, a formula or another value from being read as one.
constexpr int kMaxTextLength = 254;

// Result code of every writer after an Excel error.
constexpr int kExcelError = 11;
// The block array could not be made.
constexpr int kNoMemory = -2;

// One block: a count x 1 array of VARIANT with both lower bounds 0. The VARIANT owns it.
bool MakeBlock(LXVariant& block, unsigned count)
{
    SAFEARRAYBOUND bounds[2] = {{count, 0}, {1, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (array == nullptr)
        return false;
    VariantClear(&block);
    V_VT(&block) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&block) = array;
    return true;
}

// The elements of a block just made (all empty), one per row; given back before the
// block is put.
class BlockCells {
public:
    explicit BlockCells(LXVariant& block) : m_array(V_ARRAY(&block))
    {
        void* data = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(m_array, &data)))
            m_cells = static_cast<VARIANT*>(data);
    }
    ~BlockCells() { Release(); }
    BlockCells(const BlockCells&) = delete;
    BlockCells& operator=(const BlockCells&) = delete;
    // Null when the array gives no access to its elements.
    VARIANT* Cells() const { return m_cells; }
    void Release()
    {
        if (m_cells != nullptr)
            SafeArrayUnaccessData(m_array);
        m_cells = nullptr;
    }

private:
    SAFEARRAY* m_array;
    VARIANT* m_cells = nullptr;
};

// Assigns the block to the rows first .. first + count - 1 of the column (sheet rows and
// columns 1-based); the written holder takes those cells.
void PutBlock(LXExcelObject& written, LXVariant& block, SHORT firstRow, unsigned count,
              SHORT column, LXExcelWorksheet& sheet)
{
    LXExcelRange* target = XlSelectCellRange(firstRow, column, SHORT(firstRow + count - 1),
                                             column, sheet);
    XlSetRangeValue(*target, block);
    written = *target;
}

// The common writer of the numeric and date types. read(first, count, values, present)
// reads a block of the column; build(value, cell) makes the cell value of one row, false
// leaving the cell empty. Templates, not function objects: build runs once per cell.
template <class T, class BlockReader, class CellBuilder>
int WriteBlocks(LXExcelObject& written, SHORT firstRow, SHORT firstColumn, unsigned columnIndex,
                unsigned rowCount, LXExcelWorksheet& sheet, const BlockReader& read, const CellBuilder& build)
{
    SHORT column = SHORT(firstColumn + columnIndex);
    try {
        std::vector<T> values(std::min(LX_COLUMN_BLOCK_ROWS, rowCount));
        std::unique_ptr<bool[]> present(new bool[values.size()]);
        // The array of a full block serves the next one of its size: every element is
        // set again, and none of these types holds anything to free.
        LXVariant block;
        unsigned blockRows = 0;
        for (unsigned start = 0; start < rowCount; start += LX_COLUMN_BLOCK_ROWS) {
            unsigned count = std::min(LX_COLUMN_BLOCK_ROWS, rowCount - start);
            if (blockRows != count) {
                if (!MakeBlock(block, count))
                    return kNoMemory;
                blockRows = count;
            }
            read(start, count, values.data(), present.get());
            {
                BlockCells cells(block);
                if (VARIANT* element = cells.Cells())
                    for (unsigned k = 0; k < count; ++k, ++element)
                        if (!present[k] || !build(values[k], *element))
                            VariantInit(element);
            }
            PutBlock(written, block, SHORT(firstRow + start), count, column, sheet);
        }
    } catch (CException* e) {
        e->Delete();
        return kExcelError;
    }
    return 0;
}

// The letters the sheet reads words of: ASCII only, as the C library classes bytes in
// the locale a program starts in, but without a call per byte.
bool IsLetter(unsigned char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }
bool IsDigit(unsigned char c) { return static_cast<unsigned char>(c - '0') < 10; }

// True when the first three letters name a month: the sheet reads "Jan 5" or
// "March-97" as a date.
bool StartsWithMonth(const char* text)
{
    static const char kMonths[] = "janfebmaraprmayjunjulaugsepoctnovdec";
    char lower[3];
    for (int i = 0; i < 3; ++i) {
        if (!IsLetter(static_cast<unsigned char>(text[i])))
            return false;
        lower[i] = static_cast<char>(text[i] | 0x20);
    }
    for (const char* m = kMonths; *m != '\0'; m += 3)
        if (m[0] == lower[0] && m[1] == lower[1] && m[2] == lower[2])
            return true;
    return false;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The characters of the first bytes bytes of text.
int CountCharacters(const char* text, size_t bytes)
{
    int n = 0;
    for (size_t i = 0; i < bytes; ++i)
        if (!IsContinuation(text[i]))
            ++n;
    return n;
}

// True when the sheet, reading the text as typed input, could take it for something
// other than a text: a number, a date or a time, a formula, a truth value, an error,
// or a text whose own leading apostrophe it would take off. Decided by the first
// character, and for a letter by the few words the sheet reads, so that an ordinary
// text costs a look or two; an apostrophe put where none was needed changes nothing,
// the sheet taking it off again. text holds bytes bytes, none of them a null.
bool ReadAsOtherThanText(const char* text, size_t bytes)
{
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (IsDigit(first))
        return true;
    switch (first) {
    case '=': case '@': case '\'': case '#': case '+': case '-': case '.': case ',': case '$': case '(':
    case ' ': case '\t':
        return true;
    default:
        break;
    }
    if (!IsLetter(first))
        return false;
    if ((bytes == 4 && strncasecmp(text, "TRUE", 4) == 0) || (bytes == 5 && strncasecmp(text, "FALSE", 5) == 0))
        return true;  // four or five ASCII bytes are as many characters
    // The month is looked at first: it rules out most texts in three bytes.
    return bytes >= 3 && StartsWithMonth(text) && CountCharacters(text, bytes) >= 3;
}

// The bytes of the character at i as the code page reads the text: a well-formed
// UTF-8 sequence whole, any other byte alone (it shows as a replacement character).
size_t CharacterBytes(const unsigned char* s, size_t n, size_t i)
{
    const unsigned char c = s[i];
    if (c < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        low = c == 0xE0 ? 0xA0 : low;    // no overlong form
        high = c == 0xED ? 0x9F : high;  // no surrogate
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : low;
        high = c == 0xF4 ? 0x8F : high;  // nothing past U+10FFFF
    } else {
        return 1;
    }
    if (i + length > n || s[i + 1] < low || s[i + 1] > high)
        return 1;
    for (size_t k = 2; k < length; ++k)
        if (!IsContinuation(char(s[i + k])))
            return 1;
    return length;
}

// How many bytes of the text a cell takes: its first 254 characters as they show.
size_t CellTextBytes(std::string_view text)
{
    if (text.size() <= size_t(kMaxTextLength))  // never more characters than bytes
        return text.size();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    for (int n = 0; n < kMaxTextLength && i < text.size(); ++n)
        i += CharacterBytes(s, text.size(), i);
    return i;
}

// Puts the cell text as LXCellText gives it into the element as a BSTR, converted once
// straight into the string; a BSTR the element holds from the block before is reused.
// False, the element left empty, when the BSTR cannot be made.
bool PutCellText(VARIANT& element, std::string_view text)
{
    // As a C text it ends at a null, if one comes first: the sheet reads what is before
    // it, so that decides the apostrophe.
    const size_t size = text.empty() ? 0 : strnlen(text.data(), CellTextBytes(text));
    const bool quote = size > 0 && ReadAsOtherThanText(text.data(), size);
    const UINT lead = quote ? 1 : 0;
    // A character takes at most one UTF-16 unit per byte, exactly one for ASCII.
    const UINT room = UINT(size) + lead;
    BSTR cell = nullptr;
    if (V_VT(&element) == VT_BSTR && V_BSTR(&element) != nullptr && SysStringLen(V_BSTR(&element)) == room) {
        // The texts of a column are often of one length: the string is written over.
        cell = V_BSTR(&element);
    } else if (V_VT(&element) == VT_BSTR && V_BSTR(&element) != nullptr) {
        cell = V_BSTR(&element);
        if (!SysReAllocStringLen(&cell, nullptr, room)) {
            VariantClear(&element);
            return false;
        }
    } else {
        VariantClear(&element);
        cell = SysAllocStringLen(nullptr, room);
        if (cell == nullptr)
            return false;
    }
    V_VT(&element) = VT_BSTR;
    V_BSTR(&element) = cell;
    if (quote)
        cell[0] = u'\'';
    if (size == 0)
        return true;
    // ASCII, the usual case, is widened in the same pass that finds it is ASCII.
    unsigned char all = 0;
    OLECHAR* to = cell + lead;
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        all |= c;
        to[i] = OLECHAR(c);
    }
    if (all < 0x80)
        return true;
    int units = MultiByteToWideChar(CP_ACP, 0, text.data(), int(size), reinterpret_cast<LPWSTR>(cell + lead),
                                    int(size));
    if (units <= 0 ||
        (UINT(units) != size && !SysReAllocStringLen(&V_BSTR(&element), V_BSTR(&element), UINT(units) + lead))) {
        VariantClear(&element);
        return false;
    }
    return true;
}

}  // namespace

MVString LXCellText(const MVString& text)
{
    const size_t bytes = CellTextBytes(text.str());
    MVString cell(text.str().substr(0, bytes));
    // Read as a C text, as the sheet gets it: up to a null.
    const size_t size = strnlen(text.GetBuffer(), bytes);
    if (size > 0 && ReadAsOtherThanText(text.GetBuffer(), size))
        cell = MVString("'") + cell;
    return cell;
}

bool LXTimeToDate(const MVDBTime& time, DATE& value)
{
    // Day zero of the date type, at that time of day.
    SYSTEMTIME st{};
    st.wYear = 1899;
    st.wMonth = 12;
    st.wDay = 30;
    st.wHour = time.hour;
    st.wMinute = time.minute;
    st.wSecond = time.second;
    return SystemTimeToVariantTime(&st, &value) != FALSE;
}

bool LXDateToDate(const MVDBDate& date, DATE& value)
{
    MVDBDateTime moment{date.year, date.month, date.day, 0, 0, 0, 0};
    return LXDateTimeToDate(moment, value);
}

bool LXDateTimeToDate(const MVDBDateTime& dateTime, DATE& value)
{
    // Read through the tools library's date-time so that an impossible day (30 February)
    // is refused as the date type refuses it. The hour is taken as a 24-hour hour:
    // a 12-hour reading would put afternoon values in the morning.
    MVDateTime moment = MVDateTimeFromDB(dateTime);
    if (!moment.GetDate().IsValid())
        return false;
    SYSTEMTIME st{};
    st.wYear = WORD(moment.GetYear());
    st.wMonth = WORD(moment.GetMonth());
    st.wDay = WORD(moment.GetDay());
    st.wHour = WORD(moment.GetHour(MV_TIME_24H));
    st.wMinute = WORD(moment.GetMinute(MV_TIME_24H));
    st.wSecond = WORD(moment.GetSecond());
    return SystemTimeToVariantTime(&st, &value) != FALSE;
}

namespace {

// A block read of a column that gives none of its own: its rows one by one.
template <typename T>
void ReadRowByRow(LXColumnValues& column, MVBool (LXColumnValues::*get)(unsigned, T&), unsigned first,
                  unsigned count, T* values, bool* present)
{
    for (unsigned k = 0; k < count; ++k)
        present[k] = (column.*get)(first + k, values[k]);
}

} // namespace

void LXColumnValues::GetLongs(unsigned first, unsigned count, long* values, bool* present)
{
    ReadRowByRow(*this, &LXColumnValues::GetLong, first, count, values, present);
}

void LXColumnValues::GetUnsigneds(unsigned first, unsigned count, unsigned long* values, bool* present)
{
    ReadRowByRow(*this, &LXColumnValues::GetUnsigned, first, count, values, present);
}

void LXColumnValues::GetDoubles(unsigned first, unsigned count, double* values, bool* present)
{
    ReadRowByRow(*this, &LXColumnValues::GetDouble, first, count, values, present);
}

void LXColumnValues::GetTimes(unsigned first, unsigned count, MVDBTime* values, bool* present)
{
    ReadRowByRow(*this, &LXColumnValues::GetTime, first, count, values, present);
}

void LXColumnValues::GetDates(unsigned first, unsigned count, MVDBDate* values, bool* present)
{
    ReadRowByRow(*this, &LXColumnValues::GetDate, first, count, values, present);
}

void LXColumnValues::GetDateTimes(unsigned first, unsigned count, MVDBDateTime* values, bool* present)
{
    ReadRowByRow(*this, &LXColumnValues::GetDateTime, first, count, values, present);
}

void LXColumnValues::GetTexts(unsigned first, unsigned count, MVString* values, bool* present)
{
    ReadRowByRow(*this, &LXColumnValues::GetText, first, count, values, present);
}

unsigned LXColumnValues::GetTextViews(unsigned, unsigned, std::string_view*, bool*)
{
    return 0;
}

int LXWriteLongColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                      unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                      LXExcelWorksheet& sheet)
{
    return WriteBlocks<long>(
        written, firstRow, firstColumn, columnIndex, rowCount, sheet,
        [&](unsigned first, unsigned count, long* values, bool* present) { column.GetLongs(first, count, values, present); },
        [](long value, VARIANT& cell) {
            V_VT(&cell) = VT_I4;
            V_I4(&cell) = LONG(value);
            return true;
        });
}

int LXWriteUnsignedColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                          unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                          LXExcelWorksheet& sheet)
{
    return WriteBlocks<unsigned long>(
        written, firstRow, firstColumn, columnIndex, rowCount, sheet,
        [&](unsigned first, unsigned count, unsigned long* values, bool* present) {
            column.GetUnsigneds(first, count, values, present);
        },
        [](unsigned long value, VARIANT& cell) {
            V_VT(&cell) = VT_UI4;
            cell.ulVal = ULONG(value);
            return true;
        });
}

int LXWriteDoubleColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                        unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                        LXExcelWorksheet& sheet)
{
    return WriteBlocks<double>(
        written, firstRow, firstColumn, columnIndex, rowCount, sheet,
        [&](unsigned first, unsigned count, double* values, bool* present) { column.GetDoubles(first, count, values, present); },
        [](double value, VARIANT& cell) {
            V_VT(&cell) = VT_R8;
            V_R8(&cell) = value;
            return true;
        });
}

int LXWriteTimeColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                      unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                      LXExcelWorksheet& sheet)
{
    return WriteBlocks<MVDBTime>(
        written, firstRow, firstColumn, columnIndex, rowCount, sheet,
        [&](unsigned first, unsigned count, MVDBTime* values, bool* present) { column.GetTimes(first, count, values, present); },
        [](const MVDBTime& value, VARIANT& cell) {
            DATE date = 0;
            if (!LXTimeToDate(value, date))
                return false;
            V_VT(&cell) = VT_DATE;
            V_DATE(&cell) = date;
            return true;
        });
}

int LXWriteDateColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                      unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                      LXExcelWorksheet& sheet)
{
    return WriteBlocks<MVDBDate>(
        written, firstRow, firstColumn, columnIndex, rowCount, sheet,
        [&](unsigned first, unsigned count, MVDBDate* values, bool* present) { column.GetDates(first, count, values, present); },
        [](const MVDBDate& value, VARIANT& cell) {
            DATE date = 0;
            if (!LXDateToDate(value, date))
                return false;
            V_VT(&cell) = VT_DATE;
            V_DATE(&cell) = date;
            return true;
        });
}

int LXWriteDateTimeColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                          unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                          LXExcelWorksheet& sheet)
{
    return WriteBlocks<MVDBDateTime>(
        written, firstRow, firstColumn, columnIndex, rowCount, sheet,
        [&](unsigned first, unsigned count, MVDBDateTime* values, bool* present) {
            column.GetDateTimes(first, count, values, present);
        },
        [](const MVDBDateTime& value, VARIANT& cell) {
            DATE date = 0;
            if (!LXDateTimeToDate(value, date))
                return false;
            V_VT(&cell) = VT_DATE;
            V_DATE(&cell) = date;
            return true;
        });
}

int LXWriteTextColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                      unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                      LXExcelWorksheet& sheet)
{
    SHORT sheetColumn = SHORT(firstColumn + columnIndex);
    bool blockFailed = false;
    try {
        // The array of a full block serves the next one: its BSTRs are rewritten in
        // place instead of being made and freed once per cell.
        LXVariant block;
        unsigned blockRows = 0;
        const unsigned blockSize = std::min(LX_COLUMN_BLOCK_ROWS, rowCount);
        std::vector<std::string_view> views(blockSize);
        std::vector<MVString> texts;  // only for a column that gives no views
        std::unique_ptr<bool[]> present(new bool[blockSize]);
        for (unsigned start = 0; start < rowCount; start += LX_COLUMN_BLOCK_ROWS) {
            unsigned end = start + std::min(LX_COLUMN_BLOCK_ROWS, rowCount - start);
            // The texts are read as views where the column gives them, each run of views
            // converted before the next read; readEnd is where the rows read so far end.
            unsigned readEnd = start;
            auto readFrom = [&](unsigned r) {
                if (texts.empty()) {
                    const unsigned n = column.GetTextViews(r, end - r, views.data() + (r - start), present.get() + (r - start));
                    if (n > 0) {
                        readEnd = r + std::min(n, end - r);
                        return;
                    }
                    texts.resize(blockSize);
                }
                column.GetTexts(r, end - r, texts.data() + (r - start), present.get() + (r - start));
                for (unsigned k = r; k < end; ++k)
                    views[k - start] = texts[k - start].str();
                readEnd = end;
            };
            // The rows the current array holds start at arrayStart; a text whose BSTR
            // cannot be made writes the rows before it and starts a new array there.
            unsigned arrayStart = start;
            if (blockRows != end - arrayStart) {
                if (!MakeBlock(block, end - arrayStart))
                    return kNoMemory;
                blockRows = end - arrayStart;
            }
            auto cells = std::make_unique<BlockCells>(block);
            for (unsigned r = start; r < end; ++r) {
                if (r == readEnd)
                    readFrom(r);
                VARIANT* element = cells->Cells();
                if (element == nullptr)
                    continue;
                element += r - arrayStart;
                if (!present[r - start]) {
                    VariantClear(element);
                    continue;
                }
                if (PutCellText(*element, views[r - start]))
                    continue;
                cells->Release();
                if (r > arrayStart)
                    PutBlock(written, block, SHORT(firstRow + arrayStart), r - arrayStart,
                             sheetColumn, sheet);
                arrayStart = r;
                blockRows = 0;
                if (!MakeBlock(block, end - arrayStart))
                    return kNoMemory;
                cells = std::make_unique<BlockCells>(block);
            }
            cells->Release();
            try {
                PutBlock(written, block, SHORT(firstRow + arrayStart), end - arrayStart,
                         sheetColumn, sheet);
            } catch (CException* e) {
                // One block refused by Excel does not stop the rest of the column, but
                // the column is not written and says so.
                e->Delete();
                blockFailed = true;
            }
        }
    } catch (CException* e) {
        e->Delete();
        return kExcelError;
    }
    return blockFailed ? kExcelError : 0;
}

int LXWriteColumn(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,
                  unsigned columnIndex, unsigned rowCount, LXColumnValues& column,
                  LXExcelWorksheet& sheet)
{
    switch (column.GetDataType()) {
    case LXColumnLong:
        return LXWriteLongColumn(written, firstRow, firstColumn, columnIndex, rowCount, column, sheet);
    case LXColumnUnsigned:
        return LXWriteUnsignedColumn(written, firstRow, firstColumn, columnIndex, rowCount, column,
                                     sheet);
    case LXColumnDouble:
        return LXWriteDoubleColumn(written, firstRow, firstColumn, columnIndex, rowCount, column,
                                   sheet);
    case LXColumnTime:
        return LXWriteTimeColumn(written, firstRow, firstColumn, columnIndex, rowCount, column, sheet);
    case LXColumnDate:
        return LXWriteDateColumn(written, firstRow, firstColumn, columnIndex, rowCount, column, sheet);
    case LXColumnDateTime:
        return LXWriteDateTimeColumn(written, firstRow, firstColumn, columnIndex, rowCount, column,
                                     sheet);
    default:
        return LXWriteTextColumn(written, firstRow, firstColumn, columnIndex, rowCount, column,
                                 sheet);
    }
}

// The values of a frame column of the local result database, for the writers.
namespace {
class LXFrameColumnValues : public LXColumnValues {
public:
    explicit LXFrameColumnValues(MVFrameColumn* column) : m_column(column) {}
    int GetDataType() override { return int(m_column->GetDataType()); }
    MVBool GetLong(unsigned row, long& v) override { return bool(m_column->GetLong(row, v)); }
    MVBool GetUnsigned(unsigned row, unsigned long& v) override { return bool(m_column->GetULong(row, v)); }
    MVBool GetDouble(unsigned row, double& v) override { return bool(m_column->GetDouble(row, v)); }
    MVBool GetTime(unsigned row, MVDBTime& v) override { return bool(m_column->GetTime(row, v)); }
    MVBool GetDate(unsigned row, MVDBDate& v) override { return bool(m_column->GetDate(row, v)); }
    MVBool GetDateTime(unsigned row, MVDBDateTime& v) override { return bool(m_column->GetDateTime(row, v)); }
    MVBool GetText(unsigned row, MVString& v) override { return bool(m_column->GetString(row, v)); }
    void GetLongs(unsigned first, unsigned count, long* v, bool* present) override
    {
        m_column->GetLongs(first, count, v, present);
    }
    void GetUnsigneds(unsigned first, unsigned count, unsigned long* v, bool* present) override
    {
        m_column->GetULongs(first, count, v, present);
    }
    void GetDoubles(unsigned first, unsigned count, double* v, bool* present) override
    {
        m_column->GetDoubles(first, count, v, present);
    }
    void GetTexts(unsigned first, unsigned count, MVString* v, bool* present) override
    {
        m_column->GetStrings(first, count, v, present);
    }
    unsigned GetTextViews(unsigned first, unsigned count, std::string_view* v, bool* present) override
    {
        return count == 0 ? 0 : unsigned(m_column->GetStringViews(first, count, v, present));
    }

private:
    MVFrameColumn* m_column;
};

using LXColumnWriter = int (*)(LXExcelObject&, SHORT, SHORT, unsigned, unsigned, LXColumnValues&,
                               LXExcelWorksheet&);

// Runs a writer over a frame column on the query's sheet; a missing column writes nothing.
int WriteFrameColumn(LXColumnWriter writer, LXExcelObject& sheetObject, LXExcelObject& written,
                     SHORT firstRow, SHORT firstColumn, unsigned columnIndex, unsigned rowCount,
                     MVFrameColumn* column)
{
    if (column == nullptr)
        return 0;
    LXFrameColumnValues values(column);
    LXExcelWorksheet sheet;
    sheet = sheetObject;
    return writer(written, firstRow, firstColumn, columnIndex, rowCount, values, sheet);
}
}  // namespace

#define LX_QUERY_COLUMN_WRITER(Member, Writer)                                                   \
    int LXQuery::Member(LXExcelObject& written, SHORT firstRow, SHORT firstColumn,               \
                        unsigned columnIndex, unsigned rowCount, MVFrameColumn* column)          \
    {                                                                                            \
        return WriteFrameColumn(&Writer, m_sheet, written, firstRow, firstColumn, columnIndex,   \
                                rowCount, column);                                               \
    }

LX_QUERY_COLUMN_WRITER(WriteLongColumn, LXWriteLongColumn)
LX_QUERY_COLUMN_WRITER(WriteUnsignedColumn, LXWriteUnsignedColumn)
LX_QUERY_COLUMN_WRITER(WriteDoubleColumn, LXWriteDoubleColumn)
LX_QUERY_COLUMN_WRITER(WriteTimeColumn, LXWriteTimeColumn)
LX_QUERY_COLUMN_WRITER(WriteDateColumn, LXWriteDateColumn)
LX_QUERY_COLUMN_WRITER(WriteDateTimeColumn, LXWriteDateTimeColumn)
LX_QUERY_COLUMN_WRITER(WriteTextColumn, LXWriteTextColumn)
LX_QUERY_COLUMN_WRITER(WriteColumn, LXWriteColumn)
