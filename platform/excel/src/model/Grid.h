// The grid's geometry and the typed cell values: rectangles of cells, column letters,
// A1 and R1C1 cell text, and the reading of typed input.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace xlsim {

inline constexpr int kRows = 16384;
inline constexpr int kCols = 256;

// A block of cells; rows and columns 1-based and inclusive.
struct Rect {
  int r1 = 1, c1 = 1, r2 = 1, c2 = 1;
  int rows() const { return r2 - r1 + 1; }
  int cols() const { return c2 - c1 + 1; }
  long cells() const { return static_cast<long>(rows()) * cols(); }
  bool contains(int r, int c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
  bool entireRows() const { return c1 == 1 && c2 == kCols; }
  bool entireColumns() const { return r1 == 1 && r2 == kRows; }
  bool operator==(const Rect&) const = default;
};

// An error the simulated Excel reports to its caller as an automation exception.
class XlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ValueKind : unsigned char { Empty, Number, Text, Bool, Date, Error, Formula };

// A formula's last value when it is text: rare, so it costs one pointer in every cell.
class CachedText {
 public:
  CachedText() = default;
  explicit CachedText(std::string s) : p_(std::make_unique<std::string>(std::move(s))) {}
  CachedText(const CachedText& o) : p_(o.p_ ? std::make_unique<std::string>(*o.p_) : nullptr) {}
  CachedText& operator=(const CachedText& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<std::string>(*o.p_) : nullptr;
    return *this;
  }
  CachedText(CachedText&&) noexcept = default;
  CachedText& operator=(CachedText&&) noexcept = default;
  const std::string& str() const {
    static const std::string none;
    return p_ ? *p_ : none;
  }
  bool operator==(const CachedText& o) const { return str() == o.str(); }

 private:
  std::unique_ptr<std::string> p_;
};

// A cell's value. Text and formula text are UTF-8; a date is an OLE date number;
// an error holds Excel's error number (2007, 2023, 2042...). A formula is kept as
// text, never calculated; it may carry the value the program that saved its file
// computed last (`cachedKind`, with its number in `num` or its text in `cachedText`),
// which is what the cell shows.
struct CellValue {
  ValueKind kind = ValueKind::Empty;
  ValueKind cachedKind = ValueKind::Empty;
  double num = 0;
  std::string text;
  CachedText cachedText;

  static CellValue make(ValueKind k, double d, std::string s = {}) {
    CellValue v;
    v.kind = k;
    v.num = d;
    v.text = std::move(s);
    return v;
  }
  static CellValue number(double d) { return make(ValueKind::Number, d); }
  static CellValue string(std::string s) { return make(ValueKind::Text, 0, std::move(s)); }
  static CellValue boolean(bool b) { return make(ValueKind::Bool, b ? 1.0 : 0.0); }
  static CellValue date(double d) { return make(ValueKind::Date, d); }
  static CellValue error(int e) { return make(ValueKind::Error, static_cast<double>(e)); }
  static CellValue formula(std::string f) { return make(ValueKind::Formula, 0, std::move(f)); }
  // A formula with its last value (a plain value: number, text, truth, date or error).
  static CellValue formula(std::string f, const CellValue& last);
  bool empty() const { return kind == ValueKind::Empty; }
  bool hasCachedValue() const { return kind == ValueKind::Formula && cachedKind != ValueKind::Empty; }
  // What the cell shows: a formula's last value when it has one, else the value itself.
  CellValue shown() const;
  bool operator==(const CellValue&) const = default;
};

// Reads text as a user typing it into a cell would have it read: a number, TRUE or
// FALSE, an error literal, a formula after '=', text after a leading apostrophe
// (which is not kept), the empty text as an empty cell, anything else as text.
CellValue ParseTypedInput(const std::string& text);
// The same reading without copying: a text or formula's text is a part of the input.
struct TypedInput {
  ValueKind kind = ValueKind::Empty;
  double num = 0;
  std::string_view text;
};
TypedInput ReadTypedInput(std::string_view text);

// The text a cell shows in the general format (used by AutoFit and Range.Text).
std::string DisplayText(const CellValue& v);
// Its length in characters, without making the text of a text cell.
size_t DisplayLength(const CellValue& v);
// The same for a plain value that is not a text (a number, truth value, error or date).
size_t DisplayLength(ValueKind kind, double num);

// The name of an error value ("#REF!"), or empty for an unknown number.
std::string ErrorText(int err);

// Column letters of a 1-based column: 1 A, 26 Z, 27 AA, 256 IV.
std::string ColumnLetters(int col);

// The address of a rectangle: "$A$1", "$A$1:$C$5", "$1:$3", "$A:$C" in A1 style;
// "R1C1", "R1C1:R5C3", "R1:R3", "C1:C3" in R1C1 style with the given letters.
// relTo is the cell that relative R1C1 references count from.
struct AddressStyle {
  bool rowAbsolute = true;
  bool colAbsolute = true;
  bool r1c1 = false;
  std::string rowLetter = "R";
  std::string colLetter = "C";
  int relRow = 1, relCol = 1;
};
std::string FormatRect(const Rect& r, const AddressStyle& style);

// Parses one A1 area ("A1", "$B$2:C3", "A:C", "$3:$5"); nullopt when the text is not
// an area within the grid.
std::optional<Rect> ParseA1Area(const std::string& text);

// A sheet name as written before '!': quoted when it holds anything but letters,
// digits, '_' and '.', starts with a digit, or could be read as a cell reference.
std::string QuoteSheetName(const std::string& name);

// Case-blind comparison of UTF-8 names (ASCII letters folded).
bool EqualsNoCase(const std::string& a, const std::string& b);
std::string UpperAscii(std::string s);

}  // namespace xlsim
