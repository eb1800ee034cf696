// VARIANT clearing, copying and the conversions of VariantChangeType.
#include "Counted.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a VARIANT of the given type from a number or a text. Types without a case, such as
// VT_EMPTY and VT_NULL, get only their tag. A VT_BSTR result owns its string, so the caller must
// clear it.
VARIANT Make(VARTYPE vt, double number = 0, const char* text = nullptr) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  switch (vt) {
    case VT_I2: v.iVal = static_cast<SHORT>(number); break;
    case VT_I4: v.lVal = static_cast<LONG>(number); break;
    case VT_R4: v.fltVal = static_cast<float>(number); break;
    case VT_R8: v.dblVal = number; break;
    case VT_DATE: v.date = number; break;
    // Currency is a 64-bit integer counting ten-thousandths, so 12.5 is stored as 125000.
    case VT_CY: v.cyVal.int64 = static_cast<LONGLONG>(number * 10000); break;
    case VT_BOOL: v.boolVal = number ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_UI1: v.bVal = static_cast<BYTE>(number); break;
    // Error codes travel through the table as doubles, which hold every 32-bit integer exactly, so
    // the cast gives back the same code.
    case VT_ERROR: v.scode = static_cast<SCODE>(number); break;
    case VT_BSTR: v.bstrVal = lx4::ole::AllocBstr(text ? text : ""); break;
    default: break;
  }
  return v;
}

// Reads bstrVal without looking at the type, so it is only for a VT_BSTR. The string stays with
// the variant.
std::string Text(const VARIANT& v) { return lx4::ole::BstrToUtf8(v.bstrVal); }

}  // namespace

