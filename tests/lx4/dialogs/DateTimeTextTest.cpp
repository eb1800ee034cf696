// Date and time text laid out by Excel's international settings: the three date
// orders, separators, the 12- and 24-hour clocks, and the framework date values with
// their valid and invalid parts.
#include "lx4/dialogs/DateTimeText.h"

#include "lx4/excel/ExcelContext.h"

#include "support/ExcelFixture.h"

#include <string>

namespace {

// Elements of Application.International.
enum { kDateSeparator = 17, kDateOrder = 32, kClock24 = 33, kFourDigitYears = 43, kTimeLeadingZero = 45 };

} // namespace

class DateTimeText : public ExcelFixture {
protected:
    void Settings(int order, const std::string& separator, bool clock24)
    {
        ReleaseAddin();
        excel().SetInternationalNumber(kDateOrder, order);
        excel().SetInternationalText(kDateSeparator, separator);
        excel().SetInternationalBool(kClock24, clock24);
        AttachAddin();
    }
    static std::string Text(const MVString& s) { return std::string((const char*)s); }
};

TEST_F(DateTimeText, LaidOutByExcelsSettings)
{
    const struct {
        int order;
        const char* separator;
        bool clock24;
        const char* expected;
    } cases[] = {
        {1, ".", true, "05.03.1997 14:07:09"},
        {0, "/", false, "03/05/1997 02:07:09 PM"},
        {2, "-", true, "1997-03-05 14:07:09"},
        {3, "/", true, "14:07:09"},  // an order Excel never gives: no date text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Settings(c.order, c.separator, c.clock24);
        MVString out = "stale";
        FormatDateTime(MVDateTime(5, 3, 1997, 14, 7, 9, MV_TIME_24H), out);
        EXPECT_EQ(Text(out), c.expected);
        FormatOleDateTime(COleDateTime(1997, 3, 5, 14, 7, 9), out);
        EXPECT_EQ(Text(out), c.expected);
    }
}

TEST_F(DateTimeText, AlwaysFourDigitYearsAndLeadingZeros)
{
    // Excel's own two-digit years and hours without a leading zero do not change the text.
    ReleaseAddin();
    excel().SetInternationalBool(kFourDigitYears, false);
    excel().SetInternationalBool(kTimeLeadingZero, false);
    Settings(1, "/", true);
    MVString out;
    FormatDate(MVDate(1, 2, 33), out);
    EXPECT_EQ(Text(out), "01/02/0033 ");
    FormatTime(MVTime(7, 5, 3, MV_TIME_24H), out);
    EXPECT_EQ(Text(out), "07:05:03");
}

TEST_F(DateTimeText, TwelveHourClock)
{
    Settings(0, "/", false);
    const struct {
        int hour;
        const char* expected;
    } cases[] = {{12, "12:30:00 PM"}, {0, "12:30:00 AM"}, {23, "11:30:00 PM"}, {11, "11:30:00 AM"},
                 {13, "01:30:00 PM"}, {1, "01:30:00 AM"}};
    for (const auto& c : cases) {
        MVString out;
        FormatTime(MVTime(c.hour, 30, 0, MV_TIME_24H), out);
        EXPECT_EQ(Text(out), c.expected) << c.hour;
    }
    // The maker's default hour mode does not change which half of the day is shown.
    MVTimeMode previous = MVTime::GetDefaultMode();
    MVTime::SetDefaultMode(MV_TIME_12H);
    MVString out;
    FormatTime(MVTime(13, 0, 0, MV_TIME_24H), out);
    MVTime::SetDefaultMode(previous);
    EXPECT_EQ(Text(out), "01:00:00 PM");
}

TEST_F(DateTimeText, FrameworkValuesByTheirValidParts)
{
    Settings(2, "-", true);
    MVString out = "stale";
    COleDateTime invalid;
    invalid.SetStatus(COleDateTime::invalid);
    FormatOleDateTime(invalid, out);
    EXPECT_EQ(Text(out), "");

    // The date alone keeps its trailing space.
    FormatDate(MVDate(5, 3, 1997), out);
    EXPECT_EQ(Text(out), "1997-03-05 ");
}
