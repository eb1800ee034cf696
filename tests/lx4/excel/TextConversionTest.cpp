// The wide/ANSI conversions: round trips, long texts, null input, buffer reuse.
#include "lx4/excel/TextConversion.h"

#include <gtest/gtest.h>

#include <string>

// Checks WideToAnsi and AnsiToWide against each other on UTF-8 text, copying the wide result into
// a string before converting it back so that the comparison does not depend on how long the
// converter's own buffer stays unchanged.
TEST(TextConversion, RoundTripsAndNeverNull)
{
    const char* texts[] = {"", "Sheet1", "Qualität", "売上", "emoji \xF0\x9F\x98\x80 pair"};
    for (const char* text : texts) {
        std::u16string wide = AnsiToWide(text);
        EXPECT_STREQ(WideToAnsi(wide.c_str()), text);
    }
    EXPECT_EQ(std::u16string(AnsiToWide("Qualität")), u"Qualität");
    ASSERT_NE(WideToAnsi(nullptr), nullptr);
    EXPECT_STREQ(WideToAnsi(nullptr), "");
    ASSERT_NE(AnsiToWide(nullptr), nullptr);
    EXPECT_EQ(AnsiToWide(nullptr)[0], u'\0');
}

TEST(TextConversion, TextsLongerThanTheUsualBufferArriveWhole)
{
    std::string longText(5000, 'a');
    longText += "\xC3\xA9";  // a two-byte character at the end
    std::u16string wide = AnsiToWide(longText.c_str());
    // The 5000 letters take one UTF-16 unit each and the two bytes of the last character become
    // one more, which gives 5001.
    EXPECT_EQ(wide.size(), 5001u);
    const char* back = WideToAnsi(wide.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back), longText);
}

TEST(TextConversion, SuccessiveCallsShareOneBuffer)
{
    const char* first = WideToAnsi(u"first");
    const char* second = WideToAnsi(u"second");
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "second");
}
