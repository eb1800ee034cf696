// Writing a workbook as an .xlsx package into a file beside the target that is then
// renamed over it. Each sheet's XML is produced row by row while libzip deflates it
// into its entry, so neither a copy of the cells nor a document of the sheet is ever
// held; the small parts (workbook, styles, relationships) are built with pugixml.
#include "XlsxFile.h"
#include "XlsxNames.h"
#include "XlsxParts.h"
#include "XlsxStream.h"
#include "XlsxTemporaries.h"

#include <pugixml.hpp>
#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace xlsx {

using namespace detail;

namespace {

// Collects what pugixml writes into a string. pugixml may hand the document over in several
// pieces, so each call appends to what is there and replaces nothing.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Starts a small part: the XML declaration, then a root element in the default namespace `ns`.
// Returns the root, a handle into `doc`, so the caller's document has to outlive it. Nodes
// appended later without a prefix belong to that namespace.
pugi::xml_node NewDocument(pugi::xml_document& doc, const char* root, const char* ns) {
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  decl.append_attribute("standalone") = "yes";
  auto r = doc.append_child(root);
  r.append_attribute("xmlns") = ns;
  return r;
}

// Raw format leaves out indentation and line breaks, so no whitespace is added between elements.
// The string is moved out of the local writer, which saves a copy of the part.
std::string Serialize(const pugi::xml_document& doc) {
  StringWriter w;
  doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(w.out);
}

// A reason why the workbook cannot be saved, worded as part of a sentence. WriteXlsxStream puts
// the path before it and a full stop after it, and StyleIndex puts the cell before a message from
// Styles, so the texts have no final full stop.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The style table of the workbook: each distinct cell format becomes one cellXfs
// entry, built from shared fonts, fills, borders and number formats.
class Styles {
 public:
  // Puts the default of each table at index 0 before any cell is seen, in both the map and the
  // order vector. Xf 0 is therefore the plain, locked format, and SheetWriter relies on this when
  // it leaves out the style attribute for index 0.
  Styles() {
    fonts_[{false, kColorAutomatic}] = 0;
    fontOrder_.push_back({false, kColorAutomatic});
    fills_[kColorNone] = 0;  // fills 0 and 1 are the two the format reserves
    fillOrder_.push_back(kColorNone);
    borders_[std::array<BorderLine, kEdgeCount>{}] = 0;
    borderOrder_.push_back({});
    xfs_[{0, 0, 0, 0, true}] = 0;
    xfOrder_.push_back({0, 0, 0, 0, true});
  }

  // The xf index of a cell's format; a format that cannot be saved throws WriteError
  // with what is wrong, for the caller to say which cell has it.
  int indexOf(const Format& f, bool isDate) {
    // "No colour" on a font and "automatic" on an interior both mean the default.
    const int fontColor = f.fontColor == kColorNone ? kColorAutomatic : f.fontColor;
    // Mapping the two spellings of the default to one value before interning keeps them from
    // making two entries that look the same.
    const int interior = f.interior == kColorAutomatic ? kColorNone : f.interior;
    if (fontColor != kColorAutomatic && PaletteRgb(fontColor) < 0)
      throw WriteError("has a font colour index that is not on the palette");
    if (interior != kColorNone && PaletteRgb(interior) < 0)
      throw WriteError("has an interior colour index that is not on the palette");
    // Fonts, fills, borders and xfs are interned by value, so two cells with equal formats get
    // equal indexes. An entry interned before a later check throws stays in its table, which does
    // no harm because the throw ends the save.
    int font = intern(fonts_, fontOrder_, std::pair{f.bold, fontColor});
    // The table holds "no fill" at 0, while the part has two reserved fills, so real fills are
    // shifted by one. The first colour interned gets table index 1 and fill id 2, the second gets
    // 2 and 3.
    int fill = interior == kColorNone ? 0 : intern(fills_, fillOrder_, interior) + 1;
    for (const auto& b : f.borders)
      if (b.lineStyle != kLineNone && BorderStyleWord(b).empty())
        throw WriteError("has a border whose line style and weight cannot be saved");
    // An edge without a line may still carry a weight or other leftovers. Resetting it to a plain
    // BorderLine lets borders that look alike share one entry. It works on a copy, as `f` belongs
    // to the caller.
    std::array<BorderLine, kEdgeCount> borders = f.borders;
    for (auto& b : borders)
      if (b.lineStyle == kLineNone) b = BorderLine{};
    int border = intern(borders_, borderOrder_, borders);
    int numFmt = 0;
    // An explicit number format wins over the date flag: a date with its own format keeps it, and
    // only one that has none, or "General", gets the default date format. Without that, the date
    // would show as a bare serial number.
    if (!f.numberFormat.empty() && f.numberFormat != "General") {
      numFmt = BuiltinNumberFormatId(f.numberFormat);
      if (numFmt < 0) {
        auto it = customFormats_.find(f.numberFormat);
        // Custom formats are numbered from 164, since the ids below are left to built-in formats.
        // The size is read before the insertion, so the first new code gets 164 and the second
        // 165. A code met again keeps its id.
        if (it == customFormats_.end())
          it = customFormats_.emplace(f.numberFormat, 164 + static_cast<int>(customFormats_.size())).first;
        numFmt = it->second;
      }
    } else if (isDate) {
      numFmt = kDefaultDateFormatId;
    }
    return intern(xfs_, xfOrder_, Xf{font, fill, border, numFmt, f.locked});
  }

