// Typed values of the local database: how each type is stored, converted between
// the numeric types, and read back with its parts checked.
#include "Store.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>

namespace cellar {

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Any type number outside the range from MVLDB_LONG to MVLDB_DATETIME is handled as text, so an
// unknown number there is stored and read as text instead of being refused.
bool IsTextType(long type) { return type < MVLDB_LONG || type > MVLDB_DATETIME; }

namespace {

bool ValidDate(const MVDBDate& d)
{
    // February stands at its leap length of 29; the return below cuts it to 28 in other years.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be checked first, because it indexes the table of days below.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.year < 1 || d.year > 9999)
        return false;
    // Century years are leap only when divisible by 400: 1900 gives false and 2000 gives true.
    bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    return d.day <= (d.month == 2 && !leap ? 28 : days[d.month - 1]);
}

bool ValidTime(const MVDBTime& t) { return t.hour < 24 && t.minute < 60 && t.second < 60; }

// Writes fixed-width text for a valid date, such as 2024-03-07. ParseDate depends on these
// positions, and the zero padding makes text order the same as date order.
std::string DateText(const MVDBDate& d)
{
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02u-%02u", (int)d.year, (unsigned)d.month, (unsigned)d.day);
    return b;
}

std::string TimeText(const MVDBTime& t)
{
    char b[32];
    std::snprintf(b, sizeof b, "%02u:%02u:%02u", (unsigned)t.hour, (unsigned)t.minute, (unsigned)t.second);
    return b;
}

std::string DateTimeText(const MVDBDateTime& v)
{
    std::string s = DateText({v.year, v.month, v.day}) + " " + TimeText({v.hour, v.minute, v.second});
    // The fraction is left out when zero, so the text has either 19 or 29 characters. It is padded
    // to nine digits: 5000000 becomes .005000000.
    if (v.fraction) {
        char b[32];
        std::snprintf(b, sizeof b, ".%09lu", v.fraction);
        s += b;
    }
    return s;
}

// Reads exactly n decimal digits at p.
bool Digits(const std::string& s, size_t p, size_t n, unsigned long& out)
{
    // The length is checked before any character is read, so callers may ask for digits beyond the
    // end and simply get false.
    if (p + n > s.size())
        return false;
    out = 0;
    for (size_t i = p; i < p + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + (unsigned long)(s[i] - '0');
    }
    return true;
}

bool ParseDate(const std::string& s, size_t p, MVDBDate& d)
{
    unsigned long y, m, day;
    // The length test comes before the separators are looked at, so s[p + 4] and s[p + 7] are
    // within the text. Characters after the tenth are not examined; a caller that wants a date
    // alone must compare the length itself.
    if (!Digits(s, p, 4, y) || s.size() < p + 10 || s[p + 4] != '-' || !Digits(s, p + 5, 2, m) || s[p + 7] != '-' ||
        !Digits(s, p + 8, 2, day))
        return false;
    d = {(short)y, (unsigned short)m, (unsigned short)day};
    return ValidDate(d);
}

bool ParseTime(const std::string& s, size_t p, MVDBTime& t)
{
    unsigned long h, m, sec;
    if (!Digits(s, p, 2, h) || s.size() < p + 8 || s[p + 2] != ':' || !Digits(s, p + 3, 2, m) || s[p + 5] != ':' ||
        !Digits(s, p + 6, 2, sec))
        return false;
    t = {(unsigned short)h, (unsigned short)m, (unsigned short)sec};
    return ValidTime(t);
}

bool ParseDateTime(const std::string& s, MVDBDateTime& v)
{
    MVDBDate d;
    MVDBTime t;
    if (!ParseDate(s, 0, d))
        return false;
    unsigned long fraction = 0;
    // A text of ten characters is a date alone and is read as midnight of that day.
    if (s.size() == 10) {
        t = {0, 0, 0};
    } else {
        if (s.size() < 19 || s[10] != ' ' || !ParseTime(s, 11, t))
            return false;
        // After the seconds there may be nothing or a point with exactly nine digits, the two
        // forms DateTimeText writes. A shorter fraction such as .5 is refused.
        if (s.size() != 19 && (s.size() != 29 || s[19] != '.' || !Digits(s, 20, 9, fraction)))
            return false;
    }
    v = {d.year, d.month, d.day, t.hour, t.minute, t.second, fraction};
    return true;
}

bool NumberOf(const MVLDBValue& v, double& out)
{
    switch (v.type) {
    case MVLDB_LONG: out = (double)v.l; return true;
    case MVLDB_ULONG: out = (double)v.ul; return true;
    case MVLDB_DOUBLE: out = v.d; return true;
    default: return false;
    }
}

} // namespace

// Fits a value to a column's type before it is stored. An empty optional means that the value does
// not fit, which differs from a null value: null is accepted for every column type.
std::optional<MVLDBValue> Convert(const MVLDBValue& v, long type)
{
    if (v.isNull)
        return MVLDBValue::Null();
    if (IsTextType(type)) {
        // Numbers and dates are not turned into text; a text column takes only text values.
        if (!IsTextType(v.type))
            return std::nullopt;
        return MVLDBValue::Text(v.text);
    }
    double n = 0;
    switch (type) {
    case MVLDB_LONG:
        // A NaN fails the comparison with its own floor, and infinities fail the range test. So
        // 3.0 becomes 3, 3.5 is refused, and 2147483648 is refused here but accepted as
        // MVLDB_ULONG.
        if (!NumberOf(v, n) || n != std::floor(n) || n < INT32_MIN || n > INT32_MAX)
            return std::nullopt;
        return MVLDBValue::Long((long)n);
    case MVLDB_ULONG:
        if (!NumberOf(v, n) || n != std::floor(n) || n < 0 || n > UINT32_MAX)
            return std::nullopt;
        return MVLDBValue::ULong((unsigned long)n);
    case MVLDB_DOUBLE:
        if (!NumberOf(v, n))
            return std::nullopt;
        return MVLDBValue::Double(n);
    case MVLDB_TIME:
        if (v.type == MVLDB_TIME && ValidTime(v.time))
            return v;
        return std::nullopt;
    case MVLDB_DATE:
        if (v.type == MVLDB_DATE && ValidDate(v.date))
            return v;
        return std::nullopt;
    case MVLDB_DATETIME:
        // A date widens to midnight of that day. The reverse is refused, since it would drop the
        // time.
        if (v.type == MVLDB_DATE && ValidDate(v.date))
            return MVLDBValue::DateTime({v.date.year, v.date.month, v.date.day, 0, 0, 0, 0});
        // The fraction must stay below 1000000000 to fit the nine digits that DateTimeText writes.
        if (v.type == MVLDB_DATETIME && ValidDate({v.dateTime.year, v.dateTime.month, v.dateTime.day}) &&
            ValidTime({v.dateTime.hour, v.dateTime.minute, v.dateTime.second}) && v.dateTime.fraction < 1000000000UL)
            return v;
        return std::nullopt;
    }
    return std::nullopt;
}

// The form is chosen by the value's own type, not the column's, and dates and times are not
// checked here. Convert is what matches a value to its column.
void BindValue(Stmt& s, int i, const MVLDBValue& v)
{
    if (v.isNull) {
        s.bindNull(i);
        return;
    }
    switch (v.type) {
    case MVLDB_LONG: s.bind(i, (long long)v.l); break;
    // The detour through a signed 64-bit integer keeps large values positive: 4294967295 is stored
    // as that number.
    case MVLDB_ULONG: s.bind(i, (long long)v.ul); break;
    case MVLDB_DOUBLE: s.bind(i, v.d); break;
    case MVLDB_TIME: s.bind(i, TimeText(v.time)); break;
    case MVLDB_DATE: s.bind(i, DateText(v.date)); break;
    case MVLDB_DATETIME: s.bind(i, DateTimeText(v.dateTime)); break;
    default: s.bind(i, v.text.str()); break;
    }
}

MVLDBValue ReadCell(sqlite3_stmt* s, int c, long type)
{
    // The storage class is asked for before any text is fetched, because fetching text may convert
    // the cell and leave its reported type undefined.
    int stored = sqlite3_column_type(s, c);
    if (stored == SQLITE_NULL)
        return MVLDBValue::Null();
    // A text column accepts whatever is stored: SQLite renders an integer cell 42 as the text 42.
    if (IsTextType(type)) {
        const unsigned char* t = sqlite3_column_text(s, c);
        return MVLDBValue::Text(MVString(std::string((const char*)t, (size_t)sqlite3_column_bytes(s, c))));
    }
    switch (type) {
    case MVLDB_LONG:
    case MVLDB_ULONG: {
        if (stored != SQLITE_INTEGER)
            return MVLDBValue::Null();
        long long n = sqlite3_column_int64(s, c);
        // The range is tested before the cast, since long may have only 32 bits; a cell outside it
        // reads as null instead of wrapping.
        if (type == MVLDB_LONG)
            return n < INT32_MIN || n > INT32_MAX ? MVLDBValue::Null() : MVLDBValue::Long((long)n);
        return n < 0 || n > (long long)UINT32_MAX ? MVLDBValue::Null() : MVLDBValue::ULong((unsigned long)n);
    }
    case MVLDB_DOUBLE:
        // An integer cell is accepted as well and widened, so a stored 3 reads as 3.0.
        if (stored != SQLITE_INTEGER && stored != SQLITE_FLOAT)
            return MVLDBValue::Null();
        return MVLDBValue::Double(sqlite3_column_double(s, c));
    default: break;
    }
    if (stored != SQLITE_TEXT)
        return MVLDBValue::Null();
    std::string text((const char*)sqlite3_column_text(s, c), (size_t)sqlite3_column_bytes(s, c));
    if (type == MVLDB_TIME) {
        MVDBTime t;
        // ParseTime ignores what follows the eighth character, so the exact size is required here.
        return text.size() == 8 && ParseTime(text, 0, t) ? MVLDBValue::Time(t) : MVLDBValue::Null();
    }
    if (type == MVLDB_DATE) {
        MVDBDate d;
        return text.size() == 10 && ParseDate(text, 0, d) ? MVLDBValue::Date(d) : MVLDBValue::Null();
    }
    MVDBDateTime v;
    // No size test is needed, because ParseDateTime accepts only lengths of 10, 19 and 29.
    return ParseDateTime(text, v) ? MVLDBValue::DateTime(v) : MVLDBValue::Null();
}

std::vector<ColumnInfo> ColumnsOf(sqlite3* db, long long frameId)
{
    std::vector<ColumnInfo> out;
    // The order by pos fixes the order of the returned columns; the id is what ColumnName turns
    // into the column's name in the frame table.
    Stmt s(db, "SELECT id, name, type, formula FROM ldb_columns WHERE frame = ? ORDER BY pos");
    s.bind(1, frameId);
    while (s.step() == SQLITE_ROW)
        out.push_back({s.integer(0), s.text(1), (long)s.integer(2), s.text(3)});
    return out;
}

} // namespace cellar
