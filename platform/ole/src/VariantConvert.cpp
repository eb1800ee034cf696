// VariantChangeType: conversions between empty, integers, reals, currency,
// dates, text and truth values, as OLE Automation makes them for the
// English (United States) locale. Numbers round half to even.
#include <ole/ole.h>

#include <cctype>
#include <cfenv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Convert sends these targets to ToInteger, and ToText prints these sources as whole numbers.
// VT_BOOL and VT_CY are not in the list, although SourceNumber can read them, because Convert and
// ToText give them cases of their own.
bool IsInteger(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT:
    case VT_UINT: case VT_I8: case VT_UI8:
      return true;
    default:
      return false;
  }
}

// Cuts blanks and tabs only, a narrower set than IsBlank's. Text made of nothing else gives an
// empty string, which ParseNumber refuses.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// A decimal number with optional sign, thousands separators, fraction and exponent.
bool ParseNumber(const std::string& text, double& out) {
  // `clean` collects the text without its separators, since strtod would stop at a comma:
  // "-1,234.50" becomes "-1234.50". The scan ends at the first character that cannot belong to the
  // digits, and only an exponent or the end may follow.
  std::string s = Trim(text), clean;
  if (s.empty()) return false;
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') clean += s[i++];
  bool digits = false, point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    // A comma is skipped only after a digit and before the point. Group lengths are not looked at,
    // so "12,34" reads as 1234.
    if (std::isdigit(static_cast<unsigned char>(c))) { clean += c; digits = true; }
    else if (c == ',' && digits && !point) continue;
    else if (c == '.' && !point) { clean += c; point = true; }
    else break;
  }
  // Refuses "+" or "." alone, while ".5" and "5." pass.
  if (!digits) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    clean += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean += s[i++];
    bool expDigits = false;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) { clean += s[i]; expDigits = true; }
    // "1e" and "1e+" are refused here; strtod would have read them as 1.
    if (!expDigits) return false;
  }
  // Anything left over makes the whole text no number: "12 kg" stops at the blank and fails.
  if (i != s.size()) return false;
  out = std::strtod(clean.c_str(), nullptr);
  // strtod gives infinity for "1e999", so an overflowing text is refused here and callers get a
  // finite value.
  return std::isfinite(out);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A run of 1 to `most` digits at pos, the whole run; pos moves past it.
bool ReadDigits(const std::string& s, size_t& pos, size_t most, int& value, size_t& length) {
  // pos moves past the digits even when the call then fails. ParseDate gives up on the text at
  // once in that case, so nothing has to put it back.
  size_t b = pos;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
  length = pos - b;
  // Tested before the digits are added up, so that value cannot overflow: callers allow at most 4
  // digits, hence at most 9999.
  if (length == 0 || length > most) return false;
  value = 0;
  for (size_t i = b; i < pos; ++i) value = value * 10 + (s[i] - '0');
  return true;
}

bool IsDateSeparator(char c) { return c == '/' || c == '.' || c == '-'; }

