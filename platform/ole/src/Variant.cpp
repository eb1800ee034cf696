// VARIANT life cycle: initialisation, clearing (freeing what the variant
// owns) and deep copies.
#include <ole/ole.h>

#include <cstring>

namespace {

// Manages what a VARIANT owns: a string, interface or array held by value belongs to it, while a
// by-reference value is borrowed. The type tag decides how the union is read, so Valid checks it
// before a clear or copy. VariantCopyInd follows references and leaves the duplication to
// VariantCopy. Raw storage must pass through VariantInit first, because clearing acts on whatever
// the tag says.
bool KnownScalar(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN:
    case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

// VT_VARIANT is accepted by reference or as an array element type, but not as a plain value.
bool Valid(VARTYPE vt) {
  VARTYPE base = vt & VT_TYPEMASK;
  if (vt & VT_BYREF) return KnownScalar(base) || base == VT_VARIANT;
  if (vt & VT_ARRAY) return KnownScalar(base) || base == VT_VARIANT;
  return KnownScalar(vt);
}

}  // namespace

extern "C" {

void VariantInit(VARIANTARG* v) {
  if (!v) return;
  v->vt = VT_EMPTY;
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
  v->llVal = 0;
}

HRESULT VariantClear(VARIANTARG* v) {
  if (!v) return E_INVALIDARG;
  if (!Valid(v->vt)) return DISP_E_BADVARTYPE;
  if (!(v->vt & VT_BYREF)) {
    if (v->vt & VT_ARRAY) {
      // A locked array stops the clear, and v keeps its type and its array.
      if (HRESULT hr = SafeArrayDestroy(v->parray); FAILED(hr)) return hr;
    } else if (v->vt == VT_BSTR) {
      SysFreeString(v->bstrVal);
    } else if ((v->vt == VT_DISPATCH || v->vt == VT_UNKNOWN) && v->punkVal) {
      v->punkVal->Release();
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
  if (!dest || !src) return E_INVALIDARG;
  // Without this test the clear below would free the very value about to be copied.
  if (dest == src) return S_OK;
  if (!Valid(src->vt)) return DISP_E_BADVARTYPE;
  // From here dest is empty, so a later failure leaves it VT_EMPTY.
  if (HRESULT hr = VariantClear(dest); FAILED(hr)) return hr;
  // Starts as a bitwise copy; an owned string or array is then replaced by a duplicate, and an
  // interface gains a reference. By-reference values stay shared.
  VARIANT copy = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt & VT_ARRAY) {
      if (HRESULT hr = SafeArrayCopy(src->parray, &copy.parray); FAILED(hr)) return hr;
    } else if (src->vt == VT_BSTR && src->bstrVal) {
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src->bstrVal), SysStringByteLen(src->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) && src->punkVal) {
      src->punkVal->AddRef();
    }
  }
  *dest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
  VARTYPE base = src->vt & ~VT_BYREF;
  // The result is built apart from dest, so dest may be src or the variant it refers to.
  VARIANT value;
  VariantInit(&value);
  if (base == VT_VARIANT) {
    if (!src->pvarVal) return E_INVALIDARG;
    // The inner variant may itself be a reference, so the chain is followed to a value.
    HRESULT hr = VariantCopyInd(&value, src->pvarVal);
    if (FAILED(hr)) return hr;
  } else {
    if (!src->byref) return E_INVALIDARG;
    // Borrows the referenced value and is never cleared, since it owns nothing.
    VARIANT shallow;
    VariantInit(&shallow);
    shallow.vt = base;
    // For an array the reference leads to an array pointer, so this size overrides the element
    // sizes below. Otherwise the size follows the type, with 8 for reals, dates and currency.
    size_t size = base & VT_ARRAY ? sizeof(SAFEARRAY*) : 0;
    switch (base & VT_TYPEMASK) {
      case VT_I1: case VT_UI1: size = size ? size : 1; break;
      case VT_I2: case VT_UI2: case VT_BOOL: size = size ? size : 2; break;
      case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: size = size ? size : 4; break;
      case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: size = size ? size : sizeof(void*); break;
      default: size = size ? size : 8; break;
    }
    std::memcpy(&shallow.llVal, src->byref, size);
    HRESULT hr = VariantCopy(&value, &shallow);  // takes its own copy of what shallow points at
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&value);
    return hr;
  }
  *dest = value;
  return S_OK;
}

}  // extern "C"