TEST(Variant, ConversionTable) {
  // One row is one conversion. The two expected values count only when the result is a success,
  // and expectNumber only when expectText is null. True is stored as -1 in a VARIANT, hence the -1
  // expected from the conversions to VT_BOOL.
  struct Case {
    VARTYPE from;
    double number;
    const char* text;
    VARTYPE to;
    USHORT flags;
    HRESULT result;
    double expectNumber;
    const char* expectText;
  } cases[] = {
      {VT_R8, 2.5, nullptr, VT_I2, 0, S_OK, 2, nullptr},      // half to even
      {VT_R8, 3.5, nullptr, VT_I4, 0, S_OK, 4, nullptr},
      {VT_R8, -2.5, nullptr, VT_I4, 0, S_OK, -2, nullptr},
      {VT_R8, 40000, nullptr, VT_I2, 0, DISP_E_OVERFLOW, 0, nullptr},
      {VT_I4, 256, nullptr, VT_UI1, 0, DISP_E_OVERFLOW, 0, nullptr},
      {VT_BSTR, 0, " 1,234.5 ", VT_R8, 0, S_OK, 1234.5, nullptr},
      {VT_BSTR, 0, "12abc", VT_R8, 0, DISP_E_TYPEMISMATCH, 0, nullptr},
      {VT_BSTR, 0, "", VT_I4, 0, DISP_E_TYPEMISMATCH, 0, nullptr},
      {VT_BSTR, 0, "7", VT_I2, 0, S_OK, 7, nullptr},
      {VT_R8, 0.1, nullptr, VT_BSTR, 0, S_OK, 0, "0.1"},
      {VT_R8, 1e20, nullptr, VT_BSTR, 0, S_OK, 0, "1E+20"},
      {VT_R8, -0.0, nullptr, VT_BSTR, 0, S_OK, 0, "0"},
      {VT_R8, 1.0 / 3, nullptr, VT_BSTR, 0, S_OK, 0, "0.333333333333333"},
      {VT_I4, -42, nullptr, VT_BSTR, 0, S_OK, 0, "-42"},
      {VT_CY, 12.5, nullptr, VT_BSTR, 0, S_OK, 0, "12.5"},
      {VT_BOOL, 1, nullptr, VT_BSTR, 0, S_OK, 0, "-1"},
      {VT_BOOL, 1, nullptr, VT_BSTR, VARIANT_ALPHABOOL, S_OK, 0, "True"},
      {VT_BOOL, 0, nullptr, VT_BSTR, VARIANT_ALPHABOOL, S_OK, 0, "False"},
      {VT_BOOL, 1, nullptr, VT_I2, 0, S_OK, -1, nullptr},
      {VT_BSTR, 0, "true", VT_BOOL, 0, S_OK, -1, nullptr},
      {VT_BSTR, 0, "0", VT_BOOL, 0, S_OK, 0, nullptr},
      {VT_BSTR, 0, "maybe", VT_BOOL, 0, DISP_E_TYPEMISMATCH, 0, nullptr},
      {VT_R8, 3, nullptr, VT_BOOL, 0, S_OK, -1, nullptr},
      {VT_DATE, 35250.75, nullptr, VT_BSTR, 0, S_OK, 0, "7/4/1996 6:00:00 PM"},
      {VT_DATE, 35250, nullptr, VT_BSTR, 0, S_OK, 0, "7/4/1996"},
      {VT_DATE, 0.5, nullptr, VT_BSTR, 0, S_OK, 0, "12:00:00 PM"},
      {VT_BSTR, 0, "7/4/1996 6:00 PM", VT_DATE, 0, S_OK, 35250.75, nullptr},
      {VT_BSTR, 0, "1996-07-04", VT_DATE, 0, S_OK, 35250, nullptr},
      {VT_BSTR, 0, "2/30/1996", VT_DATE, 0, DISP_E_TYPEMISMATCH, 0, nullptr},
      {VT_R8, 35250.75, nullptr, VT_DATE, 0, S_OK, 35250.75, nullptr},
      {VT_R8, 3e6, nullptr, VT_DATE, 0, DISP_E_OVERFLOW, 0, nullptr},
      {VT_EMPTY, 0, nullptr, VT_I4, 0, S_OK, 0, nullptr},
      {VT_EMPTY, 0, nullptr, VT_BSTR, 0, S_OK, 0, ""},
      {VT_NULL, 0, nullptr, VT_I4, 0, DISP_E_TYPEMISMATCH, 0, nullptr},
      {VT_ERROR, static_cast<double>(DISP_E_PARAMNOTFOUND), nullptr, VT_I4, 0, DISP_E_TYPEMISMATCH, 0, nullptr},
      {VT_CY, 2.5, nullptr, VT_I4, 0, S_OK, 2, nullptr},
      {VT_I4, 7, nullptr, VT_CY, 0, S_OK, 7, nullptr},
  };
  for (const auto& c : cases) {
    VARIANT src = Make(c.from, c.number, c.text);
    VARIANT dst;
    // The target must be initialised first: the conversion may free what it held before, and the
    // check after a failure relies on it having started as VT_EMPTY.
    VariantInit(&dst);
    std::string label = std::to_string(c.from) + "->" + std::to_string(c.to) + " " +
                        (c.text ? c.text : std::to_string(c.number));
    HRESULT hr = VariantChangeType(&dst, &src, c.flags, c.to);
    EXPECT_EQ(hr, c.result) << label;
    // The value is examined only if success was both expected and obtained. An unwanted success
    // falls to the other branch and is reported there as well, since its target is no longer
    // empty.
    if (SUCCEEDED(hr) && SUCCEEDED(c.result)) {
      EXPECT_EQ(dst.vt, c.to) << label;
      // This tests the pointer, not the length: the row expecting "" is still compared as text,
      // while rows with a null pointer are compared as numbers.
      if (c.expectText) {
        EXPECT_EQ(Text(dst), c.expectText) << label;
      } else {
        VARIANT asDouble;
        VariantInit(&asDouble);
        // Turning the target into a double lets one column of expected numbers serve integers,
        // currency, dates and booleans alike. The double owns nothing, so it needs no clearing.
        ASSERT_EQ(VariantChangeType(&asDouble, &dst, 0, VT_R8), S_OK) << label;
        EXPECT_DOUBLE_EQ(asDouble.dblVal, c.expectNumber) << label;
      }
    } else {
      EXPECT_EQ(dst.vt, VT_EMPTY) << label;  // a failed conversion leaves the target alone
    }
    VariantClear(&src);
    VariantClear(&dst);
  }
}

