// Typed values of the local database: how each type is stored, converted between
// the numeric types, and read back with its parts checked.
#include "Store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>

namespace cellar {

// Runs every statement in sql in turn and stops at the first that fails. SQLite's error text is
// not asked for, so callers learn only whether it worked.
bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Every code outside the range from MVLDB_LONG to MVLDB_DATETIME counts as text, an unknown one
// too. This rests on the order of the type constants: a new type that is not text has to lie
// inside that range, and KindOf needs a case for it.
bool IsTextType(long type) { return type < MVLDB_LONG || type > MVLDB_DATETIME; }

namespace {

bool ValidDate(const MVDBDate& d)
{
    // February stands at 29 here; the return below lowers it to 28 outside leap years. The month
    // is checked before it is used as an index.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.year < 1 || d.year > 9999)
        return false;
    // The Gregorian rule: 2000 and 2024 are leap years, 1900 and 2023 are not.
    bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    return d.day <= (d.month == 2 && !leap ? 28 : days[d.month - 1]);
}

// The parts are unsigned, so only upper limits are needed. A leap second such as 23:59:60 is
// refused.
bool ValidTime(const MVDBTime& t) { return t.hour < 24 && t.minute < 60 && t.second < 60; }

// The zero padding gives years 1 to 9999 a fixed ten characters, the only form ParseDate reads
// back: year 987 becomes 0987.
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
    // The fraction counts billionths of a second, so it is padded to nine digits: 5000000 is
    // written as .005000000. The text is thus 19 characters without a fraction and 29 with one,
    // the two lengths that ParseDateTime takes for a date with a time.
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
    if (p + n > s.size())
        return false;
    out = 0;
    for (size_t i = p; i < p + n; ++i) {
        // Signs and spaces are refused too, which a library number parser might let through.
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + (unsigned long)(s[i] - '0');
    }
    return true;
}

bool ParseDate(const std::string& s, size_t p, MVDBDate& d)
{
    unsigned long y, m, day;
    // The order matters: the length is tested before the separators are indexed. Characters after
    // the tenth are not looked at, so a caller that wants a date alone must check the length
    // itself.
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
    // A date alone reads as midnight of that day, the same widening that Convert does for a date
    // value.
    if (s.size() == 10) {
        t = {0, 0, 0};
    } else {
        if (s.size() < 19 || s[10] != ' ' || !ParseTime(s, 11, t))
            return false;
        // A fraction must have exactly nine digits; a shorter one such as .5 is refused rather
        // than scaled.
        if (s.size() != 19 && (s.size() != 29 || s[19] != '.' || !Digits(s, 20, 9, fraction)))
            return false;
    }
    v = {d.year, d.month, d.day, t.hour, t.minute, t.second, fraction};
    return true;
}

// A double holds every 32-bit integer exactly, so the range checks made on the result lose nothing
// for the integer column types.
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

// Nothing is rounded, and text and numbers never turn into each other: 3.0 becomes the integer 3,
// while 2.5 gives no value. An empty optional means the value does not fit; a null value is a
// success and stays null for any type.
std::optional<MVLDBValue> Convert(const MVLDBValue& v, long type)
{
    if (v.isNull)
        return MVLDBValue::Null();
    if (IsTextType(type)) {
        if (!IsTextType(v.type))
            return std::nullopt;
        return MVLDBValue::Text(v.text);
    }
    double n = 0;
    switch (type) {
    case MVLDB_LONG:
        // NaN differs from its own floor and so fails here; infinity equals its floor and is
        // caught by the range.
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
        // A date widens to a date-time at midnight. The opposite, which would drop the time, is
        // not done.
        if (v.type == MVLDB_DATE && ValidDate(v.date))
            return MVLDBValue::DateTime({v.date.year, v.date.month, v.date.day, 0, 0, 0, 0});
        if (v.type == MVLDB_DATETIME && ValidDate({v.dateTime.year, v.dateTime.month, v.dateTime.day}) &&
            ValidTime({v.dateTime.hour, v.dateTime.minute, v.dateTime.second}) && v.dateTime.fraction < 1000000000UL)
            return v;
        return std::nullopt;
    }
    return std::nullopt;
}

// The value is bound by its own type, not the column's, so it should have gone through Convert
// first. A failed bind needs no check here: Stmt remembers it and its next step reports an error.
void BindValue(Stmt& s, int i, const MVLDBValue& v)
{
    if (v.isNull) {
        s.bindNull(i);
        return;
    }
    switch (v.type) {
    case MVLDB_LONG: s.bind(i, (long long)v.l); break;
    // Bound as 64 bits, so 4294967295 is stored as a positive number and not as -1.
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
    // Asked before any text is fetched, because SQLite may convert a cell when its text is read,
    // and its type is no longer defined after that.
    int stored = sqlite3_column_type(s, c);
    if (stored == SQLITE_NULL)
        return MVLDBValue::Null();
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
        if (type == MVLDB_LONG)
            return n < INT32_MIN || n > INT32_MAX ? MVLDBValue::Null() : MVLDBValue::Long((long)n);
        return n < 0 || n > (long long)UINT32_MAX ? MVLDBValue::Null() : MVLDBValue::ULong((unsigned long)n);
    }
    case MVLDB_DOUBLE:
        // SQLite may hold a whole number such as 3 as an integer, so both numeric storage classes
        // are read as a double.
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
        // ParseTime looks at eight characters only; the length test refuses anything that follows
        // them.
        return text.size() == 8 && ParseTime(text, 0, t) ? MVLDBValue::Time(t) : MVLDBValue::Null();
    }
    if (type == MVLDB_DATE) {
        MVDBDate d;
        return text.size() == 10 && ParseDate(text, 0, d) ? MVLDBValue::Date(d) : MVLDBValue::Null();
    }
    MVDBDateTime v;
    return ParseDateTime(text, v) ? MVLDBValue::DateTime(v) : MVLDBValue::Null();
}

