// Writing a workbook as an .xlsx package: the XML parts built with pugixml, zipped
// with libzip into a file beside the target that is then renamed over it.
#include "XlsxFile.h"
#include "XlsxParts.h"

#include <pugixml.hpp>
#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

namespace xlsx {

using namespace detail;

namespace {

// pugixml may hand over the output in several chunks, so each call appends to what is already
// there.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Starts a part with an explicit declaration node, because pugixml would otherwise write its own
// shorter one without the encoding. The namespace becomes the default one, so child elements added
// without a prefix belong to it. The returned node is a handle into `doc`, so `doc` must outlive
// it.
pugi::xml_node NewDocument(pugi::xml_document& doc, const char* root, const char* ns) {
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  decl.append_attribute("standalone") = "yes";
  auto r = doc.append_child(root);
  r.append_attribute("xmlns") = ns;
  return r;
}

std::string Serialize(const pugi::xml_document& doc) {
  StringWriter w;
  // Raw format adds no indentation or line breaks, so no stray whitespace ends up between the
  // elements.
  doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
  // The string is a member of a local object, which a plain return would copy, so it is moved out
  // explicitly.
  return std::move(w.out);
}

// Thrown for a workbook that cannot be expressed in the format and caught in WriteXlsx, which puts
// the path in front of the text and a full stop after it. Messages are therefore written as
// lower-case fragments without a final stop.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The style table of the workbook: each distinct cell format becomes one cellXfs
// entry, built from shared fonts, fills, borders and number formats.
class Styles {
 public:
  // Index 0 of every table is seeded with the default look, so a plain locked cell resolves to xf
  // 0 and WorksheetXml can leave its style attribute out. The seeds must be in place before the
  // first indexOf call, since intern hands out indexes by position.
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

  // The xf index of a cell's format; `where` names the cell for error texts.
  int indexOf(const Format& f, bool isDate, const std::string& where) {
    // "No colour" on a font and "automatic" on an interior both mean the default.
    const int fontColor = f.fontColor == kColorNone ? kColorAutomatic : f.fontColor;
    const int interior = f.interior == kColorAutomatic ? kColorNone : f.interior;
    // A negative result from PaletteRgb marks an index that is not on the palette. It is refused
    // here, before the colour can enter a table and be written by xml().
    if (fontColor != kColorAutomatic && PaletteRgb(fontColor) < 0)
      throw WriteError("cell " + where + " has a font colour index that is not on the palette");
    if (interior != kColorNone && PaletteRgb(interior) < 0)
      throw WriteError("cell " + where + " has an interior colour index that is not on the palette");
    int font = intern(fonts_, fontOrder_, std::pair{f.bold, fontColor});
    // Slot 0 of fillOrder_ stands for "no fill", but the file has a second reserved fill after it,
    // so real colours are shifted by one. The first colour used is interned at 1 and becomes fill
    // 2, the second is interned at 2 and becomes fill 3.
    int fill = interior == kColorNone ? 0 : intern(fills_, fillOrder_, interior) + 1;
    // An edge that has a line must map to one of the format's style words, because xml() writes
    // that word without checking it again.
    for (const auto& b : f.borders)
      if (b.lineStyle != kLineNone && BorderStyleWord(b).empty())
        throw WriteError("cell " + where + " has a border whose line style and weight cannot be saved");
    std::array<BorderLine, kEdgeCount> borders = f.borders;
    // Edges without a line are reset to the blank value, so that leftover settings on them do not
    // make two borders that look the same count as different entries.
    for (auto& b : borders)
      if (b.lineStyle == kLineNone) b = BorderLine{};
    int border = intern(borders_, borderOrder_, borders);
    int numFmt = 0;
    // An empty format and "General" both leave the id at 0. Any other code is looked up among the
    // built-in ids first and becomes a custom format only when that lookup gives a negative
    // result.
    if (!f.numberFormat.empty() && f.numberFormat != "General") {
      numFmt = BuiltinNumberFormatId(f.numberFormat);
      if (numFmt < 0) {
        auto it = customFormats_.find(f.numberFormat);
        // Custom ids start at 164 and follow the order of first use: the first new code gets 164,
        // the next 165. The size is read before the insertion, so it equals the number of codes
        // already stored.
        if (it == customFormats_.end())
          it = customFormats_.emplace(f.numberFormat, 164 + static_cast<int>(customFormats_.size())).first;
        numFmt = it->second;
      }
    } else if (isDate) {
      // A date is stored as a bare number, so without a date format it would show up as one. An
      // explicit format on the cell takes precedence over this default.
      numFmt = kDefaultDateFormatId;
    }
    // The tuple of part ids and the locked flag is the identity of a cell format, so two cells
    // that agree on all five share one xf.
    return intern(xfs_, xfOrder_, Xf{font, fill, border, numFmt, f.locked});
  }

