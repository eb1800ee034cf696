// Text conversion between UTF-8 and UTF-16 with the Windows size rules.
#include <win32/windows.h>

#include <gtest/gtest.h>

#include <string>

// Checks the text conversions and string helpers against the Windows rules for sizes, errors and
// bad input, with CP_ACP behaving as UTF-8. A length of -1 includes the terminator, so "abc" needs
// 4 units but only 3 with an explicit length; two accented letters of 2 bytes, one t and the
// terminator make 6 bytes.
TEST(Conversion, SizeQueryCountsTheTerminatorWhenLengthIsMinusOne) {
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0), 3);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00e9t\u00e9", -1, nullptr, 0, nullptr, nullptr), 6);
}

TEST(Conversion, SurrogatePairsRoundTripAndLoneSurrogatesBecomeReplacement) {
  const char* text = "a\xF0\x9F\x98\x80z";  // U+1F600 between two letters
  char16_t wide[8] = {};
  // One letter, two surrogates, one letter and the terminator make 5 units; going back, 1 + 4 + 1
  // + 1 make 7 bytes.
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, reinterpret_cast<LPWSTR>(wide), 8), 5);
  EXPECT_EQ(wide[1], 0xD83D);
  EXPECT_EQ(wide[2], 0xDE00);
  char back[16] = {};
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, back, sizeof back, nullptr, nullptr), 7);
  EXPECT_STREQ(back, text);

  const char16_t lone[] = {u'x', 0xD800, 0};
  // The lone surrogate becomes U+FFFD, 3 bytes in UTF-8: 1 + 3 + 1 = 5.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, lone, -1, back, sizeof back, nullptr, nullptr), 5);
  EXPECT_STREQ(back, "x\xEF\xBF\xBD");
}

TEST(Conversion, TooSmallBufferFailsWithInsufficientBuffer) {
  char out[3];
  // Cleared first, so that an older error cannot satisfy the check below.
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcd", -1, out, sizeof out, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  WCHAR wide[2];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(Conversion, InvalidUtf8IsReplacedOrRefused) {
  WCHAR wide[4] = {};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\xFF", 2, wide, 4), 2);
  EXPECT_EQ(wide[1], 0xFFFD);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "a\xFF", 2, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(Conversion, StringHelpers) {
  EXPECT_EQ(lstrcmpiA("XLMain", "xlmain"), 0);
  EXPECT_LT(lstrcmpiA("EXCEL3", "excel4"), 0);
  EXPECT_GT(lstrcmpiA("b", "A"), 0);
  // Letters beyond ASCII fold too (the ANSI code page is UTF-8).
  EXPECT_EQ(lstrcmpiA("Übersicht", "übersicht"), 0);
  EXPECT_EQ(lstrcmpiA("ÉTÉ Ωμέγα ДОМ", "été ωμέγα дом"), 0);
  EXPECT_NE(lstrcmpiA("Übersicht", "Ubersicht"), 0);
  EXPECT_NE(lstrcmpiA("ä", "b"), 0);
  char buf[4];
  lstrcpynA(buf, "abcdef", sizeof buf);
  EXPECT_STREQ(buf, "abc");
}

// The capitals of the Latin, Greek and Cyrillic alphabets beyond their first blocks fold
// too: Romanian, Vietnamese, Ukrainian, polytonic Greek.
TEST(Conversion, FoldCaseCoversTheWholeAlphabets) {
  const struct { const char* capital; const char* small; } cases[] = {
    {"\u0218coal\u0103", "\u0219coal\u0103"},                  // Ș / ș (Latin Extended-B)
    {"\u1EA0", "\u1EA1"},                                        // Ạ / ạ (Latin Extended Additional)
    {"\u0490\u0440\u0430\u0444", "\u0491\u0440\u0430\u0444"},  // Ґраф / ґраф
    {"\u1F08", "\u1F00"},                                        // Ἀ / ἀ (Greek Extended)
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lx4::win32::FoldCase(c.capital), lx4::win32::FoldCase(c.small)) << c.capital;
    EXPECT_EQ(lstrcmpiA(c.capital, c.small), 0) << c.capital;
  }
}
