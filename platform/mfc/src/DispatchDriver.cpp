// COleDispatchDriver: holding an IDispatch pointer and calling its members
// with arguments described by VTS_* strings, failures turned into exceptions.
#include <mfc/afxdisp.h>

#include <cstring>
#include <vector>

namespace {

// Frees the strings this call made, on every way out.
struct Arguments {
  // One slot per parameter, in the reversed order that Invoke expects. These are not cleared as
  // variants, because most of their contents belong to the caller.
  std::vector<VARIANT> values;
  // Strings allocated by ReadArgument, freed even if a later argument or the call itself throws.
  std::vector<BSTR> owned;
  ~Arguments() {
    for (BSTR b : owned) SysFreeString(b);
  }
};

// Takes one argument off the variable list and fills v according to kind. The argument types must
// match the description exactly, since va_arg cannot check them.
void ReadArgument(BYTE kind, va_list& args, VARIANT& v, Arguments& list) {
  VariantInit(&v);
  // Bit 0x40 marks an argument passed by reference. For example, 0x43 loses the bit to give 3,
  // VT_I4, and the variant becomes VT_BYREF | VT_I4 around the caller's pointer.
  if (kind & 0x40) {
    VARTYPE base = kind & ~0x40;
    if (base == VT_BSTRA) base = VT_BSTR;
    v.vt = VT_BYREF | base;
    v.byref = va_arg(args, void*);
    return;
  }
  switch (kind) {
    // Variable arguments promote short and BYTE to int and float to double, so they are read in
    // the wider type and narrowed.
    case VT_I2: v.vt = VT_I2; v.iVal = static_cast<SHORT>(va_arg(args, int)); break;
    case VT_I4: v.vt = VT_I4; v.lVal = va_arg(args, LONG); break;
    case VT_R4: v.vt = VT_R4; v.fltVal = static_cast<FLOAT>(va_arg(args, double)); break;
    case VT_R8: v.vt = VT_R8; v.dblVal = va_arg(args, double); break;
    case VT_DATE: v.vt = VT_DATE; v.date = va_arg(args, double); break;
    case VT_CY: v.vt = VT_CY; v.cyVal = va_arg(args, CY); break;
    // VT_BSTR takes UTF-16 text and VT_BSTRA narrow text; both become a newly allocated VT_BSTR. A
    // null pointer is sent as an empty string.
    case VT_BSTR: {
      LPCOLESTR text = va_arg(args, LPCOLESTR);
      v.vt = VT_BSTR;
      v.bstrVal = SysAllocString(text ? text : u"");
      list.owned.push_back(v.bstrVal);
      break;
    }
    case VT_BSTRA: {
      LPCSTR text = va_arg(args, LPCSTR);
      v.vt = VT_BSTR;
      v.bstrVal = lx4::ole::AllocBstr(text ? text : "");
      list.owned.push_back(v.bstrVal);
      break;
    }
    case VT_DISPATCH: v.vt = VT_DISPATCH; v.pdispVal = va_arg(args, LPDISPATCH); break;
    case VT_UNKNOWN: v.vt = VT_UNKNOWN; v.punkVal = va_arg(args, LPUNKNOWN); break;
    case VT_ERROR: v.vt = VT_ERROR; v.scode = va_arg(args, SCODE); break;
    // A C BOOL of 1 must become VARIANT_TRUE, which is -1; StoreResult maps it back with a test
    // against zero.
    case VT_BOOL: v.vt = VT_BOOL; v.boolVal = va_arg(args, BOOL) ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_UI1: v.vt = VT_UI1; v.bVal = static_cast<BYTE>(va_arg(args, int)); break;
    case VT_VARIANT: {
      // Passed as it stands; the caller keeps ownership.
      const VARIANT* given = va_arg(args, const VARIANT*);
      // A null pointer stands for an omitted optional argument, expressed in COM as VT_ERROR with
      // DISP_E_PARAMNOTFOUND.
      if (given) v = *given;
      else { v.vt = VT_ERROR; v.scode = DISP_E_PARAMNOTFOUND; }
      break;
    }
    default:
      AfxThrowOleException(DISP_E_BADVARTYPE);
  }
}

// Turns the server's EXCEPINFO into a thrown COleDispatchException. The three strings belong to
// this side after Invoke, so they are copied first and then freed.
[[noreturn]] void ThrowDispatchException(EXCEPINFO& info) {
  // A server may postpone filling in the details, so this must run before the fields are read.
  if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  auto* e = new COleDispatchException(nullptr, info.dwHelpContext, info.wCode);
  e->m_strDescription = lx4::ole::BstrToUtf8(info.bstrDescription).c_str();
  e->m_strSource = lx4::ole::BstrToUtf8(info.bstrSource).c_str();
  e->m_strHelpFile = lx4::ole::BstrToUtf8(info.bstrHelpFile).c_str();
  // The constructor leaves m_scError at S_OK for a nonzero wCode; an explicit scode takes its
  // place.
  if (info.scode) e->m_scError = info.scode;
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
  throw e;
}

// Converts the result to the type asked for and hands it to out, which must point to the C++ type
// matching vtRet. VT_BSTR is written to a CString, and VT_BOOL to a BOOL.
void StoreResult(VARIANT& result, VARTYPE vtRet, void* out) {
  if (vtRet != VT_VARIANT && result.vt != vtRet) {
    HRESULT hr = VariantChangeType(&result, &result, 0, vtRet);
    if (FAILED(hr)) {
      // The unconverted value still holds its string or reference, so it is released before the
      // throw.
      VariantClear(&result);
      AfxThrowOleException(hr);
    }
  }
  // The caller does not want the value, but whatever it owns must still be released.
  if (!out) {
    VariantClear(&result);
    return;
  }
  switch (vtRet) {
    case VT_UI1: *static_cast<BYTE*>(out) = result.bVal; break;
    case VT_I2: *static_cast<short*>(out) = result.iVal; break;
    case VT_I4: *static_cast<LONG*>(out) = result.lVal; break;
    case VT_R4: *static_cast<float*>(out) = result.fltVal; break;
    case VT_R8: *static_cast<double*>(out) = result.dblVal; break;
    case VT_DATE: *static_cast<DATE*>(out) = result.date; break;
    case VT_CY: *static_cast<CY*>(out) = result.cyVal; break;
    case VT_ERROR: *static_cast<SCODE*>(out) = result.scode; break;
    case VT_BOOL: *static_cast<BOOL*>(out) = result.boolVal != 0; break;
    case VT_BSTR:
      *static_cast<CString*>(out) = lx4::ole::BstrToUtf8(result.bstrVal).c_str();
      // The CString has its own copy of the text, so the BSTR is freed here, unlike the interface
      // results below, which keep their reference.
      VariantClear(&result);
      break;
    case VT_DISPATCH: *static_cast<LPDISPATCH*>(out) = result.pdispVal; break;    // the reference passes on
    case VT_UNKNOWN: *static_cast<LPUNKNOWN*>(out) = result.punkVal; break;
    case VT_VARIANT: *static_cast<VARIANT*>(out) = result; break;                 // the caller clears it
    default:
      VariantClear(&result);
      AfxThrowOleException(DISP_E_BADVARTYPE);
  }
}

}  // namespace

