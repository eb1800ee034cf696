// The workbook storage of query ranges: the query-range names, and the rows of the
// hidden properties sheet read, written, deleted, numbered, sorted and rewritten.
//
// The hidden sheet is never activated: Excel refuses to activate a hidden sheet or
// its cells, so its cells are reached through the sheet itself. The user's active
// sheet and cell are still kept and given back, since adding the sheet activates it;
// the row operations need no active cell (a chart sheet has none).
#include "lx4/excel/WorkbookStorage.h"

#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/LXException.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/TextConversion.h"
#include "lx4/excel/Variants.h"
#include "lx4/excel/WorkbookOps.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Last row the scans look at. A scan that finds neither its key nor an empty cell ends at 16385,
// and that row still fits the SHORT of the cell calls.
constexpr int kLastSheetRow = 16384;

// Titles in column order. Columns count from 1, so the title of column n is at index n - 1.
const char* const kTitles[LXStorage::ColumnCount] = {
    "QueryRef",    "Domain",       "Universe",     "QueryName",   "Header",     "RowStrategy",
    "ColumnStrategy", "CreationDate", "RefreshDate", "RefreshOrder", "Created By",
    "Refreshed By", "Action",      "AutoFit",      "AutoFormat",  "Description", "User Strategy",
};

// The hidden sheet of the active workbook. CLXException code 0 without an active
// workbook, code 10 when the sheet is missing.
LXExcelWorksheet RequireSheet()
{
    LXExcelWorkbook* active = XlGetActiveWorkbook();
    if (active == nullptr)
        ThrowLXException(0, LXExceptionText::NoActiveWorkbook, 0);
    // XlGetActiveWorkbook answers the context's shared member, so a copy is taken before further
    // calls can change it.
    LXExcelWorkbook book(*active);
    LXExcelWorksheet* sheet = XlFindWorksheet(book, LXStorage::SheetName);
    if (sheet == nullptr)
        ThrowLXException(10, LXExceptionText::HiddenSheetNotFound, 0);
    // Returned by value: the caller gets its own sheet object, which stays the same when the
    // context's Worksheet member changes.
    return *sheet;
}

void MarkModified()
{
    LXExcelWorkbook* active = XlGetActiveWorkbook();
    if (active != nullptr) {
        LXExcelWorkbook book(*active);
        // Clears Excel's Saved flag, so that Excel offers to save the workbook when it is closed.
        // Without an active workbook nothing happens.
        XlSetWorkbookModified(book, 1);
    }
}

void ReadCell(LXExcelWorksheet& sheet, int row, int column, VARIANT& value)
{
    LXExcelRange cell(*XlGetCell(static_cast<SHORT>(row), static_cast<SHORT>(column), sheet));
    XlGetRangeValue(&value, cell);
}

void WriteCell(LXExcelWorksheet& sheet, int row, int column, const VARIANT& value)
{
    LXExcelRange cell(*XlGetCell(static_cast<SHORT>(row), static_cast<SHORT>(column), sheet));
    XlSetRangeValue(cell, value);
}