// Texts to dates: the forms read, blanks of any length around them, and texts that
// are no date. A cell full of blanks, with or without a digit after them, is read
// in one pass.
TEST(Variant, TextToDate) {
  // The text is a std::string rather than a pointer, so rows can build inputs of tens of thousands
  // of characters.
  struct Case {
    std::string text;
    HRESULT result;
    // Whole days, with the time of day as a fraction: 18:30 is 18.5 / 24, and thirty seconds are
    // 30 / 86400. A time without a date has day 0, so 6:00 AM is 0.25. The year 30 gives 11143, a
    // day in 1930, while 29 gives 47303, in 2029.
    double date;
  } cases[] = {
      {"7/4/1996", S_OK, 35250},
      {"  7/4/1996  ", S_OK, 35250},
      {"\t1996-07-04\r\n", S_OK, 35250},
      {"7.4.96", S_OK, 35250},
      {"7-4-29", S_OK, 47303},          // two-digit years below 30 are this century's
      {"7/4/30", S_OK, 11143},
      {"1996/7/4 18:30", S_OK, 35250 + 18.5 / 24},
      {"7/4/1996 6:00:30 pm", S_OK, 35250.75 + 30.0 / 86400},
      {"7/4/1996 12:00 AM", S_OK, 35250},
      {"7/4/1996 6:00 P", S_OK, 35250.75},
      {"7/4/1996 6:00PM", S_OK, 35250.75},
      {"6:00 AM", S_OK, 0.25},
      {"23:59:59", S_OK, 86399.0 / 86400},
      {"", DISP_E_TYPEMISMATCH, 0},
      {"   ", DISP_E_TYPEMISMATCH, 0},
      {"7/4", DISP_E_TYPEMISMATCH, 0},
      {"7/4/1996/1", DISP_E_TYPEMISMATCH, 0},
      {"12345/1/1", DISP_E_TYPEMISMATCH, 0},
      {"7/4/1996 25:00", DISP_E_TYPEMISMATCH, 0},
      {"7/4/1996 13:00 PM", DISP_E_TYPEMISMATCH, 0},
      {"7/4/1996 6:00 PMX", DISP_E_TYPEMISMATCH, 0},
      {"1:2:3:4", DISP_E_TYPEMISMATCH, 0},
      {"7/4/99999", DISP_E_TYPEMISMATCH, 0},
      {"0/4/1996", DISP_E_TYPEMISMATCH, 0},
      {"7/4/1996 6:", DISP_E_TYPEMISMATCH, 0},
      {"today", DISP_E_TYPEMISMATCH, 0},
      {std::string(32767, ' '), DISP_E_TYPEMISMATCH, 0},
      {std::string(32766, ' ') + "1", DISP_E_TYPEMISMATCH, 0},
      {std::string(16000, ' ') + "7/4/1996" + std::string(16000, ' '), S_OK, 35250},
      {std::string(32760, '1'), DISP_E_TYPEMISMATCH, 0},
  };
  for (const auto& c : cases) {
    VARIANT src;
    VariantInit(&src);
    src.vt = VT_BSTR;
    src.bstrVal = lx4::ole::AllocBstr(c.text);
    VARIANT dst;
    VariantInit(&dst);
    // The label shows only the first 40 characters, so the length is added to tell the long rows
    // of blanks apart.
    std::string label = "\"" + c.text.substr(0, 40) + "\" (" + std::to_string(c.text.size()) + " chars)";
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, VT_DATE), c.result) << label;
    if (SUCCEEDED(c.result)) {
      EXPECT_EQ(dst.vt, VT_DATE) << label;
      // Fractions such as 30 / 86400 have no exact binary form, so the dates are compared with a
      // tolerance. 1e-9 of a day is under a tenth of a millisecond, far finer than the seconds the
      // texts can state.
      EXPECT_NEAR(dst.date, c.date, 1e-9) << label;
    }
    VariantClear(&src);
    VariantClear(&dst);
  }
}