  // Builds the styles part from the order vectors, so an entry's position in the XML is the index
  // that indexOf handed out. It has to run after the last indexOf call, otherwise cells could
  // refer to xfs missing from the part.
  std::string xml() const {
    pugi::xml_document doc;
    auto root = NewDocument(doc, "styleSheet", kNsMain);
    if (!customFormats_.empty()) {
      auto nf = root.append_child("numFmts");
      nf.append_attribute("count") = customFormats_.size();
      // customFormats_ is sorted by format code, so it is turned round here to list the formats by
      // ascending id.
      std::map<int, std::string> byId;
      for (const auto& [code, id] : customFormats_) byId[id] = code;
      for (const auto& [id, code] : byId) {
        auto n = nf.append_child("numFmt");
        n.append_attribute("numFmtId") = id;
        n.append_attribute("formatCode") = code.c_str();
      }
    }
    auto fonts = root.append_child("fonts");
    fonts.append_attribute("count") = fontOrder_.size();
    for (const auto& [bold, color] : fontOrder_) {
      auto f = fonts.append_child("font");
      if (bold) f.append_child("b");
      f.append_child("sz").append_attribute("val") = 10;
      if (color != kColorAutomatic) f.append_child("color").append_attribute("indexed") = IndexedOf(color);
      f.append_child("name").append_attribute("val") = "Arial";
      f.append_child("family").append_attribute("val") = 2;
    }
    auto fills = root.append_child("fills");
    // The first table entry, "no fill", stands for the reserved pair written next, hence one more
    // fill than the table has entries. With one colour in use the table holds two entries and the
    // count is 3.
    fills.append_attribute("count") = fillOrder_.size() + 1;
    fills.append_child("fill").append_child("patternFill").append_attribute("patternType") = "none";
    fills.append_child("fill").append_child("patternFill").append_attribute("patternType") = "gray125";
    // Starts at 1 because entry 0 is covered by the reserved "none" fill. Entry i comes out as
    // fill i + 1, which matches the shift in indexOf.
    for (size_t i = 1; i < fillOrder_.size(); ++i) {
      auto p = fills.append_child("fill").append_child("patternFill");
      p.append_attribute("patternType") = "solid";
      p.append_child("fgColor").append_attribute("indexed") = IndexedOf(fillOrder_[i]);
      p.append_child("bgColor").append_attribute("indexed") = 64;
    }
    auto borders = root.append_child("borders");
    borders.append_attribute("count") = borderOrder_.size();
    static const char* kEdgeNames[kEdgeCount] = {"left", "right", "top", "bottom"};
    for (const auto& edges : borderOrder_) {
      auto b = borders.append_child("border");
      // All the edge elements are written, those without a line as empty elements. The names have
      // to stand in the same order as the edges in a format's `borders` array, as both are indexed
      // by `e`.
      for (int e = 0; e < kEdgeCount; ++e) {
        auto edge = b.append_child(kEdgeNames[e]);
        if (edges[e].lineStyle == kLineNone) continue;
        edge.append_attribute("style") = BorderStyleWord(edges[e]).c_str();
        edge.append_child("color").append_attribute("indexed") = 64;
      }
      b.append_child("diagonal");
    }
    auto styleXfs = root.append_child("cellStyleXfs");
    styleXfs.append_attribute("count") = 1;
    auto sx = styleXfs.append_child("xf");
    for (const char* a : {"numFmtId", "fontId", "fillId", "borderId"}) sx.append_attribute(a) = 0;
    auto xfs = root.append_child("cellXfs");
    xfs.append_attribute("count") = xfOrder_.size();
    // The fields are unpacked by position, so their order has to match the Xf tuple that indexOf
    // builds. The font, fill, border and format numbers are used as ids without further
    // translation.
    for (const auto& [font, fill, border, numFmt, locked] : xfOrder_) {
      auto x = xfs.append_child("xf");
      x.append_attribute("numFmtId") = numFmt;
      x.append_attribute("fontId") = font;
      x.append_attribute("fillId") = fill;
      x.append_attribute("borderId") = border;
      x.append_attribute("xfId") = 0;
      if (numFmt) x.append_attribute("applyNumberFormat") = 1;
      if (font) x.append_attribute("applyFont") = 1;
      if (fill) x.append_attribute("applyFill") = 1;
      if (border) x.append_attribute("applyBorder") = 1;
      // Cells are locked unless the file says otherwise, so only an unlocked format needs a
      // protection element.
      if (!locked) {
        x.append_attribute("applyProtection") = 1;
        x.append_child("protection").append_attribute("locked") = 0;
      }
    }
    auto cellStyles = root.append_child("cellStyles");
    cellStyles.append_attribute("count") = 1;
    auto normal = cellStyles.append_child("cellStyle");
    normal.append_attribute("name") = "Normal";
    normal.append_attribute("xfId") = 0;
    normal.append_attribute("builtinId") = 0;
    return Serialize(doc);
  }

 private:
  using Xf = std::tuple<int, int, int, int, bool>;
  template <typename K>
  static int intern(std::map<K, int>& index, std::vector<K>& order, const K& key) {
    // Returns the index of `key`, adding it at the end when it is new. The map finds the key and
    // the vector keeps the order of first use. Both grow together, so the vector's size before the
    // insertion is the new key's index.
    auto [it, added] = index.emplace(key, static_cast<int>(order.size()));
    if (added) order.push_back(key);
    return it->second;
  }

  std::map<std::pair<bool, int>, int> fonts_;
  std::vector<std::pair<bool, int>> fontOrder_;
  std::map<int, int> fills_;
  std::vector<int> fillOrder_;
  std::map<std::array<BorderLine, kEdgeCount>, int> borders_;
  std::vector<std::array<BorderLine, kEdgeCount>> borderOrder_;
  std::map<std::string, int> customFormats_;
  std::map<Xf, int> xfs_;
  std::vector<Xf> xfOrder_;
};


// Compares byte by byte, ignoring case as tolower sees it; names of different byte length are
// unequal. The casts matter because tolower is undefined for negative char values, which the bytes
// of UTF-8 text can be.
bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Finds control characters that XML 1.0 cannot hold. Tab, line feed and carriage return are
// allowed, and bytes of 0x80 and above pass, so UTF-8 text is not rejected. Used for formulas,
// which have no escape for such characters.
bool HasControlChar(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
  return false;
}


void AppendSheetView(pugi::xml_node root, bool selected) {
  auto view = root.append_child("sheetViews").append_child("sheetView");
  if (selected) view.append_attribute("tabSelected") = 1;
  view.append_attribute("workbookViewId") = 0;
}

// Takes the same first arguments as a sheet's other state but uses just the node and `selected`;
// the sheet and the last flag have no effect on the result.
void AppendSheetView(pugi::xml_node root, const SheetOut&, bool selected, bool) { AppendSheetView(root, selected); }

// ---- The text of a sheet, produced row by row ---------------------------------

void AppendInt(std::string& out, long long n) {
  // 24 bytes hold any 64-bit integer, at most 20 characters with its sign, so to_chars cannot run
  // out of room and its error code is not looked at.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

// Without a precision, to_chars gives the shortest text that reads back as the same double, with a
// point whatever the locale: 0.1 becomes "0.1". Infinities and NaN would come out as words that
// are no cell value, so ScanSheet refuses them beforehand.
void AppendNumber(std::string& out, double d) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  out.append(buf, r.ptr);
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsControl(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// True when the seven characters from `i` have the form _xHHHH_. The length test comes first, so
// the later indexes stay inside the text: in a text of 7 characters only i = 0 can match.
bool LooksEscapedAt(std::string_view text, size_t i) {
  return text[i] == '_' && i + 7 <= text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
         IsHexDigit(text[i + 2]) && IsHexDigit(text[i + 3]) && IsHexDigit(text[i + 4]) && IsHexDigit(text[i + 5]);
}

// Whether a cell text needs the file format's _xHHHH_ escapes: a control character or
// literal text that looks like an escape.
bool NeedsEscapes(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsControl(c) || (c == '_' && LooksEscapedAt(text, i))) return true;
  }
  return false;
}

// Text as XML character data, with the XML entities only.
void AppendXml(std::string& out, std::string_view text) {
  // Most texts have nothing to escape, so the leading plain stretch is copied in one go and the
  // character loop starts at the first special one. Quotes are not escaped, so the result fits
  // element content but not an attribute value.
  size_t plain = 0;
  for (; plain < text.size(); ++plain) {
    const char c = text[plain];
    if (c == '&' || c == '<' || c == '>' || c == '\r') break;
  }
  out.append(text.data(), plain);
  for (size_t i = plain; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '\r') out += "&#13;";  // a bare carriage return would read back as a line feed
    else out += c;
  }
}

// Text as XML character data: the escapes of the file format (_xHHHH_) for control
// characters and for literal text that looks like one, then the XML entities.
void AppendText(std::string& out, std::string_view text) {
  size_t plain = 0;
  for (; plain < text.size(); ++plain) {
    const unsigned char c = static_cast<unsigned char>(text[plain]);
    // Stops at anything that might need care, including tab, line feed and underscores that turn
    // out to be harmless; the loop below decides about each and copies those as they are.
    if (c < 0x20 || c == '&' || c == '<' || c == '>' || c == '_') break;
  }
  out.append(text.data(), plain);
  for (size_t i = plain; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsControl(c) || (c == '_' && LooksEscapedAt(text, i))) {
      static const char* kHex = "0123456789ABCDEF";
      // Two hex digits after "_x00" are enough, as the characters escaped here lie below 0x80. The
      // byte 0x01 becomes "_x0001_". In "a_x0041_b" the first underscore becomes "_x005F_", giving
      // "a_x005F_x0041_b", which reads back as the literal text and not as "aAb".
      out += "_x00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      out += '_';
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '\r') {
      out += "&#13;";  // a bare carriage return would read back as a line feed
    } else {
      out += static_cast<char>(c);
    }
  }
}