COleVariant LongValue(LONG value)
{
    // Four bytes are needed here because query numbers and refresh orders can exceed the 32767
    // that XlShortArg can carry.
    COleVariant v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

COleVariant DateValue(const COleDateTime& date)
{
    COleVariant v;
    v.vt = VT_DATE;
    v.date = static_cast<DATE>(date);
    return v;
}

// Excel reads a string put into a cell as typed input ("007" a number, "TRUE" a truth
// value, "=x" a formula); a leading apostrophe keeps the text as it is and is not
// part of the value.
COleVariant TextValue(const MVString& text)
{
    if (text.IsEmpty())
        return XlTextArg("");
    MVString quoted("'");
    quoted += text;
    return XlTextArg(quoted);
}

bool IsEmptyCell(const VARIANT& value)
{
    return value.vt == VT_EMPTY;
}

// A real number truncated toward zero as a 32-bit number: one typed by hand beyond the
// numbers a cell of the add-in holds is clamped to them (the largest unsigned one, or
// the most negative signed one), negative ones wrapping as the integer cells do.
DWORD RealKeyValue(double d)
{
    if (!std::isfinite(d))
        return 0;
    d = std::trunc(d);
    if (d >= static_cast<double>(UINT_MAX))
        return UINT_MAX;
    if (d <= static_cast<double>(INT_MIN))
        return static_cast<DWORD>(INT_MIN);
    return static_cast<DWORD>(static_cast<long long>(d));
}

// A key number: an integer unchanged, a real number truncated toward zero; anything
// else counts as 0.
DWORD KeyValue(const VARIANT& value)
{
    switch (value.vt) {
    case VT_I2: return static_cast<DWORD>(static_cast<LONG>(value.iVal));
    case VT_I4: return static_cast<DWORD>(value.lVal);
    case VT_R8: return RealKeyValue(value.dblVal);
    case VT_R4: return RealKeyValue(value.fltVal);
    default: return 0;
    }
}

// A number column: the number truncated toward zero; text, empty cells and a number
// that 32 bits cannot hold give 0 (unlike a key, which is clamped).
LONG NumberValue(const VARIANT& value)
{
    if (value.vt == VT_R8 || value.vt == VT_R4) {
        double d = std::trunc(value.vt == VT_R8 ? value.dblVal : value.fltVal);
        if (!std::isfinite(d) || d < static_cast<double>(INT_MIN) || d > static_cast<double>(UINT_MAX))
            return 0;
    }
    return static_cast<LONG>(KeyValue(value));
}

// A flag column: TRUE gives 1, FALSE 0; a number gives 1 when it is not zero.
BOOL FlagValue(const VARIANT& value)
{
    // Truth values are tested first because KeyValue knows only numbers and would give 0 for TRUE.
    if (value.vt == VT_BOOL)
        return value.boolVal != VARIANT_FALSE ? 1 : 0;
    return NumberValue(value) != 0 ? 1 : 0;
}

WORD UserStrategyValue(const VARIANT& value)
{
    switch (value.vt) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8: return static_cast<WORD>(NumberValue(value));
    default: return LXStorage::DefaultUserStrategy;
    }
}

COleDateTime DateTimeValue(const VARIANT& value)
{
    COleDateTime date;
    if (value.vt == VT_DATE) {
        date.m_dt = value.date;
        return date;
    }
    VARIANT converted;
    // VariantChangeType clears its destination before filling it, so the record must be
    // initialized first.
    VariantInit(&converted);
    if (SUCCEEDED(VariantChangeType(&converted, &value, 0, VT_DATE)) && converted.vt == VT_DATE) {
        date.m_dt = converted.date;
    } else {
        date.m_dt = 0;
        // A value that cannot be read as a date is marked invalid instead of raising an exception,
        // so the rest of the row can still be read.
        date.SetStatus(COleDateTime::invalid);
    }
    VariantClear(&converted);
    return date;
}

bool IsNumberCell(const VARIANT& value)
{
    return value.vt == VT_I2 || value.vt == VT_I4 || value.vt == VT_R8 || value.vt == VT_R4;
}

// The row of the key, or the first row from row 2 whose column-1 cell is empty. A key
// that is no number (typed as text) reads as 0 and belongs to no range, and no range
// is numbered 0: neither matches.
int FindRowIn(LXExcelWorksheet& sheet, DWORD queryRef)
{
    int row = 2;
    for (; row <= kLastSheetRow; ++row) {
        LXVariant key;
        ReadCell(sheet, row, LXStorage::ColQueryRef, key);
        if (IsEmptyCell(key))
            break;
        if (queryRef != 0 && IsNumberCell(key) && KeyValue(key) == queryRef)
            break;
    }
    return row;
}

