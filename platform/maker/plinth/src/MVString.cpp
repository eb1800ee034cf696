// MVString's operations, its formatter and its parser.
#include <plinth/MVString.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Holds text as UTF-8 bytes but counts and indexes it in characters, a byte of the form 10xxxxxx
// belonging to the character before it. Methods taking an index turn it into a byte offset with
// ByteOffset, and searches turn the byte found back with CharIndex; both walk the text from its
// start, so indexing in a loop costs more as the text grows. FormatArgs builds text from tagged
// arguments and ScanArgs takes text apart into tagged targets, each checking an argument's kind
// against its format code.
bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Counts the bytes that start a character within the byte range, so "aé", three bytes long, counts
// as 2.
int CountChars(const std::string& s, size_t from = 0, size_t to = std::string::npos)
{
    if (to > s.size()) to = s.size();
    int n = 0;
    for (size_t i = from; i < to; ++i)
        if (!IsContinuation((unsigned char)s[i])) ++n;
    return n;
}

// The byte offset of character index (the byte length when index is past the end).
size_t ByteOffset(const std::string& s, int index)
{
    if (index <= 0) return 0;
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!IsContinuation((unsigned char)s[i])) {
            // Tested at the first byte of a character, so the offset never falls inside one. In
            // "éa", index 1 gives byte 2, and index 2 gives the length, 3.
            if (n == index) return i;
            ++n;
        }
    }
    return s.size();
}

// The character index of a byte offset found by a byte search.
int CharIndex(const std::string& s, size_t offset)
{
    return offset == std::string::npos ? -1 : CountChars(s, 0, offset);
}

}  // namespace

MVString::MVString(const char* text, int length)
{
    // Stops at a terminator or after length bytes, whichever comes first, so the source needs no
    // terminator within that length. The length is in bytes, not characters.
    if (text && length > 0) m_s.assign(text, strnlen(text, (size_t)length));
}

int MVString::GetLength() const
{
    return CountChars(m_s);
}

char MVString::GetAt(int index) const
{
    if (index < 0) return '\0';
    size_t b = ByteOffset(m_s, index);
    // For a multi-byte character this is its first byte alone.
    return b < m_s.size() ? m_s[b] : '\0';
}

void MVString::SetAt(int index, char ch)
{
    if (index < 0) return;
    size_t b = ByteOffset(m_s, index);
    if (b >= m_s.size()) return;
    // The whole old character is replaced by one byte, so putting 'e' over "é" shortens the text
    // by a byte and leaves no stray continuation bytes.
    size_t e = b + 1;
    while (e < m_s.size() && IsContinuation((unsigned char)m_s[e])) ++e;
    m_s.replace(b, e - b, 1, ch);
}

MVString MVString::Left(int count) const
{
    if (count <= 0) return MVString();
    return MVString(m_s.substr(0, ByteOffset(m_s, count)));
}

MVString MVString::Right(int count) const
{
    if (count <= 0) return MVString();
    int len = GetLength();
    if (count >= len) return *this;
    return MVString(m_s.substr(ByteOffset(m_s, len - count)));
}

MVString MVString::Mid(int first) const
{
    if (first < 0) first = 0;
    // An index past the end becomes the byte length, which substr accepts and answers with empty
    // text.
    return MVString(m_s.substr(ByteOffset(m_s, first)));
}

MVString MVString::Mid(int first, int count) const
{
    // A negative start moves to 0 without shortening the count: Mid(-2, 3) gives the first three
    // characters.
    if (first < 0) first = 0;
    if (count <= 0) return MVString();
    size_t from = ByteOffset(m_s, first);
    size_t to = ByteOffset(m_s, first + count);
    return MVString(m_s.substr(from, to - from));
}

int MVString::Find(char ch, int start) const
{
    if (start < 0) start = 0;
    size_t from = ByteOffset(m_s, start);
    if (from >= m_s.size()) return -1;
    return CharIndex(m_s, m_s.find(ch, from));
}

int MVString::Find(const char* sub, int start) const
{
    if (!sub || !*sub) return -1;
    if (start < 0) start = 0;
    if (start > GetLength()) return -1;
    return CharIndex(m_s, m_s.find(sub, ByteOffset(m_s, start)));
}