// ---- Column blocks ---------------------------------------------------------------

namespace {

// The kind, the width code and the two-byte row count. The null bits start right after, and
// Block::IsNull has this offset written out as 4, so the two must change together.
constexpr size_t kHeader = 4;

// The cell widths while a block is being made. Encode narrows integers and text lengths; the other
// kinds are stored at this width, and Load relies on it to find their cells.
unsigned WidthOf(Kind k)
{
    switch (k) {
    case Kind::Integer:
    case Kind::Real: return 8;
    case Kind::Time:
    case Kind::Date: return 4;
    case Kind::DateTime: return 12;
    default: return 4; // a text's length
    }
}

// One bit per row, rounded up to whole bytes: 9 rows take 2, a full block of 512 takes 64.
size_t NullBytes(unsigned long n) { return (n + 7) / 8; }

// The parts of a date or time as stored: year (2 bytes), month, day, hour, minute,
// second, 0, then for a date-time the fraction (4 bytes).
void PutDateParts(unsigned char* p, short year, unsigned month, unsigned day)
{
    std::memcpy(p, &year, 2);
    p[2] = (unsigned char)month;
    p[3] = (unsigned char)day;
}

} // namespace

// Both integer types share one kind, so a block does not record whether its integers were signed
// or unsigned. Block::Value checks the range against the column's type instead.
Kind KindOf(long type)
{
    switch (type) {
    case MVLDB_LONG:
    case MVLDB_ULONG: return Kind::Integer;
    case MVLDB_DOUBLE: return Kind::Real;
    case MVLDB_TIME: return Kind::Time;
    case MVLDB_DATE: return Kind::Date;
    case MVLDB_DATETIME: return Kind::DateTime;
    default: return Kind::Text;
    }
}

// Members are set in the order they are declared, so m_kind must stay declared before m_width,
// which is worked out from it.
BlockWriter::BlockWriter(long type) : m_type(type), m_kind(KindOf(type)), m_width(WidthOf(m_kind)) {}