// The cast keeps bytes of 0x80 and above from reaching isspace as negative values, for which it is
// undefined.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The <v> of a formula's last value (its type went into the cell's attributes).
void AppendCachedValue(std::string& o, const CellItem& c) {
  // `number` does duty for the number, date, bool and error code alike. An empty cached text still
  // gets a <v>, which tells a formula that gave "" from one without a last value, for which
  // nothing is written.
  switch (c.cached) {
    case ValueType::Number:
    case ValueType::Date:
      o += "<v>";
      AppendNumber(o, c.number);
      o += "</v>";
      return;
    case ValueType::Bool:
      o += c.number != 0 ? "<v>1</v>" : "<v>0</v>";
      return;
    case ValueType::Error:
      o += "<v>";
      o += ErrorTextOf(static_cast<int>(c.number));
      o += "</v>";
      return;
    case ValueType::Text:
      o += "<v>";
      AppendText(o, c.cachedText);
      o += "</v>";
      return;
    default:
      return;
  }
}

// Merged cells come after the cells and protection, before the page margins.
void AppendMergedCells(std::string& o, const SheetOut& sheet) {
  // The schema wants at least one mergeCell inside mergeCells, so a sheet without merged cells
  // must not get the element at all.
  if (sheet.merged.empty()) return;
  o += "<mergeCells count=\"";
  AppendInt(o, static_cast<long long>(sheet.merged.size()));
  o += "\">";
  for (const auto& a : sheet.merged) {
    o += "<mergeCell ref=\"";
    o += AreaName(a);
    o += "\"/>";
  }
  o += "</mergeCells>";
}

// Merged areas must lie in the grid, so that a save cannot fail half-way.
void CheckMergedCells(const SheetOut& sheet) {
  // Areas are inclusive and 1-based, so a single cell with r1 = r2 and c1 = c2 passes, while
  // corners given in reverse are refused.
  for (const auto& a : sheet.merged)
    if (a.r1 < 1 || a.c1 < 1 || a.r2 > kMaxRows || a.c2 > kMaxCols || a.r1 > a.r2 || a.c1 > a.c2)
      throw WriteError("sheet '" + sheet.name + "' has merged cells outside the grid");
}

// The column letters of every column, made once.
const std::vector<std::string>& ColumnLetters() {
  static const std::vector<std::string> letters = [] {
    // One slot more than there are columns, so the 1-based column number is the index; slot 0
    // stays empty. CellName(1, c) ends in the one-digit row "1", so dropping the last character
    // leaves the letters: "AB1" gives "AB".
    std::vector<std::string> all(kMaxCols + 1);
    for (int c = 1; c <= kMaxCols; ++c) {
      std::string s = CellName(1, c);
      all[static_cast<size_t>(c)] = s.substr(0, s.size() - 1);
    }
    return all;
  }();
  return letters;
}

// What the scan of a sheet learns before anything is written.
struct SheetScan {
  // The last row and column that hold a cell, 0 for a sheet without cells. lastRow may be smaller
  // than SheetCells::lastRow(), which is just an upper bound. SheetWriter takes the dimension and
  // the end of its row loop from here.
  int lastRow = 0, lastCol = 0;
};

// The texts kept in the shared-strings part: those that need the _xHHHH_ escapes,
// which some readers undo only there (in an inline text they take "_x005F_" as it
// stands). Such texts are rare, so the other texts stay inline and nothing else of
// the grid is held.
class SharedTexts {
 public:
  void add(std::string_view text) {
    // The new index is the number of texts so far, and the text joins `order_` only if the map did
    // not have it. A text added twice keeps its first index, which is also its position in the
    // part.
    if (index_.emplace(std::string(text), static_cast<int>(order_.size())).second) order_.emplace_back(text);
  }
  bool empty() const { return order_.empty(); }
  // After `add` was called for the same text.
  int known(std::string_view text) const { return index_.find(text)->second; }

  std::string xml() const {
    std::string o = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><sst xmlns=\"";
    o += kNsMain;
    o += "\" count=\"";
    AppendInt(o, static_cast<long long>(order_.size()));
    o += "\" uniqueCount=\"";
    AppendInt(o, static_cast<long long>(order_.size()));
    o += "\">";
    for (const std::string& t : order_) {
      // Whitespace is always marked as preserved here, so leading and trailing blanks survive
      // without a look at each text.
      o += "<si><t xml:space=\"preserve\">";
      AppendText(o, t);
      o += "</t></si>";
    }
    o += "</sst>";
    return o;
  }

 private:
  // std::less<> lets `known` look up a string_view directly, without building a string for each
  // cell.
  std::map<std::string, int, std::less<>> index_;
  std::vector<std::string> order_;
};

// The styles of one sheet's cell formats by format number (and whether the cell
// holds a date): dense, since format numbers are small. Format numbers belong to
// their sheet, so each sheet has its own.
class StyleIndex {
 public:
  explicit StyleIndex(Styles& styles) : styles_(styles) {}
  // Gives the xf index for a format number, asking the format of `cells` only the first time that
  // number is met with this date flag. Sheet, row and column serve the error message alone, which
  // therefore names the first cell that uses the bad format.
  int of(const SheetCells& cells, int format, bool isDate, const std::string& sheet, int row, int col) {
    // The number becomes a vector index, so a negative one has no slot, and a huge one would make
    // the vector as large as the number, however few formats there are.
    if (format < 0 || format >= (1 << 24))
      throw WriteError("cell '" + sheet + "'!" + CellName(row, col) + " has a format that cannot be saved");
    // Two slots for each format number, because a date without a number format needs another xf
    // than a plain number with the same format. Format 3 uses slot 6 for ordinary cells and slot 7
    // for dates.
    const size_t slot = static_cast<size_t>(format) * 2 + (isDate ? 1 : 0);
    // New slots are filled with -1, meaning no style yet. Zero would not do, since 0 is a real xf
    // index.
    if (slot >= xf_.size()) xf_.resize(slot + 1, -1);
    int& xf = xf_[slot];
    if (xf < 0) {
      try {
        xf = styles_.indexOf(cells.format(format), isDate);
      } catch (const WriteError& e) {
        // The message from Styles begins with a verb, so the cell's name in front completes the
        // sentence, as in: cell 'Sheet1'!B2 has a font colour index that is not on the palette.
        throw WriteError("cell '" + sheet + "'!" + CellName(row, col) + " " + e.what());
      }
    }
    return xf;
  }
  // After `of` was called for the same format.
  int known(int format, bool isDate) const { return xf_[static_cast<size_t>(format) * 2 + (isDate ? 1 : 0)]; }

 private:
  Styles& styles_;
  std::vector<int> xf_;
};

// A date, or a formula whose last value is one: shown in a date format.
bool ShownAsDate(const CellItem& c) {
  return c.type == ValueType::Date || (c.type == ValueType::Formula && c.cached == ValueType::Date);
}

// A formula's last value, as the program that computed it left it, so that a reader
// that does not calculate still sees it: the cell's type attribute, then its value.
const char* CachedTypeAttribute(const CellItem& c) {
  // A cached number or date needs no attribute, since a cell without a type is numeric. "str"
  // marks text computed by a formula, as opposed to the "s" and "inlineStr" of constant texts.
  switch (c.cached) {
    case ValueType::Bool: return " t=\"b\"";
    case ValueType::Error: return " t=\"e\"";
    case ValueType::Text: return " t=\"str\"";
    default: return "";
  }
}

