// Cell text in both reference styles, column letters and the typed-input reader.
#include "Grid.h"

#include <win32/platform.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace xlsim {

namespace {

// Converts between cell contents or addresses and their text. Typed input becomes a CellValue and
// a CellValue becomes display text; rectangles are written in A1 or R1C1 style and read back from
// A1 only. The functions keep no state between calls, and the parsers report bad text through an
// empty optional or 0 instead of throwing. Rows and columns count from 1, which leaves 0 free to
// mean "absent". Quoting a sheet name relies on the A1 parser to spot names that look like cells.
struct ErrorName {
  int number;
  const char* text;
};
// Serves both directions. The texts must stay upper case, because typed input is upper-cased
// before it is compared with them.
constexpr ErrorName kErrors[] = {{2000, "#NULL!"}, {2007, "#DIV/0!"}, {2015, "#VALUE!"},
                                 {2023, "#REF!"},  {2029, "#NAME?"},  {2036, "#NUM!"},
                                 {2042, "#N/A"}};

bool IsDigits(std::string_view s, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Reads a number the way typed input does: optional sign, digits with an optional
// decimal point, optional exponent, an optional trailing percent sign.
std::optional<double> ParseNumber(std::string_view t) {
  if (t.empty()) return std::nullopt;
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    if (!IsDigits(t, j, t.size()) && !(j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))))
      return std::nullopt;
    size_t k = j;
    while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]))) ++k;
    i = k;
  }
  bool percent = false;
  if (i < t.size() && t[i] == '%') percent = true, ++i;
  if (i != t.size()) return std::nullopt;
  // strtod wants a terminated text; a number typed into a cell is short.
  const size_t n = percent ? t.size() - 1 : t.size();
  char small[64];
  std::string large;
  const char* text = small;
  if (n < sizeof small) {
    std::memcpy(small, t.data(), n);
    small[n] = '\0';
  } else {
    large.assign(t.substr(0, n));
    text = large.c_str();
  }
  double d = std::strtod(text, nullptr);
  if (!std::isfinite(d)) return std::nullopt;
  return percent ? d / 100 : d;
}

// Column letters to a 1-based column; 0 when not letters or past IV.
int ColumnFromLetters(const std::string& s) {
  if (s.empty() || s.size() > 2) return 0;
  int n = 0;
  for (char ch : s) {
    if (!std::isalpha(static_cast<unsigned char>(ch))) return 0;
    // Base 26 with digits 1 to 26 and no zero: "AA" is 1*26+1 = 27, "IV" is 9*26+22 = 256.
    n = n * 26 + (std::toupper(static_cast<unsigned char>(ch)) - 'A' + 1);
  }
  return n <= kCols ? n : 0;
}

struct CellPart {
  int row = 0;  // 0: no row part
  int col = 0;  // 0: no column part
};

// One end of an A1 area: "$A$1", "A1", "A", "$3".
std::optional<CellPart> ParseCellPart(const std::string& s) {
  size_t i = 0;
  CellPart p;
  if (i < s.size() && s[i] == '$') ++i;
  size_t letters = i;
  while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
  if (i > letters) {
    p.col = ColumnFromLetters(s.substr(letters, i - letters));
    if (p.col == 0) return std::nullopt;
  } else if (letters > 0 && i == letters && (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i])))) {
    // A leading "$" must be followed by a letter or a digit. In "$3" it belongs to the row.
    return std::nullopt;
  }
  if (i < s.size() && s[i] == '$') {
    if (p.col == 0 && letters > 0) return std::nullopt;  // "$$1"
    ++i;
  }
  if (i < s.size()) {
    // The length limit keeps atoi from overflowing; the row range is checked after it.
    if (!IsDigits(s, i, s.size()) || s.size() - i > 5) return std::nullopt;
    p.row = std::atoi(s.c_str() + i);
    if (p.row < 1 || p.row > kRows) return std::nullopt;
  }
  // An empty string passes all the tests above and is caught here.
  if (p.row == 0 && p.col == 0) return std::nullopt;
  return p;
}

