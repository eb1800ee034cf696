// The Excel-cell variable: construction, comparison, archives, and the resolve step
// that reads the cells of its reference or defined name into its values.
#include "lx4/query/ExcelVariable.h"

#include "lx4/addin/AddinApp.h"
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/TextConversion.h"
#include "lx4/excel/WorkbookOps.h"

#include <excel/dispids.h>
#include <ole/oledate.h>
#include <ole/safearray.h>

// Fills a variable from Excel cells. Resolve notes the active sheet and cell, turns the stored
// reference or defined name into a range, lets ReadRangeValues add the cell texts, and then puts
// the user's selection back. Looking up a cell reference changes Excel's active sheet and
// reference style, so both are restored afterwards. Excel errors arrive as CException pointers and
// end as a failure result in Resolve. The class record made by this line is what the type test in
// operator== and the archive reader use.
MV_IMPLEMENT_RUNTIME(LXExcelVariable, MVStdVariable)

namespace {

// The reference text is handled in working buffers of 1024 characters; a longer one
// is refused rather than cut, so it never names the wrong cells.
const int kMaxReferenceLength = 1023;

// One cell value as a text: numbers and booleans in the foundation library's number
// text, dates in the system locale's short date and time, strings as ANSI, and the
// empty text for everything else.
MVString CellText(const VARIANT& value)
{
    switch (value.vt) {
    case VT_R8:
        return MVString::FromDouble(value.dblVal);
    case VT_R4:
        return MVString::FromDouble(value.fltVal);
    case VT_I4:
        return MVString::FromDouble(value.lVal);
    case VT_I2:
        return MVString::FromDouble(value.iVal);
    case VT_BOOL:
        // VARIANT_TRUE is -1, so the value is mapped to 1 or 0 instead of being passed on as a
        // number.
        return MVString::FromDouble(value.boolVal ? 1.0 : 0.0);
    case VT_BSTR:
        return MVString(WideToAnsi(value.bstrVal));
    case VT_DATE: {
        SYSTEMTIME when{};
        // A date that cannot be converted gives an empty text, so its row still gets a value.
        if (!VariantTimeToSystemTime(value.date, &when)) return MVString();
        char date[40] = "";
        char time[40] = "";
        // The flag in both calls ignores the user's own changes to the locale's formats. A cell
        // that holds only a date still gets its midnight time after the space.
        GetDateFormatA(LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, &when, nullptr, date, sizeof date);
        GetTimeFormatA(LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, &when, nullptr, time, sizeof time);
        return MVString(date) + " " + time;
    }
    default:
        return MVString();
    }
}

// Restores Excel's reference style on every way out of a lookup.
class LXReferenceStyleGuard {
public:
    // The initialiser reads the current style before the body sets the new one; the other order
    // would save the new style and restore nothing.
    explicit LXReferenceStyleGuard(short style) : m_saved(XlGetReferenceStyle()) { XlSetReferenceStyle(style); }
    ~LXReferenceStyleGuard()
    {
        // An exception that leaves this destructor would end the process, so a failed restore is
        // dropped.
        try {
            XlSetReferenceStyle(m_saved);
        } catch (CException* e) {
            e->Delete();
        }
    }
    // A copy would restore the style a second time, at the end of its own life.
    LXReferenceStyleGuard(const LXReferenceStyleGuard&) = delete;
    LXReferenceStyleGuard& operator=(const LXReferenceStyleGuard&) = delete;

private:
    short m_saved;
};

}  // namespace

LXExcelVariable::LXExcelVariable() : MVStdVariable(0) {}

LXExcelVariable::LXExcelVariable(MVVariableType type, short sourceKind, const MVString& reference,
                                 short referenceStyle)
    : MVStdVariable(0), m_reference(reference), m_referenceStyle(referenceStyle), m_sourceKind(sourceKind)
{
    SetName(reference);
    SetType(type);
}

