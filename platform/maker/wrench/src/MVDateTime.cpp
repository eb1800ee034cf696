// Date and time values, their archive form, the database forms, and the clock.
#include <wrench/MVDateTime.h>

#include <atomic>

namespace {

// Checks, compares and converts dates and times, which are held as plain numbers with hours on a
// 24-hour basis. Constructors accept out-of-range parts, so callers use IsValid to find out
// whether a value is real. Now and Today read the replaceable clock and apply the local time zone.
// The clock and the default hour mode are shared by the whole process and held in atomics. Archive
// and database conversions name the 24-hour mode explicitly, so a changed default cannot alter
// stored data.
std::atomic<MVClockProc> g_clock{nullptr};
std::atomic<int> g_defaultMode{MV_TIME_24H};

bool IsLeap(int y)
{
    // 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysIn(int month, int year)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Zero days for a bad month makes IsValid fail for any day, and keeps the table index in
    // range.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

int Cmp(int a, int b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

void MVSetClock(MVClockProc clock)
{
    g_clock.store(clock);
}

time_t MVGetClockTime()
{
    // Loaded once, so a change by another thread cannot turn the pointer null between the test and
    // the call.
    MVClockProc clock = g_clock.load();
    return clock ? clock() : std::time(nullptr);
}

MVBool MVDate::IsValid() const
{
    return m_year >= 1 && m_year <= 9999 && m_day >= 1 && m_day <= DaysIn(m_month, m_year);
}

MVDate MVDate::Today()
{
    return MVDateTime::Now().GetDate();
}

// The first part that differs decides, from year down to day: 31 December 2023 against 1 January
// 2024 gives -1 on the year alone.
int MVDate::Compare(const MVDate& o) const
{
    if (int c = Cmp(m_year, o.m_year)) return c;
    if (int c = Cmp(m_month, o.m_month)) return c;
    return Cmp(m_day, o.m_day);
}

MVTime::MVTime(int hour, int minute, int second, MVTimeMode mode)
    // A 12-hour hour carries no AM or PM here: 12 is taken as midnight's hour.
    : m_hour(mode == MV_TIME_12H ? hour % 12 : hour), m_minute(minute), m_second(second) {}

int MVTime::GetHour(MVTimeMode mode) const
{
    // Hours 0 and 12 both show as 12, and 15 shows as 3, so the half of the day is lost in this
    // mode.
    if (mode == MV_TIME_12H) return m_hour % 12 == 0 ? 12 : m_hour % 12;
    return m_hour;
}

MVBool MVTime::IsValid() const
{
    return m_hour >= 0 && m_hour <= 23 && m_minute >= 0 && m_minute <= 59 && m_second >= 0 && m_second <= 59;
}

int MVTime::Compare(const MVTime& o) const
{
    if (int c = Cmp(m_hour, o.m_hour)) return c;
    if (int c = Cmp(m_minute, o.m_minute)) return c;
    return Cmp(m_second, o.m_second);
}

MVTimeMode MVTime::GetDefaultMode()
{
    return (MVTimeMode)g_defaultMode.load();
}

void MVTime::SetDefaultMode(MVTimeMode mode)
{
    g_defaultMode.store(mode);
}

MVDateTime::MVDateTime(int day, int month, int year, int hour, int minute, int second, MVTimeMode mode)
    : m_date(day, month, year), m_time(hour, minute, second, mode) {}

MVDateTime MVDateTime::Now()
{
    time_t t = MVGetClockTime();
    struct tm lt {};
    localtime_r(&t, &lt);
    // The C library counts months from 0 and years from 1900. A leap second, reported as 60, is
    // held at 59 because IsValid accepts no more.
    return MVDateTime(lt.tm_mday, lt.tm_mon + 1, lt.tm_year + 1900, lt.tm_hour, lt.tm_min,
                      lt.tm_sec > 59 ? 59 : lt.tm_sec, MV_TIME_24H);
}

int MVDateTime::Compare(const MVDateTime& o) const
{
    if (int c = m_date.Compare(o.m_date)) return c;
    return m_time.Compare(o.m_time);
}

MVArchiveOut& operator<<(MVArchiveOut& ar, const MVDate& d)
{
    ar.WriteInt16((int16_t)d.GetDay());
    ar.WriteInt16((int16_t)d.GetMonth());
    ar.WriteInt16((int16_t)d.GetYear());
    return ar;
}

MVArchiveIn& operator>>(MVArchiveIn& ar, MVDate& d)
{
    int16_t day = 0, month = 0, year = 0;
    // A date cut short becomes the invalid date, never a mix of read and missing parts.
    if (ar.ReadInt16(day) && ar.ReadInt16(month) && ar.ReadInt16(year)) d = MVDate(day, month, year);
    else d = MVDate();
    return ar;
}

MVArchiveOut& operator<<(MVArchiveOut& ar, const MVTime& t)
{
    // With the default mode set to 12 hours, 15 would otherwise be written as 3.
    ar.WriteInt16((int16_t)t.GetHour(MV_TIME_24H));
    ar.WriteInt16((int16_t)t.GetMinute());
    ar.WriteInt16((int16_t)t.GetSecond());
    return ar;
}

MVArchiveIn& operator>>(MVArchiveIn& ar, MVTime& t)
{
    int16_t h = 0, m = 0, s = 0;
    if (ar.ReadInt16(h) && ar.ReadInt16(m) && ar.ReadInt16(s)) t = MVTime(h, m, s, MV_TIME_24H);
    else t = MVTime();
    return ar;
}

MVArchiveOut& operator<<(MVArchiveOut& ar, const MVDateTime& dt)
{
    return ar << dt.GetDate() << dt.GetTime();
}

MVArchiveIn& operator>>(MVArchiveIn& ar, MVDateTime& dt)
{
    MVDate d;
    MVTime t;
    ar >> d >> t;
    // Without this test, a failure in the time part would leave a good date at midnight that looks
    // like real data.
    dt = ar.IsOpen() ? MVDateTime(d, t) : MVDateTime();
    return ar;
}

// The fraction is dropped, since MVDateTime holds whole seconds; MVDateTimeToDB writes it back as
// 0.
MVDateTime MVDateTimeFromDB(const MVDBTimeStamp& ts)
{
    return MVDateTime(ts.day, ts.month, ts.year, ts.hour, ts.minute, ts.second, MV_TIME_24H);
}

MVDBTimeStamp MVDateTimeToDB(const MVDateTime& dt)
{
    MVDBTimeStamp ts{};
    ts.year = (short)dt.GetYear();
    ts.month = (unsigned short)dt.GetMonth();
    ts.day = (unsigned short)dt.GetDay();
    ts.hour = (unsigned short)dt.GetHour(MV_TIME_24H);
    ts.minute = (unsigned short)dt.GetMinute();
    ts.second = (unsigned short)dt.GetSecond();
    ts.fraction = 0;
    return ts;
}

// Parts are taken as they are, so a column holding zeros gives a date that IsValid refuses.
MVDate MVDateFromDB(const MVDBDate& d)
{
    return MVDate(d.day, d.month, d.year);
}

MVTime MVTimeFromDB(const MVDBTime& t)
{
    return MVTime(t.hour, t.minute, t.second, MV_TIME_24H);
}