// "m/d/yyyy", "yyyy-mm-dd" (and the like), each optionally followed by a time
// "h:mm[:ss] [AM|PM]", or a time alone. Read in one pass: outside text can be a
// whole cell of blanks.
bool ParseDate(const std::string& text, double& out) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  const std::string s = text.substr(b, e - b);
  if (s.empty()) return false;
  // The fields run year, month, day of week, day, so this is 30 December 1899, day zero of OLE
  // dates. A time alone keeps that day and comes out as a bare fraction: "6:00" gives 0.25.
  SYSTEMTIME st{1899, 12, 0, 30, 0, 0, 0, 0};
  size_t pos = 0;
  // The first number is a date's when a date separator follows it.
  size_t run = 0;
  while (run < s.size() && s[run] >= '0' && s[run] <= '9') ++run;
  // The look ahead leaves pos at the start. "1/2/2024" enters here, while "12:30" has a colon
  // after its first digits and goes straight to the time.
  if (run < s.size() && IsDateSeparator(s[run])) {
    int a, m, c;
    size_t la, lb, lc;
    if (!ReadDigits(s, pos, 4, a, la)) return false;
    ++pos;
    if (!ReadDigits(s, pos, 2, m, lb)) return false;
    if (pos >= s.size() || !IsDateSeparator(s[pos])) return false;
    ++pos;
    if (!ReadDigits(s, pos, 4, c, lc)) return false;
    int y, mo, d;
    // The length of the first number decides the order: four digits mean year first, as in
    // "2024-03-05", and fewer mean month first, as in "3/5/2024".
    if (la == 4) { y = a; mo = m; d = c; }
    else { mo = a; d = m; y = c; }
    // Short years fall between 1930 and 2029: 29 becomes 2029 and 30 becomes 1930. A year of three
    // digits stays as written.
    if (la != 4 && lc <= 2) y += y < 30 ? 2000 : 1900;
    if (y < 100 || y > 9999) return false;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    // A date alone ends here with a time of midnight. Whatever else follows has to read as a time,
    // or the whole text is refused.
    if (pos == s.size()) return SystemTimeToVariantTime(&st, &out) != FALSE;
  }
  int h, mi, sec = 0;
  size_t len;
  if (!ReadDigits(s, pos, 2, h, len)) return false;
  // Hours need minutes after them, so a plain "12" is not taken for a time.
  if (pos >= s.size() || s[pos] != ':') return false;
  ++pos;
  if (!ReadDigits(s, pos, 2, mi, len)) return false;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!ReadDigits(s, pos, 2, sec, len)) return false;
  }
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  if (pos < s.size()) {
    char half = static_cast<char>(std::toupper(static_cast<unsigned char>(s[pos])));
    // One letter is enough, so "3:15 P" and "3:15 pm" both read, but nothing may stand after it.
    if (half != 'A' && half != 'P') return false;
    ++pos;
    if (pos < s.size() && std::toupper(static_cast<unsigned char>(s[pos])) == 'M') ++pos;
    if (pos != s.size()) return false;
    if (h < 1 || h > 12) return false;
    // The remainder turns 12 into 0 before the half day is added: 12 AM gives 0, 12 PM gives 12
    // and 3 PM gives 15.
    h = h % 12 + (half == 'P' ? 12 : 0);
  }
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(sec);
  // Month, day, minute and second were only checked for their number of digits, so the result of
  // this call decides whether they form a real moment.
  return SystemTimeToVariantTime(&st, &out) != FALSE;
}

bool FormatDate(double date, std::string& out) {
  SYSTEMTIME st;
  if (!VariantTimeToSystemTime(date, &st)) return false;
  char buf[64];
  // Day zero stands for "no date", so 0.5 is written "12:00:00 PM" without a day. A value of 0 has
  // no time either and is written "12/30/1899", so the text is not left empty. 1.25 gives
  // "12/31/1899 6:00:00 AM".
  bool hasDate = !(st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30);
  bool hasTime = st.wHour || st.wMinute || st.wSecond;
  out.clear();
  if (hasDate || !hasTime) {
    std::snprintf(buf, sizeof buf, "%u/%u/%u", st.wMonth, st.wDay, st.wYear);
    out = buf;
  }
  if (hasTime) {
    int h = st.wHour % 12 == 0 ? 12 : st.wHour % 12;
    std::snprintf(buf, sizeof buf, "%s%d:%02u:%02u %s", out.empty() ? "" : " ", h, st.wMinute,
                  st.wSecond, st.wHour < 12 ? "AM" : "PM");
    out += buf;
  }
  return true;
}

double RoundEven(double d) {
  // nearbyint follows the thread's rounding mode, so the mode is set to nearest-even for the call
  // and then put back for the caller. 2.5 gives 2 and 3.5 gives 4.
  int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  double r = std::nearbyint(d);
  std::fesetround(saved);
  return r;
}

// The source as a number: integral sources exactly, the others as a double.
struct Number {
  bool integral = false;
  long long i = 0;
  unsigned long long u = 0;
  // Says whether u or i holds an integral value. Only VT_UI8 sets it, because the upper half of
  // its range does not fit into i.
  bool isUnsigned = false;
  double d = 0;
  // Lets ToInteger tell True, held as -1, from an ordinary -1.
  bool isBool = false;
  // cy counts ten-thousandths exactly, while d holds the same amount as a double, which can lose
  // digits of a large one. ToInteger and ToBool therefore read cy.
  bool isCy = false;
  long long cy = 0;
};

