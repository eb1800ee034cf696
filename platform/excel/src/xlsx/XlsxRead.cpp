// Reading a workbook from an .xlsx package, whether written here or by another
// program: the parts are found through the package's relationships.
#include "XlsxFile.h"
#include "XlsxNames.h"
#include "XlsxParts.h"

#include <pugixml.hpp>
#include <zip.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace xlsx {

using namespace detail;

namespace {

class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A part larger than this is taken for a damaged (or hostile) archive.
constexpr zip_uint64_t kMaxPartSize = 512ull << 20;

std::string_view LocalName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

pugi::xml_node Child(pugi::xml_node n, std::string_view local) {
  for (auto c : n.children())
    if (c.type() == pugi::node_element && LocalName(c.name()) == local) return c;
  return {};
}

template <typename F>
void ForEach(pugi::xml_node n, std::string_view local, F f) {
  for (auto c : n.children())
    if (c.type() == pugi::node_element && LocalName(c.name()) == local) f(c);
}

// The relationship id attribute (r:id under whatever prefix the file uses).
std::string RelId(pugi::xml_node n) {
  for (auto a : n.attributes()) {
    std::string_view name = a.name();
    if (name.size() > 3 && name.substr(name.size() - 3) == ":id") return a.value();
  }
  return {};
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool TrueAttr(pugi::xml_attribute a) {
  std::string_view v = a.value();
  return v == "1" || v == "true";
}

class Package {
 public:
  explicit Package(zip_t* za) : za_(za) {}
  ~Package() { zip_discard(za_); }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  bool has(const std::string& part) const { return zip_name_locate(za_, part.c_str(), ZIP_FL_NOCASE) >= 0; }

  std::string read(const std::string& part) const {
    zip_int64_t index = zip_name_locate(za_, part.c_str(), ZIP_FL_NOCASE);
    if (index < 0) throw ReadError("the part '" + part + "' is missing");
    zip_stat_t st;
    if (zip_stat_index(za_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
      throw ReadError("the part '" + part + "' cannot be read");
    if (st.size > kMaxPartSize) throw ReadError("the part '" + part + "' is too large");
    zip_file_t* f = zip_fopen_index(za_, static_cast<zip_uint64_t>(index), 0);
    if (!f) throw ReadError("the part '" + part + "' cannot be read: " + zip_strerror(za_));
    std::string data(st.size, '\0');
    zip_int64_t got = data.empty() ? 0 : zip_fread(f, data.data(), data.size());
    // Reading on to the end is what checks the part's checksum.
    char extra;
    bool atEnd = zip_fread(f, &extra, 1) == 0;
    bool ok = got == static_cast<zip_int64_t>(data.size()) && atEnd;
    std::string why = ok ? "" : zip_file_strerror(f);
    zip_fclose(f);
    if (!ok) throw ReadError("the part '" + part + "' is damaged" + (why.empty() ? "" : ": " + why));
    return data;
  }

  void parse(const std::string& part, pugi::xml_document& doc) const {
    std::string data = read(part);
    auto r = doc.load_buffer(data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r) throw ReadError("the part '" + part + "' is not well-formed XML (" + r.description() + ")");
  }

 private:
  zip_t* za_;
};

struct Rel {
  std::string type;
  std::string target;  // part name, resolved
};

// The relationships part of `source` ("" for the package itself).
std::string RelsPartOf(const std::string& source) {
  size_t slash = source.rfind('/');
  std::string dir = slash == std::string::npos ? "" : source.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? source : source.substr(slash + 1);
  return dir + "_rels/" + file + ".rels";
}

std::string ResolveTarget(const std::string& source, const std::string& target) {
  std::vector<std::string> segs;
  if (target.empty() || target.front() != '/') {
    size_t slash = source.rfind('/');
    std::string dir = slash == std::string::npos ? "" : source.substr(0, slash);
    size_t start = 0;
    while (start < dir.size()) {
      size_t end = dir.find('/', start);
      if (end == std::string::npos) end = dir.size();
      segs.push_back(dir.substr(start, end - start));
      start = end + 1;
    }
  }
  size_t start = 0;
  while (start <= target.size()) {
    size_t end = target.find('/', start);
    if (end == std::string::npos) end = target.size();
    std::string seg = target.substr(start, end - start);
    if (seg == "..") {
      if (!segs.empty()) segs.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segs.push_back(seg);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& s : segs) out += (out.empty() ? "" : "/") + s;
  return out;
}

std::map<std::string, Rel> ReadRels(const Package& pkg, const std::string& source) {
  std::map<std::string, Rel> rels;
  const std::string part = RelsPartOf(source);
  if (!pkg.has(part)) return rels;
  pugi::xml_document doc;
  pkg.parse(part, doc);
  ForEach(doc.document_element(), "Relationship", [&](pugi::xml_node r) {
    if (std::string_view(r.attribute("TargetMode").value()) == "External") return;
    rels[r.attribute("Id").value()] = {r.attribute("Type").value(), ResolveTarget(source, r.attribute("Target").value())};
  });
  return rels;
}

bool TypeEndsWith(const std::string& type, std::string_view suffix) {
  return type.size() >= suffix.size() && type.compare(type.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Text of a string item: a plain <t>, or the runs of rich text (phonetic runs left out).
std::string ItemText(pugi::xml_node si) {
  std::string text;
  for (auto c : si.children()) {
    if (c.type() != pugi::node_element) continue;
    auto local = LocalName(c.name());
    if (local == "t") {
      text += c.text().get();
    } else if (local == "r") {
      if (auto t = Child(c, "t")) text += t.text().get();
    }
  }
  return UnescapeText(text);
}

int ColorIndexOf(pugi::xml_node color, int fallback) {
  if (!color) return fallback;
  if (auto a = color.attribute("indexed")) {
    int ci = ColorIndexOfIndexed(a.as_int(-1));
    return ci > 0 ? ci : fallback;
  }
  if (auto a = color.attribute("rgb")) {
    std::string v = a.value();
    if (v.size() == 8) v = v.substr(2);
    if (v.size() != 6) return fallback;
    char* end = nullptr;
    long rgb = std::strtol(v.c_str(), &end, 16);
    if (*end) return fallback;
    return NearestColorIndex(static_cast<int>(rgb));
  }
  return fallback;  // automatic, or a theme colour this palette cannot name
}

struct StyleTable {
  std::vector<Format> xfs;
  std::vector<bool> dateXfs;
};

StyleTable ReadStyles(const Package& pkg, const std::string& part) {
  StyleTable table;
  pugi::xml_document doc;
  pkg.parse(part, doc);
  auto root = doc.document_element();

  std::map<int, std::string> customFormats;
  ForEach(Child(root, "numFmts"), "numFmt", [&](pugi::xml_node n) {
    customFormats[n.attribute("numFmtId").as_int(-1)] = n.attribute("formatCode").value();
  });

  std::vector<std::pair<bool, int>> fonts;
  ForEach(Child(root, "fonts"), "font", [&](pugi::xml_node f) {
    auto b = Child(f, "b");
    bool bold = b && (!b.attribute("val") || TrueAttr(b.attribute("val")));
    fonts.push_back({bold, ColorIndexOf(Child(f, "color"), kColorAutomatic)});
  });

  std::vector<int> fills;
  ForEach(Child(root, "fills"), "fill", [&](pugi::xml_node f) {
    auto p = Child(f, "patternFill");
    std::string_view pattern = p.attribute("patternType").value();
    if (!p || pattern.empty() || pattern == "none")
      fills.push_back(kColorNone);
    else
      fills.push_back(ColorIndexOf(Child(p, "fgColor"), kColorNone));
  });

  std::vector<std::array<BorderLine, kEdgeCount>> borders;
  ForEach(Child(root, "borders"), "border", [&](pugi::xml_node b) {
    std::array<BorderLine, kEdgeCount> edges{};
    static const char* kNames[kEdgeCount][2] = {{"left", "start"}, {"right", "end"}, {"top", "top"}, {"bottom", "bottom"}};
    for (int e = 0; e < kEdgeCount; ++e) {
      auto node = Child(b, kNames[e][0]);
      if (!node) node = Child(b, kNames[e][1]);
      if (auto line = BorderLineOf(node.attribute("style").value())) edges[e] = *line;
    }
    borders.push_back(edges);
  });

  ForEach(Child(root, "cellXfs"), "xf", [&](pugi::xml_node x) {
    Format f;
    size_t font = x.attribute("fontId").as_uint(0), fill = x.attribute("fillId").as_uint(0),
           border = x.attribute("borderId").as_uint(0);
    if (font < fonts.size()) {
      f.bold = fonts[font].first;
      f.fontColor = fonts[font].second;
    }
    if (fill < fills.size()) f.interior = fills[fill];
    if (border < borders.size()) f.borders = borders[border];
    if (auto p = Child(x, "protection"); p && p.attribute("locked")) f.locked = TrueAttr(p.attribute("locked"));
    int id = x.attribute("numFmtId").as_int(0);
    std::string code;
    if (auto it = customFormats.find(id); it != customFormats.end())
      code = it->second;
    else if (const char* b = BuiltinNumberFormat(id))
      code = b;
    bool date = IsDateFormat(id, code);
    // General and the default short date read back as no format of their own.
    if (id != 0 && !(date && code == BuiltinNumberFormat(kDefaultDateFormatId)) && code != "General")
      f.numberFormat = code;
    table.xfs.push_back(f);
    table.dateXfs.push_back(date);
  });
  return table;
}

// Days from 1899-12-30 to a civil date, for ISO dates in cells.
double SerialOf(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = static_cast<long>(era) * 146097 + doe - 719468;  // since 1970-01-01
  return static_cast<double>(days + 25569);
}

bool ParseIsoDate(const std::string& s, double& serial) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  int n = std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &sec);
  if (n < 3 || mo < 1 || mo > 12 || d < 1 || d > 31) return false;
  serial = SerialOf(y, mo, d) + (h * 3600 + mi * 60 + sec) / 86400.0;
  return true;
}

void ReadCells(pugi::xml_node root, Sheet& sheet, const std::vector<std::string>& strings, const StyleTable& styles) {
  if (auto cols = Child(root, "cols")) {
    ForEach(cols, "col", [&](pugi::xml_node c) {
      auto width = c.attribute("width");
      if (!width) return;
      int lo = c.attribute("min").as_int(0), hi = c.attribute("max").as_int(0);
      double w = width.as_double(-1);
      if (lo < 1 || hi < lo || w < 0 || !std::isfinite(w)) return;
      for (int col = lo; col <= std::min(hi, kMaxCols); ++col) sheet.columnWidths[col] = w;
    });
  }
  if (auto views = Child(root, "sheetViews")) {
    if (auto sel = Child(Child(views, "sheetView"), "selection")) {
      if (auto active = ParseCellName(sel.attribute("activeCell").value());
          active && active->row <= kMaxRows && active->col <= kMaxCols) {
        sheet.activeRow = active->row;
        sheet.activeCol = active->col;
      }
      std::string sqref = sel.attribute("sqref").value();
      std::vector<Area> areas;
      bool ok = true;
      for (size_t start = 0; start < sqref.size();) {
        size_t end = sqref.find(' ', start);
        if (end == std::string::npos) end = sqref.size();
        if (end > start) {
          auto a = ParseAreaName(std::string_view(sqref).substr(start, end - start));
          if (!a || a->r2 > kMaxRows || a->c2 > kMaxCols) ok = false;
          else areas.push_back(*a);
        }
        start = end + 1;
      }
      if (ok && !(areas.size() == 1 && areas[0] == Area{sheet.activeRow, sheet.activeCol, sheet.activeRow,
                                                          sheet.activeCol}))
        sheet.selection = std::move(areas);
    }
  }
  if (auto p = Child(root, "sheetProtection")) sheet.protectedContents = TrueAttr(p.attribute("sheet"));

  int rowNumber = 0;
  ForEach(Child(root, "sheetData"), "row", [&](pugi::xml_node row) {
    rowNumber = row.attribute("r") ? row.attribute("r").as_int(0) : rowNumber + 1;
    if (rowNumber < 1) throw ReadError("sheet '" + sheet.name + "' has a row with a bad number");
    int colNumber = 0;
    ForEach(row, "c", [&](pugi::xml_node c) {
      int r = rowNumber;
      if (auto ref = c.attribute("r")) {
        auto pos = ParseCellName(ref.value());
        if (!pos) throw ReadError("sheet '" + sheet.name + "' has a cell with the bad reference '" +
                                  std::string(ref.value()) + "'");
        r = pos->row;
        colNumber = pos->col;
      } else {
        ++colNumber;
      }
      if (r > kMaxRows || colNumber > kMaxCols)
        throw ReadError("sheet '" + sheet.name + "' has the cell " + CellName(r, colNumber) +
                        ", outside the 16384 by 256 grid");
      Cell cell;
      bool isDate = false;
      if (auto s = c.attribute("s")) {
        size_t xf = s.as_uint(0);
        if (xf == 0 && styles.xfs.empty()) {
          // the default style of a file without a style table
        } else if (xf >= styles.xfs.size()) throw ReadError("sheet '" + sheet.name + "' refers to a missing cell style");
        else {
          cell.format = styles.xfs[xf];
          isDate = styles.dateXfs[xf];
        }
      }
      std::string_view type = c.attribute("t").value();
      auto f = Child(c, "f");
      auto v = Child(c, "v");
      std::string vtext = v.text().get();
      Value& val = cell.value;
      if (f && *f.text().get()) {
        val = {ValueType::Formula, 0, "=" + std::string(f.text().get())};
      } else if (type == "s") {
        if (!v) {
        } else {
          char* end = nullptr;
          unsigned long index = std::strtoul(vtext.c_str(), &end, 10);
          if (vtext.empty() || *end || index >= strings.size())
            throw ReadError("sheet '" + sheet.name + "' refers to a missing shared string");
          val = {ValueType::Text, 0, strings[index]};
        }
      } else if (type == "inlineStr") {
        if (auto is = Child(c, "is")) val = {ValueType::Text, 0, ItemText(is)};
      } else if (type == "str") {
        if (v) val = {ValueType::Text, 0, UnescapeText(vtext)};
      } else if (type == "b") {
        if (v) val = {ValueType::Bool, vtext == "1" || vtext == "true" ? 1.0 : 0.0, {}};
      } else if (type == "e") {
        if (v) {
          int code = ErrorNumberOf(vtext);
          val = {ValueType::Error, static_cast<double>(code ? code : 2042), {}};
        }
      } else if (type == "d") {
        double serial = 0;
        if (v && ParseIsoDate(vtext, serial)) val = {ValueType::Date, serial, {}};
        else if (v) val = {ValueType::Text, 0, vtext};
      } else if (type.empty() || type == "n") {
        if (v && !vtext.empty()) {
          double d = 0;
          if (!ParseNumber(vtext, d))
            throw ReadError("sheet '" + sheet.name + "' has the cell " + CellName(r, colNumber) +
                            " with the bad number '" + vtext + "'");
          val = {isDate ? ValueType::Date : ValueType::Number, d, {}};
        }
      } else {
        throw ReadError("sheet '" + sheet.name + "' has a cell of the unknown type '" + std::string(type) + "'");
      }
      if (val.type != ValueType::Empty || cell.format != Format{}) sheet.cells[{r, colNumber}] = std::move(cell);
    });
  });
}

XlsxData ReadPackage(const Package& pkg) {
  if (!pkg.has("[Content_Types].xml")) throw ReadError("it is not a workbook: it has no content types");
  {
    pugi::xml_document types;
    pkg.parse("[Content_Types].xml", types);
  }
  auto rootRels = ReadRels(pkg, "");
  std::string workbookPart;
  for (const auto& [id, rel] : rootRels)
    if (TypeEndsWith(rel.type, "/officeDocument")) workbookPart = rel.target;
  if (workbookPart.empty()) throw ReadError("it is not a workbook: it has no workbook part");

  pugi::xml_document wb;
  pkg.parse(workbookPart, wb);
  auto wbRoot = wb.document_element();
  if (LocalName(wbRoot.name()) != "workbook") throw ReadError("it is not a workbook: its main part is not one");
  auto wbRels = ReadRels(pkg, workbookPart);

  std::vector<std::string> strings;
  StyleTable styles;
  for (const auto& [id, rel] : wbRels) {
    if (TypeEndsWith(rel.type, "/sharedStrings")) {
      pugi::xml_document sst;
      pkg.parse(rel.target, sst);
      ForEach(sst.document_element(), "si", [&](pugi::xml_node si) { strings.push_back(ItemText(si)); });
    } else if (TypeEndsWith(rel.type, "/styles")) {
      styles = ReadStyles(pkg, rel.target);
    }
  }

  XlsxData data;
  ForEach(Child(wbRoot, "sheets"), "sheet", [&](pugi::xml_node s) {
    Sheet sheet;
    sheet.name = s.attribute("name").value();
    if (sheet.name.empty()) throw ReadError("a sheet has no name");
    if (auto fault = SheetNameFault(sheet.name); !fault.empty())
      throw ReadError("the sheet name '" + sheet.name + "' " + fault);
    for (const auto& other : data.sheets)
      if (SameNameNoCase(other.name, sheet.name)) throw ReadError("two sheets are named '" + sheet.name + "'");
    std::string_view state = s.attribute("state").value();
    sheet.visibility = state == "hidden" ? Visibility::Hidden
                       : state == "veryHidden" ? Visibility::VeryHidden
                                               : Visibility::Visible;
    auto rel = wbRels.find(RelId(s));
    if (rel == wbRels.end()) throw ReadError("the sheet '" + sheet.name + "' has no part");
    const std::string& type = rel->second.type;
    if (TypeEndsWith(type, "/worksheet"))
      sheet.type = SheetType::Worksheet;
    else if (TypeEndsWith(type, "/chartsheet"))
      sheet.type = SheetType::Chart;
    else if (TypeEndsWith(type, "/xlMacrosheet") || TypeEndsWith(type, "/macrosheet"))
      sheet.type = SheetType::MacroSheet;
    else
      throw ReadError("the sheet '" + sheet.name + "' is of a kind that is not supported");
    pugi::xml_document part;
    pkg.parse(rel->second.target, part);
    auto root = part.document_element();
    if (sheet.type == SheetType::Chart) {
      if (auto p = Child(root, "sheetProtection")) sheet.protectedContents = TrueAttr(p.attribute("content"));
    } else {
      ReadCells(root, sheet, strings, styles);
    }
    data.sheets.push_back(std::move(sheet));
  });
  if (data.sheets.empty()) throw ReadError("the workbook has no sheets");

  if (auto view = Child(Child(wbRoot, "bookViews"), "workbookView")) {
    int active = view.attribute("activeTab").as_int(0);
    if (active >= 0 && active < static_cast<int>(data.sheets.size())) data.activeSheet = active;
  }

  ForEach(Child(wbRoot, "definedNames"), "definedName", [&](pugi::xml_node n) {
    if (n.attribute("localSheetId")) return;  // names local to a sheet are not kept
    DefinedName name;
    name.name = n.attribute("name").value();
    name.refersTo = "=" + std::string(n.text().get());
    name.hidden = TrueAttr(n.attribute("hidden"));
    if (name.name.empty()) return;
    if (auto fault = DefinedNameFault(name.name, name.refersTo); !fault.empty())
      throw ReadError("the defined name '" + name.name + "' " + fault);
    data.names.push_back(std::move(name));
  });

  for (const auto& [id, rel] : rootRels) {
    if (rel.type != kRelBinaryNames) continue;
    pugi::xml_document bin;
    pkg.parse(rel.target, bin);
    ForEach(bin.document_element(), "binaryName", [&](pugi::xml_node n) {
      std::vector<unsigned char> bytes;
      if (!Base64Decode(n.text().get(), bytes)) throw ReadError("the binary names part is damaged");
      std::string name = n.attribute("name").value();
      if (auto fault = BinaryNameFault(name); !fault.empty())
        throw ReadError("the binary name '" + name + "' " + fault);
      data.binaryNames[name] = std::move(bytes);
    });
  }
  return data;
}

}  // namespace

bool ReadXlsx(const std::string& path, XlsxData& out, std::string& error) {
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    std::string why = code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS
                          ? "it is not a workbook file, or it is damaged (not a readable zip archive)"
                          : zip_error_strerror(&ze);
    zip_error_fini(&ze);
    error = "'" + path + "' cannot be opened: " + why + ".";
    return false;
  }
  Package pkg(za);
  try {
    XlsxData data = ReadPackage(pkg);
    out = std::move(data);
    return true;
  } catch (const ReadError& e) {
    error = "'" + path + "' cannot be opened: " + e.what() + ".";
  } catch (const std::bad_alloc&) {
    error = "'" + path + "' cannot be opened: out of memory.";
  }
  return false;
}

}  // namespace xlsx
