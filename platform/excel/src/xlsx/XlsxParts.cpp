// Tables and conversions shared by the workbook reader and writer.
#include "XlsxParts.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace xlsx::detail {

namespace {

// Slot i holds colour index i + 1. Some colours occur twice, such as 0x000080 at indices 11 and
// 25, so a colour that passes through its RGB value can come back under the lower index.
constexpr int kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Pairs a style word of the file with the line it stands for. The table serves reading; the way
// back is the switch in BorderStyleWord, so a new style needs an entry in both.
struct BorderWord {
  const char* word;
  BorderLine line;
};
// The first entry for a word is what the word reads back as.
constexpr BorderWord kBorderWords[] = {
    {"hair", {kLineContinuous, kWeightHairline}},
    {"thin", {kLineContinuous, kWeightThin}},
    {"medium", {kLineContinuous, kWeightMedium}},
    {"thick", {kLineContinuous, kWeightThick}},
    {"dashed", {kLineDash, kWeightThin}},
    {"mediumDashed", {kLineDash, kWeightMedium}},
    {"dotted", {kLineDot, kWeightThin}},
    {"double", {kLineDouble, kWeightThick}},
    {"dashDot", {kLineDashDot, kWeightThin}},
    {"mediumDashDot", {kLineDashDot, kWeightMedium}},
    {"dashDotDot", {kLineDashDotDot, kWeightThin}},
    {"mediumDashDotDot", {kLineDashDotDot, kWeightMedium}},
    {"slantDashDot", {kLineSlantDashDot, kWeightMedium}},
};

struct Builtin {
  int id;
  const char* code;
};
constexpr Builtin kBuiltins[] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {5, "\"$\"#,##0_);\\(\"$\"#,##0\\)"},
    {6, "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)"},
    {7, "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)"},
    {8, "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/??"},
    {14, "mm-dd-yy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m/d/yy h:mm"},
    {37, "#,##0_);\\(#,##0\\)"},
    {38, "#,##0_);[Red]\\(#,##0\\)"},
    {39, "#,##0.00_);\\(#,##0.00\\)"},
    {40, "#,##0.00_);[Red]\\(#,##0.00\\)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mmss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
};

struct ErrorName {
  int number;
  const char* text;
};
constexpr ErrorName kErrors[] = {
    {2000, "#NULL!"}, {2007, "#DIV/0!"}, {2015, "#VALUE!"}, {2023, "#REF!"},
    {2029, "#NAME?"}, {2036, "#NUM!"},   {2042, "#N/A"},
};

// Three bytes are enough, because the caller passes the value of four hex digits, at most 0xFFFF.
// For 0xE9 the middle branch gives 0xC0 | 3 = 0xC3 and then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Whether text[i..] is "_xHHHH_".
bool IsEscapeAt(const std::string& text, size_t i) {
  // The length test comes first, since the tests after it read as far as text[i + 6].
  if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') return false;
  for (size_t k = i + 2; k < i + 6; ++k)
    if (!IsHex(text[k])) return false;
  return true;
}

}  // namespace

// Gives -1 outside 1..56, and so also for kColorNone and kColorAutomatic, which have no RGB value
// of their own.
int PaletteRgb(int index) { return index >= 1 && index <= 56 ? kPalette[index - 1] : -1; }

// Compares by the sum of squared differences of red, green and blue. The strict "<" keeps the
// first of equal candidates, so 0x000080 gives 11 and not its repeat at 25. A bestDistance of -1
// marks that nothing has been compared yet.
int NearestColorIndex(int rgb) {
  int best = 1;
  long bestDistance = -1;
  for (int i = 0; i < 56; ++i) {
    long dr = ((rgb >> 16) & 0xFF) - ((kPalette[i] >> 16) & 0xFF);
    long dg = ((rgb >> 8) & 0xFF) - ((kPalette[i] >> 8) & 0xFF);
    long db = (rgb & 0xFF) - (kPalette[i] & 0xFF);
    long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i + 1;
    }
  }
  return best;
}

int ColorIndexOfIndexed(int indexed) {
  if (indexed >= 0 && indexed <= 7) return indexed + 1;  // the first eight repeat 1..8
  // The inverse of IndexedOf: 8 gives colour index 1 and 63 gives 56.
  if (indexed >= 8 && indexed <= 63) return indexed - 7;
  return -1;
}