// Checks every cell of a sheet and gives each format met its style, so that writing
// the sheet afterwards cannot fail half-way.
SheetScan ScanSheet(const SheetOut& sheet, StyleIndex& styles, SharedTexts& shared) {
  // This is the first of two passes over the cells. SheetWriter later asks for the same rows again
  // and looks up styles and shared texts without checking, so a SheetCells has to give the same
  // cells, formats and texts both times.
  CheckMergedCells(sheet);
  SheetScan scan;
  if (!sheet.cells) return scan;
  std::vector<CellItem> items;
  const int last = sheet.cells->lastRow();
  if (last > kMaxRows) throw WriteError("sheet '" + sheet.name + "' has a cell outside the grid");
  for (int r = 1; r <= last; ++r) {
    // The same vector is passed for each row and is not cleared here, so `row` has to replace its
    // contents, leaving it empty for a row without cells.
    sheet.cells->row(r, items);
    int previous = 0;
    for (const CellItem& c : items) {
      auto where = [&] { return "'" + sheet.name + "'!" + CellName(r, c.col); };
      // Strictly ascending columns are required: 2, 5 passes, while 5, 2 and 5, 5 are refused. The
      // range check also protects the writer, which uses the column as an index into
      // ColumnLetters.
      if (c.col < 1 || c.col > kMaxCols || c.col <= previous)
        throw WriteError("sheet '" + sheet.name + "' has a cell outside the grid");
      previous = c.col;
      switch (c.type) {
        case ValueType::Number:
        case ValueType::Date:
          if (!std::isfinite(c.number)) throw WriteError("cell " + where() + " holds a number a workbook cannot store");
          break;
        case ValueType::Error:
          if (ErrorTextOf(static_cast<int>(c.number)).empty())
            throw WriteError("cell " + where() + " holds an unknown error value");
          break;
        case ValueType::Text:
          if (NeedsEscapes(c.text)) shared.add(c.text);
          break;
        case ValueType::Formula: {
          std::string_view f = c.text;
          // The file stores formulas without the leading equals sign, so "=A1+1" is checked, and
          // later written, as "A1+1". A lone "=" leaves nothing and is refused.
          if (!f.empty() && f.front() == '=') f.remove_prefix(1);
          if (f.empty() || HasControlChar(std::string(f)))
            throw WriteError("cell " + where() + " holds a formula that cannot be saved");
          if ((c.cached == ValueType::Number || c.cached == ValueType::Date) && !std::isfinite(c.number))
            throw WriteError("cell " + where() + " holds a number a workbook cannot store");
          if (c.cached == ValueType::Error && ErrorTextOf(static_cast<int>(c.number)).empty())
            throw WriteError("cell " + where() + " holds an unknown error value");
          break;
        }
        default:
          break;
      }
      // The result is not needed yet; the call checks the format and fills the slot that `known`
      // reads while the sheet is written. It must cover empty cells too, as they can carry a
      // format.
      styles.of(*sheet.cells, c.format, ShownAsDate(c), sheet.name, r, c.col);
      scan.lastRow = r;
      scan.lastCol = std::max(scan.lastCol, c.col);
    }
  }
  return scan;
}

// The XML of one worksheet or macro sheet, made a piece at a time as the zip entry
// reads it: the part before the cells, then a batch of rows at a time, then the end.
class SheetWriter {
 public:
  SheetWriter(const SheetOut& sheet, const SheetScan& scan, bool selected, const StyleIndex& styles,
              const SharedTexts& shared)
      : sheet_(sheet), scan_(scan), selected_(selected), styles_(styles), shared_(shared) {}

  // Puts the writer back to the start of the text. ReadSheet calls it whenever libzip opens the
  // source, so that each opening delivers the whole sheet from its first byte.
  void restart() {
    pending_.clear();
    taken_ = 0;
    nextRow_ = 1;
    stage_ = Stage::Head;
  }

  // Fills `into` with up to `size` bytes of the text; 0 at its end.
  size_t read(char* into, size_t size) {
    while (pending_.size() - taken_ < size && stage_ != Stage::Done) produce();
    // The loop above ended either with enough text or at the end of the sheet, so a result shorter
    // than `size` occurs only at the end, and 0 only when all has been delivered. Stopping short
    // of that would make libzip take the sheet as finished.
    const size_t n = std::min(size, pending_.size() - taken_);
    std::memcpy(into, pending_.data() + taken_, n);
    taken_ += n;
    // Once everything is handed out the buffer is emptied but keeps its capacity, so the next
    // batch seldom has to allocate.
    if (taken_ == pending_.size()) {
      pending_.clear();
      taken_ = 0;
    }
    return n;
  }

 private:
  enum class Stage { Head, Rows, Done };
  // Rows are made in batches of about 64 KiB, which avoids shifting the buffer for each small
  // read. A batch ends after a whole row, so a wide row can take it past this size.
  static constexpr size_t kBatchBytes = 1 << 16;

  void produce() {
    // Bytes already delivered are dropped before more are added, so the buffer holds little more
    // than one batch. `taken_` has to go back to 0 in the same step, as it is an offset into what
    // was erased.
    if (taken_ > 0) {
      pending_.erase(0, taken_);
      taken_ = 0;
    }
    switch (stage_) {
      case Stage::Head:
        head();
        stage_ = Stage::Rows;
        break;
      case Stage::Rows: {
        const size_t target = pending_.size() + kBatchBytes;
        while (pending_.size() < target && nextRow_ <= scan_.lastRow) rowXml(nextRow_++);
        // With no cells at all lastRow is 0 and nextRow_ is 1, so the first visit to this stage
        // makes no row and goes straight to the tail. The text is thus closed properly for empty
        // sheets too.
        if (nextRow_ > scan_.lastRow) {
          tail();
          stage_ = Stage::Done;
        }
        break;
      }
      case Stage::Done:
        break;
    }
  }

  void head() {
    std::string& o = pending_;
    // A macro sheet's root sits in the macro namespace under a prefix, while the default namespace
    // stays the main one. Its children can therefore be written exactly like those of a worksheet.
    const bool macro = sheet_.type == SheetType::MacroSheet;
    o += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    o += macro ? "<xm:macrosheet" : "<worksheet";
    o += " xmlns=\"";
    o += kNsMain;
    o += "\" xmlns:r=\"";
    o += kNsRel;
    o += '"';
    if (macro) {
      o += " xmlns:xm=\"";
      o += kNsMacro;
      o += '"';
    }
    o += "><dimension ref=\"";
    // The area always begins at A1 and reaches the last used row and column: cells in B2 and D7
    // alone give A1:D7. A sheet without cells gets the single cell A1.
    o += scan_.lastRow ? AreaName(Area{1, 1, scan_.lastRow, scan_.lastCol}) : "A1";
    o += "\"/><sheetViews><sheetView";
    if (selected_) o += " tabSelected=\"1\"";
    o += " workbookViewId=\"0\"><selection activeCell=\"";
    o += CellName(sheet_.activeRow, sheet_.activeCol);
    o += "\" sqref=\"";
    std::string sqref;
    // Several selected areas go into one attribute separated by blanks, such as "A1:B2 D4:D9".
    for (const auto& a : sheet_.selection) {
      if (!sqref.empty()) sqref += ' ';
      sqref += AreaName(a);
    }
    o += sqref.empty() ? CellName(sheet_.activeRow, sheet_.activeCol) : sqref;
    o += "\"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"12.75\"/>";
    if (!sheet_.columnWidths.empty()) {
      o += "<cols>";
      // Neighbouring columns of equal width share one <col>. Widths {1: 10, 2: 10, 3: 12} give one
      // element for columns 1 to 2 and another for 3. A gap in the columns ends a run too, so
      // columns without a width of their own are not given one.
      for (auto it = sheet_.columnWidths.begin(); it != sheet_.columnWidths.end();) {
        const int first = it->first;
        const double width = it->second;
        int last = first;
        auto next = std::next(it);
        while (next != sheet_.columnWidths.end() && next->first == last + 1 && next->second == width) {
          last = next->first;
          ++next;
        }
        o += "<col min=\"";
        AppendInt(o, first);
        o += "\" max=\"";
        AppendInt(o, last);
        o += "\" width=\"";
        o += NumberText(width);
        o += "\" customWidth=\"1\"/>";
        it = next;
      }
      o += "</cols>";
    }
    o += "<sheetData>";
  }

