// The helper base every object kind derives from: members come from the kind's own
// static table.
#pragma once

#include "Dispatch.h"

#include <excel/dispids.h>

namespace xlsim {

template <class T>
class Object : public ExcelObject {
 public:
  explicit Object(ObjectKind kind) : ExcelObject(kind) {}

 protected:
  const MemberTable& members() const override { return T::Table(); }
};

template <class T>
T& As(ExcelObject& o) {
  return static_cast<T&>(o);
}

// A VT_DISPATCH result holding no object (Excel's Nothing).
inline void SetNothing(VARIANT* r) { SetObject(r, nullptr); }

// Collection index: 1-based number, or a name matched case-blind by `nameOf`.
template <class Seq, class NameOf>
size_t IndexIn(const Seq& seq, const VARIANT* index, NameOf nameOf) {
  if (index && V_VT(index) == VT_BSTR) {
    std::string wanted = Args::Text(index);
    for (size_t i = 0; i < seq.size(); ++i)
      if (EqualsNoCase(nameOf(seq[i]), wanted)) return i;
    throw CallFailure{DISP_E_BADINDEX};
  }
  long n = Args::Integer(index);
  if (n < 1 || static_cast<size_t>(n) > seq.size()) throw CallFailure{DISP_E_BADINDEX};
  return static_cast<size_t>(n - 1);
}

// Calls Item(index) on one of our collections for a result; an Excel error of the
// item raises the given text.
inline void ItemOf(IDispatch* collection, const VARIANT* index, VARIANT* r, const std::string& failure) {
  DISPPARAMS p{const_cast<VARIANT*>(index), nullptr, 1, 0};
  EXCEPINFO info{};
  HRESULT hr = collection->Invoke(XlDispid::Item, IID_NULL, 0, DISPATCH_PROPERTYGET, &p, r, &info, nullptr);
  collection->Release();
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  if (FAILED(hr)) Fail(failure);
}

}  // namespace xlsim