int MVString::ReverseFind(char ch) const
{
    return CharIndex(m_s, m_s.rfind(ch));
}

int MVString::FindOneOf(const char* set, int start) const
{
    if (!set || !*set) return -1;
    if (start < 0) start = 0;
    size_t from = ByteOffset(m_s, start);
    if (from >= m_s.size()) return -1;
    return CharIndex(m_s, m_s.find_first_of(set, from));
}

MVString MVString::Tokenize(const char* separators, int& pos) const
{
    // The caller loops until pos is -1. "a,,b" split at commas gives "a", "" and "b" as pos goes
    // 0, 2, 3, -1. A position equal to the length is still valid, so "a," ends with an empty
    // piece.
    if (pos < 0 || pos > GetLength()) {
        pos = -1;
        return MVString();
    }
    int sep = FindOneOf(separators, pos);
    MVString piece;
    if (sep < 0) {
        piece = Mid(pos);
        pos = -1;
    } else {
        piece = Mid(pos, sep - pos);
        pos = sep + 1;
    }
    return piece;
}

int MVString::Replace(const char* from, const char* to)
{
    if (!from || !*from) return 0;
    std::string with = to ? to : "";
    size_t len = std::strlen(from);
    int count = 0;
    std::string out;
    size_t i = 0;
    while (true) {
        size_t p = m_s.find(from, i);
        if (p == std::string::npos) break;
        out.append(m_s, i, p - i);
        out += with;
        // The search goes on after the match in the old text, so inserted text is not searched
        // again and cannot loop. Replacing "aa" by "b" in "aaa" gives "ba" and a count of 1.
        i = p + len;
        ++count;
    }
    if (count) {
        out.append(m_s, i, std::string::npos);
        m_s.swap(out);
    }
    return count;
}

int MVString::Replace(char from, char to)
{
    int count = 0;
    for (char& c : m_s)
        if (c == from) { c = to; ++count; }
    return count;
}

