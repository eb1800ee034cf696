// Building the arguments and reading the results of Excel member calls.
#include "lx4/excel/Variants.h"

#include "lx4/excel/ExcelObjects.h"
#include "lx4/excel/TextConversion.h"

COleVariant XlShortArg(int value)
{
    COleVariant v;
    v.vt = VT_I2;
    // Only the low 16 bits travel, so the value must lie between -32768 and 32767.
    v.iVal = static_cast<SHORT>(value);
    return v;
}

COleVariant XlBoolArg(bool value)
{
    COleVariant v;
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

COleVariant XlTextArg(const char* text)
{
    COleVariant v;
    v.vt = VT_BSTR;
    // AnsiToWide answers its shared buffer; SysAllocString makes a copy that the variant owns and
    // that later conversions leave alone.
    v.bstrVal = SysAllocString(AnsiToWide(text));
    if (v.bstrVal == nullptr) {
        v.vt = VT_EMPTY;
        AfxThrowMemoryException();
    }
    return v;
}

COleVariant XlMissingArg()
{
    COleVariant v;
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

VARIANT XlObjectArg(const LXExcelObject& object)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = object.GetDispatch();
    return v;
}

IDispatch* XlTakeDispatch(VARIANT& result)
{
    if (result.vt == VT_DISPATCH) {
        IDispatch* dispatch = result.pdispVal;
        // Emptying the result hands its reference to the caller; otherwise an LXVariant holding it
        // would release the object on destruction.
        result.vt = VT_EMPTY;
        result.pdispVal = nullptr;
        return dispatch;
    }
    VariantClear(&result);
    return nullptr;
}

long XlVariantLong(const VARIANT& value)
{
    switch (value.vt) {
    case VT_I2: return value.iVal;
    case VT_I4: return value.lVal;
    case VT_R8: return static_cast<long>(value.dblVal);
    case VT_R4: return static_cast<long>(value.fltVal);
    // TRUE reads as -1, the value of VARIANT_TRUE, so callers must compare with zero and not with
    // 1.
    case VT_BOOL: return value.boolVal != 0 ? -1 : 0;
    default: return 0;
    }
}

bool XlVariantBool(const VARIANT& value)
{
    if (value.vt == VT_BOOL)
        return value.boolVal != 0;
    return XlVariantLong(value) != 0;
}

const char* XlVariantText(const VARIANT& value)
{
    // The text is copied into the conversion buffer, so the pointer stays usable after the VARIANT
    // is cleared, until the next WideToAnsi call.
    return WideToAnsi(value.vt == VT_BSTR ? value.bstrVal : nullptr);
}