// Fills n afresh for the numeric converters, which return a failure unchanged. The first switch
// takes the exact sources and the second those that go through d.
HRESULT SourceNumber(const VARIANT& in, Number& n) {
  n = Number{};
  n.integral = true;
  switch (in.vt) {
    case VT_EMPTY: n.i = 0; return S_OK;
    case VT_I1: n.i = in.cVal; return S_OK;
    case VT_UI1: n.i = in.bVal; return S_OK;
    case VT_I2: n.i = in.iVal; return S_OK;
    case VT_UI2: n.i = in.uiVal; return S_OK;
    case VT_I4: n.i = in.lVal; return S_OK;
    case VT_INT: n.i = in.intVal; return S_OK;
    case VT_UI4: n.i = in.ulVal; return S_OK;
    case VT_UINT: n.i = in.uintVal; return S_OK;
    case VT_I8: n.i = in.llVal; return S_OK;
    case VT_UI8: n.u = in.ullVal; n.isUnsigned = true; return S_OK;
    case VT_BOOL: n.i = in.boolVal ? -1 : 0; n.isBool = true; return S_OK;
    default: break;
  }
  n.integral = false;
  switch (in.vt) {
    case VT_R4: n.d = in.fltVal; return S_OK;
    case VT_R8: n.d = in.dblVal; return S_OK;
    case VT_DATE: n.d = in.date; return S_OK;
    case VT_CY: n.isCy = true; n.cy = in.cyVal.int64; n.d = static_cast<double>(in.cyVal.int64) / 10000.0; return S_OK;
    case VT_BSTR: {
      std::string text = lx4::ole::BstrToUtf8(in.bstrVal);
      return ParseNumber(text, n.d) ? S_OK : DISP_E_TYPEMISMATCH;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

double AsDouble(const Number& n) {
  if (!n.integral) return n.d;
  return n.isUnsigned ? static_cast<double>(n.u) : static_cast<double>(n.i);
}

HRESULT ToInteger(const VARIANT& in, VARTYPE vt, VARIANT& out) {
  Number n;
  if (HRESULT hr = SourceNumber(in, n); FAILED(hr)) return hr;
  bool isUnsignedTarget = vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UINT || vt == VT_UI8;
  long double value;
  // True is -1, which the range test below would refuse for an unsigned target. It becomes all
  // bits set instead, such as 255 for VT_UI1.
  if (n.isBool && isUnsignedTarget && n.i == -1) {
    value = vt == VT_UI1 ? 0xFF : vt == VT_UI2 ? 0xFFFF : vt == VT_UI8 ? static_cast<long double>(ULLONG_MAX) : 0xFFFFFFFFu;
  } else if (n.integral) {
    value = n.isUnsigned ? static_cast<long double>(n.u) : static_cast<long double>(n.i);
  } else if (n.isCy) {
    // Exact half-to-even rounding of the scaled integer.
    long long q = n.cy / 10000, r = n.cy % 10000;
    // The remainder has the sign of the amount, so each direction has its own test. 2.5 is stored
    // as 25000: q is 2 and even, so it stays 2. -3.5 gives q -3 and r -5000, and the odd q moves
    // to -4.
    if (r > 5000 || (r == 5000 && (q & 1))) ++q;
    if (r < -5000 || (r == -5000 && (q & 1))) --q;
    value = static_cast<long double>(q);
  } else {
    // A NaN would slip through the range test below, since its comparisons are all false.
    if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
    value = RoundEven(n.d);
  }
  long double lo, hi;
  switch (vt) {
    case VT_I1: lo = SCHAR_MIN; hi = SCHAR_MAX; break;
    case VT_UI1: lo = 0; hi = UCHAR_MAX; break;
    case VT_I2: lo = SHRT_MIN; hi = SHRT_MAX; break;
    case VT_UI2: lo = 0; hi = USHRT_MAX; break;
    case VT_I4: case VT_INT: lo = INT_MIN; hi = INT_MAX; break;
    case VT_UI4: case VT_UINT: lo = 0; hi = UINT_MAX; break;
    case VT_I8: lo = static_cast<long double>(LLONG_MIN); hi = static_cast<long double>(LLONG_MAX); break;
    default: lo = 0; hi = static_cast<long double>(ULLONG_MAX); break;
  }
  // The test must come before the casts: converting a floating value that does not fit the integer
  // type is undefined in C++.
  if (value < lo || value > hi) return DISP_E_OVERFLOW;
  out.vt = vt;
  switch (vt) {
    case VT_I1: out.cVal = static_cast<CHAR>(value); break;
    case VT_UI1: out.bVal = static_cast<BYTE>(value); break;
    case VT_I2: out.iVal = static_cast<SHORT>(value); break;
    case VT_UI2: out.uiVal = static_cast<USHORT>(value); break;
    case VT_I4: out.lVal = static_cast<LONG>(value); break;
    case VT_INT: out.intVal = static_cast<INT>(value); break;
    case VT_UI4: out.ulVal = static_cast<ULONG>(value); break;
    case VT_UINT: out.uintVal = static_cast<UINT>(value); break;
    case VT_I8: out.llVal = static_cast<LONGLONG>(value); break;
    default: out.ullVal = static_cast<ULONGLONG>(value); break;
  }
  return S_OK;
}

HRESULT ToReal(const VARIANT& in, VARTYPE vt, VARIANT& out) {
  Number n;
  if (HRESULT hr = SourceNumber(in, n); FAILED(hr)) return hr;
  double d = AsDouble(n);
  if (vt == VT_R4) {
    // Too large a value is an overflow, but digits beyond a float's precision are simply rounded
    // away by the cast.
    if (std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
    out.vt = VT_R4;
    out.fltVal = static_cast<float>(d);
  } else {
    out.vt = VT_R8;
    out.dblVal = d;
  }
  return S_OK;
}

HRESULT ToCurrency(const VARIANT& in, VARIANT& out) {
  Number n;
  if (HRESULT hr = SourceNumber(in, n); FAILED(hr)) return hr;
  long double scaled;
  // Whole numbers are scaled without passing through a double: 3 becomes 30000. The others are
  // scaled as a double and rounded half to even.
  if (n.integral) scaled = (n.isUnsigned ? static_cast<long double>(n.u) : static_cast<long double>(n.i)) * 10000.0L;
  else scaled = RoundEven(n.d * 10000.0);
  if (!std::isfinite(static_cast<double>(scaled)) || scaled < static_cast<long double>(LLONG_MIN) ||
      scaled > static_cast<long double>(LLONG_MAX))
    return DISP_E_OVERFLOW;
  out.vt = VT_CY;
  out.cyVal.int64 = static_cast<LONGLONG>(scaled);
  return S_OK;
}

HRESULT ToDate(const VARIANT& in, VARIANT& out) {
  double d;
  if (in.vt == VT_BSTR) {
    std::string text = lx4::ole::BstrToUtf8(in.bstrVal);
    // Text must read as a date or a time here. The text "45000" is a type mismatch, although the
    // number 45000 converts.
    if (!ParseDate(text, d)) return DISP_E_TYPEMISMATCH;
  } else {
    Number n;
    if (HRESULT hr = SourceNumber(in, n); FAILED(hr)) return hr;
    d = AsDouble(n);
    // The range runs from 1 January 100 to the end of 31 December 9999. Written as a negated test,
    // it refuses a NaN too.
    if (!(d >= -657434.0 && d < 2958466.0)) return DISP_E_OVERFLOW;
  }
  out.vt = VT_DATE;
  out.date = d;
  return S_OK;
}

HRESULT ToBool(const VARIANT& in, VARIANT& out) {
  bool value;
  if (in.vt == VT_BSTR) {
    std::string text = Trim(lx4::ole::BstrToUtf8(in.bstrVal));
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    double d;
    // The words match in either case. Other text counts as a number, so "0.5" is true and "0.0" is
    // false.
    if (lower == "true") value = true;
    else if (lower == "false") value = false;
    else if (ParseNumber(text, d)) value = d != 0;
    else return DISP_E_TYPEMISMATCH;
  } else {
    Number n;
    if (HRESULT hr = SourceNumber(in, n); FAILED(hr)) return hr;
    value = n.integral ? (n.isUnsigned ? n.u != 0 : n.i != 0) : (n.isCy ? n.cy != 0 : n.d != 0);
  }
  out.vt = VT_BOOL;
  out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ToText(const VARIANT& in, USHORT flags, VARIANT& out) {
  std::string text;
  char buf[64];
  switch (in.vt) {
    case VT_EMPTY: break;
    case VT_BOOL:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) text = in.boolVal ? "True" : "False";
      else text = in.boolVal ? "-1" : "0";
      break;
    // Negative zero is written as zero.
    case VT_R4: std::snprintf(buf, sizeof buf, "%.7G", in.fltVal == 0 ? 0.0 : static_cast<double>(in.fltVal)); text = buf; break;
    // Fifteen significant digits hide the binary tail, so 0.1 prints as "0.1"; large values turn
    // to exponents, as in "1E+20".
    case VT_R8: std::snprintf(buf, sizeof buf, "%.15G", in.dblVal == 0 ? 0.0 : in.dblVal); text = buf; break;
    case VT_CY: {
      long long v = in.cyVal.int64;
      // The sign is removed in unsigned arithmetic, because the smallest 64-bit amount has no
      // positive signed counterpart.
      unsigned long long a = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
      std::snprintf(buf, sizeof buf, "%s%llu", v < 0 ? "-" : "", a / 10000);
      text = buf;
      // The four digits are padded first and then lose their trailing zeros: -12500 gives "-1",
      // then ".2500", then "-1.25". A whole amount gets no point.
      if (a % 10000) {
        std::snprintf(buf, sizeof buf, ".%04llu", a % 10000);
        std::string frac = buf;
        while (frac.back() == '0') frac.pop_back();
        text += frac;
      }
      break;
    }
    case VT_DATE:
      if (!FormatDate(in.date, text)) return DISP_E_OVERFLOW;
      break;
    default: {
      Number n;
      if (!IsInteger(in.vt) || FAILED(SourceNumber(in, n))) return DISP_E_TYPEMISMATCH;
      text = n.isUnsigned ? std::to_string(n.u) : std::to_string(n.i);
    }
  }
  out.vt = VT_BSTR;
  out.bstrVal = lx4::ole::AllocBstr(text);
  return out.bstrVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT ToObject(const VARIANT& in, VARTYPE vt, VARIANT& out) {
  if (in.vt == VT_EMPTY) {
    out.vt = vt;
    out.punkVal = nullptr;
    return S_OK;
  }
  if (in.vt != VT_DISPATCH && in.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
  out.vt = vt;
  out.punkVal = nullptr;
  if (!in.punkVal) return S_OK;
  void* p = nullptr;
  // The reference that QueryInterface adds belongs to out, and clearing that variant releases it.
  // A missing interface is reported as a type mismatch; other failures pass through.
  HRESULT hr = in.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
  if (FAILED(hr)) return hr == E_NOINTERFACE ? DISP_E_TYPEMISMATCH : hr;
  if (vt == VT_DISPATCH) out.pdispVal = static_cast<IDispatch*>(p);
  else out.punkVal = static_cast<IUnknown*>(p);
  return S_OK;
}

HRESULT Convert(const VARIANT& in, VARTYPE vt, USHORT flags, VARIANT& out) {
  VariantInit(&out);
  // This comes before the tests on the source, so even a null or an error value converts to empty.
  if (vt == VT_EMPTY) return S_OK;
  if (in.vt == VT_NULL) {
    if (vt == VT_NULL) { out.vt = VT_NULL; return S_OK; }
    return DISP_E_TYPEMISMATCH;
  }
  if (in.vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
  if (IsInteger(vt)) return ToInteger(in, vt, out);
  switch (vt) {
    case VT_NULL: if (in.vt == VT_EMPTY) { out.vt = VT_NULL; return S_OK; } return DISP_E_TYPEMISMATCH;
    case VT_R4: case VT_R8: return ToReal(in, vt, out);
    case VT_CY: return ToCurrency(in, out);
    case VT_DATE: return ToDate(in, out);
    case VT_BOOL: return ToBool(in, out);
    case VT_BSTR: return ToText(in, flags, out);
    case VT_DISPATCH: case VT_UNKNOWN: return ToObject(in, vt, out);
    case VT_ERROR: return DISP_E_TYPEMISMATCH;
    default: return DISP_E_BADVARTYPE;
  }
}

}  // namespace

extern "C" {

HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* src, LCID lcid, USHORT flags, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  if (vt & VT_BYREF) return DISP_E_TYPEMISMATCH;
  // The work is done on a copy with any reference followed, so dest and src may be the same
  // variant.
  VARIANT in;
  VariantInit(&in);
  if (HRESULT hr = VariantCopyInd(&in, src); FAILED(hr)) return hr;
  if (in.vt == vt) {
    // The plain assignment hands the copy's string or object over to dest, so `in` must not be
    // cleared after it.
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) { VariantClear(&in); return hr; }
    *dest = in;
    return S_OK;
  }
  if ((in.vt & VT_ARRAY) || (vt & VT_ARRAY)) {
    VariantClear(&in);
    return DISP_E_TYPEMISMATCH;
  }
  if (in.vt == VT_DISPATCH && vt != VT_UNKNOWN) {
    // An object converts through its default member.
    if ((flags & VARIANT_NOVALUEPROP) || !in.pdispVal) {
      VariantClear(&in);
      return DISP_E_TYPEMISMATCH;
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = in.pdispVal->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &value,
                                     nullptr, nullptr);
    VariantClear(&in);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    // The added flag stops a second step: if the default member gives another object, the inner
    // call fails instead of following a chain that might not end.
    hr = VariantChangeTypeEx(dest, &value, lcid, flags | VARIANT_NOVALUEPROP, vt);
    VariantClear(&value);
    return hr;
  }
  VARIANT out;
  HRESULT hr = Convert(in, vt, flags, out);
  VariantClear(&in);
  if (FAILED(hr)) return hr;
  // dest is emptied only after the conversion has worked, so a failed conversion leaves its old
  // value in place.
  if (HRESULT cleared = VariantClear(dest); FAILED(cleared)) {
    VariantClear(&out);
    return cleared;
  }
  *dest = out;
  return S_OK;
}

// The locale only reaches an object's default member; the conversions themselves do not look at
// it.
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
  return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, vt);
}

}  // extern "C"
