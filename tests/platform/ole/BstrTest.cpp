// BSTR lengths: counted, not terminated by the first null; UTF-16 surrogates; strings
// made in batches.
#include <ole/ole.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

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

// Resizing without a text keeps the string where the allocator can; either way it has
// the new length, zeros and its terminator. With a text (even its own) it is a copy.
TEST(Bstr, ResizingGivesTheNewLengthZeroFilledOrTheGivenText) {
  for (UINT from : {0u, 3u, 40u}) {
    for (UINT to : {0u, 2u, 3u, 64u}) {
      SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
      BSTR s = SysAllocStringLen(nullptr, from);
      ASSERT_TRUE(s);
      for (UINT i = 0; i < from; ++i) s[i] = u'x';
      ASSERT_TRUE(SysReAllocStringLen(&s, nullptr, to));
      EXPECT_EQ(SysStringLen(s), to);
      for (UINT i = 0; i <= to; ++i) EXPECT_EQ(s[i], 0) << i;
      for (UINT i = 0; i < to; ++i) s[i] = static_cast<OLECHAR>(u'a' + i % 26);
      const UINT kept = to / 2;
      ASSERT_TRUE(SysReAllocStringLen(&s, s, kept));
      EXPECT_EQ(SysStringLen(s), kept);
      for (UINT i = 0; i < kept; ++i) EXPECT_EQ(s[i], static_cast<OLECHAR>(u'a' + i % 26));
      EXPECT_EQ(s[kept], 0);
      SysFreeString(s);
    }
  }
}

// Strings made in a batch are the strings AllocBstr makes, whatever their text (empty,
// with a NUL, not ASCII, long), and each is freed on its own in any order, before or
// after its batch ends, or resized: the sanitizers see every block given back once.
TEST(Bstr, StringsOfABatchAreFreedAndResizedOneByOne) {
  const std::string texts[] = {"", std::string("a\0b", 3), "Item 12/3", "caf\xC3\xA9", std::string(600, 'x'),
                               std::string(5000, 'y'), "\xF0\x9F\x98\x80"};
  std::vector<BSTR> made;
  {
    lx4::ole::BstrBatch batch;
    for (int round = 0; round < 3000; ++round)  // past one block of the batch
      for (const std::string& text : texts) made.push_back(batch.Alloc(text));
    // Some freed while the batch still makes strings.
    for (size_t i = 0; i < made.size(); i += 3) {
      SysFreeString(made[i]);
      made[i] = nullptr;
    }
    made.push_back(batch.Alloc("made last"));
  }
  for (size_t i = 0; i < made.size() - 1; ++i) {
    if (!made[i]) continue;
    const std::string& text = texts[i % std::size(texts)];
    BSTR alone = lx4::ole::AllocBstr(text);
    ASSERT_EQ(SysStringByteLen(made[i]), SysStringByteLen(alone)) << i;
    EXPECT_EQ(std::memcmp(made[i], alone, SysStringByteLen(alone) + sizeof(OLECHAR)), 0) << i;
    SysFreeString(alone);
  }
  EXPECT_EQ(lx4::ole::BstrToUtf8(made.back()), "made last");
  // Resized out of the batch, zero-filled, and with a new text.
  ASSERT_TRUE(made[1]);
  ASSERT_TRUE(SysReAllocStringLen(&made[1], nullptr, 4));
  EXPECT_EQ(SysStringLen(made[1]), 4u);
  EXPECT_EQ(made[1][0], 0);
  ASSERT_TRUE(SysReAllocStringLen(&made[2], u"new", 3));
  EXPECT_EQ(lx4::ole::BstrToUtf8(made[2]), "new");
  // The rest freed backwards, after the batch.
  for (size_t i = made.size(); i-- > 0;) SysFreeString(made[i]);
}

// A string of a batch handed on out of its value array: kept in another VARIANT, copied,
// resized from its own text and freed long after the array and the batch are gone.
TEST(Bstr, AStringOfABatchOutlivesItsArrayAsAnyOther) {
  VARIANT kept, copied, resized;
  VariantInit(&kept);
  VariantInit(&copied);
  VariantInit(&resized);
  BSTR inner = nullptr;
  {
    SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, 300);
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 300);
    ASSERT_TRUE(values && texts);
    auto* slots = static_cast<VARIANT*>(values->pvData);
    {
      lx4::ole::BstrBatch batch;
      for (int i = 0; i < 300; ++i) {
        slots[i].vt = VT_BSTR;
        slots[i].bstrVal = batch.Alloc("text " + std::to_string(i) + std::string(size_t(i), 'z'));
        static_cast<BSTR*>(texts->pvData)[i] = batch.Alloc(std::to_string(i));
      }
    }
    // Moved out, copied out, and copied into an array of its own.
    kept = slots[7];
    slots[7].vt = VT_EMPTY;
    ASSERT_EQ(VariantCopy(&copied, &slots[250]), S_OK);
    resized.vt = VT_BSTR;
    resized.bstrVal = slots[299].bstrVal;
    slots[299].vt = VT_EMPTY;
    inner = static_cast<BSTR*>(texts->pvData)[42];
    static_cast<BSTR*>(texts->pvData)[42] = nullptr;
    // A copy of one in a nested array in its place.
    SAFEARRAY* nested = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    ASSERT_TRUE(nested);
    ASSERT_EQ(VariantCopy(static_cast<VARIANT*>(nested->pvData), &slots[3]), S_OK);
    ASSERT_EQ(VariantClear(&slots[3]), S_OK);
    slots[3].vt = VT_ARRAY | VT_VARIANT;
    slots[3].parray = nested;
    ASSERT_EQ(SafeArrayDestroy(texts), S_OK);
    ASSERT_EQ(SafeArrayDestroy(values), S_OK);
  }
  EXPECT_EQ(lx4::ole::BstrToUtf8(kept.bstrVal), "text 7zzzzzzz");
  EXPECT_EQ(SysStringLen(copied.bstrVal), 5u + 250u + 3u);
  EXPECT_EQ(lx4::ole::BstrToUtf8(inner), "42");
  // Resized from its own characters, less the first five.
  ASSERT_TRUE(SysReAllocStringLen(&resized.bstrVal, resized.bstrVal + 5, SysStringLen(resized.bstrVal) - 5));
  EXPECT_EQ(lx4::ole::BstrToUtf8(resized.bstrVal).substr(0, 4), "299z");
  ASSERT_TRUE(SysReAllocString(&kept.bstrVal, kept.bstrVal));
  EXPECT_EQ(lx4::ole::BstrToUtf8(kept.bstrVal), "text 7zzzzzzz");
  EXPECT_EQ(VariantChangeType(&copied, &copied, 0, VT_BSTR), S_OK);
  SysFreeString(inner);
  VariantClear(&kept);
  VariantClear(&copied);
  VariantClear(&resized);
}
