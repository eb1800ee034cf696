// The maker's date and time values: MVDate (day, month, year), MVTime (hour, minute,
// second) and MVDateTime (both), the database date and time types, and the clock
// that "now" reads, which the host or a test may replace.
#pragma once

#include <plinth/MVArchive.h>
#include <plinth/MVString.h>
#include <plinth/MVTypes.h>

#include <ctime>

// Hour modes: the 24-hour hour (0-23), or the hour of a 12-hour clock (1-12).
enum MVTimeMode {
    MV_TIME_24H = 0,
    MV_TIME_12H = 1,
};

class MVDate {
public:
    MVDate() = default;  // an invalid date (all parts 0)
    MVDate(int day, int month, int year) : m_day(day), m_month(month), m_year(year) {}

    int GetDay() const { return m_day; }
    int GetMonth() const { return m_month; }
    int GetYear() const { return m_year; }
    // A real calendar day (years 1 to 9999).
    MVBool IsValid() const;
    static MVDate Today();

    // Negative, zero or positive as this date is before, on or after other.
    int Compare(const MVDate& other) const;

private:
    int m_day = 0, m_month = 0, m_year = 0;
};

class MVTime {
public:
    MVTime() = default;  // midnight
    MVTime(int hour, int minute, int second, MVTimeMode mode = GetDefaultMode());

    int GetHour(MVTimeMode mode = GetDefaultMode()) const;
    int GetMinute(MVTimeMode mode = GetDefaultMode()) const { (void)mode; return m_minute; }
    int GetSecond() const { return m_second; }
    MVBool IsValid() const;
    int Compare(const MVTime& other) const;

    static MVTimeMode GetDefaultMode();
    static void SetDefaultMode(MVTimeMode mode);

private:
    int m_hour = 0, m_minute = 0, m_second = 0;  // stored as a 24-hour time
};

class MVDateTime {
public:
    MVDateTime() = default;  // an invalid date at midnight
    MVDateTime(int day, int month, int year, int hour, int minute, int second,
               MVTimeMode mode = GetDefaultMode());
    MVDateTime(const MVDate& date, const MVTime& time) : m_date(date), m_time(time) {}

    // Now, from the clock in force.
    static MVDateTime Now();

    const MVDate& GetDate() const { return m_date; }
    const MVTime& GetTime() const { return m_time; }
    int GetDay() const { return m_date.GetDay(); }
    int GetMonth() const { return m_date.GetMonth(); }
    int GetYear() const { return m_date.GetYear(); }
    int GetHour(MVTimeMode mode = GetDefaultMode()) const { return m_time.GetHour(mode); }
    int GetMinute(MVTimeMode mode = GetDefaultMode()) const { return m_time.GetMinute(mode); }
    int GetSecond() const { return m_time.GetSecond(); }
    MVBool IsValid() const { return m_date.IsValid() && m_time.IsValid(); }

    int Compare(const MVDateTime& other) const;
    bool operator==(const MVDateTime& o) const { return Compare(o) == 0; }
    bool operator!=(const MVDateTime& o) const { return Compare(o) != 0; }
    bool operator<(const MVDateTime& o) const { return Compare(o) < 0; }
    bool operator<=(const MVDateTime& o) const { return Compare(o) <= 0; }
    bool operator>(const MVDateTime& o) const { return Compare(o) > 0; }
    bool operator>=(const MVDateTime& o) const { return Compare(o) >= 0; }

    static MVTimeMode GetDefaultMode() { return MVTime::GetDefaultMode(); }

private:
    MVDate m_date;
    MVTime m_time;
};

// The date's own archive operations: six 16-bit parts, day to second.
MVArchiveOut& operator<<(MVArchiveOut& ar, const MVDateTime& dt);
MVArchiveIn& operator>>(MVArchiveIn& ar, MVDateTime& dt);
MVArchiveOut& operator<<(MVArchiveOut& ar, const MVDate& d);
MVArchiveIn& operator>>(MVArchiveIn& ar, MVDate& d);
MVArchiveOut& operator<<(MVArchiveOut& ar, const MVTime& t);
MVArchiveIn& operator>>(MVArchiveIn& ar, MVTime& t);

// Date and time values as a database column holds them.
struct MVDBDate {
    short year;
    unsigned short month;
    unsigned short day;
};
struct MVDBTime {
    unsigned short hour;
    unsigned short minute;
    unsigned short second;
};
struct MVDBTimeStamp {
    short year;
    unsigned short month;
    unsigned short day;
    unsigned short hour;
    unsigned short minute;
    unsigned short second;
    unsigned long fraction;  // billionths of a second
};

typedef MVDBTimeStamp MVDBDateTime;

MVDateTime MVDateTimeFromDB(const MVDBTimeStamp& ts);
MVDBTimeStamp MVDateTimeToDB(const MVDateTime& dt);
MVDate MVDateFromDB(const MVDBDate& d);
MVTime MVTimeFromDB(const MVDBTime& t);

// The clock that Now reads: seconds since 1970 (UTC); the local time zone applies.
// Null puts the system clock back.
typedef time_t (*MVClockProc)();
void MVSetClock(MVClockProc clock);
time_t MVGetClockTime();