// One more than the largest number of the column, from row 2 to its first empty cell.
DWORD NextNumberIn(LXExcelWorksheet& sheet, int column)
{
    DWORD largest = 0;
    for (int row = 2; row <= kLastSheetRow; ++row) {
        LXVariant value;
        ReadCell(sheet, row, column, value);
        if (IsEmptyCell(value))
            break;
        DWORD number = KeyValue(value);
        if (number > largest)
            largest = number;
    }
    // After the largest number comes 1 again, never 0: a key typed as text reads as 0.
    return largest == UINT_MAX ? 1 : largest + 1;
}

int LastRowIn(LXExcelWorksheet& sheet)
{
    int row = 2;
    try {
        for (; row <= kLastSheetRow; ++row) {
            LXVariant value;
            // The end of the table is judged by the Universe column here, while the key and number
            // scans go by their own column.
            ReadCell(sheet, row, LXStorage::ColUniverse, value);
            if (IsEmptyCell(value))
                break;
        }
    } catch (CException* e) {
        e->Delete();  // an Excel failure ends the scan
    }
    // The loop stops on the row after the last one read as filled. A table with titles only gives
    // 1, and a failure at row 5 gives 4.
    return row - 1;
}

void ReadRowInto(LXExcelWorksheet& sheet, int row, QueryPropertiesStruct& p)
{
    using namespace LXStorage;
    // One element more than there are columns, so that the index is the column number; element 0
    // stays empty.
    LXVariant v[ColumnCount + 1];
    // All cells are read before the first field is set, so an exception while reading leaves the
    // record as it was.
    for (int column = 1; column <= ColumnCount; ++column)
        ReadCell(sheet, row, column, v[column]);
    p.QueryRef = KeyValue(v[ColQueryRef]);
    p.Domain = CellValueToText(v[ColDomain]);
    p.Universe = CellValueToText(v[ColUniverse]);
    p.QueryName = CellValueToText(v[ColQueryName]);
    p.Header = FlagValue(v[ColHeader]);
    p.RowStrategy = NumberValue(v[ColRowStrategy]);
    p.ColumnStrategy = NumberValue(v[ColColumnStrategy]);
    p.CreationDate = DateTimeValue(v[ColCreationDate]);
    p.RefreshDate = DateTimeValue(v[ColRefreshDate]);
    p.RefreshOrder = static_cast<DWORD>(NumberValue(v[ColRefreshOrder]));
    p.CreatedBy = CellValueToText(v[ColCreatedBy]);
    p.RefreshedBy = CellValueToText(v[ColRefreshedBy]);
    p.Action = NumberValue(v[ColAction]);
    p.AutoFit = FlagValue(v[ColAutoFit]);
    p.AutoFormat = FlagValue(v[ColAutoFormat]);
    p.Description = CellValueToText(v[ColDescription]);
    p.UserStrategy = UserStrategyValue(v[ColUserStrategy]);
}

void DeleteRowIn(LXExcelWorksheet& sheet, int row)
{
    LXExcelRange cell(*XlGetCell(static_cast<SHORT>(row), 1, sheet));
    LXVariant entire = cell.GetEntireRow();
    IDispatch* rows = XlTakeDispatch(entire);
    // Without a row object there is nothing to delete, and the caller must learn of it: a loop
    // that waits for the row to go away would not end.
    if (rows == nullptr)
        AfxThrowOleException(E_UNEXPECTED);
    LXExcelRange entireRow(rows);
    // The rows below move up, which keeps the table free of gaps and puts the next record under
    // the same row number.
    XlDeleteCells(entireRow, XlConst::xlShiftUp);
}

}  // namespace

const char* LXStorage::ColumnTitle(int column)
{
    return column >= 1 && column <= ColumnCount ? kTitles[column - 1] : "";
}