// Weight picks among four words for a continuous line and between two for the dash, dash-dot and
// dash-dot-dot styles; dotted, double and slanted lines have one word whatever their weight.
// Weights can thus change on a round trip: a hairline dash is written as "dashed" and reads back
// thin. kLineNone falls to the default and gives an empty word.
std::string BorderStyleWord(const BorderLine& line) {
  const int w = line.weight;
  const bool heavy = w == kWeightMedium || w == kWeightThick;
  switch (line.lineStyle) {
    case kLineContinuous:
      if (w == kWeightHairline) return "hair";
      if (w == kWeightThin) return "thin";
      if (w == kWeightMedium) return "medium";
      if (w == kWeightThick) return "thick";
      return {};
    case kLineDash: return heavy ? "mediumDashed" : "dashed";
    case kLineDot: return "dotted";
    case kLineDouble: return "double";
    case kLineDashDot: return heavy ? "mediumDashDot" : "dashDot";
    case kLineDashDotDot: return heavy ? "mediumDashDotDot" : "dashDotDot";
    case kLineSlantDashDot: return "slantDashDot";
    default: return {};
  }
}

// The match is exact and case-sensitive. "none" and an empty word are not in the table and give
// nullopt, which lets the reader keep its default edge without a line.
std::optional<BorderLine> BorderLineOf(std::string_view word) {
  for (const auto& b : kBorderWords)
    if (word == b.word) return b.line;
  return std::nullopt;
}

const char* BuiltinNumberFormat(int id) {
  for (const auto& b : kBuiltins)
    if (b.id == id) return b.code;
  return nullptr;
}

// Compares the code character for character, so an equivalent code spelled differently gives -1.
// "General" gives 0, which is a valid id and must not be taken for a failure.
int BuiltinNumberFormatId(const std::string& code) {
  for (const auto& b : kBuiltins)
    if (code == b.code) return b.id;
  return -1;
}

// Settles what it can by id and scans the code for the rest. Ids 27 to 36 and 50 to 58 have no
// entry in kBuiltins, yet count as dates even when the code is empty.
bool IsDateFormat(int id, const std::string& code) {
  if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
    return true;
  // A remaining id from the table is settled by its number; the code passed with it is not looked
  // at.
  if (id < 164 && BuiltinNumberFormat(id)) return false;
  // A custom code is a date when, outside quotes, escapes and [..] sections other
  // than elapsed time, it has a day, month, year, hour or second letter.
  bool inQuote = false;
  // Examples: 0.00"days" is no date because its letters are quoted, [Red]0 is none because the
  // bracket is skipped, and [h]:mm is one because of the elapsed hours.
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (inQuote) {
      if (c == '"') inQuote = false;
      continue;
    }
    if (c == '"') {
      inQuote = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      // The character after a backslash, underscore or asterisk is a literal, a padding width or a
      // fill, so it is stepped over: the d in 0\d does not make a date.
      ++i;
    } else if (c == '[') {
      size_t end = code.find(']', i);
      if (end == std::string::npos) return false;
      std::string inner = code.substr(i + 1, end - i - 1);
      if (!inner.empty() && (inner[0] == 'h' || inner[0] == 'H' || inner[0] == 'm' || inner[0] == 'M' ||
                             inner[0] == 's' || inner[0] == 'S'))
        return true;
      // Lands on the closing bracket; the loop's own increment moves past it.
      i = end;
    } else if (std::strchr("dDmMyYhHsS", c)) {
      return true;
    } else if (c == ';') {
      break;  // the first section decides
    }
  }
  return false;
}

std::string CellName(int row, int col) {
  std::string letters;
  // Column letters have no zero digit, hence the c - 1 before both the remainder and the division.
  // For 28, 27 % 26 = 1 gives B, 27 / 26 = 1 then gives A: "AB". For 26, 25 gives Z and 25 / 26 =
  // 0 ends the loop.
  for (int c = col; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

// Takes letters of either case with an optional '$' before the letters and before the digits:
// "$AB$12" gives column 1 * 26 + 2 = 28 and row 12. The limits of three letters and seven digits
// keep the sums far from overflow but lie beyond the grid, so callers still compare with kMaxRows
// and kMaxCols.
std::optional<CellRef> ParseCellName(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  long col = 0;
  size_t letters = 0;
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
    col = col * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
    if (++letters > 3) return std::nullopt;
    ++i;
  }
  if (letters == 0) return std::nullopt;
  if (i < text.size() && text[i] == '$') ++i;
  long row = 0;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    row = row * 10 + (text[i] - '0');
    if (++digits > 7) return std::nullopt;
    ++i;
  }
  // Text left over after the digits is refused, so "A1:B2" is not a cell name; ParseAreaName
  // splits at the colon first.
  if (digits == 0 || i != text.size() || row == 0) return std::nullopt;
  return CellRef{static_cast<int>(row), static_cast<int>(col)};
}