COleDispatchDriver::COleDispatchDriver() : m_lpDispatch(nullptr), m_bAutoRelease(TRUE) {}

COleDispatchDriver::COleDispatchDriver(LPDISPATCH dispatch, BOOL autoRelease)
    : m_lpDispatch(dispatch), m_bAutoRelease(autoRelease) {}

// The copy takes its own reference, so it must release it, even when the source was attached
// without automatic release.
COleDispatchDriver::COleDispatchDriver(const COleDispatchDriver& other)
    : m_lpDispatch(other.m_lpDispatch), m_bAutoRelease(TRUE) {
  if (m_lpDispatch) m_lpDispatch->AddRef();
}

COleDispatchDriver::~COleDispatchDriver() { ReleaseDispatch(); }

const COleDispatchDriver& COleDispatchDriver::operator=(const COleDispatchDriver& other) {
  if (this != &other) {
    // The new pointer gains its reference before the old one is released. If both drivers hold the
    // same object, the reverse order could destroy it in between. The old flag is also consulted
    // before it is overwritten.
    LPDISPATCH previous = m_lpDispatch;
    m_lpDispatch = other.m_lpDispatch;
    if (m_lpDispatch) m_lpDispatch->AddRef();
    if (previous && m_bAutoRelease) previous->Release();
    m_bAutoRelease = TRUE;
  }
  return *this;
}

// Returns FALSE on failure, with the code stored in error if one is given, and leaves the current
// attachment alone. It does not throw for a failed creation.
BOOL COleDispatchDriver::CreateDispatch(REFCLSID clsid, COleException* error) {
  IUnknown* unknown = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown));
  LPDISPATCH dispatch = nullptr;
  if (SUCCEEDED(hr)) {
    hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    // The IUnknown reference is dropped whether or not the query worked; on success, dispatch
    // holds its own.
    unknown->Release();
  }
  if (FAILED(hr)) {
    if (error) error->m_sc = hr;
    return FALSE;
  }
  AttachDispatch(dispatch, TRUE);
  return TRUE;
}

BOOL COleDispatchDriver::CreateDispatch(LPCSTR progId, COleException* error) {
  CLSID clsid;
  std::u16string wide = lx4::ole::Utf8ToUtf16(progId ? progId : "");
  HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
  if (FAILED(hr)) {
    if (error) error->m_sc = hr;
    return FALSE;
  }
  return CreateDispatch(clsid, error);
}