  // Appends one row to the buffer. Rows without cells are left out, which the format allows
  // because each row and cell carries its own reference. Column, style and shared text are looked
  // up unchecked, on the strength of ScanSheet.
  void rowXml(int r) {
    if (!sheet_.cells) return;
    sheet_.cells->row(r, items_);
    if (items_.empty()) return;
    std::string& o = pending_;
    const auto& letters = ColumnLetters();
    char rowText[16];
    // The row number is turned into text once and reused for the row and for each cell's
    // reference.
    const auto rowEnd = std::to_chars(rowText, rowText + sizeof rowText, r).ptr;
    o += "<row r=\"";
    o.append(rowText, rowEnd);
    o += "\">";
    for (const CellItem& c : items_) {
      o += "<c r=\"";
      o += letters[static_cast<size_t>(c.col)];
      o.append(rowText, rowEnd);
      o += '"';
      const int style = styles_.known(c.format, ShownAsDate(c));
      // Style 0 is what a cell without the attribute gets, so leaving it out saves space and
      // changes nothing. The start tag is still open here; each case below adds its type, if any,
      // and closes it.
      if (style) {
        o += " s=\"";
        AppendInt(o, style);
        o += '"';
      }
      switch (c.type) {
        case ValueType::Empty:
          o += "/>";
          break;
        case ValueType::Number:
        case ValueType::Date:
          o += "><v>";
          AppendNumber(o, c.number);
          o += "</v></c>";
          break;
        case ValueType::Bool:
          o += c.number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
          break;
        case ValueType::Error:
          o += " t=\"e\"><v>";
          o += ErrorTextOf(static_cast<int>(c.number));
          o += "</v></c>";
          break;
        case ValueType::Text:
          // If the scan found no text needing escapes, the empty table settles the question
          // without looking through each text again. Otherwise the test has to be the same as in
          // ScanSheet, or `known` would be asked for a text that was never added.
          if (!shared_.empty() && NeedsEscapes(c.text)) {
            o += " t=\"s\"><v>";
            AppendInt(o, shared_.known(c.text));
            o += "</v></c>";
            break;
          }
          // XML readers may drop blanks at the ends of a text unless it is marked as preserved.
          // The emptiness test has to come first, since front and back are undefined on an empty
          // text.
          if (!c.text.empty() && (IsBlank(c.text.front()) || IsBlank(c.text.back())))
            o += " t=\"inlineStr\"><is><t xml:space=\"preserve\">";
          else
            o += " t=\"inlineStr\"><is><t>";
          AppendText(o, c.text);
          o += "</t></is></c>";
          break;
        case ValueType::Formula: {
          std::string_view f = c.text;
          if (!f.empty() && f.front() == '=') f.remove_prefix(1);
          o += CachedTypeAttribute(c);
          o += "><f>";
          AppendXml(o, f);  // formulas carry no _xHHHH_ escapes: readers take them as written
          o += "</f>";
          AppendCachedValue(o, c);
          o += "</c>";
          break;
        }
      }
    }
    o += "</row>";
  }

  void tail() {
    std::string& o = pending_;
    // The schema fixes the order of what follows the cells: protection, merged cells, margins.
    // Elements out of order can make a reader reject the sheet.
    o += "</sheetData>";
    if (sheet_.protectedContents) o += "<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\"/>";
    AppendMergedCells(o, sheet_);
    o += "<pageMargins left=\"0.75\" right=\"0.75\" top=\"1\" bottom=\"1\" header=\"0.5\" footer=\"0.5\"/>";
    o += sheet_.type == SheetType::MacroSheet ? "</xm:macrosheet>" : "</worksheet>";
  }

  // The references are to objects held by the Package and the caller's WorkbookOut, which both
  // have to stay in place until the archive is closed. The writer copies none of them.
  const SheetOut& sheet_;
  const SheetScan& scan_;
  bool selected_;
  const StyleIndex& styles_;
  const SharedTexts& shared_;
  std::string pending_;
  size_t taken_ = 0;
  int nextRow_ = 1;
  Stage stage_ = Stage::Head;
  // Kept between rows so that its memory is reused. The string views inside are good only until
  // the next request for a row, and rowXml finishes with them before that.
  std::vector<CellItem> items_;
};

std::string ChartsheetXml(const SheetOut& sheet, bool selected) {
  pugi::xml_document doc;
  auto root = NewDocument(doc, "chartsheet", kNsMain);
  root.append_attribute("xmlns:r") = kNsRel;
  root.append_child("sheetPr");
  AppendSheetView(root, sheet, selected, false);
  if (sheet.protectedContents) root.append_child("sheetProtection").append_attribute("content") = 1;
  auto margins = root.append_child("pageMargins");
  for (auto [a, v] : {std::pair{"left", 0.75}, {"right", 0.75}, {"top", 1.0}, {"bottom", 1.0}, {"header", 0.5},
                      {"footer", 0.5}})
    margins.append_attribute(a) = v;
  // The id has to match the one SingleRelXml gives the only relationship of this part, through
  // which the drawing is found.
  root.append_child("drawing").append_attribute("r:id") = "rId1";
  return Serialize(doc);
}

// A chart sheet must show a chart through a drawing; the sheet's chart is kept
// empty (no series), which every reader accepts.
constexpr const char* kChartDrawingXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
    "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"8666667\" cy=\"6293556\"/>"
    "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/>"
    "<xdr:cNvGraphicFramePr><a:graphicFrameLocks noGrp=\"1\"/></xdr:cNvGraphicFramePr></xdr:nvGraphicFramePr>"
    "<xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm>"
    "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
    "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rId1\"/>"
    "</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>";

// A bar chart without series. The two axes refer to each other by id, 10 crossing 20 and 20
// crossing 10, and the bar chart names both, so the ids have to be changed together.
constexpr const char* kEmptyChartXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<c:chart><c:autoTitleDeleted val=\"1\"/><c:plotArea><c:layout/>"
    "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:varyColors val=\"0\"/>"
    "<c:axId val=\"10\"/><c:axId val=\"20\"/></c:barChart>"
    "<c:catAx><c:axId val=\"10\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
    "<c:axPos val=\"b\"/><c:crossAx val=\"20\"/></c:catAx>"
    "<c:valAx><c:axId val=\"20\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling><c:delete val=\"0\"/>"
    "<c:axPos val=\"l\"/><c:crossAx val=\"10\"/></c:valAx>"
    "</c:plotArea><c:plotVisOnly val=\"1\"/></c:chart></c:chartSpace>";

