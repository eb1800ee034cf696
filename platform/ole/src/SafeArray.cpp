// SAFEARRAY: the descriptor (with the element type kept just before it), the
// element block with the first dimension varying fastest, and element copies
// that own what they hold.
#include <ole/ole.h>

#include <cstdlib>
#include <cstring>

namespace {

// Builds arrays as two heap blocks: a descriptor with its element type stored in front of it, and
// a zero-filled element block. SafeArrayCreate makes both, and SafeArrayCopy and
// SafeArrayCreateVector go through it, so the other functions can rely on the same layout. Index
// lists become element addresses through Offset, while whole-array work walks the elements
// linearly using Count. CopyElement and ClearElement hold the ownership rules for strings,
// interfaces and variants. The lock count in the descriptor blocks only destruction.
constexpr size_t kPrefix = 16;  // holds the VARTYPE, keeps the descriptor aligned

// Zero marks a type that cannot be an element, such as VT_EMPTY or VT_DECIMAL, and SafeArrayCreate
// refuses it.
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8: return 8;
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

// Valid only for descriptors made by SafeArrayCreate, because it reads the bytes in front of the
// descriptor.
VARTYPE& TypeOf(SAFEARRAY* psa) {
  return *reinterpret_cast<VARTYPE*>(reinterpret_cast<char*>(psa) - kPrefix);
}

// Dimension d (0-based, the caller's order) is rgsabound[cDims - 1 - d].
const SAFEARRAYBOUND& Bound(SAFEARRAY* psa, UINT d) { return psa->rgsabound[psa->cDims - 1 - d]; }

// One empty dimension makes the whole product zero, and such an array has no element block.
size_t Count(SAFEARRAY* psa) {
  size_t n = 1;
  for (UINT d = 0; d < psa->cDims; ++d) n *= Bound(psa, d).cElements;
  return n;
}

// Gives an offset in elements, not bytes. With 3 elements from bound 1 and 4 elements from bound
// 0, indices (2, 3) give 1 * 1 + 3 * 3 = 10. An empty dimension rejects every index, so success
// implies that the element block exists.
bool Offset(SAFEARRAY* psa, const LONG* indices, size_t& offset) {
  size_t stride = 1;
  offset = 0;
  for (UINT d = 0; d < psa->cDims; ++d) {
    const SAFEARRAYBOUND& b = Bound(psa, d);
    // Widened before subtracting, since an index far from a negative lower bound could overflow a
    // LONG.
    long long i = static_cast<long long>(indices[d]) - b.lLbound;
    if (i < 0 || i >= static_cast<long long>(b.cElements)) return false;
    offset += static_cast<size_t>(i) * stride;
    stride *= b.cElements;
  }
  return true;
}

// Leaves strings and interfaces null, so clearing such an element twice does no harm.
void ClearElement(VARTYPE vt, void* element) {
  switch (vt) {
    case VT_BSTR: SysFreeString(*static_cast<BSTR*>(element)); *static_cast<BSTR*>(element) = nullptr; break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      if (auto* u = *static_cast<IUnknown**>(element)) u->Release();
      *static_cast<IUnknown**>(element) = nullptr;
      break;
    case VT_VARIANT: VariantClear(static_cast<VARIANT*>(element)); break;
    default: break;
  }
}

// A VARIANT of a type that owns nothing, which clearing would only mark empty.
bool HoldsNothing(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_ERROR: case VT_BOOL: return true;
    default: return false;
  }
}

// Copies one element into uninitialised storage.
HRESULT CopyElement(VARTYPE vt, const void* from, void* to, ULONG size) {
  switch (vt) {
    case VT_BSTR: {
      BSTR s = *static_cast<const BSTR*>(from);
      // Copied by byte length, which keeps embedded nulls and odd byte counts; a null string stays
      // null instead of becoming an empty one.
      BSTR copy = s ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s)) : nullptr;
      if (s && !copy) return E_OUTOFMEMORY;
      *static_cast<BSTR*>(to) = copy;
      return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IUnknown* u = *static_cast<IUnknown* const*>(from);
      if (u) u->AddRef();
      *static_cast<IUnknown**>(to) = u;
      return S_OK;
    }
    case VT_VARIANT:
      // The target holds raw bytes, and VariantCopy must find a valid variant there because it
      // clears its destination first.
      VariantInit(static_cast<VARIANT*>(to));
      return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    default:
      std::memcpy(to, from, size);
      return S_OK;
  }
}

USHORT Features(VARTYPE vt) {
  USHORT f = FADF_HAVEVARTYPE;
  if (vt == VT_BSTR) f |= FADF_BSTR;
  if (vt == VT_UNKNOWN) f |= FADF_UNKNOWN;
  if (vt == VT_DISPATCH) f |= FADF_DISPATCH;
  if (vt == VT_VARIANT) f |= FADF_VARIANT;
  return f;
}

}  // namespace

