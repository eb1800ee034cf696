// MVString, the maker's owned text (UTF-8), with its formatter (SPrintf) and parser
// (SScanf). Both take their arguments as a checked pack: a code never reads an
// argument that was not passed, nor one of the wrong kind.
#pragma once

#include <plinth/MVTypes.h>

#include <cstddef>
#include <string>
#include <type_traits>

class MVString;

// One formatter argument, as the formatter sees it.
struct MVFormatArg {
    enum Kind { Signed, Unsigned, Double, Text, String } kind;
    long long i;
    unsigned long long u;
    double d;
    const char* text;
    const MVString* str;
};

// One parser target.
struct MVScanArg {
    enum Kind { Signed, Unsigned, Text, String } kind;
    void* target;
    size_t size;  // width in bytes of an integer target
};

class MVString {
public:
    MVString() = default;
    MVString(const char* text) : m_s(text ? text : "") {}
    MVString(const char* text, int length);
    MVString(const std::string& s) : m_s(s) {}
    explicit MVString(char ch, int count = 1) : m_s(count > 0 ? (size_t)count : 0, ch) {}
    MVString(const MVString&) = default;
    MVString(MVString&&) noexcept = default;
    MVString& operator=(const MVString&) = default;
    MVString& operator=(MVString&&) noexcept = default;
    MVString& operator=(const char* text) { m_s = text ? text : ""; return *this; }
    ~MVString() = default;

    // Lengths, positions and counts below are in characters, never bytes, so a
    // limit never splits a character. GetByteLength gives the UTF-8 byte count.
    int GetLength() const;
    int GetByteLength() const { return (int)m_s.size(); }
    MVBool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }

    // The character at index (its first byte when it takes several), or 0 outside
    // the text.
    char GetAt(int index) const;
    char operator[](int index) const { return GetAt(index); }
    void SetAt(int index, char ch);

    operator const char*() const { return m_s.c_str(); }
    const char* GetBuffer() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }

    MVString& operator+=(const MVString& other) { m_s += other.m_s; return *this; }
    MVString& operator+=(const char* text) { if (text) m_s += text; return *this; }
    MVString& operator+=(char ch) { m_s += ch; return *this; }

    // First or last count characters, or count characters from first; clamped to
    // the text.
    MVString Left(int count) const;
    MVString Right(int count) const;
    MVString Mid(int first) const;
    MVString Mid(int first, int count) const;

    // Index of the first (or last) occurrence, -1 when absent. An empty or null
    // text to find is never found.
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    int ReverseFind(char ch) const;
    // Index of the first character from start that is one of set, -1 when none.
    int FindOneOf(const char* set, int start = 0) const;

    // The cursor to the next separator: returns the piece from pos up to the next
    // character of separators and moves pos past that separator; at the end of the
    // text pos becomes -1. With pos already -1 the result is empty.
    MVString Tokenize(const char* separators, int& pos) const;

    // Replaces every occurrence; returns how many were replaced.
    int Replace(const char* from, const char* to);
    int Replace(char from, char to);

    void MakeUpper();
    void MakeLower();
    void TrimLeft();
    void TrimRight();
    void Trim() { TrimRight(); TrimLeft(); }
    int CompareNoCase(const char* other) const;

    // Decimal text of a number.
    static MVString FromLong(long value);
    static MVString FromDouble(double value);

    // Formats into this string and returns its new length (characters), or -1 when the format
    // asked for an argument that was not given or not of the code's kind (that code
    // then writes nothing). Codes: %d and %u (int), %l (long), %s (a plain text),
    // %b (an MVString, by pointer or by reference), %%; flags '-' and '0' and a width.
    template <typename... Args>
    int SPrintf(const char* format, const Args&... args)
    {
        MVFormatArg packed[sizeof...(Args) + 1] = {MakeFormatArg(args)...};
        return FormatArgs(format, packed, sizeof...(Args));
    }

    // Reads this string by the format into the pointed targets. Non-zero when every
    // code of the format was read. %d %u %l read integers, %b an MVString (up to the
    // format's next literal character, or the rest of the text), %Ns at most N-1
    // characters into a char buffer of N (a %s without a width is refused).
    template <typename... Args>
    int SScanf(const char* format, Args... targets) const
    {
        MVScanArg packed[sizeof...(Args) + 1] = {MakeScanArg(targets)...};
        return ScanArgs(format, packed, sizeof...(Args));
    }

    int FormatArgs(const char* format, const MVFormatArg* args, size_t count);
    int ScanArgs(const char* format, const MVScanArg* args, size_t count) const;

private:
    template <typename T>
    static MVFormatArg MakeFormatArg(const T& v)
    {
        MVFormatArg a{};
        using D = std::decay_t<T>;
        if constexpr (std::is_same_v<D, MVString>) {
            a.kind = MVFormatArg::String; a.str = &v;
        } else if constexpr (std::is_same_v<D, MVString*> || std::is_same_v<D, const MVString*>) {
            a.kind = MVFormatArg::String; a.str = v;
        } else if constexpr (std::is_same_v<D, char*> || std::is_same_v<D, const char*>) {
            a.kind = MVFormatArg::Text; a.text = v;
        } else if constexpr (std::is_same_v<D, std::string>) {
            a.kind = MVFormatArg::Text; a.text = v.c_str();
        } else if constexpr (std::is_floating_point_v<D>) {
            a.kind = MVFormatArg::Double; a.d = (double)v;
        } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
            if constexpr (std::is_enum_v<D> || std::is_signed_v<D>) {
                a.kind = MVFormatArg::Signed; a.i = (long long)v;
            } else {
                a.kind = MVFormatArg::Unsigned; a.u = (unsigned long long)v;
            }
        } else {
            static_assert(sizeof(D) == 0, "MVString::SPrintf: unsupported argument type");
        }
        return a;
    }

    template <typename T>
    static MVScanArg MakeScanArg(T* p)
    {
        MVScanArg a{};
        a.target = (void*)p;
        if constexpr (std::is_same_v<T, MVString>) {
            a.kind = MVScanArg::String;
        } else if constexpr (std::is_same_v<T, char>) {
            a.kind = MVScanArg::Text;
        } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            a.kind = std::is_signed_v<T> ? MVScanArg::Signed : MVScanArg::Unsigned;
            a.size = sizeof(T);
        } else {
            static_assert(sizeof(T) == 0, "MVString::SScanf: unsupported target type");
        }
        return a;
    }

    std::string m_s;
};

MVString operator+(const MVString& a, const MVString& b);
MVString operator+(const MVString& a, const char* b);
MVString operator+(const char* a, const MVString& b);
MVString operator+(const MVString& a, char b);

inline bool operator==(const MVString& a, const MVString& b) { return a.str() == b.str(); }
inline bool operator!=(const MVString& a, const MVString& b) { return !(a == b); }
inline bool operator==(const MVString& a, const char* b) { return a.str() == (b ? b : ""); }
inline bool operator!=(const MVString& a, const char* b) { return !(a == b); }
inline bool operator==(const char* a, const MVString& b) { return b == a; }
inline bool operator!=(const char* a, const MVString& b) { return !(b == a); }
inline bool operator<(const MVString& a, const MVString& b) { return a.str() < b.str(); }
