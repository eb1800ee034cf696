// Result and truth values shared by every maker library: MVBool (TRUE/FALSE) and
// MVSuccess (1 success, 0 failure), which callers test against an MVBool.
#pragma once

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef int MVBool;

// Opaque position of a node in the maker's lists and dictionaries; null = none.
typedef struct MVPositionTag* MVPosition;

class MVSuccess {
public:
    // A default-built result is a failure: a step must say it succeeded.
    MVSuccess() : m_code(0) {}
    MVSuccess(int code) : m_code(code ? 1 : 0) {}
    MVSuccess(const MVSuccess&) = default;
    MVSuccess& operator=(const MVSuccess&) = default;
    MVSuccess& operator=(int code) { m_code = code ? 1 : 0; return *this; }

    int GetCode() const { return m_code; }
    MVBool Succeeded() const { return m_code == 1; }
    explicit operator bool() const { return m_code == 1; }

    static MVSuccess Ok() { return MVSuccess(1); }
    static MVSuccess Failed() { return MVSuccess(0); }

private:
    int m_code;
};

// TRUE compares equal to a success, FALSE to a failure.
inline bool operator==(MVBool b, const MVSuccess& s) { return (b != 0) == (s.GetCode() == 1); }
inline bool operator==(const MVSuccess& s, MVBool b) { return b == s; }
inline bool operator!=(MVBool b, const MVSuccess& s) { return !(b == s); }
inline bool operator!=(const MVSuccess& s, MVBool b) { return !(b == s); }
inline bool operator==(const MVSuccess& a, const MVSuccess& b) { return a.GetCode() == b.GetCode(); }
inline bool operator!=(const MVSuccess& a, const MVSuccess& b) { return a.GetCode() != b.GetCode(); }
