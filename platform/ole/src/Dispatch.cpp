// The reference-counting base for IDispatch implementers and the EXCEPINFO helper.
#include <ole/ole.h>

namespace lx4::ole {

// Gives automation objects a shared lifetime and neutral answers about themselves: no type
// information and no known names. QueryInterface returns the same pointer for IUnknown and
// IDispatch with a reference added, and Release deletes the object when its count reaches zero.
HRESULT DispatchObject::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG DispatchObject::AddRef() { return ++refs_; }

ULONG DispatchObject::Release() {
  // The result is kept in a local because refs_ is gone after the delete.
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT DispatchObject::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT DispatchObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* dispids) {
  for (UINT i = 0; dispids && i < count; ++i) dispids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

// Overwrites info without freeing strings it already holds; the new BSTRs then belong to whoever
// owns info.
void FillExcepInfo(EXCEPINFO* info, WORD code, SCODE scode, const char* source,
                   const char* description) {
  if (!info) return;
  *info = EXCEPINFO{};
  info->wCode = code;
  info->scode = scode;
  info->bstrSource = source ? AllocBstr(source) : nullptr;
  info->bstrDescription = description ? AllocBstr(description) : nullptr;
}

}  // namespace lx4::ole
