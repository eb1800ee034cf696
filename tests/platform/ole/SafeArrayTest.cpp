// SAFEARRAY bounds, layout and element ownership.
#include "Counted.h"

#include <gtest/gtest.h>

// Builds arrays with different bounds, writes and reads elements by index and through raw memory,
// and follows ownership by reference counts and string copies. An index array names one position
// for each dimension, counted from that dimension's lower bound. Putting and getting an element
// both copy it, so the caller keeps the original and must free what it receives.
TEST(SafeArray, BoundsForZeroAndOneBasedAndTwoDimensions) {
  struct Case { UINT dims; SAFEARRAYBOUND b[2]; } cases[] = {
      {1, {{5, 0}, {0, 0}}},
      {1, {{5, 1}, {0, 0}}},
      {2, {{3, 1}, {4, -2}}},
  };
  for (auto& c : cases) {
    SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, c.dims, c.b);
    ASSERT_TRUE(psa);
    EXPECT_EQ(SafeArrayGetDim(psa), c.dims);
    // Dimensions are numbered from 1 while the bounds array counts from 0, hence d - 1.
    for (UINT d = 1; d <= c.dims; ++d) {
      LONG lo, hi;
      ASSERT_EQ(SafeArrayGetLBound(psa, d, &lo), S_OK);
      ASSERT_EQ(SafeArrayGetUBound(psa, d, &hi), S_OK);
      EXPECT_EQ(lo, c.b[d - 1].lLbound);
      // Four elements from -2 end at -2 + 4 - 1 = 1. The cast keeps the sum signed.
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
      LONG v = r * 10 + c;
      ASSERT_EQ(SafeArrayPutElement(psa, idx, &v), S_OK);
    }
  LONG* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(data[0], 11);
  // The row moves first, so memory holds 11, 21, 12, 22, 13, 23.
  EXPECT_EQ(data[1], 21);
  EXPECT_EQ(data[2], 12);
  // Refused while the data is accessed, and the array stays intact for the calls below.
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
  // v borrows the reference from creation without adding one, so v is not cleared; obj->Release
  // below gives that reference up.
  v.pdispVal = obj;
  LONG i = 0;
  ASSERT_EQ(SafeArrayPutElement(psa, &i, &v), S_OK);
  EXPECT_EQ(obj->RefCount(), 2u);
  VARIANT out;
  ASSERT_EQ(SafeArrayGetElement(psa, &i, &out), S_OK);
  EXPECT_EQ(obj->RefCount(), 3u);
  VariantClear(&out);
  obj->Release();
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  // One reference for each array, as the creator's and the one in out are gone.
  EXPECT_EQ(obj->RefCount(), 2u);
  SafeArrayDestroy(psa);
  SafeArrayDestroy(copy);
  EXPECT_FALSE(alive);

  SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 1, 1);
  BSTR text = SysAllocString(u"cell");
  i = 1;
  // A BSTR is passed as itself, not by its address as the VARIANT above.
  ASSERT_EQ(SafeArrayPutElement(strings, &i, text), S_OK);
  SysFreeString(text);  // the array holds its own copy
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(strings, &i, &got), S_OK);
  EXPECT_EQ(lx4::ole::BstrToUtf8(got), "cell");
  SysFreeString(got);
  SafeArrayDestroy(strings);
}