TEST(Variant, ConvertsInPlaceAndThroughAnObjectsDefaultMember) {
  VARIANT v = Make(VT_BSTR, 0, "12");
  // Source and target are the same variant, so the text has to be read before the target is
  // cleared to take the number.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I2), S_OK);
  EXPECT_EQ(v.vt, VT_I2);
  EXPECT_EQ(v.iVal, 12);

  bool alive = false;
  auto* obj = new Counted(&alive, 6.5);
  VARIANT o;
  VariantInit(&o);
  o.vt = VT_DISPATCH;
  o.pdispVal = obj;
  VARIANT out;
  VariantInit(&out);
  // The object's default member answers 6.5 as a VT_R8, and that value is what gets converted.
  ASSERT_EQ(VariantChangeType(&out, &o, 0, VT_R8), S_OK);
  EXPECT_DOUBLE_EQ(out.dblVal, 6.5);
  // With this flag the object may not be asked for its default member, so there is nothing to
  // convert and the types do not match.
  EXPECT_EQ(VariantChangeType(&out, &o, VARIANT_NOVALUEPROP, VT_R8), DISP_E_TYPEMISMATCH);
  // Neither conversion keeps a reference. The one left is the reference the object was created
  // with, which the variant o holds, so clearing o ends the object.
  EXPECT_EQ(obj->RefCount(), 1u);
  VariantClear(&o);
  EXPECT_FALSE(alive);
}

TEST(Variant, CopyIsDeepAndClearFreesWhatIsOwned) {
  bool alive = false;
  auto* obj = new Counted(&alive);
  VARIANT a;
  VariantInit(&a);
  a.vt = VT_DISPATCH;
  a.pdispVal = obj;
  VARIANT b;
  VariantInit(&b);
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  // For an object a copy means one more reference to the same object, not a second object. Each
  // variant then releases its own, and the object goes with the second clear.
  EXPECT_EQ(obj->RefCount(), 2u);
  VariantClear(&a);
  VariantClear(&b);
  EXPECT_FALSE(alive);

  VARIANT s = Make(VT_BSTR, 0, "text");
  VARIANT t;
  VariantInit(&t);
  VariantCopy(&t, &s);
  // The copied string must be a block of its own, because both variants are cleared below and a
  // shared one would be freed twice.
  EXPECT_NE(t.bstrVal, s.bstrVal);
  EXPECT_EQ(Text(t), "text");
  VariantClear(&s);
  VariantClear(&t);

  // By reference: a copy keeps the reference, an indirect copy takes the value.
  LONG target = 9;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  // The variant stores only the address of the local variable and owns nothing, so the variable
  // must outlive every use of ref.
  ref.plVal = &target;
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(VariantCopyInd(&value, &ref), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 9);
  // The conversion also follows the reference by itself: the source is still VT_BYREF | VT_I4, and
  // the text is that of the 9 it points at. The target's earlier number is replaced.
  ASSERT_EQ(VariantChangeType(&value, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Text(value), "9");
  VariantClear(&value);
  VariantClear(&ref);  // nothing to free behind a reference
  // Clearing the reference leaves the variable it points at unchanged, not set to zero.
  EXPECT_EQ(target, 9);

  VARIANT bad;
  // Only the type is set; the rest of the variant is left uninitialised. The clear therefore has
  // to refuse on the type alone, without using the value as a pointer to free.
  bad.vt = 0x00FF;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}