// A relationships part with a single entry, always "rId1". The chain from chart sheet to drawing
// to chart uses it twice, and the XML at each step refers to that id.
std::string SingleRelXml(const char* type, const std::string& target) {
  pugi::xml_document doc;
  auto root = NewDocument(doc, "Relationships", kNsPkgRel);
  auto r = root.append_child("Relationship");
  r.append_attribute("Id") = "rId1";
  r.append_attribute("Type") = type;
  r.append_attribute("Target") = target.c_str();
  return Serialize(doc);
}


// One entry of the package: its text made beforehand, or a sheet made while it is
// zipped.
struct Part {
  std::string name;
  std::string data;
  // Not owned: the writer belongs to Package::writers. When it is set, `data` stays empty and
  // ZipParts reads the text from the writer; when it is null, `data` is the whole entry.
  SheetWriter* sheet = nullptr;
};

void CheckSheetState(const SheetOut& sheet) {
  // A chart sheet's XML has no active cell, selection or column widths, so whatever values they
  // have are not written and need no check.
  if (sheet.type == SheetType::Chart) return;
  if (sheet.activeRow < 1 || sheet.activeRow > kMaxRows || sheet.activeCol < 1 || sheet.activeCol > kMaxCols)
    throw WriteError("sheet '" + sheet.name + "' has its active cell outside the grid");
  for (const auto& a : sheet.selection)
    if (a.r1 < 1 || a.c1 < 1 || a.r2 > kMaxRows || a.c2 > kMaxCols || a.r1 > a.r2 || a.c1 > a.c2)
      throw WriteError("sheet '" + sheet.name + "' has a selection outside the grid");
  for (const auto& [col, width] : sheet.columnWidths)
    if (col < 1 || col > kMaxCols || !std::isfinite(width) || width < 0 || width > 255)
      throw WriteError("sheet '" + sheet.name + "' has a column width that cannot be saved");
}

// Everything the zipping reads from: the parts in archive order and, for the sheets,
// their writers with the styles and scans those use.
struct Package {
  // The members refer to each other: style indexes to `styles`, writers to style indexes, scans
  // and shared texts, parts to writers. A filled Package must therefore not be copied or moved.
  // The unique_ptrs keep the objects at their addresses while the vectors grow.
  Styles styles;
  std::vector<std::unique_ptr<StyleIndex>> styleIndexes;  // one per sheet
  SharedTexts shared;
  std::vector<SheetScan> scans;
  std::vector<std::unique_ptr<SheetWriter>> writers;
  std::vector<Part> parts;
};