// The type, kind and width stay, so the same writer can go on with the column's next block.
void BlockWriter::Clear()
{
    m_count = 0;
    m_widest = 0;
    m_nulls.clear();
    m_fixed.clear();
    m_bytes.clear();
}

// Copies m_width bytes, so fixed must point to at least that many. The row counts as not null
// until Null sets its bit.
void BlockWriter::Cell(const void* fixed)
{
    // Rows 0, 8, 16 and so on begin a new byte of null bits.
    if (m_count % 8 == 0)
        m_nulls.push_back('\0');
    m_fixed.append((const char*)fixed, m_width);
    ++m_count;
}

void BlockWriter::Null()
{
    static const unsigned char zero[16] = {};
    // A null row still takes a cell, so that row i is found at i times the width. For a text the
    // zero is a length of 0, with no bytes added.
    Cell(zero);
    // Cell has already counted the row, hence the minus one: the tenth row has index 9 and sets
    // bit 1 of the second byte.
    m_nulls.back() = (char)(m_nulls.back() | (1 << ((m_count - 1) % 8)));
}

// Takes and refuses the same numbers as Convert does for the column's type. A refusal leaves the
// writer as it was.
bool BlockWriter::PutNumber(double n)
{
    switch (m_type) {
    case MVLDB_LONG:
        if (n != std::floor(n) || n < INT32_MIN || n > INT32_MAX)
            return false;
        break;
    case MVLDB_ULONG:
        if (n != std::floor(n) || n < 0 || n > UINT32_MAX)
            return false;
        break;
    case MVLDB_DOUBLE:
        Cell(&n);
        return true;
    default: return false;
    }
    long long i = (long long)n;
    // The magnitude as stored in two's complement: -1 needs a byte as 0 does.
    const unsigned long long magnitude = i < 0 ? ~(unsigned long long)i : (unsigned long long)i;
    // Both 127 and -128 give 127 here and fit one signed byte; 128 and -129 give 128 and need two.
    m_widest = std::max(m_widest, magnitude);
    Cell(&i);
    return true;
}

bool BlockWriter::PutText(const char* text, size_t size)
{
    if (m_kind != Kind::Text || size > UINT32_MAX)
        return false;
    std::uint32_t n = (std::uint32_t)size;
    m_widest = std::max<unsigned long long>(m_widest, n);
    Cell(&n);
    // The bytes go in row order with nothing between them: Load finds each text by adding up the
    // lengths before it.
    m_bytes.append(text, size);
    return true;
}

bool BlockWriter::PutDate(const MVDBDate& d)
{
    if (!ValidDate(d))
        return false;
    // Zeroed to the full twelve bytes, so in a date-time column the hour, minute, second and
    // fraction read as midnight. Cell takes only the first four in a date column.
    unsigned char p[12] = {};
    PutDateParts(p, d.year, d.month, d.day);
    if (m_kind == Kind::Date) {
        Cell(p);
        return true;
    }
    if (m_kind != Kind::DateTime)
        return false;
    Cell(p);
    return true;
}

// Accepts what Convert accepts, without building a converted value first. Every check comes before
// Cell, so after false the block has no half-written row.
bool BlockWriter::Put(const MVLDBValue& v)
{
    if (v.isNull) {
        Null();
        return true;
    }
    if (m_kind == Kind::Text)
        return IsTextType(v.type) && PutText(v.text.str().data(), v.text.str().size());
    double n = 0;
    if (m_kind == Kind::Integer || m_kind == Kind::Real)
        return NumberOf(v, n) && PutNumber(n);
    unsigned char p[12] = {};
    switch (m_kind) {
    case Kind::Time:
        if (v.type != MVLDB_TIME || !ValidTime(v.time))
            return false;
        p[0] = (unsigned char)v.time.hour, p[1] = (unsigned char)v.time.minute, p[2] = (unsigned char)v.time.second;
        Cell(p);
        return true;
    case Kind::Date:
        return v.type == MVLDB_DATE && PutDate(v.date);
    default: { // a date-time
        if (v.type == MVLDB_DATE)
            return PutDate(v.date);
        const MVDBDateTime& t = v.dateTime;
        if (v.type != MVLDB_DATETIME || !ValidDate({t.year, t.month, t.day}) ||
            !ValidTime({t.hour, t.minute, t.second}) || t.fraction >= 1000000000UL)
            return false;
        PutDateParts(p, t.year, t.month, t.day);
        p[4] = (unsigned char)t.hour, p[5] = (unsigned char)t.minute, p[6] = (unsigned char)t.second;
        std::uint32_t f = (std::uint32_t)t.fraction;
        // The fraction lies at byte 8; byte 7 stays 0 as padding.
        std::memcpy(p + 8, &f, 4);
        Cell(p);
        return true;
    }
    }
}