MVString CellValueToText(const VARIANT& value)
{
    MVString text;
    if (value.vt == VT_R8 || value.vt == VT_R4) {
        double d = value.vt == VT_R8 ? value.dblVal : value.fltVal;
        // Excel hands whole numbers back as doubles, so a name such as 42 arrives as 42.0 and has
        // to become "42" again. Positive numbers use the unsigned range up to 4294967295; zero and
        // negative ones take the signed branch below.
        if (std::isfinite(d) && d == std::trunc(d) && d > 0 && d <= static_cast<double>(UINT_MAX))
            text.SPrintf("%u", static_cast<unsigned>(d));
        else if (std::isfinite(d) && d == std::trunc(d) && d <= 0 && d >= static_cast<double>(INT_MIN))
            text.SPrintf("%l", static_cast<long>(d));
        else
            text = MVString::FromDouble(d);  // a fraction, or beyond 32 bits
        return text;
    }
    // Types other than real numbers and strings, such as empty cells and truth values, give the
    // empty text.
    if (value.vt == VT_BSTR)
        text = WideToAnsi(value.bstrVal);
    return text;
}

// ---- keepers ----

LXKeepActiveCell::LXKeepActiveCell(bool keepCell, bool required)
{
    LXExcelWorksheet* sheet = XlGetActiveSheet();
    if (sheet == nullptr) {
        if (required)
            ThrowLXException(0, LXExceptionText::NoActiveSheet, 0);
        return;
    }
    // Kept as a copy, since the pointer leads to the context's Worksheet member, which the
    // following operations overwrite.
    m_Sheet = *sheet;
    if (!keepCell)
        return;
    LXExcelRange* cell = XlGetActiveCell();
    if (cell == nullptr) {
        if (required)
            ThrowLXException(0, LXExceptionText::NoActiveCell, 0);
        return;
    }
    m_Cell = *cell;
}

LXKeepActiveCell::~LXKeepActiveCell()
{
    // An exception must not leave a destructor: during the unwinding of another one it would end
    // the program.
    try {
        Restore();
    } catch (CException* e) {
        e->Delete();  // already leaving on a failure of its own
    }
}

void LXKeepActiveCell::Restore()
{
    if (m_bRestored)
        return;
    // Set before the calls to Excel, so that after a failure in an explicit Restore the destructor
    // does not try a second time.
    m_bRestored = true;
    // The sheet comes first because Excel can activate a cell only on the active sheet.
    if (!m_Sheet.IsEmpty())
        XlActivateSheet(m_Sheet);
    if (!m_Cell.IsEmpty()) {
        LXVariant activated = m_Cell.Activate();
    }
}

LXScreenUpdatingOff::LXScreenUpdatingOff()
{
    // Remembering the state lets these objects nest: an inner one finds updating already off and
    // leaves it off, and only the outermost turns it on again.
    m_bWasOn = XlGetScreenUpdating();
    if (m_bWasOn)
        XlSetScreenUpdating(false);
}

LXScreenUpdatingOff::~LXScreenUpdatingOff()
{
    if (!m_bWasOn)
        return;
    try {
        XlSetScreenUpdating(true);
    } catch (CException* e) {
        e->Delete();
    }
}

// ---- names ----

const char* LXRangeStore::FormatRangeName(const QueryPropertiesStruct& properties)
{
    static char buffer[32];
    // Query number 12 gives "_LX4.12". The longest name, with ten digits, takes 16 bytes with its
    // terminator. The next call overwrites the buffer, so a name that is to last must be copied.
    std::snprintf(buffer, sizeof buffer, "_LX4.%u", static_cast<unsigned>(properties.QueryRef));
    return buffer;
}

namespace {

// The number after the prefix, read as a scan for an unsigned number would (leading
// blanks, a plus sign, anything after the digits ignored), but 0 when it is 0, negative
// or more than 32 bits hold: such a scan wraps those to another range's number.
DWORD RangeNameNumber(const char* text)
{
    if (text == nullptr || std::strncmp(text, LXStorage::RangeNamePrefix, 5) != 0)
        return 0;
    const char* p = text + 5;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (*p == '+')
        ++p;
    if (*p < '0' || *p > '9')
        return 0;
    unsigned long long number = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + static_cast<unsigned>(*p - '0');
        if (number > UINT_MAX)
            return 0;
    }
    return static_cast<DWORD>(number);
}

}  // namespace