// Checks the workbook, scans the sheets, then makes the parts in memory, except the sheets' XML,
// for which it only sets up writers. It touches no file, so a WriteError from here leaves the disk
// as it was.
void BuildParts(const WorkbookOut& in, Package& package) {
  if (in.sheets.empty()) throw WriteError("a workbook needs at least one sheet");
  if (in.activeSheet < 0 || in.activeSheet >= static_cast<int>(in.sheets.size()))
    throw WriteError("the active sheet is not one of the workbook's sheets");
  // Each name is compared with those before it, so each pair is looked at once. Names that differ
  // only in case count as equal, as they do in Excel.
  for (size_t i = 0; i < in.sheets.size(); ++i) {
    if (auto fault = SheetNameFault(in.sheets[i].name); !fault.empty())
      throw WriteError("'" + in.sheets[i].name + "' cannot be saved as a sheet name: it " + fault);
    for (size_t j = 0; j < i; ++j)
      if (SameNameNoCase(in.sheets[i].name, in.sheets[j].name))
        throw WriteError("two sheets are named '" + in.sheets[i].name + "'");
  }
  for (const auto& n : in.names)
    if (auto fault = DefinedNameFault(n.name, n.refersTo); !fault.empty())
      throw WriteError("the defined name '" + n.name + "' cannot be saved: it " + fault);
  for (const auto& [name, bytes] : in.binaryNames)
    if (auto fault = BinaryNameFault(name); !fault.empty())
      throw WriteError("the binary name '" + name + "' cannot be saved: it " + fault);

  // Every cell is checked and every format given its style before a byte is written.
  Styles& styles = package.styles;
  std::vector<SheetScan>& scans = package.scans;
  std::vector<std::unique_ptr<SheetWriter>>& writers = package.writers;
  scans.clear();
  // The writers made further down keep references to the elements of `scans`, so all scans have to
  // be in place before the first writer exists, and none may be added after.
  scans.reserve(in.sheets.size());
  for (const SheetOut& s : in.sheets) {
    CheckSheetState(s);
    package.styleIndexes.push_back(std::make_unique<StyleIndex>(styles));
    // All sheets share the styles and shared texts, so both tables are complete only when this
    // loop ends. The parts made from them have to come later.
    scans.push_back(ScanSheet(s, *package.styleIndexes.back(), package.shared));
    if (s.type == SheetType::Chart && scans.back().lastRow > 0)
      throw WriteError("the chart sheet '" + s.name + "' cannot hold cells");
  }

  std::vector<Part>& parts = package.parts;
  parts.push_back({"[Content_Types].xml", {}});  // filled in last, first in the archive

  pugi::xml_document types;
  auto typesRoot = NewDocument(types, "Types", kNsContentTypes);
  auto addDefault = [&](const char* ext, const char* type) {
    auto d = typesRoot.append_child("Default");
    d.append_attribute("Extension") = ext;
    d.append_attribute("ContentType") = type;
  };
  auto addOverride = [&](const std::string& part, const char* type) {
    auto o = typesRoot.append_child("Override");
    // Part names in the content types are absolute, with a leading slash, while names of zip
    // entries have none.
    o.append_attribute("PartName") = ("/" + part).c_str();
    o.append_attribute("ContentType") = type;
  };
  addDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
  addDefault("xml", "application/xml");
  addOverride("xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");

  pugi::xml_document rels;
  auto relsRoot = NewDocument(rels, "Relationships", kNsPkgRel);
  auto addRel = [](pugi::xml_node root, const std::string& id, const char* type, const std::string& target) {
    auto r = root.append_child("Relationship");
    r.append_attribute("Id") = id.c_str();
    r.append_attribute("Type") = type;
    r.append_attribute("Target") = target.c_str();
  };
  addRel(relsRoot, "rId1", kRelOfficeDocument, "xl/workbook.xml");
  // Binary names go into a part of their own, linked from the package's root relationships instead
  // of the workbook. The bytes are stored as Base64, since XML text cannot hold arbitrary ones.
  // Without such names, neither part nor relationship is made.
  if (!in.binaryNames.empty()) {
    addRel(relsRoot, "rId2", kRelBinaryNames, kBinaryNamesPart);
    addOverride(kBinaryNamesPart, kCtBinaryNames);
    pugi::xml_document bin;
    auto root = NewDocument(bin, "binaryNames", kNsBinaryNames);
    for (const auto& [name, bytes] : in.binaryNames) {
      auto n = root.append_child("binaryName");
      n.append_attribute("name") = name.c_str();
      n.text().set(Base64Encode(bytes).c_str());
    }
    parts.push_back({kBinaryNamesPart, Serialize(bin)});
  }

  pugi::xml_document wb;
  auto wbRoot = NewDocument(wb, "workbook", kNsMain);
  wbRoot.append_attribute("xmlns:r") = kNsRel;
  wbRoot.append_child("workbookPr");
  wbRoot.append_child("bookViews").append_child("workbookView").append_attribute("activeTab") = in.activeSheet;
  auto sheetsNode = wbRoot.append_child("sheets");
  pugi::xml_document wbRels;
  auto wbRelsRoot = NewDocument(wbRels, "Relationships", kNsPkgRel);
  // File numbers count separately for worksheets (0), chart sheets (1) and macro sheets (2), while
  // ids follow the tab order. Tabs of worksheet, chart, worksheet give worksheets/sheet1,
  // chartsheets/sheet1 and worksheets/sheet2, with rId1, rId2 and rId3.
  int counts[3] = {0, 0, 0};
  for (size_t i = 0; i < in.sheets.size(); ++i) {
    const SheetOut& s = in.sheets[i];
    const std::string rid = "rId" + std::to_string(i + 1);
    const bool selected = static_cast<int>(i) == in.activeSheet;
    std::string target;
    switch (s.type) {
      case SheetType::Worksheet:
      case SheetType::MacroSheet: {
        const bool macro = s.type == SheetType::MacroSheet;
        target = (macro ? "macrosheets/sheet" : "worksheets/sheet") + std::to_string(++counts[macro ? 2 : 0]) + ".xml";
        addRel(wbRelsRoot, rid, macro ? kRelMacrosheet : kRelWorksheet, target);
        addOverride("xl/" + target, macro ? "application/vnd.ms-excel.macrosheet+xml"
                                          : "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
        writers.push_back(
            std::make_unique<SheetWriter>(s, scans[i], selected, *package.styleIndexes[i], package.shared));
        parts.push_back({"xl/" + target, {}, writers.back().get()});
        break;
      }
      case SheetType::Chart:
        target = "chartsheets/sheet" + std::to_string(++counts[1]) + ".xml";
        addRel(wbRelsRoot, rid, kRelChartsheet, target);
        addOverride("xl/" + target, "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml");
        parts.push_back({"xl/" + target, ChartsheetXml(s, selected)});
        {
          // The chart sheet's number is used for its drawing and chart as well, so the targets
          // inside the relationships agree with the part names.
          const std::string n = std::to_string(counts[1]);
          parts.push_back({"xl/chartsheets/_rels/sheet" + n + ".xml.rels",
                           SingleRelXml(kRelDrawing, "../drawings/drawing" + n + ".xml")});
          parts.push_back({"xl/drawings/drawing" + n + ".xml", kChartDrawingXml});
          parts.push_back({"xl/drawings/_rels/drawing" + n + ".xml.rels",
                           SingleRelXml(kRelChart, "../charts/chart" + n + ".xml")});
          parts.push_back({"xl/charts/chart" + n + ".xml", kEmptyChartXml});
          addOverride("xl/drawings/drawing" + n + ".xml", "application/vnd.openxmlformats-officedocument.drawing+xml");
          addOverride("xl/charts/chart" + n + ".xml", "application/vnd.openxmlformats-officedocument.drawingml.chart+xml");
        }
        break;
    }
    auto node = sheetsNode.append_child("sheet");
    node.append_attribute("name") = s.name.c_str();
    node.append_attribute("sheetId") = i + 1;
    if (s.visibility == Visibility::Hidden) node.append_attribute("state") = "hidden";
    if (s.visibility == Visibility::VeryHidden) node.append_attribute("state") = "veryHidden";
    node.append_attribute("r:id") = rid.c_str();
  }
  if (!in.names.empty()) {
    auto names = wbRoot.append_child("definedNames");
    for (const auto& n : in.names) {
      auto d = names.append_child("definedName");
      d.append_attribute("name") = n.name.c_str();
      // A negative localSheet means the name belongs to the whole workbook. Otherwise it is a
      // 0-based position in tab order, which is what localSheetId expects, unlike sheetId, which
      // starts at 1 here.
      if (n.localSheet >= 0) {
        if (n.localSheet >= static_cast<int>(in.sheets.size()))
          throw WriteError("the name '" + n.name + "' belongs to a sheet the workbook does not have");
        d.append_attribute("localSheetId") = n.localSheet;
      }
      if (n.hidden) d.append_attribute("hidden") = 1;
      std::string refersTo = n.refersTo;
      if (!refersTo.empty() && refersTo.front() == '=') refersTo.erase(0, 1);
      d.text().set(refersTo.c_str());
    }
  }
  auto calc = wbRoot.append_child("calcPr");
  calc.append_attribute("calcId") = 0;
  // Asks a program that can calculate to recompute all formulas when it opens the file. The cached
  // values serve readers that cannot.
  calc.append_attribute("fullCalcOnLoad") = 1;

  // The ids after the sheets' own go to the styles and shared strings: with three sheets these are
  // rId4 and rId5. Nothing refers to them by id, as readers find these parts by relationship type,
  // but ids must be unique within the part.
  const size_t n = in.sheets.size();
  addRel(wbRelsRoot, "rId" + std::to_string(n + 1), kRelStyles, "styles.xml");
  addOverride("xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
  if (!package.shared.empty()) {
    addRel(wbRelsRoot, "rId" + std::to_string(n + 2), kRelSharedStrings, "sharedStrings.xml");
    addOverride("xl/sharedStrings.xml",
                "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");
  }

  parts.push_back({"_rels/.rels", Serialize(rels)});
  parts.push_back({"xl/workbook.xml", Serialize(wb)});
  parts.push_back({"xl/_rels/workbook.xml.rels", Serialize(wbRels)});
  parts.push_back({"xl/styles.xml", styles.xml()});
  if (!package.shared.empty()) parts.push_back({"xl/sharedStrings.xml", package.shared.xml()});
  // Filled in last, when all overrides are known. It goes through the index because a reference
  // taken when the first part was added would not survive the growth of the vector.
  parts[0].data = Serialize(types);
}

// The directory that holds `path`: "book.xlsx" gives ".", "/book.xlsx" gives "/" and
// "/a/book.xlsx" gives "/a". The root needs its own case, as cutting before the slash would leave
// an empty string.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Deflate's fastest level: a sheet's XML repeats itself so much that the higher
// levels gain little size for several times the time.
constexpr zip_uint32_t kDeflateLevel = 1;

// A zip source that reads a sheet's XML from its writer as libzip asks for it.
struct SheetSource {
  // Borrowed from the Package. The source itself is owned by ZipParts, and libzip holds a bare
  // pointer to it as user data.
  SheetWriter* writer;
  zip_error_t error;
};

// The callback through which libzip pulls a sheet's text: open rewinds the writer, read takes the
// next bytes, and 0 bytes mean the end. Running out of memory becomes an error code, because an
// exception must not pass through libzip's C code.
zip_int64_t ReadSheet(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* source = static_cast<SheetSource*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      source->writer->restart();
      return 0;
    case ZIP_SOURCE_READ:
      try {
        return static_cast<zip_int64_t>(source->writer->read(static_cast<char*>(data), static_cast<size_t>(len)));
      } catch (const std::bad_alloc&) {
        zip_error_set(&source->error, ZIP_ER_MEMORY, 0);
        return -1;
      }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->mtime = std::time(nullptr);
      // Only the modification time is marked as valid. The size is left out since it is not known
      // until all the rows have been made.
      st->valid |= ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, len);
    case ZIP_SOURCE_FREE:
      // Nothing to release here: ZipParts owns the SheetSource and finishes its error after the
      // archive is closed or discarded.
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // Seeking is not among the commands, so libzip treats the source as readable only from front
      // to back, which is all the writer can do. The -1 ends the argument list.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// Writes the parts as a zip at `tmp` (an existing empty file).
bool ZipParts(const std::string& tmp, const std::vector<Part>& parts, std::string& error) {
  int code = 0;
  // Truncating makes libzip treat the file as an empty archive without checking its contents.
  zip_t* za = zip_open(tmp.c_str(), ZIP_TRUNCATE, &code);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    error = std::string("the file could not be created: ") + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  // The sources read from these until the archive is closed.
  std::vector<std::unique_ptr<SheetSource>> sources;
  // Ends the zipping after an error. The message has to be taken first, because zip_discard frees
  // `za`. The sources' errors are finished after that, when libzip has let go of the sources.
  auto fail = [&](const std::string& what) {
    error = what + zip_strerror(za);
    zip_discard(za);
    for (auto& s : sources) zip_error_fini(&s->error);
    return false;
  };
  for (const auto& p : parts) {
    zip_source_t* src = nullptr;
    if (p.sheet) {
      sources.push_back(std::make_unique<SheetSource>());
      sources.back()->writer = p.sheet;
      zip_error_init(&sources.back()->error);
      src = zip_source_function(za, ReadSheet, sources.back().get());
    } else {
      // The last argument tells libzip not to free the data. It does not copy the data either, so
      // the parts have to live until zip_close returns.
      src = zip_source_buffer(za, p.data.data(), p.data.size(), 0);
    }
    if (!src) return fail("the file could not be written: ");
    zip_int64_t index = zip_file_add(za, p.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    // A source that could not be added still belongs to the caller and has to be freed here. Once
    // added it belongs to the archive, which is why the failure below does not free it.
    if (index < 0) {
      zip_source_free(src);
      return fail("the file could not be written: ");
    }
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0)
      return fail("the file could not be written: ");
  }
  // This is where the work is done: libzip reads the sources, compresses and writes, so errors
  // while making a sheet show up here. A failed close leaves the archive open, and `fail` then
  // discards it.
  if (zip_close(za) != 0) return fail("the file could not be written: ");
  for (auto& s : sources) zip_error_fini(&s->error);
  return true;
}

// A sheet of the plain data handed over row by row, its formats numbered in order.
class DataSheetCells : public SheetCells {
 public:
  explicit DataSheetCells(const Sheet& sheet) : sheet_(sheet) {
    // The largest row number is searched for once, as `lastRow` has to answer without walking the
    // cells. A sheet without cells gives 0.
    for (const auto& [ref, cell] : sheet.cells) last_ = std::max(last_, ref.row);
  }
  int lastRow() const override { return last_; }
  void row(int r, std::vector<CellItem>& out) const override {
    out.clear();
    // Cells are sorted by row and then column, so starting from column 0 finds the row's first
    // cell, and the loop stops at the next row. This gives the ascending columns that ScanSheet
    // demands.
    for (auto it = sheet_.cells.lower_bound(CellRef{r, 0}); it != sheet_.cells.end() && it->first.row == r; ++it) {
      const Cell& c = it->second;
      int format = 0;
      // A format's number is its position among the distinct formats met so far. Formats are never
      // removed, so the second pass over the sheet finds the same numbers as the scan. The search
      // is linear, so its cost grows with the number of distinct formats.
      auto known = std::find(formats_.begin(), formats_.end(), c.format);
      if (known == formats_.end()) {
        formats_.push_back(c.format);
        known = formats_.end() - 1;
      }
      format = static_cast<int>(known - formats_.begin());
      out.push_back({it->first.col, c.value.type, c.value.number, c.value.text, format, c.value.cached,
                     c.value.cachedText});
    }
  }
  const Format& format(int number) const override { return formats_[static_cast<size_t>(number)]; }

 private:
  const Sheet& sheet_;
  int last_ = 0;
  // Mutable because the const method `row` adds to it. Growth can move the elements, so a
  // reference from `format` is good only until the next call of `row`; StyleIndex uses it up at
  // once.
  mutable std::vector<Format> formats_;
};

}  // namespace

// Builds and checks everything in memory, zips it into a temporary file in the target's directory
// and renames that over the target. Each failure after the temporary file is made removes it
// again, and `error` gets a full sentence naming the path.
bool WriteXlsxStream(const std::string& path, const WorkbookOut& in, std::string& error) {
  Package package;
  try {
    BuildParts(in, package);
  } catch (const WriteError& e) {
    error = "The workbook cannot be saved as '" + path + "': " + e.what() + ".";
    return false;
  } catch (const std::bad_alloc&) {
    error = "The workbook cannot be saved as '" + path + "': out of memory.";
    return false;
  }

  const std::string dir = DirectoryOf(path);
  const std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  RemoveStaleTemporaries(dir, base);
  std::string tmp = TemporaryTemplate(dir, base);
  // mkstemp replaces the six X in `tmp` with the name it chose, so from here on `tmp` is the real
  // path. The file now exists under this process's name, and no other save can pick the same one.
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    error = "The workbook cannot be saved as '" + path + "': " + std::strerror(errno) + ".";
    return false;
  }
  // Only the name is needed from here on, as libzip opens the file by its path.
  close(fd);

  std::string why;
  if (!ZipParts(tmp, package.parts, why)) {
    unlink(tmp.c_str());
    error = "The workbook cannot be saved as '" + path + "': " + why + ".";
    return false;
  }
  // A replaced file keeps its permissions; a new one gets the usual ones.
  struct stat st {};
  mode_t mode;
  if (stat(path.c_str(), &st) == 0) {
    // Keeps the permission bits, including set-id and sticky, and drops the file type that st_mode
    // also holds.
    mode = st.st_mode & 07777;
  } else {
    // The umask can be read only by setting it, so it is set to 0 and put back at once. With a
    // umask of 022 a new file gets 0666 & ~022 = 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // mkstemp makes files that only their owner can read and write. The mode is set before the
  // rename, so the target does not appear with those narrower permissions.
  chmod(tmp.c_str(), mode);
  // Both names lie in the same directory, so the rename replaces the target in one step: another
  // program sees either the old workbook or the new one.
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    // errno is saved first, because unlink may overwrite it.
    int err = errno;
    unlink(tmp.c_str());
    error = "The workbook cannot be saved as '" + path + "': " + std::strerror(err) + ".";
    return false;
  }
  return true;
}