extern "C" {

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
  ULONG size = ElementSize(vt);
  if (dims == 0 || !bounds || size == 0) return nullptr;
  // SAFEARRAY already contains one bound, so only dims - 1 more are added.
  size_t descriptor = sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND);
  auto* block = static_cast<char*>(std::calloc(1, kPrefix + descriptor));
  if (!block) return nullptr;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
  psa->cDims = static_cast<USHORT>(dims);
  psa->fFeatures = Features(vt);
  psa->cbElements = size;
  TypeOf(psa) = vt;
  // The caller's first dimension goes last: bounds {A, B, C} are stored as {C, B, A}, which Bound
  // undoes.
  for (UINT d = 0; d < dims; ++d) psa->rgsabound[dims - 1 - d] = bounds[d];
  size_t count = Count(psa);
  if (count) {
    // Zero bytes are a valid starting value for every element type: null strings and interfaces,
    // and VT_EMPTY variants. Elements can therefore be replaced or destroyed before anything is
    // put in them.
    psa->pvData = std::calloc(count, size);
    if (!psa->pvData) {
      std::free(block);
      return nullptr;
    }
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  SAFEARRAYBOUND b{elements, lowerBound};
  return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  // A locked array is left wholly intact, and the caller still owns it.
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  VARTYPE vt = TypeOf(psa);
  size_t count = Count(psa);
  if (vt == VT_VARIANT) {
    // Most elements of a value array are numbers or empty, holding nothing to free.
    auto* elements = static_cast<VARIANT*>(psa->pvData);
    for (size_t i = 0; elements && i < count; ++i)
      if (!HoldsNothing(V_VT(&elements[i]))) VariantClear(&elements[i]);
  } else {
    for (size_t i = 0; psa->pvData && i < count; ++i)
      ClearElement(vt, static_cast<char*>(psa->pvData) + i * psa->cbElements);
  }
  std::free(psa->pvData);
  // The allocation began kPrefix bytes before the descriptor, so that is the address to free.
  std::free(reinterpret_cast<char*>(psa) - kPrefix);
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** copy) {
  if (!copy) return E_INVALIDARG;
  *copy = nullptr;
  if (!psa) return S_OK;
  VARTYPE vt = TypeOf(psa);
  SAFEARRAYBOUND bounds[64];
  if (psa->cDims > 64) return E_INVALIDARG;
  // Read back in the caller's order, because SafeArrayCreate reverses the bounds again.
  for (UINT d = 0; d < psa->cDims; ++d) bounds[d] = Bound(psa, d);
  SAFEARRAY* out = SafeArrayCreate(vt, psa->cDims, bounds);
  if (!out) return E_OUTOFMEMORY;
  size_t count = Count(psa);
  // Both arrays have the same bounds and layout, so a linear walk pairs the elements without
  // computing indices.
  for (size_t i = 0; i < count; ++i) {
    HRESULT hr = CopyElement(vt, static_cast<char*>(psa->pvData) + i * psa->cbElements,
                             static_cast<char*>(out->pvData) + i * psa->cbElements, psa->cbElements);
    if (FAILED(hr)) {
      // Elements not yet reached are still zero, so destroying the partial copy releases just what
      // was copied.
      SafeArrayDestroy(out);
      return hr;
    }
  }
  *copy = out;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt) {
  if (!psa || !vt) return E_INVALIDARG;
  *vt = TypeOf(psa);
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  if (dim < 1 || dim > psa->cDims) return DISP_E_BADINDEX;
  *bound = Bound(psa, dim - 1).lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  if (dim < 1 || dim > psa->cDims) return DISP_E_BADINDEX;
  // The bound is inclusive: lower bound 1 with 5 elements gives 5, and an empty dimension gives
  // one less than its lower bound.
  const SAFEARRAYBOUND& b = Bound(psa, dim - 1);
  *bound = static_cast<LONG>(b.lLbound + static_cast<long long>(b.cElements) - 1);
  return S_OK;
}

// The pointer leads into the array's own storage, with no copy made and no lock taken; it must not
// be used after the array is destroyed.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* indices, void** element) {
  if (!psa || !indices || !element) return E_INVALIDARG;
  size_t offset;
  if (!Offset(psa, indices, offset)) return DISP_E_BADINDEX;
  *element = static_cast<char*>(psa->pvData) + offset * psa->cbElements;
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* indices, void* value) {
  if (!value) return E_INVALIDARG;
  void* element;
  HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &element);
  if (FAILED(hr)) return hr;
  // The caller owns the result and must free or release it. Whatever value held before is
  // overwritten without being released.
  return CopyElement(TypeOf(psa), element, value, psa->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* indices, void* value) {
  void* element;
  HRESULT hr = SafeArrayPtrOfIndex(psa, indices, &element);
  if (FAILED(hr)) return hr;
  VARTYPE vt = TypeOf(psa);
  // For strings and interfaces the value is the pointer itself, so null is a legal element; other
  // types need an address to read from.
  if (!value && vt != VT_BSTR && vt != VT_DISPATCH && vt != VT_UNKNOWN) return E_INVALIDARG;
  // Copy first, then replace, so that putting an element onto itself is safe.
  alignas(VARIANT) unsigned char fresh[sizeof(VARIANT)];
  if (vt == VT_BSTR) {
    auto s = static_cast<BSTR>(value);  // a BSTR element is passed as the string itself
    // CopyElement expects the address of a pointer, hence the local variable.
    hr = CopyElement(vt, &s, fresh, psa->cbElements);
  } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
    auto u = static_cast<IUnknown*>(value);
    hr = CopyElement(vt, &u, fresh, psa->cbElements);
  } else {
    hr = CopyElement(vt, value, fresh, psa->cbElements);
  }
  if (FAILED(hr)) return hr;
  ClearElement(vt, element);
  // Ownership moves with the bytes, so fresh must not be cleared afterwards.
  std::memcpy(element, fresh, psa->cbElements);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  // Refusing here keeps the unsigned count from wrapping round, which would leave the array
  // impossible to destroy.
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) {
  if (!psa || !data) return E_INVALIDARG;
  // Counts as a lock, so each successful call needs a matching SafeArrayUnaccessData before the
  // array can be destroyed. The data pointer is null for an array without elements.
  ++psa->cLocks;
  *data = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

}  // extern "C"