void BlockWriter::Encode(std::string& out) const
{
    // The fewest bytes that hold every integer (signed) or text length (unsigned).
    unsigned code = 0, width = m_width;
    if (m_kind == Kind::Integer || m_kind == Kind::Text) {
        const bool sign = m_kind == Kind::Integer;
        const unsigned top = m_kind == Kind::Integer ? 3 : 2;
        // The spare bit for integers is the sign. Text lengths up to 255 take code 0 and 256 takes
        // code 1; the integer 40000 needs code 2, and 4294967295 needs code 3, as its top bit
        // would read as a sign in four bytes. A block of nulls alone keeps code 0.
        while (code < top && m_widest >> ((8u << code) - (sign ? 1 : 0)))
            ++code;
        width = 1u << code;
    }
    out.clear();
    out.reserve(kHeader + m_nulls.size() + m_count * width + m_bytes.size());
    out.push_back((char)m_kind);
    out.push_back((char)code);
    // Cell sets no limit on rows, so callers must stop at kBlockRows; Load refuses a larger count,
    // and an empty block as well.
    std::uint16_t n = (std::uint16_t)m_count;
    out.append((const char*)&n, 2);
    out += m_nulls;
    if (width == m_width) {
        out += m_fixed;
    } else {
        // Little-endian: the low bytes of each cell are its narrower form.
        for (unsigned long i = 0; i < m_count; ++i)
            out.append(m_fixed.data() + i * m_width, width);
    }
    out += m_bytes;
}

// The bytes are copied first, so the caller's buffer may go away after the call. Each size is
// tested before the bytes it covers are read. After false the block is only partly set and must
// not be read.
bool Block::Load(const void* data, size_t size)
{
    m_data.assign((const char*)data, size);
    m_textAt.clear();
    if (size < kHeader)
        return false;
    const unsigned char* p = (const unsigned char*)m_data.data();
    if (p[0] < (unsigned char)Kind::Integer || p[0] > (unsigned char)Kind::Text)
        return false;
    m_kind = (Kind)p[0];
    const unsigned top = m_kind == Kind::Integer ? 3 : m_kind == Kind::Text ? 2 : 0;
    // Kinds of fixed width must have code 0, since their width comes from WidthOf.
    if (p[1] > top)
        return false;
    std::uint16_t n = 0;
    std::memcpy(&n, p + 2, 2);
    m_count = n;
    m_width = top ? 1u << p[1] : WidthOf(m_kind);
    if (m_count == 0 || m_count > kBlockRows)
        return false;
    m_fixedAt = kHeader + NullBytes(m_count);
    size_t end = m_fixedAt + (size_t)m_count * m_width;
    if (size < end)
        return false;
    if (m_kind != Kind::Text)
        return size == end;
    // The texts follow their lengths and fill the rest exactly.
    m_textAt.resize(m_count + 1);
    size_t at = end;
    for (unsigned long i = 0; i < m_count; ++i) {
        const unsigned long long length = Unsigned(i);
        m_textAt[i] = at;
        // Compared with what is left rather than added to at, so a huge stored length cannot
        // overflow the sum. at never exceeds size here.
        if (length > size - at)
            return false;
        at += length;
    }
    // One entry past the last row, so that Text gets every length, the last one included, by
    // subtracting neighbours.
    m_textAt[m_count] = at;
    return at == size;
}