BOOL LXRangeStore::IsRangeName(const char* text)
{
    return RangeNameNumber(text) != 0 ? TRUE : FALSE;
}

DWORD LXRangeStore::QueryRefOfName(const char* text)
{
    return RangeNameNumber(text);
}

DWORD LXRangeStore::GetQueryRefOfRange(LXExcelRange& range)
{
    return QueryRefOfName(XlGetRangeNameText(range));
}

// ---- the sheet ----

LXExcelWorksheet* LXRangeStore::GetPropertiesSheet(BOOL create)
{
    LXExcelWorkbook* active = XlGetActiveWorkbook();
    if (active == nullptr)
        ThrowLXException(0, LXExceptionText::NoActiveWorkbook, 0);
    // Taken before the try block, as is the workbook check, so a missing workbook reaches the
    // caller as an exception while later Excel failures end in a null answer.
    LXExcelWorkbook book(*active);
    LXKeepActiveCell keep;
    LXExcelWorksheet result;
    try {
        LXExcelWorksheet* found = XlFindWorksheet(book, LXStorage::SheetName);
        if (found != nullptr) {
            result = *found;
            XlSetSheetVisible(result, false);
            // Sorting happens on the first find only, as SortSheet sets the flag. It looks the
            // sheet up through RequireSheet and so does not come back here.
            if (!s_bSheetSorted)
                SortSheet();
        } else if (create) {
            result = *XlAddWorksheet(book, LXStorage::SheetName);
            for (int column = 1; column <= LXStorage::ColumnCount; ++column)
                WriteCell(result, 1, column, XlTextArg(LXStorage::ColumnTitle(column)));
        }
        keep.Restore();
    } catch (CException* e) {
        e->Delete();
        // Dropping the sheet makes a partly finished attempt look like a missing sheet, and the
        // caller gets null.
        result.Release();
    }
    if (result.IsEmpty())
        return nullptr;
    // Stored last, because the restore and the lookups above also use the context's Worksheet
    // member. The returned pointer shows this sheet only until another operation changes that
    // member.
    XlGetContext()->m_Worksheet = result;
    return &XlGetContext()->m_Worksheet;
}

int LXRangeStore::FindSheetRow(DWORD queryRef)
{
    LXKeepActiveCell keep(true, false);
    LXExcelWorksheet sheet = RequireSheet();
    int row;
    {
        LXScreenUpdatingOff screen;
        row = FindRowIn(sheet, queryRef);
    }
    keep.Restore();
    return row;
}

BOOL LXRangeStore::ReadSheetRow(DWORD queryRef, QueryPropertiesStruct& properties)
{
    LXKeepActiveCell keep(true, false);
    LXExcelWorksheet sheet = RequireSheet();
    int row = FindRowIn(sheet, queryRef);
    BOOL found = FALSE;
    if (row <= kLastSheetRow) {
        LXVariant key;
        ReadCell(sheet, row, LXStorage::ColQueryRef, key);
        if (!IsEmptyCell(key)) {
            ReadRowInto(sheet, row, properties);
            found = TRUE;
        }
    }
    keep.Restore();
    return found;
}

