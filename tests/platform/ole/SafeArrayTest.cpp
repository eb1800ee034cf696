// SAFEARRAY bounds, layout and element ownership.
#include "Counted.h"

#include <gtest/gtest.h>

TEST(SafeArray, BoundsForZeroAndOneBasedAndTwoDimensions) {
  // One-dimensional cases leave the second bound as an unused filler. The third case gives a first
  // dimension of 1 to 3 and a second of -2 to 1.
  struct Case { UINT dims; SAFEARRAYBOUND b[2]; } cases[] = {
      {1, {{5, 0}, {0, 0}}},
      {1, {{5, 1}, {0, 0}}},
      {2, {{3, 1}, {4, -2}}},
  };
  for (auto& c : cases) {
    SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, c.dims, c.b);
    ASSERT_TRUE(psa);
    EXPECT_EQ(SafeArrayGetDim(psa), c.dims);
    // The bound calls number dimensions from 1, while the array of bounds is indexed from 0, hence
    // d - 1 below.
    for (UINT d = 1; d <= c.dims; ++d) {
      LONG lo, hi;
      ASSERT_EQ(SafeArrayGetLBound(psa, d, &lo), S_OK);
      ASSERT_EQ(SafeArrayGetUBound(psa, d, &hi), S_OK);
      EXPECT_EQ(lo, c.b[d - 1].lLbound);
      // The count is unsigned, so it is cast before the sum to keep negative bounds right: -2 + 4
      // - 1 = 1.
      EXPECT_EQ(hi, c.b[d - 1].lLbound + static_cast<LONG>(c.b[d - 1].cElements) - 1);
    }
    LONG lo;
    EXPECT_EQ(SafeArrayGetLBound(psa, c.dims + 1, &lo), DISP_E_BADINDEX);
    SafeArrayDestroy(psa);
  }
}

TEST(SafeArray, FirstDimensionVariesFastestAndIndexesAreChecked) {
  SAFEARRAYBOUND b[2] = {{2, 1}, {3, 1}};  // 2 rows by 3 columns, 1-based
  SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, b);
  for (LONG r = 1; r <= 2; ++r)
    for (LONG c = 1; c <= 3; ++c) {
      LONG idx[2] = {r, c};
      // The value spells its own position, row in the tens and column in the units, so 21 is row
      // 2, column 1.
      LONG v = r * 10 + c;
      ASSERT_EQ(SafeArrayPutElement(psa, idx, &v), S_OK);
    }
  LONG* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
  // The whole block reads 11, 21, 12, 22, 13, 23: the row index moves first. Code that walks
  // pvData directly must step in this order.
  EXPECT_EQ(data[0], 11);
  EXPECT_EQ(data[1], 21);
  EXPECT_EQ(data[2], 12);
  // Access to the data holds a lock, and a locked array refuses to be destroyed and stays usable.
  // The same call succeeds once the access has ended.
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  SafeArrayUnaccessData(psa);
  LONG outside[2] = {3, 1};
  LONG v;
  EXPECT_EQ(SafeArrayGetElement(psa, outside, &v), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, ElementsAreCopiedInAndOut) {
  bool alive = false;
  auto* obj = new Counted(&alive);
  SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = obj;
  LONG i = 0;
  ASSERT_EQ(SafeArrayPutElement(psa, &i, &v), S_OK);
  // One reference is the test's own and one the array's. The variant v only borrows the test's
  // reference, so it is never cleared; the Release below gives that reference up.
  EXPECT_EQ(obj->RefCount(), 2u);
  VARIANT out;
  ASSERT_EQ(SafeArrayGetElement(psa, &i, &out), S_OK);
  EXPECT_EQ(obj->RefCount(), 3u);
  VariantClear(&out);
  obj->Release();
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  // The element read out and the test's own reference are gone by now, leaving one for each array.
  // Destroying both arrays therefore ends the object.
  EXPECT_EQ(obj->RefCount(), 2u);
  SafeArrayDestroy(psa);
  SafeArrayDestroy(copy);
  EXPECT_FALSE(alive);

  SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 1, 1);
  BSTR text = SysAllocString(u"cell");
  i = 1;
  // A BSTR element is passed as the string itself, not by its address as the number and the
  // VARIANT above were. Reading it back does take the address of a BSTR.
  ASSERT_EQ(SafeArrayPutElement(strings, &i, text), S_OK);
  SysFreeString(text);  // the array holds its own copy
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(strings, &i, &got), S_OK);
  EXPECT_EQ(lx4::ole::BstrToUtf8(got), "cell");
  SysFreeString(got);
  SafeArrayDestroy(strings);
}

// A value array, small or large, is made of empty elements, and destroyed frees what
// each element owns, whatever its neighbours hold: texts, objects and arrays among
// numbers, dates, errors and empty elements.
TEST(SafeArray, AValueArrayIsMadeEmptyAndDestroyedFreesWhatEveryElementOwns) {
  for (ULONG count : {12ul, 40000ul}) {
    SCOPED_TRACE(count);
    bool alive = false;
    auto* obj = new Counted(&alive);
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, count);
    ASSERT_TRUE(psa);
    auto* slots = static_cast<VARIANT*>(psa->pvData);
    ULONG empty = 0;
    // Counts the empty elements so that one check covers the array instead of 40000 separate ones.
    for (ULONG i = 0; i < count; ++i) empty += slots[i].vt == VT_EMPTY && slots[i].llVal == 0;
    EXPECT_EQ(empty, count);
    for (ULONG i = 0; i < count; ++i) {
      VARIANT& v = slots[i];
      // Remainder 5 stays empty, and so does every second element with remainder 4: of the first
      // twelve, element 4 gets an array while 5, 10 and 11 hold nothing.
      switch (i % 6) {
        case 0: v.vt = VT_R8; v.dblVal = i; break;
        case 1: v.vt = VT_BSTR; v.bstrVal = SysAllocString(u"a text long enough to be on the heap"); break;
        case 2: v.vt = VT_DATE; v.date = 40000; break;
        case 3: v.vt = VT_ERROR; v.scode = 2042; break;
        case 4:
          if (i % 12 == 4) {
            v.vt = VT_ARRAY | VT_BSTR;
            v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
            // Element 0 of the inner array stays null, so destroying it meets both a null string
            // and a real one.
            static_cast<BSTR*>(v.parray->pvData)[1] = SysAllocString(u"held by the inner array");
          }
          break;
        default: break;
      }
    }
    // The last element owns nothing yet, being empty for 12 (11 % 6 = 5) and an error for 40000
    // (39999 % 6 = 3), so overwriting it leaks nothing. The array takes over the object's only
    // reference, which is why the test never releases it.
    slots[count - 1].vt = VT_DISPATCH;
    slots[count - 1].pdispVal = obj;
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    EXPECT_FALSE(alive);  // and the sanitizers see no text or array left behind
  }
}
