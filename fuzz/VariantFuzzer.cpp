// Text to VARIANT: every target type from any text, in bounded time and stack; a
// date or truth value read from a text is written as a text that reads back the same.
#include "FuzzSupport.h"

#include <ole/ole.h>

namespace {

const VARTYPE kTargets[] = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4,  VT_UI4, VT_INT,  VT_UINT,
                            VT_I8, VT_UI8, VT_R4, VT_R8,  VT_CY,  VT_DATE, VT_BOOL, VT_BSTR};

// Converts value to text and back to its own type; the value must come back.
void RoundTrip(const VARIANT& value, USHORT flags) {
  VARIANT text, back;
  VariantInit(&text);
  VariantInit(&back);
  fuzz::Check(VariantChangeType(&text, &value, flags, VT_BSTR) == S_OK, "a converted value has no text");
  fuzz::Check(VariantChangeType(&back, &text, 0, value.vt) == S_OK,
              "the text of a value does not read back: " + lx4::ole::BstrToUtf8(text.bstrVal));
  bool same = value.vt == VT_DATE ? back.date == value.date
              : value.vt == VT_BOOL ? back.boolVal == value.boolVal
                                    : back.llVal == value.llVal;
  fuzz::Check(same, "the text of a value reads back another value: " + lx4::ole::BstrToUtf8(text.bstrVal));
  VariantClear(&text);
  VariantClear(&back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VARIANT src;
  VariantInit(&src);
  src.vt = VT_BSTR;
  src.bstrVal = lx4::ole::AllocBstr(fuzz::Text(data, size));
  if (!src.bstrVal) return 0;
  for (VARTYPE vt : kTargets) {
    VARIANT out;
    VariantInit(&out);
    if (VariantChangeType(&out, &src, 0, vt) == S_OK) {
      fuzz::Check(out.vt == vt, "a conversion answered another type");
      if (vt == VT_DATE) RoundTrip(out, 0);
      if (vt == VT_BOOL) RoundTrip(out, VARIANT_ALPHABOOL);
      if (vt == VT_I4 || vt == VT_I2 || vt == VT_UI1) RoundTrip(out, 0);
    }
    VariantClear(&out);
  }
  VariantClear(&src);
  return 0;
}