void LXRangeStore::WriteSheetRow(int row, LXExcelWorksheet& sheet, QueryPropertiesStruct& p)
{
    using namespace LXStorage;
    // The unsigned key is stored as a signed number with the same bits, which KeyValue turns back
    // when the row is read.
    WriteCell(sheet, row, ColQueryRef, LongValue(static_cast<LONG>(p.QueryRef)));
    WriteCell(sheet, row, ColDomain, TextValue(p.Domain));
    WriteCell(sheet, row, ColUniverse, TextValue(p.Universe));
    WriteCell(sheet, row, ColQueryName, TextValue(p.QueryName));
    WriteCell(sheet, row, ColHeader, XlBoolArg(p.Header != 0));
    WriteCell(sheet, row, ColRowStrategy, XlShortArg(p.RowStrategy));
    WriteCell(sheet, row, ColColumnStrategy, XlShortArg(p.ColumnStrategy));
    WriteCell(sheet, row, ColCreationDate, DateValue(p.CreationDate));
    WriteCell(sheet, row, ColRefreshDate, DateValue(p.RefreshDate));
    // 0 stands for an order not yet given. The new number is one above the largest in the column
    // and is also left in the caller's record, so a later write keeps it.
    if (p.RefreshOrder == 0)
        p.RefreshOrder = NextNumberIn(sheet, ColRefreshOrder);
    WriteCell(sheet, row, ColRefreshOrder, LongValue(static_cast<LONG>(p.RefreshOrder)));
    WriteCell(sheet, row, ColCreatedBy, TextValue(p.CreatedBy));
    WriteCell(sheet, row, ColRefreshedBy, TextValue(p.RefreshedBy));
    WriteCell(sheet, row, ColAction, LongValue(p.Action));
    WriteCell(sheet, row, ColAutoFit, XlBoolArg(p.AutoFit != 0));
    WriteCell(sheet, row, ColAutoFormat, XlBoolArg(p.AutoFormat != 0));
    WriteCell(sheet, row, ColUserStrategy, XlShortArg(p.UserStrategy));
    // The cut is made in the caller's record too, so record and sheet hold the same text. It
    // counts the text without the apostrophe that TextValue adds.
    if (p.Description.GetLength() > MaxDescription)
        p.Description = p.Description.Left(MaxDescription);
    WriteCell(sheet, row, ColDescription, TextValue(p.Description));
    MarkModified();
}

void LXRangeStore::WriteProperties(QueryPropertiesStruct& properties)
{
    LXKeepActiveCell keep(true, false);
    LXExcelWorksheet sheet = RequireSheet();
    int row;
    {
        LXScreenUpdatingOff screen;
        row = FindRowIn(sheet, properties.QueryRef);
    }
    WriteSheetRow(row, sheet, properties);
    keep.Restore();
}

void LXRangeStore::DeleteSheetRow(const QueryPropertiesStruct& properties)
{
    LXKeepActiveCell keep(true, false);
    LXExcelWorksheet sheet = RequireSheet();
    // A failed deletion is dropped and the row stays. A missing workbook or sheet still raises,
    // since RequireSheet is called before the try block.
    try {
        int row = FindRowIn(sheet, properties.QueryRef);
        if (row <= kLastSheetRow) {
            DeleteRowIn(sheet, row);
            MarkModified();
        }
    } catch (CException* e) {
        e->Delete();
    }
    keep.Restore();
}

DWORD LXRangeStore::NextQueryRef()
{
    LXKeepActiveCell keep(true, false);
    LXExcelWorksheet sheet = RequireSheet();
    DWORD next = NextNumberIn(sheet, LXStorage::ColQueryRef);
    keep.Restore();
    return next;
}

DWORD LXRangeStore::NextRefreshOrder()
{
    LXKeepActiveCell keep(true, false);
    LXExcelWorksheet sheet = RequireSheet();
    DWORD next = NextNumberIn(sheet, LXStorage::ColRefreshOrder);
    keep.Restore();
    return next;
}

int LXRangeStore::GetLastRow()
{
    LXKeepActiveCell keep(true, false);
    LXExcelWorksheet sheet = RequireSheet();
    int last = LastRowIn(sheet);
    keep.Restore();
    return last;
}

