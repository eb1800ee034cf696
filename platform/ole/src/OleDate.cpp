// OLE dates to and from SYSTEMTIME.
#include <ole/ole.h>

#include <cmath>

namespace {

// Days from 1 January 1970 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // The year is counted from March, which puts the leap day last; January and February belong to
  // the year before.
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day within the March-based year, where five months span 153 days. For 30 December the month
  // index is 9, giving (153 * 9 + 2) / 5 + 29 = 304.
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1 January 1970.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  // Division truncates toward zero, so a negative count is shifted first to land in the era below.
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long yy = static_cast<long long>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yy + (m <= 2));
}

// Day zero of an OLE date, -25569 counted from 1970.
const long long kEpoch = DaysFromCivil(1899, 12, 30);

}  // namespace

extern "C" {

INT VariantTimeToSystemTime(DOUBLE variantTime, LPSYSTEMTIME st) {
  if (!st || !std::isfinite(variantTime)) return FALSE;
  // The bounds are 1 January 100 and 1 January 10000.
  if (variantTime < -657434.0 || variantTime >= 2958466.0) return FALSE;
  double dayPart = std::trunc(variantTime);
  // The fraction is read by its size alone: -1.25 is day -1 at 06:00, or 29 December 1899.
  long long seconds = std::llround(std::fabs(variantTime - dayPart) * 86400.0);
  long long day = static_cast<long long>(dayPart);
  if (seconds >= 86400) {
    seconds -= 86400;
    day += 1;  // the time counts forward from midnight on both sides of the epoch
  }
  int y;
  unsigned m, d;
  CivilFromDays(kEpoch + day, y, m, d);
  // Rounding the last half second of 9999 carries into year 10000 and is refused here, before st
  // is written.
  if (y < 100 || y > 9999) return FALSE;
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  long long weekday = (kEpoch + day + 4) % 7;  // 1 January 1970 was a Thursday
  st->wDayOfWeek = static_cast<WORD>(weekday < 0 ? weekday + 7 : weekday);
  st->wHour = static_cast<WORD>(seconds / 3600);
  st->wMinute = static_cast<WORD>(seconds / 60 % 60);
  st->wSecond = static_cast<WORD>(seconds % 60);
  st->wMilliseconds = 0;
  return TRUE;
}

INT SystemTimeToVariantTime(LPSYSTEMTIME st, DOUBLE* variantTime) {
  if (!st || !variantTime) return FALSE;
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (st->wYear < 100 || st->wYear > 9999 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59)
    return FALSE;
  bool leap = (st->wYear % 4 == 0 && st->wYear % 100 != 0) || st->wYear % 400 == 0;
  unsigned dim = days[st->wMonth - 1] + (st->wMonth == 2 && leap ? 1 : 0);
  if (st->wDay > dim) return FALSE;
  double day = static_cast<double>(DaysFromCivil(st->wYear, st->wMonth, st->wDay) - kEpoch);
  // Before day zero the time is subtracted, so 06:00 on 29 December 1899 gives -1 - 0.25 = -1.25,
  // which VariantTimeToSystemTime reads back. Milliseconds are ignored.
  double time = (st->wHour * 3600.0 + st->wMinute * 60.0 + st->wSecond) / 86400.0;
  *variantTime = day >= 0 ? day + time : day - time;
  return TRUE;
}

}  // extern "C"
