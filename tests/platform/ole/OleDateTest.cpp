// OLE dates and SYSTEMTIME, on both sides of 30 December 1899.
#include <ole/ole.h>

#include <gtest/gtest.h>

// Converts OLE dates to calendar fields and back over zero, negative, fractional and boundary
// values, then tries rounding and refusal. The whole part counts days and the size of the fraction
// gives the time of day, even below zero: -1.25 is 29 December at 06:00, not 28 December at 18:00.
TEST(OleDate, RoundTripsAcrossTheEpoch) {
  // SYSTEMTIME puts the day of the week, with Sunday as 0, before the day, so {1899, 12, 6, 30} is
  // Saturday the 30th.
  struct Case { double date; SYSTEMTIME st; } cases[] = {
      {0.0, {1899, 12, 6, 30, 0, 0, 0, 0}},
      {2.5, {1900, 1, 1, 1, 12, 0, 0, 0}},
      {-1.25, {1899, 12, 5, 29, 6, 0, 0, 0}},
      {35250.75, {1996, 7, 4, 4, 18, 0, 0, 0}},
      {2958465.0, {9999, 12, 5, 31, 0, 0, 0, 0}},
      {-657434.0, {100, 1, 5, 1, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SYSTEMTIME st{};
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st)) << c.date;
    EXPECT_EQ(st.wYear, c.st.wYear) << c.date;
    EXPECT_EQ(st.wMonth, c.st.wMonth) << c.date;
    EXPECT_EQ(st.wDay, c.st.wDay) << c.date;
    EXPECT_EQ(st.wHour, c.st.wHour) << c.date;
    EXPECT_EQ(st.wDayOfWeek, c.st.wDayOfWeek) << c.date;
    SYSTEMTIME in = c.st;
    double back = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&in, &back));
    EXPECT_DOUBLE_EQ(back, c.date);
  }
}

TEST(OleDate, RoundsToTheSecondAndRefusesWhatIsOutOfRange) {
  SYSTEMTIME st{};
  // 30 December 1899 23:59:59.8 rounds up to the next midnight.
  ASSERT_TRUE(VariantTimeToSystemTime(1.0 - 0.2 / 86400.0, &st));
  EXPECT_EQ(st.wDay, 31);
  EXPECT_EQ(st.wMonth, 12);
  EXPECT_EQ(st.wHour, 0);
  // 2958465 is 31 December 9999, so one day more is out of range.
  EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &st));
  SYSTEMTIME feb30{1996, 2, 0, 30, 0, 0, 0, 0};
  double d;
  EXPECT_FALSE(SystemTimeToVariantTime(&feb30, &d));
}