// The general format: a whole number below 1e11 in full, anything else with the fewest
// significant digits (at most 10) that read back as the number, in the style of %G.
// Written into buf (64 characters); returns the length.
size_t FormatNumberTo(double d, char* buf) {
  char* const end = buf + 64;
  if (d == std::floor(d) && std::fabs(d) < 1e11) {
    auto r = std::to_chars(buf, end, d, std::chars_format::fixed, 0);
    return static_cast<size_t>(r.ptr - buf);
  }
  // The shortest text that reads back exactly tells how many digits are needed.
  auto shortest = std::to_chars(buf, end, d);
  int digits = 0, pending = 0;
  bool leading = true;
  for (const char* p = buf; p < shortest.ptr && *p != 'e'; ++p) {
    if (*p < '0' || *p > '9') continue;
    if (leading && *p == '0') continue;
    leading = false;
    if (*p == '0') {
      ++pending;  // trailing zeros count only when a digit follows
    } else {
      digits += pending + 1;
      pending = 0;
    }
  }
  const int precision = std::clamp(digits, 1, 10);
  auto r = std::to_chars(buf, end, d, std::chars_format::general, precision);
  for (char* p = buf; p < r.ptr; ++p)  // E, INF and NAN as %G writes them
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return static_cast<size_t>(r.ptr - buf);
}

std::string FormatNumber(double d) {
  char buf[64];
  return std::string(buf, FormatNumberTo(d, buf));
}

size_t DecimalDigits(unsigned long long n) {
  size_t k = 1;
  while (n >= 10) n /= 10, ++k;
  return k;
}

// The length of FormatNumber(d) without writing it: AutoFit measures every cell of a
// column. A number of at most 10 significant digits is shown with exactly the digits
// of its shortest reading (10 digits are far coarser than a double, so rounding to
// them cannot differ from it), laid out as %G lays them out; any other is written.
size_t NumberLength(double d) {
  const double a = std::fabs(d);
  const size_t sign = std::signbit(d) ? 1 : 0;
  if (a < 1e11) {
    const auto whole = static_cast<unsigned long long>(a);
    if (static_cast<double>(whole) == a) return DecimalDigits(whole) + sign;
  }
  // A number that is, as a double, a decimal of few places (the usual case) is found
  // without writing it: the first count of places k whose integer m reads back as the
  // number gives its shortest reading, m / 10^k. From 1E-4 up it is shown as a
  // decimal: 0.00m for a number below 1, else all of its digits and a point.
  static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
  if (a >= 1e-4 && a < 1e11) {
    for (int k = 1; k <= 10; ++k) {
      const double scaled = a * kPowers[k];
      if (scaled >= 1e10) break;  // more than 10 digits: written below
      // Rounded half up, as near as need be: it can miss the nearest integer only about a
      // half, where no integer reads back.
      const auto whole = static_cast<unsigned long long>(scaled + 0.5);
      const double m = static_cast<double>(whole);
      // An m that reads back as a lies within a few millionths of a * 10^k (below 1E10,
      // a double's error is under 2E-6), so one farther off is passed over without the
      // division.
      if (std::fabs(scaled - m) > 1e-3 || m / kPowers[k] != a) continue;
      const size_t digits = DecimalDigits(whole);
      if (digits > 10) break;
      return sign + (digits > static_cast<size_t>(k) ? digits + 1 : static_cast<size_t>(k) + 2);
    }
  }
  char buf[64];
  if (!std::isfinite(d)) return FormatNumberTo(d, buf);
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const char* p = buf;
  const bool negative = *p == '-';
  if (negative) ++p;
  int digits = 0, pending = 0;
  bool leading = true;
  for (; p < r.ptr && *p != 'e'; ++p) {
    if (*p < '0' || *p > '9') continue;
    if (leading && *p == '0') continue;
    leading = false;
    if (*p == '0') {
      ++pending;
    } else {
      digits += pending + 1;
      pending = 0;
    }
  }
  if (digits < 1 || digits > 10 || p == r.ptr) return FormatNumberTo(d, buf);
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exponent);
  const size_t fraction = static_cast<size_t>(digits - 1);
  if (exponent < -4 || exponent >= digits) {
    const unsigned e = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    return sign + 1 + (fraction > 0 ? 1 + fraction : 0) + 2 + std::max<size_t>(2, DecimalDigits(e));
  }
  if (exponent < 0) return sign + 2 + static_cast<size_t>(-exponent - 1) + static_cast<size_t>(digits);
  const size_t after = static_cast<size_t>(digits - 1 - exponent);
  return sign + static_cast<size_t>(exponent) + 1 + (after > 0 ? 1 + after : 0);
}

// An OLE date as its year, month and day (proleptic Gregorian).
void CivilDate(double date, long& y, long& m, long& d) {
  long days = static_cast<long>(std::floor(date));
  long z = days - 25569 + 719468;  // days since 0000-03-01, through the Unix epoch
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

// A value beyond the years 100 to 9999 is no date: it shows as a date too wide for its
// cell does.
bool ShownAsDate(double date) { return date >= -657434.0 && date < 2958466.0; }

// True when text is upper (ASCII capitals and signs) in any case of its letters.
bool EqualsUpper(std::string_view text, const char* upper) {
  size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (upper[i] == '\0' || (c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c) != upper[i]) return false;
  }
  return upper[i] == '\0';
}

}  // namespace