LXExcelVariable::LXExcelVariable(const LXExcelVariable& other)
    : MVStdVariable(other),
      m_reference(other.m_reference),
      m_referenceStyle(other.m_referenceStyle),
      m_sourceKind(other.m_sourceKind)
{
}

LXExcelVariable::~LXExcelVariable() {}

LXExcelVariable& LXExcelVariable::operator=(const LXExcelVariable& other)
{
    if (this != &other) {
        MVStdVariable::operator=(other);
        m_reference = other.m_reference;
        m_referenceStyle = other.m_referenceStyle;
        m_sourceKind = other.m_sourceKind;
    }
    return *this;
}

MVBool LXExcelVariable::operator==(const MVStdVariable& other) const
{
    if (!MVStdVariable::operator==(other)) return FALSE;
    // The cast below is valid only after this test, since other may be another kind of
    // MVStdVariable.
    if (!other.IsKindOf(MV_RUNTIME_CLASS(LXExcelVariable))) return FALSE;
    const auto& excel = static_cast<const LXExcelVariable&>(other);
    return m_reference == excel.m_reference && m_referenceStyle == excel.m_referenceStyle &&
                   m_sourceKind == excel.m_sourceKind
               ? TRUE
               : FALSE;
}

MVStdVariable* LXExcelVariable::Copy() const { return new LXExcelVariable(*this); }

void LXExcelVariable::SerializeOut(MVArchiveOut& ar, unsigned short version)
{
    MVStdVariable::SerializeOut(ar, version);
    // The order must match SerializeIn, base part first. The version goes to the base alone: these
    // three fields have one layout for every version.
    ar << m_reference << m_referenceStyle << m_sourceKind;
}

void LXExcelVariable::SerializeIn(MVArchiveIn& ar, unsigned short version)
{
    MVStdVariable::SerializeIn(ar, version);
    ar >> m_reference >> m_referenceStyle >> m_sourceKind;
}

// Resolve appends without clearing, so the values of an earlier resolve stay in the list until a
// call such as this one empties it.
void LXExcelVariable::SuppressValues(MVBool) { RemoveAllValues(); }

MVBool LXExcelVariable::ShouldBePrompted() { return FALSE; }

// A source kind other than SourceCell and SourceName leaves the result at 0, so nothing is read
// and the call fails. The bus client is not used.
MVSuccess LXExcelVariable::Resolve(MVBusClient*)
{
    LX_ENTRY_GUARD();
    MVSuccess result(0);
    LXExcelWorksheet sheet;
    LXExcelRange cell;
    try {
        if (LXExcelWorksheet* active = XlGetActiveSheet()) sheet = *active;
        if (LXExcelRange* active = XlGetActiveCell()) cell = *active;
        if (m_sourceKind == SourceCell)
            result = ResolveCellReference();
        else if (m_sourceKind == SourceName)
            result = ResolveDefinedName();
    } catch (CException* e) {
        // The data provider that asked knows nothing of Excel's errors: a failure.
        e->Delete();
        result = 0;
    }
    // The user's selection is the same after resolving.
    try {
        // The sheet comes first because Excel activates a cell only on the active sheet. Either
        // object is empty when nothing was active before. A failure here is dropped and leaves the
        // result alone, since the values have already been read.
        if (!sheet.IsEmpty()) XlActivateSheet(sheet);
        if (!cell.IsEmpty()) XlActivateRange(cell);
    } catch (CException* e) {
        e->Delete();
    }
    return result;
}

