// BSTR lengths: counted, not terminated by the first null; UTF-16 surrogates.
#include <ole/ole.h>

#include <gtest/gtest.h>

#include <cstring>

// Follows strings through allocation, reading, reallocation and freeing, and checks the unit
// count, the byte count and the UTF-8 text against each other. The test owns the strings it
// allocates and frees them with SysFreeString.
TEST(Bstr, LengthCountsEmbeddedNullsAndTheTerminatorFollows) {
  const OLECHAR text[] = {u'a', 0, u'b'};
  BSTR s = SysAllocStringLen(text, 3);
  ASSERT_TRUE(s);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(SysStringByteLen(s), 6u);
  EXPECT_EQ(s[1], 0);
  EXPECT_EQ(s[3], 0);
  EXPECT_EQ(lx4::ole::BstrToUtf8(s), std::string("a\0b", 3));
  SysFreeString(s);

  BSTR odd = SysAllocStringByteLen("xyz", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  // Three bytes hold one whole two-byte unit, and the odd byte is not counted.
  EXPECT_EQ(SysStringLen(odd), 1u);
  EXPECT_EQ(std::memcmp(odd, "xyz\0", 4), 0);
  SysFreeString(odd);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(Bstr, SurrogatePairsAreTwoCharactersAndRoundTrip) {
  BSTR s = lx4::ole::AllocBstr("\xF0\x9D\x84\x9E!");  // U+1D11E then '!'
  ASSERT_TRUE(s);
  EXPECT_EQ(SysStringLen(s), 3u);
  // 0x1D11E - 0x10000 = 0xD11E; its upper ten bits give 0xD800 + 0x34 and its lower ten 0xDC00 +
  // 0x11E.
  EXPECT_EQ(s[0], 0xD834);
  EXPECT_EQ(s[1], 0xDD1E);
  EXPECT_EQ(lx4::ole::BstrToUtf8(s), "\xF0\x9D\x84\x9E!");
  // Frees the old string and stores the new one in s.
  ASSERT_TRUE(SysReAllocString(&s, u"replaced"));
  EXPECT_EQ(SysStringLen(s), 8u);
  SysFreeString(s);

  BSTR empty = lx4::ole::AllocBstr("");
  ASSERT_TRUE(empty);  // an empty text is a string, not null
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}
