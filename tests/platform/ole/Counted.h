// A small automation object for the tests: counts its references, answers a
// default member, and reports whether it still exists.
#pragma once

#include <ole/ole.h>

class Counted : public lx4::ole::DispatchObject {
 public:
  explicit Counted(bool* alive, double value = 0) : alive_(alive), value_(value) { *alive_ = true; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (member != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (result) {
      VariantInit(result);
      result->vt = VT_R8;
      result->dblVal = value_;
    }
    return S_OK;
  }

 private:
  ~Counted() override { *alive_ = false; }
  bool* alive_;
  double value_;
};