  // Writes the tables in index order, because cells and xf entries refer to fonts, fills, borders
  // and formats purely by position. It must run after the last indexOf call; a format added later
  // would have an index with no entry in the part.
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
      // The automatic colour is expressed by leaving the element out, which is also why indexOf
      // folds "no colour" into it.
      if (color != kColorAutomatic) f.append_child("color").append_attribute("indexed") = IndexedOf(color);
      f.append_child("name").append_attribute("val") = "Arial";
      f.append_child("family").append_attribute("val") = 2;
    }
    auto fills = root.append_child("fills");
    // The count is one more than fillOrder_ holds, because the gray125 fill is written by hand and
    // has no slot there. With two colours in use fillOrder_ has 3 entries and the part has 4
    // fills.
    fills.append_attribute("count") = fillOrder_.size() + 1;
    fills.append_child("fill").append_child("patternFill").append_attribute("patternType") = "none";
    fills.append_child("fill").append_child("patternFill").append_attribute("patternType") = "gray125";
    // Starts at 1 because slot 0 is the "none" fill already written above. Entry i lands at
    // position i + 1, which matches the shift made in indexOf.
    for (size_t i = 1; i < fillOrder_.size(); ++i) {
      auto p = fills.append_child("fill").append_child("patternFill");
      p.append_attribute("patternType") = "solid";
      // In a solid pattern the foreground colour is the one that fills the cell, so the interior
      // colour goes into fgColor and not into bgColor.
      p.append_child("fgColor").append_attribute("indexed") = IndexedOf(fillOrder_[i]);
      p.append_child("bgColor").append_attribute("indexed") = 64;
    }
    auto borders = root.append_child("borders");
    borders.append_attribute("count") = borderOrder_.size();
    // The names are matched to the edges by position, so their order must agree with the order in
    // which Format::borders is indexed.
    static const char* kEdgeNames[kEdgeCount] = {"left", "right", "top", "bottom"};
    for (const auto& edges : borderOrder_) {
      auto b = borders.append_child("border");
      for (int e = 0; e < kEdgeCount; ++e) {
        auto edge = b.append_child(kEdgeNames[e]);
        // The edge element is still written, only empty, so each border lists all its sides in the
        // same order.
        if (edges[e].lineStyle == kLineNone) continue;
        edge.append_attribute("style") = BorderStyleWord(edges[e]).c_str();
        edge.append_child("color").append_attribute("indexed") = 64;
      }
      b.append_child("diagonal");
    }
    auto styleXfs = root.append_child("cellStyleXfs");
    styleXfs.append_attribute("count") = 1;
    // This is the single base format that every cell xf points to through xfId 0 and that the
    // "Normal" style below is tied to.
    auto sx = styleXfs.append_child("xf");
    for (const char* a : {"numFmtId", "fontId", "fillId", "borderId"}) sx.append_attribute(a) = 0;
    auto xfs = root.append_child("cellXfs");
    xfs.append_attribute("count") = xfOrder_.size();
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
      // Cells are locked by default in the format, so only an unlocked one needs a protection
      // element.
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
  // Returns the position of `key`, adding it if it is new. The current size of `order` is offered
  // as the index; emplace ignores the offer when the key exists and returns the stored one. The
  // map and the vector must grow together, as the vector position is what the file refers to. With
  // two keys stored, a new third one gets 2 and asking for it again still gives 2.
  template <typename K>
  static int intern(std::map<K, int>& index, std::vector<K>& order, const K& key) {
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

// Collects the text of all cells across the sheets, storing each distinct string once. Cells hold
// the index returned by indexOf, so xml() is only complete once every worksheet has been built.
// Adding "a", "b", "a" returns 0, 1, 0 and leaves a count of 3 and a unique count of 2.
class SharedStrings {
 public:
  int indexOf(const std::string& s) {
    // Counts every reference, repeats included, because the part states the total uses beside the
    // number of distinct strings.
    ++uses_;
    auto [it, added] = index_.emplace(s, static_cast<int>(order_.size()));
    if (added) order_.push_back(s);
    return it->second;
  }
  std::string xml() const {
    pugi::xml_document doc;
    auto root = NewDocument(doc, "sst", kNsMain);
    root.append_attribute("count") = uses_;
    root.append_attribute("uniqueCount") = order_.size();
    for (const auto& s : order_) {
      auto t = root.append_child("si").append_child("t");
      std::string text = EscapeText(s);
      // Readers may drop whitespace at the ends of a text element unless it is marked to be
      // preserved. The cast to unsigned char is needed because isspace is undefined for negative
      // values, which bytes of UTF-8 text can be.
      if (!text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                            std::isspace(static_cast<unsigned char>(text.back()))))
        t.append_attribute("xml:space") = "preserve";
      t.text().set(text.c_str());
    }
    return Serialize(doc);
  }

 private:
  std::map<std::string, int> index_;
  std::vector<std::string> order_;
  size_t uses_ = 0;
};

// Checks a sheet name of at most 31 characters, counted as UTF-8 code points and not as bytes. The
// names "", "a/b" and "'x" are all refused.
bool ValidSheetName(const std::string& name) {
  // A UTF-8 character takes at most 4 bytes, so anything above 124 bytes is too long whatever it
  // contains. The empty case must be ruled out here because front() and back() are used below.
  if (name.empty() || name.size() > 31 * 4) return false;
  size_t chars = 0;
  for (unsigned char c : name) {
    // The control character test comes first and so also catches a zero byte, which strchr would
    // otherwise find as the end of its own list.
    if (c < 0x20 || std::strchr("[]:*?/\\", c)) return false;
    // Continuation bytes have the form 10xxxxxx; counting only the others counts each character
    // once. A two-byte letter such as "é" adds 1.
    if ((c & 0xC0) != 0x80) ++chars;
  }
  return chars <= 31 && name.front() != '\'' && name.back() != '\'';
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0 can carry, so
// the others cannot be put into a part.
bool HasControlChar(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
  return false;
}

// Adds the view settings shared by all sheet types. Chart sheets pass withSelection as false
// because they have no grid, so their active cell is neither written nor checked.
void AppendSheetView(pugi::xml_node root, const Sheet& sheet, bool selected, bool withSelection) {
  auto view = root.append_child("sheetViews").append_child("sheetView");
  if (selected) view.append_attribute("tabSelected") = 1;
  view.append_attribute("workbookViewId") = 0;
  if (!withSelection) return;
  if (sheet.activeRow < 1 || sheet.activeRow > kMaxRows || sheet.activeCol < 1 || sheet.activeCol > kMaxCols)
    throw WriteError("sheet '" + sheet.name + "' has its active cell outside the grid");
  auto sel = view.append_child("selection");
  sel.append_attribute("activeCell") = CellName(sheet.activeRow, sheet.activeCol).c_str();
  std::string sqref;
  for (const auto& a : sheet.selection) {
    // Besides the grid limits, the corners must be in order, with r1 and c1 at the top left.
    if (a.r1 < 1 || a.c1 < 1 || a.r2 > kMaxRows || a.c2 > kMaxCols || a.r1 > a.r2 || a.c1 > a.c2)
      throw WriteError("sheet '" + sheet.name + "' has a selection outside the grid");
    if (!sqref.empty()) sqref += ' ';
    sqref += AreaName(a);
  }
  // With no selected areas the active cell itself is the selection, so sqref is never written
  // empty.
  if (sqref.empty()) sqref = CellName(sheet.activeRow, sheet.activeCol);
  sel.append_attribute("sqref") = sqref.c_str();
}

// Builds a worksheet or macro sheet part and, while doing so, registers its formats and texts in
// the workbook-wide tables. The children of the root are appended in the sequence the schema
// prescribes, so a new element has to be inserted at its proper place and not simply at the end.
std::string WorksheetXml(const Sheet& sheet, bool selected, Styles& styles, SharedStrings& strings) {
  pugi::xml_document doc;
  const bool macro = sheet.type == SheetType::MacroSheet;
  // A macro sheet differs only in its root element, which has a prefix of its own; the content
  // stays in the main namespace. The prefix is bound two lines below, before anything is
  // serialized.
  auto root = NewDocument(doc, macro ? "xm:macrosheet" : "worksheet", kNsMain);
  root.append_attribute("xmlns:r") = kNsRel;
  if (macro) root.append_attribute("xmlns:xm") = kNsMacro;

  // The first pass only checks positions and finds the extent, because the dimension element comes
  // before the cell data. The area always starts at A1: cells in B2 and D5 give row 5 and column
  // 4. A sheet without cells keeps lastRow at 0 and gets "A1".
  int lastRow = 0, lastCol = 0;
  for (const auto& [ref, cell] : sheet.cells) {
    if (ref.row < 1 || ref.row > kMaxRows || ref.col < 1 || ref.col > kMaxCols)
      throw WriteError("sheet '" + sheet.name + "' has a cell outside the grid");
    lastRow = std::max(lastRow, ref.row);
    lastCol = std::max(lastCol, ref.col);
  }
  root.append_child("dimension").append_attribute("ref") =
      lastRow ? AreaName(Area{1, 1, lastRow, lastCol}).c_str() : "A1";
  AppendSheetView(root, sheet, selected, true);
  root.append_child("sheetFormatPr").append_attribute("defaultRowHeight") = 12.75;

  if (!sheet.columnWidths.empty()) {
    auto cols = root.append_child("cols");
    // Neighbouring columns of equal width are joined into one range. Columns 2, 3 and 4 at width
    // 10 and column 5 at 12 give one entry for 2 to 4 and one for 5. A gap in the numbers also
    // ends a range.
    for (auto it = sheet.columnWidths.begin(); it != sheet.columnWidths.end();) {
      const int first = it->first;
      const double width = it->second;
      if (first < 1 || first > kMaxCols || !std::isfinite(width) || width < 0 || width > 255)
        throw WriteError("sheet '" + sheet.name + "' has a column width that cannot be saved");
      int last = first;
      auto next = std::next(it);
      while (next != sheet.columnWidths.end() && next->first == last + 1 && next->second == width) {
        last = next->first;
        ++next;
      }
      auto col = cols.append_child("col");
      col.append_attribute("min") = first;
      col.append_attribute("max") = last;
      col.append_attribute("width") = NumberText(width).c_str();
      col.append_attribute("customWidth") = 1;
      // `next` already points past the joined columns, so the loop header has no increment of its
      // own.
      it = next;
    }
  }

  auto data = root.append_child("sheetData");
  pugi::xml_node row;
  int rowNumber = 0;
  for (const auto& [ref, cell] : sheet.cells) {
    const std::string where = "'" + sheet.name + "'!" + CellName(ref.row, ref.col);
    // A new row element starts whenever the row number changes, so the cells of one row must
    // follow each other in sheet.cells. Rows count from 1, so the initial 0 makes the first cell
    // open a row.
    if (ref.row != rowNumber) {
      row = data.append_child("row");
      row.append_attribute("r") = ref.row;
      rowNumber = ref.row;
    }
    auto c = row.append_child("c");
    c.append_attribute("r") = CellName(ref.row, ref.col).c_str();
    const Value& v = cell.value;
    // The format is registered even for an empty cell, so a cell that has only a border or a
    // colour is kept. Index 0 is the format's default and is not written.
    int style = styles.indexOf(cell.format, v.type == ValueType::Date, where);
    if (style) c.append_attribute("s") = style;
    switch (v.type) {
      case ValueType::Empty:
        break;
      case ValueType::Number:
      case ValueType::Date:
        // Infinity and NaN have no numeric form in the file, so they are refused before the text
        // is made.
        if (!std::isfinite(v.number)) throw WriteError("cell " + where + " holds a number a workbook cannot store");
        c.append_child("v").text().set(NumberText(v.number).c_str());
        break;
      case ValueType::Bool:
        c.append_attribute("t") = "b";
        c.append_child("v").text().set(v.number != 0 ? "1" : "0");
        break;
      case ValueType::Error: {
        // For an error value the number holds the error's code; an empty text means that the code
        // is not a known one.
        std::string text = ErrorTextOf(static_cast<int>(v.number));
        if (text.empty()) throw WriteError("cell " + where + " holds an unknown error value");
        c.append_attribute("t") = "e";
        c.append_child("v").text().set(text.c_str());
        break;
      }
      case ValueType::Text:
        c.append_attribute("t") = "s";
        // The cell stores the position in the shared table and not the text itself, which is what
        // type "s" tells the reader.
        c.append_child("v").text().set(strings.indexOf(v.text));
        break;
      case ValueType::Formula: {
        std::string f = v.text;
        // The file stores formulas without the leading equals sign, so "=A1+1" becomes "A1+1". A
        // lone "=" ends up empty and is refused by the next check.
        if (!f.empty() && f.front() == '=') f.erase(0, 1);
        if (f.empty() || HasControlChar(f)) throw WriteError("cell " + where + " holds a formula that cannot be saved");
        // No cached result is written beside the formula. The workbook part asks for a full
        // calculation on load, and that is what fills in the value.
        c.append_child("f").text().set(f.c_str());
        break;
      }
    }
  }
  if (sheet.protectedContents) {
    auto p = root.append_child("sheetProtection");
    p.append_attribute("sheet") = 1;
    p.append_attribute("objects") = 1;
    p.append_attribute("scenarios") = 1;
  }
  auto margins = root.append_child("pageMargins");
  for (auto [a, v] : {std::pair{"left", 0.75}, {"right", 0.75}, {"top", 1.0}, {"bottom", 1.0}, {"header", 0.5},
                      {"footer", 0.5}})
    margins.append_attribute(a) = v;
  return Serialize(doc);
}

// Builds the sheet part for a chart sheet, which holds no chart itself but points to a drawing.
// The "rId1" used below is resolved through the relationship part that BuildParts adds for the
// same sheet number.
std::string ChartsheetXml(const Sheet& sheet, bool selected) {
  pugi::xml_document doc;
  auto root = NewDocument(doc, "chartsheet", kNsMain);
  root.append_attribute("xmlns:r") = kNsRel;
  root.append_child("sheetPr");
  AppendSheetView(root, sheet, selected, false);
  // Chart sheets protect their chart through the "content" attribute, where a worksheet uses
  // "sheet".
  if (sheet.protectedContents) root.append_child("sheetProtection").append_attribute("content") = 1;
  auto margins = root.append_child("pageMargins");
  for (auto [a, v] : {std::pair{"left", 0.75}, {"right", 0.75}, {"top", 1.0}, {"bottom", 1.0}, {"header", 0.5},
                      {"footer", 0.5}})
    margins.append_attribute(a) = v;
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

// A bar chart without series still has to name its two axes. The ids 10 and 20 tie barChart to
// catAx and valAx, and each axis names the other as the one it crosses, so these ids must be
// changed together.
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

// Makes a relationship part with one entry, always "rId1", the id that ChartsheetXml and the
// drawing text refer to. The target is relative to the folder of the part that owns it:
// "../drawings/drawing1.xml" seen from xl/chartsheets means xl/drawings/drawing1.xml.
std::string SingleRelXml(const char* type, const std::string& target) {
  pugi::xml_document doc;
  auto root = NewDocument(doc, "Relationships", kNsPkgRel);
  auto r = root.append_child("Relationship");
  r.append_attribute("Id") = "rId1";
  r.append_attribute("Type") = type;
  r.append_attribute("Target") = target.c_str();
  return Serialize(doc);
}

struct Part {
  std::string name;
  std::string data;
};

// Turns the workbook into the list of package parts in memory, throwing WriteError before any file
// is touched. Each part has to be announced twice, by a content type and by a relationship, so the
// types and relationship documents stay open while the sheets are built and are serialized at the
// end.
std::vector<Part> BuildParts(const XlsxData& in) {
  if (in.sheets.empty()) throw WriteError("a workbook needs at least one sheet");
  if (in.activeSheet < 0 || in.activeSheet >= static_cast<int>(in.sheets.size()))
    throw WriteError("the active sheet is not one of the workbook's sheets");
  for (size_t i = 0; i < in.sheets.size(); ++i) {
    if (!ValidSheetName(in.sheets[i].name))
      throw WriteError("'" + in.sheets[i].name + "' cannot be saved as a sheet name");
    // Each name is compared with those before it, ignoring case, so "Data" and "DATA" count as the
    // same name.
    for (size_t j = 0; j < i; ++j)
      if (SameNameNoCase(in.sheets[i].name, in.sheets[j].name))
        throw WriteError("two sheets are named '" + in.sheets[i].name + "'");
  }
  for (const auto& n : in.names)
    if (n.name.empty() || HasControlChar(n.name) || HasControlChar(n.refersTo))
      throw WriteError("the defined name '" + n.name + "' cannot be saved");
  for (const auto& [name, bytes] : in.binaryNames)
    if (name.empty() || HasControlChar(name)) throw WriteError("the binary name '" + name + "' cannot be saved");

  Styles styles;
  SharedStrings strings;
  std::vector<Part> parts;
  // The slot is reserved now because every later part adds to the content types. It must remain
  // element 0, since the end of the function fills it in by that index.
  parts.push_back({"[Content_Types].xml", {}});  // filled in last, first in the archive

  pugi::xml_document types;
  auto typesRoot = NewDocument(types, "Types", kNsContentTypes);
  auto addDefault = [&](const char* ext, const char* type) {
    auto d = typesRoot.append_child("Default");
    d.append_attribute("Extension") = ext;
    d.append_attribute("ContentType") = type;
  };
  // Part names in the content types start with a slash, while the names in the archive do not, so
  // it is added here.
  auto addOverride = [&](const std::string& part, const char* type) {
    auto o = typesRoot.append_child("Override");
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
  // The binary names are kept in a separate part that hangs off the package root and not off the
  // workbook. The part is left out altogether when there are none.
  if (!in.binaryNames.empty()) {
    addRel(relsRoot, "rId2", kRelBinaryNames, kBinaryNamesPart);
    addOverride(kBinaryNamesPart, kCtBinaryNames);
    pugi::xml_document bin;
    auto root = NewDocument(bin, "binaryNames", kNsBinaryNames);
    for (const auto& [name, bytes] : in.binaryNames) {
      auto n = root.append_child("binaryName");
      n.append_attribute("name") = name.c_str();
      // The bytes can have any value, so they are stored as Base64 to survive as XML text.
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
  // Files are numbered separately for each sheet type, while relationship ids follow the overall
  // position. For a worksheet, a chart and a worksheet, the files are worksheets/sheet1,
  // chartsheets/sheet1 and worksheets/sheet2, with the ids rId1, rId2 and rId3.
  int counts[3] = {0, 0, 0};
  for (size_t i = 0; i < in.sheets.size(); ++i) {
    const Sheet& s = in.sheets[i];
    const std::string rid = "rId" + std::to_string(i + 1);
    const bool selected = static_cast<int>(i) == in.activeSheet;
    std::string target;
    switch (s.type) {
      case SheetType::Worksheet:
        target = "worksheets/sheet" + std::to_string(++counts[0]) + ".xml";
        addRel(wbRelsRoot, rid, kRelWorksheet, target);
        addOverride("xl/" + target, "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
        parts.push_back({"xl/" + target, WorksheetXml(s, selected, styles, strings)});
        break;
      case SheetType::Chart:
        // The chart sheet part has no cell data, so cells found on one are reported instead of
        // being dropped silently.
        if (!s.cells.empty()) throw WriteError("the chart sheet '" + s.name + "' cannot hold cells");
        target = "chartsheets/sheet" + std::to_string(++counts[1]) + ".xml";
        addRel(wbRelsRoot, rid, kRelChartsheet, target);
        addOverride("xl/" + target, "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml");
        parts.push_back({"xl/" + target, ChartsheetXml(s, selected)});
        {
          // A chart sheet needs a chain of parts: sheet, drawing and chart, with a relationship
          // part for each of the two links. All of them share the sheet's number, so charts of
          // different sheets do not collide.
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
      case SheetType::MacroSheet:
        target = "macrosheets/sheet" + std::to_string(++counts[2]) + ".xml";
        addRel(wbRelsRoot, rid, kRelMacrosheet, target);
        addOverride("xl/" + target, "application/vnd.ms-excel.macrosheet+xml");
        parts.push_back({"xl/" + target, WorksheetXml(s, selected, styles, strings)});
        break;
    }
    // The r:id must be the same string that was given to addRel above, as it is the only link
    // between the listed sheet and its file. The order of these nodes is the order of the tabs,
    // which activeTab counts from 0.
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
      if (n.hidden) d.append_attribute("hidden") = 1;
      // As with cell formulas, the leading equals sign is not part of the stored text.
      std::string refersTo = n.refersTo;
      if (!refersTo.empty() && refersTo.front() == '=') refersTo.erase(0, 1);
      d.text().set(refersTo.c_str());
    }
  }
  auto calc = wbRoot.append_child("calcPr");
  calc.append_attribute("calcId") = 0;
  // Needed because formula cells are written without results; it makes the application compute
  // them when the workbook is opened.
  calc.append_attribute("fullCalcOnLoad") = 1;

  const size_t n = in.sheets.size();
  // The ids after the sheets are used here, so they cannot clash with rId1 to rIdN. With three
  // sheets the styles get rId4 and the shared strings rId5.
  addRel(wbRelsRoot, "rId" + std::to_string(n + 1), kRelStyles, "styles.xml");
  addOverride("xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml");
  addRel(wbRelsRoot, "rId" + std::to_string(n + 2), kRelSharedStrings, "sharedStrings.xml");
  addOverride("xl/sharedStrings.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml");

  parts.push_back({"_rels/.rels", Serialize(rels)});
  parts.push_back({"xl/workbook.xml", Serialize(wb)});
  parts.push_back({"xl/_rels/workbook.xml.rels", Serialize(wbRels)});
  // The two tables can only be written now, because building the worksheets above is what filled
  // them.
  parts.push_back({"xl/styles.xml", styles.xml()});
  parts.push_back({"xl/sharedStrings.xml", strings.xml()});
  parts[0].data = Serialize(types);
  return parts;
}

// Gives "." for a bare file name, "/" for a file directly in the root and otherwise everything
// before the last slash, so "a/b.xlsx" gives "a".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes the parts as a zip at `tmp` (an existing empty file).
bool ZipParts(const std::string& tmp, const std::vector<Part>& parts, std::string& error) {
  int code = 0;
  zip_t* za = zip_open(tmp.c_str(), ZIP_TRUNCATE, &code);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    error = std::string("the file could not be created: ") + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  for (const auto& p : parts) {
    // libzip reads the data only when the archive is closed and is to free it itself, so it gets a
    // malloc copy of its own. One byte is requested for an empty part because malloc(0) may return
    // null, which would look like a lack of memory.
    void* copy = std::malloc(p.data.size() ? p.data.size() : 1);
    if (!copy) {
      zip_discard(za);
      error = "out of memory";
      return false;
    }
    std::memcpy(copy, p.data.data(), p.data.size());
    // The last argument passes ownership of the copy to the source. Only if this call fails is the
    // copy still ours to free.
    zip_source_t* src = zip_source_buffer(za, copy, p.data.size(), 1);
    if (!src) {
      std::free(copy);
      error = std::string("the file could not be written: ") + zip_strerror(za);
      zip_discard(za);
      return false;
    }
    // Once added, the source belongs to the archive. If adding fails it is still ours, and freeing
    // it also releases the copy it holds.
    if (zip_file_add(za, p.name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(src);
      // The message is taken before zip_discard, because it belongs to the archive handle that the
      // discard frees.
      error = std::string("the file could not be written: ") + zip_strerror(za);
      zip_discard(za);
      return false;
    }
  }
  // The actual writing happens here, so a full disk shows up at this point. A failed close leaves
  // the archive open, which is why it still has to be discarded.
  if (zip_close(za) != 0) {
    error = std::string("the file could not be written: ") + zip_strerror(za);
    zip_discard(za);
    return false;
  }
  return true;
}

}  // namespace

// Saves the workbook so that the target is either fully replaced or left as it was: everything is
// built in memory, zipped to a temporary file and then renamed. On failure it returns false with a
// complete sentence in `error`.
bool WriteXlsx(const std::string& path, const XlsxData& in, std::string& error) {
  std::vector<Part> parts;
  try {
    parts = BuildParts(in);
  } catch (const WriteError& e) {
    error = "The workbook cannot be saved as '" + path + "': " + e.what() + ".";
    return false;
  } catch (const std::bad_alloc&) {
    error = "The workbook cannot be saved as '" + path + "': out of memory.";
    return false;
  }

  const std::string dir = DirectoryOf(path);
  const std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  // The temporary file sits in the target's own directory because rename works only within one
  // file system. The leading dot hides it from ordinary listings.
  std::string tmp = dir + "/." + base + ".XXXXXX";
  // mkstemp replaces the X characters in place, so from here on `tmp` holds the real name.
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    error = "The workbook cannot be saved as '" + path + "': " + std::strerror(errno) + ".";
    return false;
  }
  // Only the reserved name is needed, as libzip opens the file again by its path.
  close(fd);

  std::string why;
  if (!ZipParts(tmp, parts, why)) {
    unlink(tmp.c_str());
    error = "The workbook cannot be saved as '" + path + "': " + why + ".";
    return false;
  }
  // A replaced file keeps its permissions; a new one gets the usual ones.
  struct stat st {};
  mode_t mode;
  if (stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives a
    // new file the mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // mkstemp creates files that only the owner can read and write, so the mode is set before the
  // file appears under its final name.
  chmod(tmp.c_str(), mode);
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    // errno is saved first because unlink may overwrite it.
    int err = errno;
    unlink(tmp.c_str());
    error = "The workbook cannot be saved as '" + path + "': " + std::strerror(err) + ".";
    return false;
  }
  return true;
}

}  // namespace xlsx