// Takes over the caller's reference without an AddRef. The previous pointer is released first, so
// with autoRelease set the new one must carry a reference of its own.
void COleDispatchDriver::AttachDispatch(LPDISPATCH dispatch, BOOL autoRelease) {
  ReleaseDispatch();
  m_lpDispatch = dispatch;
  m_bAutoRelease = autoRelease;
}

// No Release happens here: the reference passes to the caller, and the driver is left empty.
LPDISPATCH COleDispatchDriver::DetachDispatch() {
  LPDISPATCH d = m_lpDispatch;
  m_lpDispatch = nullptr;
  return d;
}

void COleDispatchDriver::ReleaseDispatch() {
  if (m_lpDispatch) {
    if (m_bAutoRelease) m_lpDispatch->Release();
    m_lpDispatch = nullptr;
  }
}

void COleDispatchDriver::InvokeHelper(DISPID member, WORD flags, VARTYPE vtRet, void* result,
                                      const BYTE* paramInfo, ...) {
  va_list args;
  va_start(args, paramInfo);
  // Failures arrive as exceptions, so va_end has to run on this path too before the exception goes
  // on.
  try {
    InvokeHelperV(member, flags, vtRet, result, paramInfo, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

// Builds the argument array, calls Invoke, and turns a failure into an exception or a success into
// a stored result. paramInfo is a zero-terminated string with one byte per argument; null means no
// arguments.
void COleDispatchDriver::InvokeHelperV(DISPID member, WORD flags, VARTYPE vtRet, void* result,
                                       const BYTE* paramInfo, va_list args) {
  if (!m_lpDispatch) AfxThrowOleException(E_POINTER);  // nothing attached to call
  Arguments list;
  size_t count = paramInfo ? std::strlen(reinterpret_cast<const char*>(paramInfo)) : 0;
  // Sized before the reads, so the slot references passed to ReadArgument stay valid. With three
  // arguments, the first goes to slot 2 and the last to slot 0.
  list.values.resize(count);
  va_list copy;
  va_copy(copy, args);
  try {
    // COM takes the arguments last first.
    for (size_t i = 0; i < count; ++i) ReadArgument(paramInfo[i], copy, list.values[count - 1 - i], list);
  } catch (...) {
    va_end(copy);
    throw;
  }
  va_end(copy);

  // COM requires the new value of a property put to be named DISPID_PROPERTYPUT. Named arguments
  // come first in the array, and the reversal has put the last argument, the value, in slot 0.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{count ? list.values.data() : nullptr, nullptr, static_cast<UINT>(count), 0};
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    params.rgdispidNamedArgs = &named;
    params.cNamedArgs = 1;
  }
  VARIANT value;
  VariantInit(&value);
  EXCEPINFO info{};
  UINT argErr = 0;
  HRESULT hr = m_lpDispatch->Invoke(member, IID_NULL, 0, flags, &params,
                                    vtRet != VT_EMPTY ? &value : nullptr, &info, &argErr);
  if (FAILED(hr)) {
    VariantClear(&value);
    // Only this code means the server filled in info; other failures carry just the HRESULT.
    if (hr == DISP_E_EXCEPTION) ThrowDispatchException(info);
    AfxThrowOleException(hr);
  }
  if (vtRet != VT_EMPTY) StoreResult(value, vtRet, result);
}

void COleDispatchDriver::SetProperty(DISPID member, VARTYPE vtProp, ...) {
  // The second byte stays zero and ends the one-entry description.
  BYTE info[2] = {0, 0};
  // An object is assigned by reference, other types by value.
  WORD flags = vtProp == VT_DISPATCH ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
  // The by-reference flag of a VARTYPE does not fit in a byte, so it is folded into bit 0x40,
  // which ReadArgument unfolds. VT_I4 with VT_BYREF, 0x4003, becomes 0x43.
  if (vtProp & VT_BYREF) info[0] = static_cast<BYTE>(0x40 | (vtProp & ~VT_BYREF));
  else info[0] = static_cast<BYTE>(vtProp == VT_BSTR ? VT_BSTRA : vtProp);
  va_list args;
  va_start(args, vtProp);
  try {
    InvokeHelperV(member, flags, VT_EMPTY, nullptr, info, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

void COleDispatchDriver::GetProperty(DISPID member, VARTYPE vtProp, void* value) const {
  // InvokeHelper is not const, but the call just reads m_lpDispatch, so the driver is unchanged.
  const_cast<COleDispatchDriver*>(this)->InvokeHelper(member, DISPATCH_PROPERTYGET, vtProp, value, nullptr);
}