void MVString::MakeUpper()
{
    // ASCII letters only: bytes of multi-byte characters stay as they are.
    for (char& c : m_s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
}

void MVString::MakeLower()
{
    for (char& c : m_s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
}

void MVString::TrimLeft()
{
    // The cast to unsigned char in the test below matters: isspace is undefined for negative
    // values, which bytes of multi-byte characters can be.
    size_t i = 0;
    while (i < m_s.size() && std::isspace((unsigned char)m_s[i])) ++i;
    m_s.erase(0, i);
}

void MVString::TrimRight()
{
    size_t n = m_s.size();
    while (n > 0 && std::isspace((unsigned char)m_s[n - 1])) --n;
    m_s.resize(n);
}

int MVString::CompareNoCase(const char* other) const
{
    return strcasecmp(m_s.c_str(), other ? other : "");
}

MVString MVString::FromLong(long value)
{
    return MVString(std::to_string(value));
}

MVString MVString::FromDouble(double value)
{
    char buf[64];
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 comes out as 0.3.
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return MVString(buf);
}

namespace {

int Chars(const std::string& s)
{
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

void Pad(std::string& out, const std::string& item, int width, bool left, bool zero)
{
    // Width is a minimum counted in characters, and longer items are not cut. Left alignment wins
    // over zeros. With zeros, "-5" at width 4 becomes "-005".
    int fill = width - Chars(item);
    if (fill <= 0) {
        out += item;
    } else if (left) {
        out += item;
        out.append((size_t)fill, ' ');
    } else if (zero) {
        // Zeros go after a sign.
        size_t sign = (!item.empty() && (item[0] == '-' || item[0] == '+')) ? 1 : 0;
        out.append(item, 0, sign);
        out.append((size_t)fill, '0');
        out.append(item, sign, std::string::npos);
    } else {
        out.append((size_t)fill, ' ');
        out += item;
    }
}

}  // namespace

int MVString::FormatArgs(const char* format, const MVFormatArg* args, size_t count)
{
    // Built apart from m_s, so an argument may refer to this very string.
    std::string out;
    bool ok = true;
    size_t next = 0;
    const char* f = format ? format : "";
    while (*f) {
        if (*f != '%') {
            out += *f++;
            continue;
        }
        ++f;
        if (*f == '%') {
            out += '%';
            ++f;
            continue;
        }
        bool left = false, zero = false;
        while (*f == '-' || *f == '0') {
            if (*f == '-') left = true; else zero = true;
            ++f;
        }
        // Digits are taken in only while the width is below 10000, which keeps it at 99999 or
        // less; the rest are skipped.
        int width = 0;
        while (*f >= '0' && *f <= '9' && width < 10000) width = width * 10 + (*f++ - '0');
        while (*f >= '0' && *f <= '9') ++f;
        char code = *f;
        if (!code) {  // a lone % at the end
            ok = false;
            break;
        }
        ++f;
        const MVFormatArg* a = next < count ? &args[next] : nullptr;
        // A known code uses up its argument even when the kind is wrong, so later codes still line
        // up with theirs.
        if (std::strchr("dulsb", code)) ++next;
        std::string item;
        bool good = a != nullptr;
        switch (code) {
        case 'd':
        case 'l':
            // Code 'd' cuts the value to int before printing, while 'l' keeps it whole.
            if (good && a->kind == MVFormatArg::Signed) item = std::to_string(code == 'd' ? (long long)(int)a->i : a->i);
            else if (good && a->kind == MVFormatArg::Unsigned) item = std::to_string(code == 'd' ? (long long)(int)a->u : (long long)a->u);
            else good = false;
            break;
        case 'u':
            // Cut to unsigned int, so a signed -1 prints as 4294967295.
            if (good && a->kind == MVFormatArg::Unsigned) item = std::to_string((unsigned)a->u);
            else if (good && a->kind == MVFormatArg::Signed) item = std::to_string((unsigned)a->i);
            else good = false;
            break;
        case 's':
            if (good && a->kind == MVFormatArg::Text) item = a->text ? a->text : "";
            else if (good && a->kind == MVFormatArg::String) item = a->str ? a->str->str() : "";
            else good = false;
            break;
        case 'b':
            if (good && a->kind == MVFormatArg::String) item = a->str ? a->str->str() : "";
            else good = false;
            break;
        default:
            // No argument is used up, so one meant for this code goes to the next known code.
            good = false;  // not a code of ours: written as it stands
            item = std::string("%") + code;
            Pad(out, item, 0, false, false);
            ok = false;
            continue;
        }
        if (!good) {
            // Nothing is written for this code, but the rest of the format is still carried out.
            ok = false;
            continue;
        }
        Pad(out, item, width, left, zero && code != 's' && code != 'b');
    }
    if (next < count) ok = false;  // arguments left over: the format and the call disagree
    // The new text is stored even when the result is -1, so a caller can still show it.
    m_s.swap(out);
    return ok ? GetLength() : -1;
}

namespace {

// Reads an integer at p into v; false when there is none or it does not fit.
bool ScanInteger(const char*& p, bool isSigned, long long& v, unsigned long long& u)
{
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    bool neg = false;
    if (*p == '+' || *p == '-') {
        neg = *p == '-';
        ++p;
    }
    if (!(*p >= '0' && *p <= '9')) {
        p = start;
        return false;
    }
    // Refused here because strtoull would accept the minus and wrap the value round.
    if (neg && !isSigned) {
        p = start;
        return false;
    }
    // A successful strtoll leaves errno alone, so an old ERANGE would look like an overflow.
    errno = 0;
    char* end = nullptr;
    if (isSigned) v = std::strtoll(start, &end, 10);
    else u = std::strtoull(start, &end, 10);
    if (errno == ERANGE) return false;
    p = end;
    return true;
}

bool StoreInteger(const MVScanArg& a, long long v, unsigned long long u)
{
    if (a.kind == MVScanArg::Signed) {
        // Two bytes give -32768 to 32767. Eight bytes are treated apart because the shift would
        // overflow.
        long long lo = a.size >= 8 ? LLONG_MIN : -(1LL << (a.size * 8 - 1));
        long long hi = a.size >= 8 ? LLONG_MAX : (1LL << (a.size * 8 - 1)) - 1;
        if (v < lo || v > hi) return false;
        // The write must match the target's size exactly, or it would touch memory next to it.
        switch (a.size) {
        case 1: *(signed char*)a.target = (signed char)v; break;
        case 2: *(short*)a.target = (short)v; break;
        case 4: *(int*)a.target = (int)v; break;
        default: *(long long*)a.target = v; break;
        }
    } else {
        unsigned long long hi = a.size >= 8 ? ULLONG_MAX : (1ULL << (a.size * 8)) - 1;
        if (u > hi) return false;
        switch (a.size) {
        case 1: *(unsigned char*)a.target = (unsigned char)u; break;
        case 2: *(unsigned short*)a.target = (unsigned short)u; break;
        case 4: *(unsigned*)a.target = (unsigned)u; break;
        default: *(unsigned long long*)a.target = u; break;
        }
    }
    return true;
}

}  // namespace

int MVString::ScanArgs(const char* format, const MVScanArg* args, size_t count) const
{
    // Any mismatch returns 0, but targets filled before it keep their new values. Text left over
    // once the format ends is not a mismatch.
    const char* p = m_s.c_str();
    const char* f = format ? format : "";
    size_t next = 0;
    int items = 0, codes = 0;
    while (*f) {
        if (*f != '%' || f[1] == '%') {
            char lit = *f;
            f += (*f == '%') ? 2 : 1;
            if (lit == ' ') {  // a blank matches any run of blanks, or none
                while (*p == ' ' || *p == '\t') ++p;
                continue;
            }
            if (*p != lit) return 0;
            ++p;
            continue;
        }
        ++f;
        size_t width = 0;
        while (*f >= '0' && *f <= '9' && width < 100000) width = width * 10 + (size_t)(*f++ - '0');
        char code = *f;
        if (!code || !std::strchr("dulsb", code)) return 0;
        ++f;
        ++codes;
        if (next >= count) return 0;
        const MVScanArg& a = args[next++];
        if (code == 'b' || code == 's') {
            if ((code == 'b') != (a.kind == MVScanArg::String)) return 0;
            // For 's' the width is the size of the target buffer with its terminator, so it must
            // be given.
            if (code == 's' && (a.kind != MVScanArg::Text || width == 0)) return 0;
            // A text runs up to the format's next literal character, or to the end.
            char stop = (*f == '%' && f[1] == '%') ? '%' : *f;
            // For "%b,%d" over "ab,7" the text stops at the comma, which the format's own comma
            // then matches.
            const char* end = stop ? std::strchr(p, stop) : nullptr;
            if (!end) end = p + std::strlen(p);
            size_t n = (size_t)(end - p);
            if (code == 'b') {
                *(MVString*)a.target = MVString(std::string(p, n));
            } else {
                // With width 4, "abcdef" is stored as "abc" and a terminator. The scan still moves
                // past the whole text.
                size_t keep = std::min(n, width - 1);
                std::memcpy(a.target, p, keep);
                ((char*)a.target)[keep] = '\0';
            }
            p = end;
        } else {
            if (a.kind != MVScanArg::Signed && a.kind != MVScanArg::Unsigned) return 0;
            // The target's kind, not the code letter, decides whether a sign is allowed and which
            // range applies. A width is read but not used for numbers.
            bool isSigned = a.kind == MVScanArg::Signed;
            long long v = 0;
            unsigned long long u = 0;
            if (!ScanInteger(p, isSigned, v, u)) return 0;
            if (!StoreInteger(a, v, u)) return 0;
        }
        ++items;
    }
    // Unused targets also count as failure, so the format and the call must agree.
    if (next != count) return 0;
    // A format without codes gives 1 on a match, which keeps success apart from the 0 of failure.
    return (codes > 0 && items == codes) ? items : (codes == 0 ? 1 : 0);
}

MVString operator+(const MVString& a, const MVString& b)
{
    return MVString(a.str() + b.str());
}

MVString operator+(const MVString& a, const char* b)
{
    // A null C string joins as empty text, here and in the overload below.
    return MVString(a.str() + (b ? b : ""));
}

MVString operator+(const char* a, const MVString& b)
{
    return MVString(std::string(a ? a : "") + b.str());
}

MVString operator+(const MVString& a, char b)
{
    return MVString(a.str() + b);
}