unsigned long long Block::Unsigned(unsigned long i) const
{
    // Each stored width copied as its own size: a copy of a size known only at run time
    // is a library call for every cell of a block.
    const unsigned char* p = Fixed(i);
    switch (m_width) {
    case 1:
        return p[0];
    case 2: {
        std::uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case 4: {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case 8: {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default: {
        unsigned long long v = 0;
        std::memcpy(&v, p, m_width);
        return v;
    }
    }
}

long long Block::Integer(unsigned long i) const
{
    const unsigned long long v = Unsigned(i);
    if (m_width == 8)
        return (long long)v;
    // Sign-extended from the stored width.
    const unsigned long long sign = 1ULL << (m_width * 8 - 1);
    // With one byte, 0xFF becomes 0x7F after the xor and -1 after the subtraction; 0x05 becomes
    // 0x85 and then 5 again.
    return (long long)((v ^ sign) - sign);
}

double Block::Real(unsigned long i) const
{
    double v = 0;
    std::memcpy(&v, Fixed(i), 8);
    return v;
}

// The bytes point into the block and have no terminator of their own, so size must be used. A null
// row gives size 0 like an empty text; only IsNull tells them apart. Valid only for a block of
// texts.
const char* Block::Text(unsigned long i, size_t& size) const
{
    size = m_textAt[i + 1] - m_textAt[i];
    return m_data.data() + m_textAt[i];
}

MVLDBValue Block::Value(unsigned long i, long type) const
{
    // i must be below Count, which is not checked here. A block of another kind than the column's
    // reads as null, so its bytes are never taken for the wrong type.
    if (IsNull(i) || KindOf(type) != m_kind)
        return MVLDBValue::Null();
    const unsigned char* p = Fixed(i);
    switch (m_kind) {
    case Kind::Integer: {
        long long n = Integer(i);
        if (type == MVLDB_LONG)
            return n < INT32_MIN || n > INT32_MAX ? MVLDBValue::Null() : MVLDBValue::Long((long)n);
        return n < 0 || n > (long long)UINT32_MAX ? MVLDBValue::Null() : MVLDBValue::ULong((unsigned long)n);
    }
    case Kind::Real: return MVLDBValue::Double(Real(i));
    case Kind::Time: {
        MVDBTime t{p[0], p[1], p[2]};
        return ValidTime(t) ? MVLDBValue::Time(t) : MVLDBValue::Null();
    }
    case Kind::Date:
    case Kind::DateTime: {
        short year = 0;
        std::memcpy(&year, p, 2);
        MVDBDate d{year, p[2], p[3]};
        // Load checks sizes, not contents, so the parts of a date or time are checked here as each
        // cell is read.
        if (!ValidDate(d))
            return MVLDBValue::Null();
        if (m_kind == Kind::Date)
            return MVLDBValue::Date(d);
        std::uint32_t f = 0;
        std::memcpy(&f, p + 8, 4);
        MVDBTime t{p[4], p[5], p[6]};
        if (!ValidTime(t) || f >= 1000000000UL)
            return MVLDBValue::Null();
        return MVLDBValue::DateTime({d.year, d.month, d.day, t.hour, t.minute, t.second, f});
    }
    default: {
        size_t size = 0;
        const char* t = Text(i, size);
        return MVLDBValue::Text(MVString(std::string(t, size)));
    }
    }
}

// The order by pos gives the list its index order. A null formula comes back as empty text, and a
// frame without columns gives an empty list.
std::vector<ColumnInfo> ColumnsOf(sqlite3* db, long long frameId)
{
    std::vector<ColumnInfo> out;
    Stmt s(db, "SELECT id, name, type, formula FROM ldb_columns WHERE frame = ? ORDER BY pos");
    s.bind(1, frameId);
    while (s.step() == SQLITE_ROW)
        out.push_back({s.integer(0), s.text(1), (long)s.integer(2), s.text(3)});
    return out;
}

} // namespace cellar
