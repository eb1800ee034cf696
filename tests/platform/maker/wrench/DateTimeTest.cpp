// Date and time values: now from the settable clock, parts, comparison, archives.
#include <wrench/MVDateTime.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Replaces the clock with a fixed moment to check the current time, and otherwise builds dates and
// times from parts. Values are written day first and compared in time order. The clock and the
// time zone are shared by the whole process, so the test that changes them puts both back.
time_t FixedClock()
{
    // 5 March 1997 14:07:09 UTC.
    return 857570829;
}

}  // namespace

TEST(MVDateTime, NowReadsTheClockInForce)
{
    const char* oldTz = std::getenv("TZ");
    // Copied at once, because setenv may make the pointer from getenv invalid.
    std::string saved = oldTz ? oldTz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    MVSetClock(&FixedClock);
    MVDateTime now = MVDateTime::Now();
    EXPECT_EQ(now, MVDateTime(5, 3, 1997, 14, 7, 9));
    EXPECT_EQ(now.GetHour(MV_TIME_12H), 2);
    EXPECT_EQ(now.GetMinute(), 7);
    // Null brings back the real clock, which is later than 1997.
    MVSetClock(nullptr);
    EXPECT_GT(MVDateTime::Now(), now);
    if (oldTz) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

TEST(MVDateTime, PartsValidityAndOrder)
{
    MVDateTime a(28, 2, 1997, 23, 59, 59), b(1, 3, 1997, 0, 0, 0);
    EXPECT_LT(a, b);
    EXPECT_EQ(a.Compare(a), 0);
    EXPECT_GT(MVDateTime(1, 3, 1997, 0, 0, 1), b);
    EXPECT_EQ(b.GetDay(), 1);
    EXPECT_EQ(b.GetMonth(), 3);
    EXPECT_EQ(b.GetYear(), 1997);
    // Hour 0 is shown as 12 on the 12-hour clock, as 14 is shown as 2 above.
    EXPECT_EQ(b.GetHour(MV_TIME_12H), 12);
    EXPECT_TRUE(MVDate(29, 2, 2000).IsValid());
    // 1900 divides by 100 but not by 400, so it has no 29 February; 2000 does.
    EXPECT_FALSE(MVDate(29, 2, 1900).IsValid());
    EXPECT_FALSE(MVDate(31, 4, 1997).IsValid());
    EXPECT_FALSE(MVDateTime().IsValid());
    EXPECT_FALSE(MVTime(24, 0, 0).IsValid());
}

TEST(MVDateTime, ArchiveRoundTripAndCutData)
{
    MVMemory mem;
    MVMemoryOutputStream out(&mem);
    MVArchiveOut ar(&out);
    MVDateTime when(5, 3, 1997, 14, 7, 9);
    ar << when;
    MVMemoryInputStream in(&mem);
    MVArchiveIn rd(&in);
    MVDateTime back;
    rd >> back;
    EXPECT_TRUE(rd.IsOpen());
    EXPECT_EQ(back, when);

    MVMemory cut;
    cut.Fill(mem.GetData(), mem.GetSize() - 1);
    MVMemoryInputStream in2(&cut);
    MVArchiveIn rd2(&in2);
    // Starts as a valid value so that the check shows a failed read makes it invalid.
    MVDateTime partial(1, 1, 2000, 1, 1, 1);
    rd2 >> partial;
    EXPECT_FALSE(rd2.IsOpen());
    EXPECT_FALSE(partial.IsValid());
}

TEST(MVDateTime, DatabaseForms)
{
    MVDBTimeStamp ts{1997, 3, 5, 14, 7, 9, 0};
    MVDateTime dt = MVDateTimeFromDB(ts);
    EXPECT_EQ(dt, MVDateTime(5, 3, 1997, 14, 7, 9));
    MVDBTimeStamp back = MVDateTimeToDB(dt);
    EXPECT_EQ(back.year, 1997);
    EXPECT_EQ(back.second, 9);
    EXPECT_EQ(MVDateFromDB(MVDBDate{2000, 2, 29}).Compare(MVDate(29, 2, 2000)), 0);
}