void LXRangeStore::SortSheet()
{
    LXKeepActiveCell keep;
    LXExcelWorksheet sheet = RequireSheet();
    try {
        int last = LastRowIn(sheet);
        // A last row of 1 means that there are only titles and nothing to sort.
        if (last >= 2) {
            LXExcelRange first(*XlGetCell(2, 1, sheet));
            LXExcelRange corner(*XlGetCell(static_cast<SHORT>(last), LXStorage::ColumnCount, sheet));
            // The two corner cells are lent without a reference of their own, so first and corner
            // must outlive this call.
            LXVariant table = sheet.GetRange(XlObjectArg(first), XlObjectArg(corner));
            IDispatch* tableDispatch = XlTakeDispatch(table);
            if (tableDispatch == nullptr)
                AfxThrowOleException(E_UNEXPECTED);
            LXExcelRange rows(tableDispatch);
            LXExcelRange universe(*XlGetCell(2, LXStorage::ColUniverse, sheet));
            LXExcelRange queryName(*XlGetCell(2, LXStorage::ColQueryName, sheet));
            LXExcelRange queryRef(*XlGetCell(2, LXStorage::ColQueryRef, sheet));
            // The range starts below the titles, hence no header row. Rows are ordered by
            // universe, then by query name, and the query number settles ties.
            XlSortRange(rows, XlConst::xlNo, true, universe, XlConst::xlAscending,
                        XlConst::xlTopToBottom, &queryName, XlConst::xlAscending, &queryRef,
                        XlConst::xlAscending);
        }
    } catch (CException* e) {
        e->Delete();  // an unsorted table still works
    }
    // Set after a failure as well, so that GetPropertiesSheet does not repeat a failing sort at
    // each call.
    s_bSheetSorted = TRUE;
    keep.Restore();
}

void LXRangeStore::RewriteSheet()
{
    // With no ranges in the store the sheet is left alone; going on would delete each row that is
    // not kept.
    if (AllRanges.IsEmpty())
        return;
    if (XlGetActiveWorkbook() == nullptr)
        ThrowLXException(0, LXExceptionText::NoActiveWorkbook, 0);
    LXKeepActiveCell keep(true, false);
    // The keeper above was told to tolerate a missing sheet or cell; here the sheet alone is made
    // compulsory.
    if (XlGetActiveSheet() == nullptr)
        ThrowLXException(0, LXExceptionText::NoActiveSheet, 0);
    LXExcelWorksheet sheet = RequireSheet();
    LXScreenUpdatingOff screen;

    // A row whose query-range name is still defined but that has no entry belongs to
    // a range that failed to load: it is kept, after the store's rows.
    std::vector<QueryPropertiesStruct> kept;
    {
        LXExcelWorkbook book(*XlGetActiveWorkbook());
        std::vector<DWORD> seen;
        for (int row = 2; row <= kLastSheetRow; ++row) {
            LXVariant key;
            ReadCell(sheet, row, LXStorage::ColQueryRef, key);
            if (IsEmptyCell(key))
                break;
            DWORD queryRef = KeyValue(key);
            // Rows without a usable key are not carried over, and rows with an entry are written
            // again from the store.
            if (queryRef == 0 || FindEntry(queryRef) != nullptr)
                continue;
            bool again = false;
            for (DWORD s : seen)
                again = again || s == queryRef;
            if (again)
                continue;
            // Noted before the name is looked up, so each number is checked once and only its
            // first row can be kept.
            seen.push_back(queryRef);
            QueryPropertiesStruct record;
            // The name is formed from the number alone, so this one field is enough until the row
            // is read in full.
            record.QueryRef = queryRef;
            if (XlNameExists(FormatRangeName(record), book)) {
                ReadRowInto(sheet, row, record);
                kept.push_back(record);
            }
        }
    }

    // Writing starts over the old rows from here on, so the rows to keep had to be read into
    // memory completely before this point.
    int row = 2;
    for (POSITION pos = AllRanges.GetHeadPosition(); pos != nullptr;) {
        auto* entry = static_cast<DynamicRangeStruct*>(AllRanges.GetNext(pos));
        WriteSheetRow(row++, sheet, entry->Properties);
    }
    for (QueryPropertiesStruct& record : kept)
        WriteSheetRow(row++, sheet, record);
    // Removes what is left of a longer old table. The row number does not advance, because each
    // deletion brings the next row up: with five old records and three written, row 5 is deleted
    // twice and is then empty.
    for (;;) {
        LXVariant key;
        ReadCell(sheet, row, LXStorage::ColQueryRef, key);
        if (IsEmptyCell(key))
            break;
        DeleteRowIn(sheet, row);
    }
    keep.Restore();
}