std::string UpperAscii(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// Excel ignores case beyond ASCII in the names of workbooks, sheets, names and bars.
// ASCII texts are compared in place; only a text with other letters is folded.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  bool ascii = true;
  for (char ch : a) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  for (char ch : b) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (!ascii) return lx4::win32::FoldCase(a) == lx4::win32::FoldCase(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string ErrorText(int err) {
  for (const auto& e : kErrors)
    if (e.number == err) return e.text;
  return {};
}

TypedInput ReadTypedInput(std::string_view text) {
  if (text.empty()) return {};
  if (text[0] == '\'') return {ValueKind::Text, 0, text.substr(1)};
  if (text[0] == '=' && text.size() > 1) return {ValueKind::Formula, 0, text};
  if (EqualsUpper(text, "TRUE")) return {ValueKind::Bool, 1.0, {}};
  if (EqualsUpper(text, "FALSE")) return {ValueKind::Bool, 0.0, {}};
  if (text[0] == '#')
    for (const auto& e : kErrors)
      if (EqualsUpper(text, e.text)) return {ValueKind::Error, static_cast<double>(e.number), {}};
  // Blanks around a number are dropped, as the formula bar does.
  size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  if (b != std::string_view::npos)
    if (auto d = ParseNumber(text.substr(b, e - b + 1))) return {ValueKind::Number, *d, {}};
  return {ValueKind::Text, 0, text};
}

CellValue ParseTypedInput(const std::string& text) {
  const TypedInput in = ReadTypedInput(text);
  return CellValue::make(in.kind, in.num, std::string(in.text));
}

CellValue CellValue::formula(std::string f, const CellValue& last) {
  CellValue v = make(ValueKind::Formula, 0, std::move(f));
  switch (last.kind) {
    case ValueKind::Empty:
    case ValueKind::Formula:
      break;
    case ValueKind::Text:
      v.cachedKind = ValueKind::Text;
      v.cachedText = CachedText(last.text);
      break;
    default:
      v.cachedKind = last.kind;
      v.num = last.num;
      break;
  }
  return v;
}

CellValue CellValue::shown() const {
  if (!hasCachedValue()) return *this;
  return cachedKind == ValueKind::Text ? string(cachedText.str()) : make(cachedKind, num);
}

std::string DisplayText(const CellValue& shownOrNot) {
  const CellValue v = shownOrNot.shown();
  switch (v.kind) {
    case ValueKind::Empty: return {};
    case ValueKind::Number: return FormatNumber(v.num);
    case ValueKind::Text: return v.text;
    case ValueKind::Bool: return v.num != 0 ? "TRUE" : "FALSE";
    case ValueKind::Error: return ErrorText(static_cast<int>(v.num));
    case ValueKind::Formula: return v.text;
    case ValueKind::Date: {
      // OLE date: day 0 is 30 Dec 1899; shown as m/d/yyyy.
      if (!ShownAsDate(v.num)) return "#####";
      long y = 0, m = 0, d = 0;
      CivilDate(v.num, y, m, d);
      char buf[80];
      std::snprintf(buf, sizeof buf, "%ld/%ld/%ld", m, d, y);
      return buf;
    }
  }
  return {};
}

size_t DisplayLength(ValueKind kind, double num) {
  switch (kind) {
    case ValueKind::Number: return NumberLength(num);
    case ValueKind::Bool: return num != 0 ? 4 : 5;
    case ValueKind::Error: {
      for (const auto& e : kErrors)
        if (e.number == static_cast<int>(num)) return std::strlen(e.text);
      return 0;
    }
    case ValueKind::Date: {
      if (!ShownAsDate(num)) return 5;
      long y = 0, m = 0, d = 0;
      CivilDate(num, y, m, d);
      return DecimalDigits(static_cast<unsigned long long>(m)) + DecimalDigits(static_cast<unsigned long long>(d)) +
             DecimalDigits(static_cast<unsigned long long>(y)) + 2;
    }
    default: return 0;
  }
}

size_t DisplayLength(const CellValue& shownOrNot) {
  const CellValue v = shownOrNot.shown();
  auto utf8Length = [](const std::string& s) {
    size_t n = 0;
    for (unsigned char ch : s)
      if ((ch & 0xC0) != 0x80) ++n;
    return n;
  };
  switch (v.kind) {
    case ValueKind::Empty: return 0;
    case ValueKind::Text:
    case ValueKind::Formula: return utf8Length(v.text);
    default: return DisplayLength(v.kind, v.num);
  }
}

std::string ColumnLetters(int col) {
  std::string s;
  while (col > 0) {
    // Subtracting 1 handles the missing zero digit: 52 gives Z, then 51/26 = 1 gives A, so "AZ".
    // Zero or less gives an empty string.
    int rem = (col - 1) % 26;
    s.insert(s.begin(), static_cast<char>('A' + rem));
    col = (col - 1) / 26;
  }
  return s;
}

std::string FormatRect(const Rect& r, const AddressStyle& st) {
  auto rowA1 = [&](int row) { return (st.rowAbsolute ? "$" : "") + std::to_string(row); };
  auto colA1 = [&](int col) { return (st.colAbsolute ? "$" : "") + ColumnLetters(col); };
  auto rowRC = [&](int row) {
    if (st.rowAbsolute) return st.rowLetter + std::to_string(row);
    // Relative parts are offsets from the base cell: row 5 from base row 3 is "[2]" after the row
    // letter, and the same row is the letter alone.
    int d = row - st.relRow;
    return d == 0 ? st.rowLetter : st.rowLetter + "[" + std::to_string(d) + "]";
  };
  auto colRC = [&](int col) {
    if (st.colAbsolute) return st.colLetter + std::to_string(col);
    int d = col - st.relCol;
    return d == 0 ? st.colLetter : st.colLetter + "[" + std::to_string(d) + "]";
  };
  // Rows are tested first, so a rectangle that counts as both entire rows and entire columns is
  // written as rows. A single row needs "3:3" in A1 style but one part in R1C1.
  if (r.entireRows()) {
    if (st.r1c1) return r.r1 == r.r2 ? rowRC(r.r1) : rowRC(r.r1) + ":" + rowRC(r.r2);
    return rowA1(r.r1) + ":" + rowA1(r.r2);
  }
  if (r.entireColumns()) {
    if (st.r1c1) return r.c1 == r.c2 ? colRC(r.c1) : colRC(r.c1) + ":" + colRC(r.c2);
    return colA1(r.c1) + ":" + colA1(r.c2);
  }
  auto cell = [&](int row, int col) {
    return st.r1c1 ? rowRC(row) + colRC(col) : colA1(col) + rowA1(row);
  };
  if (r.r1 == r.r2 && r.c1 == r.c2) return cell(r.r1, r.c1);
  return cell(r.r1, r.c1) + ":" + cell(r.r2, r.c2);
}

std::optional<Rect> ParseA1Area(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t colon = text.find(':');
  auto a = ParseCellPart(text.substr(0, colon));
  if (!a) return std::nullopt;
  // Without a colon both corners are the same cell.
  CellPart b = *a;
  if (colon != std::string::npos) {
    auto pb = ParseCellPart(text.substr(colon + 1));
    if (!pb) return std::nullopt;
    b = *pb;
  }
  bool aFull = a->row && a->col, bFull = b.row && b.col;
  Rect r;
  if (aFull && bFull) {
    r = {a->row, a->col, b.row, b.col};
  } else if (colon != std::string::npos && !a->row && !b.row) {  // A:C
    r = {1, a->col, kRows, b.col};
  } else if (colon != std::string::npos && !a->col && !b.col) {  // 3:5
    r = {a->row, 1, b.row, kCols};
  } else {
    // Refuses a lone "A" or "3" and mixed ends such as "A1:C".
    return std::nullopt;
  }
  // Rows and columns are ordered separately, so "A3:C1" becomes A1:C3.
  if (r.r1 > r.r2) std::swap(r.r1, r.r2);
  if (r.c1 > r.c2) std::swap(r.c1, r.c2);
  return r;
}

std::string QuoteSheetName(const std::string& name) {
  bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
  for (char ch : name)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.')) plain = false;
  // "AB12" reads as a cell and is quoted; "Tax2024" is not, since three letters are no column
  // here.
  if (plain && ParseA1Area(name)) plain = false;
  // R1C1-looking names ("R2C3", "C5") are quoted too.
  if (plain) {
    std::string u = UpperAscii(name);
    if ((u[0] == 'R' || u[0] == 'C') && u.size() > 1 && std::isdigit(static_cast<unsigned char>(u[1]))) plain = false;
  }
  if (plain) return name;
  // Apostrophes inside the name are doubled: Year's becomes 'Year''s'.
  std::string q = "'";
  for (char ch : name) {
    q += ch;
    if (ch == '\'') q += '\'';
  }
  return q + "'";
}

}  // namespace xlsim