std::string AreaName(const Area& a) {
  std::string s = CellName(a.r1, a.c1);
  if (a.r1 != a.r2 || a.c1 != a.c2) s += ":" + CellName(a.r2, a.c2);
  return s;
}

std::optional<Area> ParseAreaName(std::string_view text) {
  size_t colon = text.find(':');
  // Without a colon the position is npos and substr takes the whole text, so a single cell becomes
  // an area of one cell.
  auto first = ParseCellName(text.substr(0, colon));
  if (!first) return std::nullopt;
  CellRef second = *first;
  if (colon != std::string_view::npos) {
    auto s = ParseCellName(text.substr(colon + 1));
    if (!s) return std::nullopt;
    second = *s;
  }
  // The corners may come in any order: "C5:A1" gives rows 1 to 5 and columns 1 to 3, so r1 <= r2
  // and c1 <= c2 hold for the result.
  Area a{std::min(first->row, second.row), std::min(first->col, second.col), std::max(first->row, second.row),
         std::max(first->col, second.col)};
  return a;
}

std::string ErrorTextOf(int number) {
  for (const auto& e : kErrors)
    if (e.number == number) return e.text;
  return {};
}

// Zero is free to mean "unknown" because the numbers in the table start at 2000.
int ErrorNumberOf(std::string_view text) {
  for (const auto& e : kErrors)
    if (text == e.text) return e.number;
  return 0;
}

// Text that already looks like an escape has its leading underscore escaped, so it survives the
// round trip: "_x0041_" becomes "_x005F_x0041_", which UnescapeText turns back into "_x0041_" and
// not into "A".
std::string EscapeText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || IsEscapeAt(text, i)) {
      // Seven characters and the terminator: c is at most 0xFF, so the four-digit field is never
      // exceeded.
      char buf[8];
      std::snprintf(buf, sizeof buf, "_x%04X_", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string UnescapeText(const std::string& text) {
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsEscapeAt(text, i)) {
      // IsEscapeAt has checked the four hex digits, so stoul finds a number here and does not
      // throw.
      AppendUtf8(out, static_cast<unsigned>(std::stoul(text.substr(i + 2, 4), nullptr, 16)));
      // With the loop's increment this passes the seven characters of the escape. The decoded
      // character is not scanned again, which is what keeps an escaped underscore from starting a
      // new escape.
      i += 6;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// Packs three bytes into 24 bits and cuts them into four 6-bit letters, with '=' in place of
// letters that carry no data. The single byte 0x4D gives v = 0x4D0000, the values 19 and 16, and
// so "TQ==".
std::string Base64Encode(const std::vector<unsigned char>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kB64[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kB64[v & 63] : '=';
  }
  return out;
}

// Collects 6 bits per letter and takes out a byte whenever 8 are there. For "TQ==", v = 19 * 64 +
// 16 = 1232 with 12 bits, and 1232 >> 4 = 0x4D. White space is skipped and missing padding is
// accepted. The bytes gather in a local vector, so `out` is untouched on failure.
bool Base64Decode(std::string_view text, std::vector<unsigned char>& out) {
  std::vector<unsigned char> bytes;
  unsigned v = 0;
  int bits = 0;
  size_t pad = 0;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      ++pad;
      continue;
    }
    if (pad) return false;  // data after padding
    const char* p = std::strchr(kB64, c);
    // strchr also finds the terminator of kB64, so a zero character has to be refused separately.
    if (!p || !c) return false;
    v = (v << 6) | static_cast<unsigned>(p - kB64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<unsigned char>((v >> bits) & 0xFF));
    }
  }
  // Six bits left over mean a final group of one letter, which cannot hold a byte. Groups of two
  // or three letters leave 4 or 2 bits, which are dropped.
  if (pad > 2 || bits >= 6) return false;
  out = std::move(bytes);
  return true;
}

std::string NumberText(double d) {
  char buf[32];
  // to_chars ignores the locale, so the decimal separator is a point everywhere. It writes no
  // terminator; r.ptr marks the end of the text.
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

bool ParseNumber(std::string_view text, double& out) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // from_chars does not accept a leading plus sign, so it is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double d = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), d);
  // The whole text must be used up, so "12abc" fails. from_chars also reads "inf" and "nan", which
  // the isfinite test refuses. `out` is set on success alone.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(d)) return false;
  out = d;
  return true;
}

}  // namespace xlsx::detail