bool WriteXlsx(const std::string& path, const XlsxData& in, std::string& error) {
  // The row loop of the scan starts at 1, so a cell in row 0 or below would be left out silently.
  // It is caught here, where all the cells can be walked directly.
  for (const Sheet& s : in.sheets)
    for (const auto& [ref, cell] : s.cells)
      if (ref.row < 1 || ref.row > kMaxRows || ref.col < 1 || ref.col > kMaxCols) {
        error = "The workbook cannot be saved as '" + path + "': sheet '" + s.name + "' has a cell outside the grid.";
        return false;
      }
  WorkbookOut out;
  // Holds the adapters that the sheets of `out` point to, so it has to outlive the call to
  // WriteXlsxStream. The unique_ptrs keep their addresses fixed while the vector grows.
  std::vector<std::unique_ptr<DataSheetCells>> cells;
  for (const Sheet& s : in.sheets) {
    cells.push_back(std::make_unique<DataSheetCells>(s));
    // The values are given by position and have to follow the order of the fields in SheetOut.
    // Swapping fields of the same type there, such as activeRow and activeCol, would still compile
    // and mix them up.
    out.sheets.push_back({s.name, s.type, s.visibility, s.protectedContents, s.columnWidths, s.selection,
                          s.activeRow, s.activeCol, cells.back().get(), s.merged});
  }
  out.names = in.names;
  out.binaryNames = in.binaryNames;
  out.activeSheet = in.activeSheet;
  return WriteXlsxStream(path, out, error);
}

}  // namespace xlsx
