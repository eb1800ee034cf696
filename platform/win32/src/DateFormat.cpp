// Date and time formatting for the one locale, English (United States), with
// the Windows picture codes.
#include "Internal.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns a SYSTEMTIME into text by expanding a picture string. GetDateFormatA and GetTimeFormatA
// check the locale and the fields, take the local time when no time is passed, choose a default
// picture when no format is passed, then feed the result of Expand to Deliver. The field checks
// must come first, because Expand uses the month and the computed weekday as array indexes without
// testing them. Nothing is shared between calls.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// The mask drops the sort bits above the language id, so 0x10409 is accepted just as 0x0409 is.
bool KnownLocale(LCID lcid) {
  LCID base = lcid & 0xFFFF;
  return base == LOCALE_SYSTEM_DEFAULT || base == LOCALE_USER_DEFAULT || base == LOCALE_NEUTRAL ||
         base == 0x0409;
}

// January and February count as months of the year before, so a leap day falls at the end of the
// counted year. The result runs from 0 for Sunday, the order of kDays. For 15 March 2024: 2024 +
// 506 - 20 + 5 + 2 + 15 = 2532, and 2532 % 7 = 5, Friday.
int DayOfWeek(int y, int m, int d) {
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

bool ValidDate(const SYSTEMTIME& t) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes days. wDayOfWeek is ignored, since Expand works the
  // weekday out from the date.
  if (t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wYear < 1601 || t.wYear > 30827) return false;
  int dim = days[t.wMonth - 1];
  bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
  if (t.wMonth == 2 && leap) dim = 29;
  return t.wDay <= dim;
}

// Expands a picture. Letters of the picture group into runs; quoted text is
// copied as it stands.
std::string Expand(const char* picture, const SYSTEMTIME& t, bool time, DWORD flags) {
  std::string out;
  for (const char* p = picture; *p;) {
    char c = *p;
    if (c == '\'') {
      ++p;
      while (*p && *p != '\'') out += *p++;
      if (*p) ++p;
      continue;
    }
    int run = 1;
    while (p[run] == c) ++run;
    char buf[16];
    auto two = [&](int v, bool pad) {
      std::snprintf(buf, sizeof buf, pad ? "%02d" : "%d", v);
      out += buf;
    };
    bool used = true;
    if (!time && c == 'd') {
      if (run <= 2) two(t.wDay, run == 2);
      else out += run == 3 ? std::string(kDays[DayOfWeek(t.wYear, t.wMonth, t.wDay)], 3)
                           : kDays[DayOfWeek(t.wYear, t.wMonth, t.wDay)];
    } else if (!time && c == 'M') {
      if (run <= 2) two(t.wMonth, run == 2);
      else out += run == 3 ? std::string(kMonths[t.wMonth - 1], 3) : kMonths[t.wMonth - 1];
    } else if (!time && c == 'y') {
      // For 2005, y gives 5, yy gives 05, and three or more give 2005.
      if (run == 1) two(t.wYear % 100, false);
      else if (run == 2) two(t.wYear % 100, true);
      else { std::snprintf(buf, sizeof buf, "%04d", t.wYear); out += buf; }
    } else if (!time && c == 'g') {
      out += "A.D.";
    } else if (time && (c == 'h' || c == 'H')) {
      int h = t.wHour;
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      if (c == 'h' && !(flags & TIME_FORCE24HOURFORMAT)) h = h % 12 == 0 ? 12 : h % 12;
      two(h, run >= 2);
    } else if (time && c == 'm') {
      if (flags & (TIME_NOMINUTESORSECONDS)) { p += run; continue; }
      two(t.wMinute, run >= 2);
    } else if (time && c == 's') {
      // With TIME_NOMINUTESORSECONDS, the picture h:mm:ss tt at 15:04:05 has reached "3::" here;
      // trimming leaves "3" and the marker makes it "3 PM".
      if (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) {
        // Drop the separator written before the seconds as well.
        while (!out.empty() && (out.back() == ':' || out.back() == ' ')) out.pop_back();
        p += run;
        continue;
      }
      two(t.wSecond, run >= 2);
    } else if (time && c == 't') {
      if (!(flags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT))) {
        const char* marker = t.wHour < 12 ? "AM" : "PM";
        out += run == 1 ? std::string(1, marker[0]) : std::string(marker);
      } else {
        while (!out.empty() && out.back() == ' ') out.pop_back();
      }
    } else {
      used = false;
    }
    // Letters that mean nothing for this kind of picture, such as h in a date, are copied as text
    // with their full run.
    if (!used) out.append(static_cast<size_t>(run), c);
    p += run;
  }
  return out;
}

// Size 0 asks for the length, with the terminator counted: 1/2/2024 needs 9. A buffer that is too
// short is left untouched.
int Deliver(const std::string& text, LPSTR buffer, int size) {
  if (size < 0 || (size > 0 && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int needed = static_cast<int>(text.size()) + 1;
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), static_cast<size_t>(needed));
  return needed;
}

}  // namespace

extern "C" {

int GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR buffer,
                   int size) {
  if (!KnownLocale(locale)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD kind = flags & (DATE_SHORTDATE | DATE_LONGDATE);
  if (kind == (DATE_SHORTDATE | DATE_LONGDATE) || (format && kind)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  SYSTEMTIME t;
  if (date) t = *date; else GetLocalTime(&t);
  if (!ValidDate(t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* picture = format ? format : kind == DATE_LONGDATE ? "dddd, MMMM dd, yyyy" : "M/d/yyyy";
  return Deliver(Expand(picture, t, false, flags), buffer, size);
}

int GetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR buffer,
                   int size) {
  if (!KnownLocale(locale)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SYSTEMTIME t;
  if (time) t = *time; else GetLocalTime(&t);
  // The date fields are not checked, because Expand does not read them for a time picture.
  if (t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 || t.wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(Expand(format ? format : "h:mm:ss tt", t, true, flags), buffer, size);
}

}  // extern "C"