MVSuccess LXExcelVariable::ResolveCellReference()
{
    if (m_reference.GetLength() > kMaxReferenceLength) return MVSuccess(0);
    MVString address = m_reference;
    // The first "!" splits sheet and address: in "Sheet1!$A$1" it is at 6, which gives "Sheet1"
    // and "$A$1". The address alone no longer names a sheet, so that sheet is activated before the
    // lookup. Without a "!" the active sheet is used.
    int bang = m_reference.Find('!');
    if (bang >= 0) {
        MVString sheetName = m_reference.Left(bang);
        address = m_reference.Mid(bang + 1);
        LXExcelWorkbook* workbook = XlGetActiveWorkbook();
        if (!workbook) return MVSuccess(0);
        LXExcelWorksheet* sheet = XlFindWorksheet(*workbook, sheetName);
        if (!sheet) return MVSuccess(0);
        XlActivateSheet(*sheet);
    }
    // An unknown style falls back to A1. The member itself changes, so later comparisons and
    // archives see the new style.
    if (m_referenceStyle != XlConst::xlA1 && m_referenceStyle != XlConst::xlR1C1) m_referenceStyle = XlConst::xlA1;

    LXExcelRange range;
    try {
        // The guard lives only in this block, so the user's style is back before any cell is read,
        // also after the early return or an exception.
        LXReferenceStyleGuard style(m_referenceStyle);
        LXExcelRange* found = XlGetRangeByReference(address);
        if (!found) return MVSuccess(0);
        range = *found;
    } catch (CException* e) {
        e->Delete();
        return MVSuccess(0);
    }
    return ReadRangeValues(range);
}

// Needs neither a sheet change nor a reference style, because the name itself leads to the range.
// Exceptions are not caught here; they go up to Resolve.
MVSuccess LXExcelVariable::ResolveDefinedName()
{
    LXExcelWorkbook* workbook = XlGetActiveWorkbook();
    if (!workbook) return MVSuccess(0);
    LXExcelName* name = XlFindName(m_reference, *workbook);
    if (!name) return MVSuccess(0);
    LXExcelRange* refers = XlGetNameRange(*name);
    if (!refers) return MVSuccess(0);
    LXExcelRange range(*refers);
    return ReadRangeValues(range);
}

MVSuccess LXExcelVariable::ReadRangeValues(LXExcelRange& range)
{
    LXScopedContext walk;
    if (!walk.get()) return MVSuccess(0);
    VARIANT value;
    // The variant must be valid before the first read, because the handler below clears it even
    // when no value has arrived.
    VariantInit(&value);
    try {
        for (LXExcelRange* area = XlFirstArea(walk.get(), range); area; area = XlNextArea(walk.get())) {
            XlGetRangeValue(&value, *area);
            // An area of several cells arrives as a two-dimensional array, rows first; a single
            // cell arrives as a plain value. For A1:B3 and D5 the list gets A1, A2, A3 and then
            // D5, four values.
            if ((value.vt & VT_ARRAY) && value.parray) {
                SAFEARRAY* cells = value.parray;
                LONG firstRow = 0, lastRow = -1, firstColumn = 0;
                if (SafeArrayGetDim(cells) != 2 || FAILED(SafeArrayGetLBound(cells, 1, &firstRow)) ||
                    FAILED(SafeArrayGetUBound(cells, 1, &lastRow)) ||
                    FAILED(SafeArrayGetLBound(cells, 2, &firstColumn))) {
                    VariantClear(&value);
                    return MVSuccess(0);
                }
                // One value per row, from the area's first column.
                for (LONG row = firstRow; row <= lastRow; ++row) {
                    LONG at[2] = {row, firstColumn};
                    VARIANT element;
                    VariantInit(&element);
                    // An element that cannot be read still adds an empty text, which keeps one
                    // value per row. The element is a copy with its own memory, so it is cleared
                    // apart from the array.
                    if (SUCCEEDED(SafeArrayGetElement(cells, at, &element))) AddValue(CellText(element));
                    else AddValue(MVString());
                    VariantClear(&element);
                }
            } else {
                AddValue(CellText(value));
            }
            VariantClear(&value);
        }
    } catch (CException* e) {
        VariantClear(&value);
        e->Delete();
        return MVSuccess(0);
    }
    return MVSuccess(1);
}

MVArchiveIn& operator>>(MVArchiveIn& ar, LXExcelVariable*& variable)
{
    variable = static_cast<LXExcelVariable*>(ar.ReadObject(MV_RUNTIME_CLASS(LXExcelVariable)));
    return ar;
}
