// Reading a workbook from an .xlsx package, whether written here or by another
// program: the parts are found through the package's relationships. Sheets and
// shared strings, the parts that grow with the grid, are read as XML streams straight
// out of the archive; the small parts are read whole.
#include "XlsxFile.h"
#include "XlsxNames.h"
#include "XlsxParts.h"
#include "XlsxStream.h"
#include "XmlReadStream.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace xlsx {

using namespace detail;

namespace {

// Reads a workbook package into plain data, refusing damaged or oversized input by throwing an
// error that the outermost function turns into a sentence for the caller. Relationships lead from
// the package to the workbook part and on to its sheets. Shared strings and styles are loaded
// before the sheets, since cells refer to both by index. Sheet cells go either into the sheet's
// map or to a caller's sink as they are read. Content that the data cannot hold is collected along
// the way and reported as dropped, and limits are checked before and during expansion.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Cuts a namespace prefix, so "x:row" and "row" both give "row" whatever prefix the file chose.
// The result points into the given text and must not outlive it.
std::string_view LocalName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

pugi::xml_node Child(pugi::xml_node n, std::string_view local) {
  // Looks at direct children and returns the first match. With no match it returns a null node, on
  // which pugixml lookups give empty results, so calls can be chained without checks.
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
    // The colon is part of the test, so a plain "id" or "sheetId" does not match.
    if (name.size() > 3 && name.substr(name.size() - 3) == ":id") return a.value();
  }
  return {};
}

// Compares byte by byte and requires equal lengths; used to find two sheets whose names differ
// only in case.
bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool TrueAttr(pugi::xml_attribute a) {
  // A missing attribute has an empty value in pugixml and so counts as false.
  std::string_view v = a.value();
  return v == "1" || v == "true";
}

class Package {
 public:
  explicit Package(zip_t* za) : za_(za) {}
  // The package owns the archive handle and closes it without writing. It cannot be copied,
  // because two owners would close the same handle twice.
  ~Package() { zip_discard(za_); }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  bool has(const std::string& part) const { return zip_name_locate(za_, part.c_str(), ZIP_FL_NOCASE) >= 0; }

  // The size the archive says the part expands to; 0 when it has no such part.
  zip_uint64_t statedSize(const std::string& part) const {
    zip_int64_t index = zip_name_locate(za_, part.c_str(), ZIP_FL_NOCASE);
    zip_stat_t st;
    // A missing part counts as 0 here, so the total over all sheets can be formed first; streaming
    // the part later reports it as missing.
    if (index < 0 || zip_stat_index(za_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
      return 0;
    return st.size;
  }

  // Feeds the part's bytes to `sink` in pieces, refusing it when it says or turns
  // out to be larger than `limit`. Reading on to the end is what checks the part's
  // checksum.
  template <typename Sink>
  void stream(const std::string& part, zip_uint64_t limit, Sink sink) const {
    zip_int64_t index = zip_name_locate(za_, part.c_str(), ZIP_FL_NOCASE);
    if (index < 0) throw ReadError("the part '" + part + "' is missing");
    zip_stat_t st;
    if (zip_stat_index(za_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
      throw ReadError("the part '" + part + "' cannot be read");
    // The stated size is checked before any byte is expanded. That size may be false, so the loop
    // below counts the real bytes as well.
    if (st.size > limit) throw ReadError(TooLarge(part, limit));
    zip_file_t* f = zip_fopen_index(za_, static_cast<zip_uint64_t>(index), 0);
    if (!f) throw ReadError("the part '" + part + "' cannot be read: " + zip_strerror(za_));
    // Closes the entry on every way out, including an exception thrown by the sink.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(f, zip_fclose);
    std::vector<char> buffer(64 << 10);
    zip_uint64_t total = 0;
    for (;;) {
      zip_int64_t got = zip_fread(f, buffer.data(), buffer.size());
      if (got < 0) throw ReadError("the part '" + part + "' is damaged: " + zip_file_strerror(f));
      if (got == 0) break;
      // The total is updated and tested before the sink sees the piece, so the sink is not handed
      // bytes beyond the limit or the stated size.
      total += static_cast<zip_uint64_t>(got);
      if (total > limit) throw ReadError(TooLarge(part, limit));
      if (total > st.size) throw ReadError("the part '" + part + "' is damaged: it is longer than it says");
      sink(buffer.data(), static_cast<size_t>(got));
    }
    if (total != st.size) throw ReadError("the part '" + part + "' is damaged: it is shorter than it says");
  }

  std::string read(const std::string& part, zip_uint64_t limit = kMaxOtherPartBytes) const {
    std::string data;
    stream(part, limit, [&](const char* bytes, size_t n) { data.append(bytes, n); });
    return data;
  }

  void parse(const std::string& part, pugi::xml_document& doc) const {
    std::string data = read(part);
    // By default pugixml drops text made only of white space; this flag keeps it where it is the
    // sole content of its element. The buffer is copied, so the string may go when this returns.
    auto r = doc.load_buffer(data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r) throw ReadError("the part '" + part + "' is not well-formed XML (" + r.description() + ")");
  }

 private:
  static std::string TooLarge(const std::string& part, zip_uint64_t limit) {
    // Shifting by 20 turns bytes into megabytes: 16777216 gives 16.
    return "the part '" + part + "' expands to more than " + std::to_string(limit >> 20) +
           " MB, more than a workbook of the 16384 by 256 grid holds";
  }

  zip_t* za_;
};

struct Rel {
  std::string type;
  std::string target;  // part name, resolved
};

// The relationships part of `source` ("" for the package itself).
std::string RelsPartOf(const std::string& source) {
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the empty source gives
  // "_rels/.rels".
  size_t slash = source.rfind('/');
  std::string dir = slash == std::string::npos ? "" : source.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? source : source.substr(slash + 1);
  return dir + "_rels/" + file + ".rels";
}

std::string ResolveTarget(const std::string& source, const std::string& target) {
  // A relative target starts from the folder of its source, one with a leading slash from the
  // package root. From "xl/worksheets/sheet1.xml", the target "../drawings/drawing1.xml" first
  // drops "worksheets" and becomes "xl/drawings/drawing1.xml".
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
      // Steps above the root are ignored, so the result stays a name inside the package.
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
  // A part without relationships has no such file, so this gives an empty map and is not an error.
  // Callers decide what must be there.
  if (!pkg.has(part)) return rels;
  pugi::xml_document doc;
  pkg.parse(part, doc);
  ForEach(doc.document_element(), "Relationship", [&](pugi::xml_node r) {
    // An external target lies outside the archive, so it must not be resolved as a part name.
    if (std::string_view(r.attribute("TargetMode").value()) == "External") return;
    rels[r.attribute("Id").value()] = {r.attribute("Type").value(), ResolveTarget(source, r.attribute("Target").value())};
  });
  return rels;
}

bool TypeEndsWith(const std::string& type, std::string_view suffix) {
  // Comparing the tail alone accepts the transitional and the strict form of a relationship type,
  // which differ in their beginnings.
  return type.size() >= suffix.size() && type.compare(type.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// What a file held that the data cannot: one line per kind, naming the sheets.
class Dropped {
 public:
  void Add(const std::string& kind, const std::string& sheet = {}) {
    // A linear search over a vector keeps the kinds in the order first met, which a sorted map
    // would lose. An empty sheet name records the kind for the workbook as a whole.
    auto it = std::find_if(kinds_.begin(), kinds_.end(), [&](const auto& k) { return k.first == kind; });
    if (it == kinds_.end()) it = kinds_.insert(kinds_.end(), {kind, {}});
    if (!sheet.empty() && std::find(it->second.begin(), it->second.end(), sheet) == it->second.end())
      it->second.push_back(sheet);
  }
  std::vector<std::string> Lines() const {
    // "hidden rows" noted for Main and Data gives "Hidden rows are not kept (sheets 'Main',
    // 'Data')." A kind must not be empty, since its first letter is made upper case.
    std::vector<std::string> lines;
    for (const auto& [kind, sheets] : kinds_) {
      std::string line = kind;
      line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
      line += " are not kept";
      for (size_t i = 0; i < sheets.size(); ++i)
        line += (i ? ", '" : sheets.size() > 1 ? " (sheets '" : " (sheet '") + sheets[i] + "'";
      line += sheets.empty() ? "." : ").";
      lines.push_back(std::move(line));
    }
    return lines;
  }

 private:
  std::vector<std::pair<std::string, std::vector<std::string>>> kinds_;
};

// The shared strings in one pool, so that many short strings cost little more than
// their text.
class SharedStrings {
 public:
  void Add(const std::string& s) {
    pool_ += s;
    // Each entry is the offset just past its string. Adding "ab", an empty string and "c" gives
    // the pool "abc" with ends 2, 2, 3, so index 1 reads as empty and index 2 as "c".
    ends_.push_back(pool_.size());
  }
  size_t size() const { return ends_.size(); }
  std::string At(size_t i) const {
    // The index must be below size(); the cell reader checks this before it asks.
    size_t begin = i ? ends_[i - 1] : 0;
    return pool_.substr(begin, ends_[i] - begin);
  }

 private:
  std::string pool_;
  std::vector<size_t> ends_;
};

// Feeds a part to an XML stream; a part that is not well-formed is refused.
void StreamPart(const Package& pkg, const std::string& part, zip_uint64_t limit, XmlHandler& handler) {
  XmlStream xml(handler);
  auto fail = [&] { throw ReadError("the part '" + part + "' is not well-formed XML (" + xml.Error() + ")"); };
  pkg.stream(part, limit, [&](const char* bytes, size_t n) {
    // Parsing stops at the first piece that is not well-formed, so the rest of the part is not
    // expanded.
    if (!xml.Feed(bytes, n)) fail();
  });
  // Pieces can each be fine while the document is cut short; only the end of the input shows that.
  if (!xml.Finish()) fail();
}

// The text of each <si>: a plain <t>, or the runs of rich text (phonetic runs left out).
class StringsReader : public XmlHandler {
 public:
  explicit StringsReader(SharedStrings& out) : out_(out) {}
  void Start(std::string_view local, const char**) override {
    if (local == "si") {
      inItem_ = true;
      text_.clear();
    } else if (local == "rPh") {
      // Depth of phonetic elements: while it is above zero, text is a reading aid and not part of
      // the string.
      ++phonetic_;
    } else if (local == "t" && inItem_ && !phonetic_) {
      collect_ = true;
    }
  }
  void End(std::string_view local) override {
    if (local == "t") {
      collect_ = false;
    } else if (local == "rPh") {
      --phonetic_;
    } else if (local == "si" && inItem_) {
      inItem_ = false;
      // The limit is 16384 times 256, or 4194304 strings.
      if (out_.size() >= static_cast<size_t>(kMaxRows) * kMaxCols)
        throw ReadError("the shared strings are more than the cells of the 16384 by 256 grid");
      // Unescaping waits for the whole item, because an escape may be split between two pieces of
      // text. An empty item is added too, since cells refer to strings by position.
      out_.Add(UnescapeText(text_));
    }
  }
  void Text(std::string_view text) override {
    // Appends, as one item can arrive in several pieces or runs: "Hel" and "lo" make "Hello".
    if (collect_) text_.append(text);
  }

 private:
  SharedStrings& out_;
  std::string text_;
  bool inItem_ = false, collect_ = false;
  int phonetic_ = 0;
};

int ColorIndexOf(pugi::xml_node color, int fallback) {
  // The sources are tried in order: indexed, then rgb. An indexed colour that has no palette entry
  // takes the fallback and does not go on to rgb.
  if (!color) return fallback;
  if (auto a = color.attribute("indexed")) {
    int ci = ColorIndexOfIndexed(a.as_int(-1));
    return ci > 0 ? ci : fallback;
  }
  if (auto a = color.attribute("rgb")) {
    std::string v = a.value();
    // Eight digits carry alpha first, which is dropped: "FFFF0000" becomes "FF0000". A character
    // that is not a hex digit leads to the fallback.
    if (v.size() == 8) v = v.substr(2);
    if (v.size() != 6) return fallback;
    char* end = nullptr;
    long rgb = std::strtol(v.c_str(), &end, 16);
    if (*end) return fallback;
    return NearestColorIndex(static_cast<int>(rgb));
  }
  return fallback;  // automatic, or a theme colour this palette cannot name
}

// What a cell format of the file holds beyond Format: kinds that are left out.
enum Lost : unsigned { kLostFont = 1, kLostAlignment = 2, kLostFill = 4, kLostThemeColour = 8 };

// The four vectors run in parallel, with one entry per cell format in file order. A cell's style
// number indexes all of them, so each format must add to every vector.
struct StyleTable {
  std::vector<Format> xfs;
  std::vector<bool> plainXfs;  // the default format: a cell of it without a value is not kept
  std::vector<bool> dateXfs;
  std::vector<unsigned> lost;  // per xf, Lost bits
};

void AddLost(Dropped& dropped, unsigned lost, const std::string& sheet) {
  // Each bit has its own sentence, so one format can report several kinds.
  if (lost & kLostFont) dropped.Add("font styles other than bold and colour (italic, underline, size, typeface)", sheet);
  if (lost & kLostAlignment) dropped.Add("cell alignments", sheet);
  if (lost & kLostFill) dropped.Add("fill patterns other than solid", sheet);
  if (lost & kLostThemeColour) dropped.Add("theme colours", sheet);
}

// A theme colour that also states an rgb value is not lost, because the rgb value can be matched
// to the palette.
bool ThemeColour(pugi::xml_node color) { return color && color.attribute("theme") && !color.attribute("rgb"); }

StyleTable ReadStyles(const Package& pkg, const std::string& part) {
  // Fonts, fills and borders are gathered first because cell formats refer to them by position.
  // Each element adds an entry even when little of it can be used, or later positions would shift.
  StyleTable table;
  pugi::xml_document doc;
  pkg.parse(part, doc);
  auto root = doc.document_element();

  std::map<int, std::string> customFormats;
  ForEach(Child(root, "numFmts"), "numFmt", [&](pugi::xml_node n) {
    customFormats[n.attribute("numFmtId").as_int(-1)] = n.attribute("formatCode").value();
  });

  // A font differs from the workbook's first (its standard font) in what the model
  // cannot hold: that is lost; the standard font itself is the host's own.
  std::vector<std::pair<bool, int>> fonts;
  std::vector<unsigned> fontLost;
  pugi::xml_node standard = Child(Child(root, "fonts"), "font");
  auto valOf = [](pugi::xml_node f, const char* child) { return std::string(Child(f, child).attribute("val").value()); };
  ForEach(Child(root, "fonts"), "font", [&](pugi::xml_node f) {
    auto b = Child(f, "b");
    // A bare b element means bold; with a val attribute, its value decides.
    bool bold = b && (!b.attribute("val") || TrueAttr(b.attribute("val")));
    fonts.push_back({bold, ColorIndexOf(Child(f, "color"), kColorAutomatic)});
    unsigned lost = 0;
    for (const char* flag : {"i", "u", "strike", "outline", "shadow"})
      if (auto n = Child(f, flag); n && (!n.attribute("val") || (std::string_view(n.attribute("val").value()) != "0" &&
                                                                   std::string_view(n.attribute("val").value()) != "false" &&
                                                                   std::string_view(n.attribute("val").value()) != "none")))
        lost |= kLostFont;
    if (valOf(f, "sz") != valOf(standard, "sz") || valOf(f, "name") != valOf(standard, "name")) lost |= kLostFont;
    // The first font is exempt, in line with the rule that the standard font is the host's own.
    if (ThemeColour(Child(f, "color")) && f != standard) lost |= kLostThemeColour;
    fontLost.push_back(lost);
  });

  std::vector<int> fills;
  std::vector<unsigned> fillLost;
  ForEach(Child(root, "fills"), "fill", [&](pugi::xml_node f) {
    auto p = Child(f, "patternFill");
    std::string_view pattern = p.attribute("patternType").value();
    unsigned lost = 0;
    // No pattern means no colour. Without a patternFill element the fill is of another kind and is
    // reported as lost.
    if (!p || pattern.empty() || pattern == "none") {
      fills.push_back(kColorNone);
      if (!p) lost |= kLostFill;  // a gradient
    } else {
      // For a solid fill the foreground colour is the one seen. Other patterns are reduced to that
      // same colour and reported.
      fills.push_back(ColorIndexOf(Child(p, "fgColor"), kColorNone));
      if (pattern != "solid") lost |= kLostFill;
      if (ThemeColour(Child(p, "fgColor"))) lost |= kLostThemeColour;
    }
    fillLost.push_back(lost);
  });

  std::vector<std::array<BorderLine, kEdgeCount>> borders;
  ForEach(Child(root, "borders"), "border", [&](pugi::xml_node b) {
    std::array<BorderLine, kEdgeCount> edges{};
    // The rows follow the Edge order, since the loop index is used for both. "start" and "end" are
    // the direction-neutral names some files use for left and right.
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
    unsigned lost = 0;
    // A missing id means the first entry. An id past the end of its list leaves that part of the
    // format at its default and does not refuse the file.
    size_t font = x.attribute("fontId").as_uint(0), fill = x.attribute("fillId").as_uint(0),
           border = x.attribute("borderId").as_uint(0);
    if (font < fonts.size()) {
      f.bold = fonts[font].first;
      f.fontColor = fonts[font].second;
      lost |= fontLost[font];
    }
    if (fill < fills.size()) {
      f.interior = fills[fill];
      // fill 1 is the reserved grey pattern, which no cell of ours uses
      if (fill >= 2) lost |= fillLost[fill];
    }
    if (auto al = Child(x, "alignment")) {
      // A missing attribute counts as the default, so an alignment element that spells out
      // defaults is not reported as lost.
      auto is = [&](const char* name, std::initializer_list<std::string_view> defaults) {
        auto a = al.attribute(name);
        if (!a) return true;
        for (auto d : defaults)
          if (a.value() == d) return true;
        return false;
      };
      if (!is("horizontal", {"general"}) || !is("vertical", {"bottom"}) || !is("textRotation", {"0"}) ||
          !is("wrapText", {"0", "false"}) || !is("indent", {"0"}) || !is("shrinkToFit", {"0", "false"}))
        lost |= kLostAlignment;
    }
    if (border < borders.size()) f.borders = borders[border];
    // Cells are locked unless the file says otherwise, so a missing attribute must leave the
    // default true and not read as false.
    if (auto p = Child(x, "protection"); p && p.attribute("locked")) f.locked = TrueAttr(p.attribute("locked"));
    int id = x.attribute("numFmtId").as_int(0);
    std::string code;
    // The file's own format for an id wins over the built-in one. An id known to neither leaves
    // the code empty.
    if (auto it = customFormats.find(id); it != customFormats.end())
      code = it->second;
    else if (const char* b = BuiltinNumberFormat(id))
      code = b;
    bool date = IsDateFormat(id, code);
    // General and the default short date read back as no format of their own.
    if (id != 0 && !(date && code == BuiltinNumberFormat(kDefaultDateFormatId)) && code != "General")
      f.numberFormat = code;
    // A date in the default short format also equals the default Format and counts as plain; what
    // makes it a date is kept apart in dateXfs.
    table.plainXfs.push_back(f == Format{});
    table.xfs.push_back(f);
    table.dateXfs.push_back(date);
    table.lost.push_back(lost);
  });
  return table;
}

// Days from 1899-12-30 to a civil date, for ISO dates in cells.
double SerialOf(int y, int m, int d) {
  // The year is counted from March, so that the leap day falls at its end; January and February
  // belong to the year before.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the shifted year is 1969, so era is 4, yoe 369, doy 306 and doe 135080. Then
  // 584388 + 135080 - 719468 is 0, and the serial is 25569.
  const long days = static_cast<long>(era) * 146097 + doe - 719468;  // since 1970-01-01
  return static_cast<double>(days + 25569);
}

bool ParseIsoDate(const std::string& s, double& serial) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  int n = std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &sec);
  // Three fields are enough, so the time is optional. "2024-03-01T12:00:00" gives 45352 plus 43200
  // / 86400, that is 45352.5.
  if (n < 3 || mo < 1 || mo > 12 || d < 1 || d > 31) return false;
  serial = SerialOf(y, mo, d) + (h * 3600 + mi * 60 + sec) / 86400.0;
  return true;
}

// Accepts null, so a looked-up attribute can be passed directly and counts as false when absent.
bool TrueText(const char* v) { return v && (std::string_view(v) == "1" || std::string_view(v) == "true"); }

// One sheet part, read element by element: its cells (handed to `cells` as they come,
// or else kept in the sheet), widths, selection, protection and merged cells, and what
// it holds beyond them reported as dropped. A sheet that reaches past the grid is
// refused as soon as that shows: in its stated dimension or at its first row or cell
// outside; and so is the sheet that takes the workbook's cells, counted in
// `workbookCells`, past what one workbook may hold.
class SheetReader : public XmlHandler {
 public:
  // Strings, styles, the dropped list and the cell count are held by reference and shared by the
  // sheets of one workbook, so they must outlive the reader. A null sink means the cells go into
  // the sheet's own map.
  SheetReader(Sheet& sheet, const SharedStrings& strings, const StyleTable& styles, Dropped& dropped, CellsIn* cells,
              unsigned long long& workbookCells)
      : sheet_(sheet), strings_(strings), styles_(styles), dropped_(dropped), cells_(cells), workbookCells_(workbookCells) {}

  void Start(std::string_view local, const char** attrs) override {
    const std::string_view parent = stack_.empty() ? std::string_view() : std::string_view(stack_.back());
    // Taken before the push, so it is the number of open ancestors: 0 for the root, 1 for
    // sheetData, 2 for a row and 3 for a cell.
    const size_t depth = stack_.size();
    Element(local, parent, depth, attrs);
    stack_.emplace_back(local);  // after: it may move the parent's name
  }

  void Element(std::string_view local, std::string_view parent, size_t depth, const char** attrs) {
    // Handles an element by its parent's name, and by depth where the name alone is not enough.
    // The branch for elements inside a cell comes after the one that begins a cell, so the cell
    // element itself is not taken for content.
    if (depth == 1) {
      RootChild(local, attrs);
    } else if (parent == "sheetPr") {
      if (local == "tabColor") Drop("tab colours");
    } else if (parent == "sheetView" && depth == 3) {
      if (local == "pane") Drop("frozen or split panes");
      // A view split into panes can hold one selection per pane; the first one is kept.
      if (local == "selection" && !haveSelection_) {
        haveSelection_ = true;
        Selection(attrs);
      }
    } else if (parent == "cols" && local == "col") {
      Column(attrs);
    } else if (parent == "sheetData" && local == "row") {
      Row(attrs);
    } else if (parent == "row" && local == "c") {
      BeginCell(attrs);
    } else if (inCell_) {
      if (local == "f" && parent == "c") {
        haveFormula_ = true;
        collect_ = &formula_;
        const char* kind = Attribute(attrs, "t");
        // Only noted here. Whether the cell loses its formula depends on whether formula text
        // follows, which EndCell decides.
        if (kind && std::string_view(kind) == "shared") sharedFormula_ = true;
        if (kind && std::string_view(kind) == "array") Drop("array formulas (each cell keeps its formula as an ordinary one)");
      } else if (local == "v" && parent == "c") {
        haveValue_ = true;
        collect_ = &value_;
      } else if (local == "is" && parent == "c") {
        haveInline_ = true;
      } else if (local == "rPh") {
        ++phonetic_;
      } else if (local == "t" && !phonetic_) {
        // Runs of rich inline text all append to the same buffer, leaving out phonetic text.
        collect_ = &inline_;
      }
    } else if (parent == "mergeCells" && local == "mergeCell") {
      const char* ref = Attribute(attrs, "ref");
      auto area = ref ? ParseAreaName(ref) : std::nullopt;
      if (!area) Fail("has a merged area with the bad reference '" + std::string(ref ? ref : "") + "'");
      CheckInGrid(*area);
      // A merged area of one cell merges nothing and is not kept.
      if (area->r1 != area->r2 || area->c1 != area->c2) sheet_.merged.push_back(*area);
    }
  }

  void End(std::string_view local) override {
    // Popped first, so a depth of 3 below means that the closed cell stood directly in a row of
    // the sheet data.
    stack_.pop_back();
    if (local == "rPh") --phonetic_;
    // Stops collecting at once, so white space between elements does not end up in a value.
    if (local == "f" || local == "v" || local == "t") collect_ = nullptr;
    if (local == "c" && inCell_ && stack_.size() == 3) EndCell();
  }

  void Text(std::string_view text) override {
    if (collect_) {
      // Tested before appending, so a buffer cannot grow past 32767 * 4 + 16 = 131084 bytes
      // however long the element is.
      if (collect_->size() + text.size() > kMaxCellText)
        Fail("has the cell " + CellName(row_, col_) + " holding more text than a cell can");
      collect_->append(text);
    }
  }

 private:
  // A cell holds at most 32767 characters, four bytes each at most; a formula or
  // value longer than that is damage.
  static constexpr size_t kMaxCellText = 32767 * 4 + 16;

  // Marked as not returning, which lets Plain end in a failure without a return value.
  [[noreturn]] void Fail(const std::string& what) { throw ReadError("sheet '" + sheet_.name + "' " + what); }
  void Drop(const std::string& kind) { dropped_.Add(kind, sheet_.name); }

  void CheckInGrid(const Area& a) {
    if (a.r2 > kMaxRows)
      Fail("reaches row " + std::to_string(a.r2) + ", past the grid's " + std::to_string(kMaxRows) + " rows");
    if (a.c2 > kMaxCols)
      Fail("reaches column " + std::to_string(a.c2) + ", past the grid's " + std::to_string(kMaxCols) + " columns");
  }

  void RootChild(std::string_view local, const char** attrs) {
    // These return without a report. The ones whose content matters are handled in Element, when
    // their own children start.
    static const char* const kKept[] = {"sheetPr", "sheetViews", "sheetFormatPr", "cols", "sheetData", "mergeCells"};
    for (const char* k : kKept)
      if (local == k) return;
    if (local == "dimension") {
      const char* ref = Attribute(attrs, "ref");
      // The stated dimension can refuse a sheet before any cell is read. One that is missing or
      // cannot be parsed is ignored, as rows and cells are checked on their own.
      if (auto area = ref ? ParseAreaName(ref) : std::nullopt) CheckInGrid(*area);
    } else if (local == "sheetProtection") {
      // Chart sheets state their protection in a different attribute from the other sheets.
      sheet_.protectedContents = TrueText(Attribute(attrs, sheet_.type == SheetType::Chart ? "content" : "sheet"));
      if (Attribute(attrs, "password") || Attribute(attrs, "hashValue")) Drop("sheet protection passwords");
    } else if (local == "pageMargins") {
      // The margins this host writes; others are the page setup of another program.
      static const std::pair<const char*, double> kOurs[] = {{"left", 0.75}, {"right", 0.75}, {"top", 1.0},
                                                             {"bottom", 1.0}, {"header", 0.5}, {"footer", 0.5}};
      for (const auto& [name, value] : kOurs) {
        double d = 0;
        const char* text = Attribute(attrs, name);
        // A margin that is absent is not reported. The small tolerance allows for rounding in the
        // number text.
        if (text && (!ParseNumber(text, d) || std::fabs(d - value) > 1e-9)) Drop("page setup and print settings");
      }
    } else if (local == "pageSetup" || local == "printOptions" || local == "headerFooter" || local == "rowBreaks" ||
               local == "colBreaks") {
      Drop("page setup and print settings");
    } else if (local == "drawing") {
      // A chart sheet's drawing holds its chart, which the host keeps empty.
      if (sheet_.type != SheetType::Chart) Drop("drawings, charts and pictures");
    } else if (local == "legacyDrawing") {
      Drop("comments");
    } else if (local == "hyperlinks") {
      Drop("hyperlinks");
    } else if (local == "conditionalFormatting") {
      Drop("conditional formats");
    } else if (local == "dataValidations") {
      Drop("data validation rules");
    } else if (local == "autoFilter") {
      Drop("filters");
    } else if (local == "tableParts") {
      Drop("tables");
    } else {
      // An unknown child is reported by its element name and does not refuse the sheet.
      Drop("other parts of sheets (" + std::string(local) + ")");
    }
  }

  void Selection(const char** attrs) {
    if (const char* activeText = Attribute(attrs, "activeCell")) {
      // A bad or outside active cell is ignored, leaving A1. It is read before the areas because
      // they are compared with it below.
      if (auto active = ParseCellName(activeText); active && active->row <= kMaxRows && active->col <= kMaxCols) {
        sheet_.activeRow = active->row;
        sheet_.activeCol = active->col;
      }
    }
    const char* sqrefText = Attribute(attrs, "sqref");
    std::string sqref = sqrefText ? sqrefText : "";
    std::vector<Area> areas;
    bool ok = true;
    // Splits at spaces: "A1:B2 D4" gives two areas, and repeated spaces give empty pieces that are
    // skipped.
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
    // One bad area discards the whole list. A single area equal to the active cell is not stored
    // either, since an empty selection already means that cell alone.
    if (ok && !(areas.size() == 1 &&
                areas[0] == Area{sheet_.activeRow, sheet_.activeCol, sheet_.activeRow, sheet_.activeCol}))
      sheet_.selection = std::move(areas);
  }

  void Column(const char** attrs) {
    // Reported before the checks on the width, so a hidden or grouped column without a usable
    // width is still told.
    if (TrueText(Attribute(attrs, "hidden"))) Drop("hidden columns");
    if (const char* level = Attribute(attrs, "outlineLevel"); level && std::atoi(level) > 0) Drop("outline groups");
    if (const char* style = Attribute(attrs, "style"); style && std::atoi(style) > 0) Drop("column formats");
    const char* width = Attribute(attrs, "width");
    if (!width) return;
    int lo = std::atoi(Attribute(attrs, "min") ? Attribute(attrs, "min") : "0");
    int hi = std::atoi(Attribute(attrs, "max") ? Attribute(attrs, "max") : "0");
    double w = -1;
    if (!ParseNumber(width, w)) return;
    // A missing min or max was read as 0 and is refused here, along with negative and infinite
    // widths. Such an entry is skipped and the sheet still opens.
    if (lo < 1 || hi < lo || w < 0 || !std::isfinite(w)) return;
    // Files often state one width up to their own last column, so the range is cut at the grid's
    // 256 and not refused.
    for (int col = lo; col <= std::min(hi, kMaxCols); ++col) sheet_.columnWidths[col] = w;
  }

  void Row(const char** attrs) {
    if (const char* r = Attribute(attrs, "r")) {
      char* end = nullptr;
      long n = std::strtol(r, &end, 10);
      // An empty number parses as 0 and fails the test for values below 1.
      if (*end || n < 1) Fail("has a row with a bad number");
      if (n > kMaxRows) Fail("reaches row " + std::to_string(n) + ", past the grid's " + std::to_string(kMaxRows) + " rows");
      // Rows come in order, each once, so a sheet holds at most the grid's rows.
      if (n <= row_) Fail("has row " + std::to_string(n) + " after row " + std::to_string(row_) + ", out of order");
      row_ = static_cast<int>(n);
    } else {
      // A row without a number follows the one before: after row 5 it is row 6. The count starts
      // at 0, so the first is row 1.
      if (++row_ > kMaxRows) Fail("has more rows than the grid's " + std::to_string(kMaxRows));
    }
    // Column order and the count of cells start afresh with each row.
    col_ = 0;
    rowSpan_ = 0;
    if (TrueText(Attribute(attrs, "customHeight")) && Attribute(attrs, "ht")) Drop("row heights");
    if (TrueText(Attribute(attrs, "hidden"))) Drop("hidden rows");
    if (TrueText(Attribute(attrs, "customFormat")) && Attribute(attrs, "s") && std::atoi(Attribute(attrs, "s")) > 0)
      Drop("row formats");
    if (const char* level = Attribute(attrs, "outlineLevel"); level && std::atoi(level) > 0) Drop("outline groups");
  }

  void BeginCell(const char** attrs) {
    inCell_ = true;
    // All state of the previous cell must be cleared here, or a cell without a value would take
    // over its neighbour's.
    haveFormula_ = haveValue_ = haveInline_ = sharedFormula_ = false;
    formula_.clear();
    value_.clear();
    inline_.clear();
    phonetic_ = 0;
    cellRow_ = row_;
    if (const char* ref = Attribute(attrs, "r")) {
      auto pos = ParseCellName(ref);
      if (!pos) Fail("has a cell with the bad reference '" + std::string(ref) + "'");
      // The row in the reference must agree with the enclosing row, because order and cell
      // counting are based on the row's number.
      if (pos->row != row_) Fail("has the cell " + std::string(ref) + " in row " + std::to_string(row_));
      // Cells of a row come in order, each once.
      if (pos->col <= col_) Fail("has the cell " + std::string(ref) + " out of order");
      cellRow_ = pos->row;
      col_ = pos->col;
    } else {
      // A cell without a reference takes the next column: after C5 comes D5.
      ++col_;
    }
    if (cellRow_ > kMaxRows || col_ > kMaxCols)
      Fail("has the cell " + CellName(cellRow_, col_) + ", outside the 16384 by 256 grid");
    const char* t = Attribute(attrs, "t");
    type_ = t ? t : "";
    // -1 stands for the default format.
    xf_ = -1;
    if (const char* st = Attribute(attrs, "s")) {
      char* end = nullptr;
      unsigned long xf = std::strtoul(st, &end, 10);
      if (*end) Fail("refers to a missing cell style");
      // Style 0 is accepted when the file has no styles, but a higher number has nothing to refer
      // to. With a table present, the number must lie inside it.
      if (xf == 0 && styles_.xfs.empty()) {
        // the default style of a file without a style table
      } else if (xf >= styles_.xfs.size()) {
        Fail("refers to a missing cell style");
      } else {
        xf_ = static_cast<int>(xf);
      }
    }
  }

  // The value a cell of this type and value text holds, as a plain value.
  Value Plain(bool isDate) {
    if (type_ == "s") {
      // A string cell without a value is an empty cell, which may still be kept for its format.
      if (!haveValue_) return {};
      char* end = nullptr;
      unsigned long index = std::strtoul(value_.c_str(), &end, 10);
      // The empty text is tested by itself because it would parse as index 0 and fetch the first
      // string.
      if (value_.empty() || *end || index >= strings_.size()) Fail("refers to a missing shared string");
      return {ValueType::Text, 0, strings_.At(index)};
    }
    if (type_ == "inlineStr") return haveInline_ ? Value{ValueType::Text, 0, UnescapeText(inline_)} : Value{};
    if (type_ == "str") return haveValue_ ? Value{ValueType::Text, 0, UnescapeText(value_)} : Value{};
    if (type_ == "b") return haveValue_ ? Value{ValueType::Bool, value_ == "1" || value_ == "true" ? 1.0 : 0.0, {}} : Value{};
    if (type_ == "e") {
      if (!haveValue_) return {};
      int code = ErrorNumberOf(value_);
      // An error text that is not known becomes 2042, the number of #N/A.
      return {ValueType::Error, static_cast<double>(code ? code : 2042), {}};
    }
    if (type_ == "d") {
      double serial = 0;
      if (haveValue_ && ParseIsoDate(value_, serial)) return {ValueType::Date, serial, {}};
      // A date that cannot be parsed is kept as its text, so the content is not lost.
      return haveValue_ ? Value{ValueType::Text, 0, value_} : Value{};
    }
    if (type_.empty() || type_ == "n") {
      if (!haveValue_ || value_.empty()) return {};
      double d = 0;
      if (!ParseNumber(value_, d))
        Fail("has the cell " + CellName(cellRow_, col_) + " with the bad number '" + value_ + "'");
      // The file stores dates as plain numbers; the cell's format alone decides which of the two
      // this is.
      return {isDate ? ValueType::Date : ValueType::Number, d, {}};
    }
    Fail("has a cell of the unknown type '" + type_ + "'");
  }

  void EndCell() {
    inCell_ = false;
    bool isDate = false, plainFormat = true;
    if (xf_ >= 0) {
      plainFormat = styles_.plainXfs[static_cast<size_t>(xf_)];
      isDate = styles_.dateXfs[static_cast<size_t>(xf_)];
      // each kind is told once a sheet, not once a cell
      if (unsigned lost = styles_.lost[static_cast<size_t>(xf_)] & ~lostTold_) {
        AddLost(dropped_, lost, sheet_.name);
        lostTold_ |= lost;
      }
    }
    // Worked out even for a formula cell, where it becomes the cached result.
    Value value = Plain(isDate);
    // A formula "A1*2" with the value 10 becomes the text "=A1*2", number 10 and cached type
    // Number. A cell that carries the text of a shared formula also takes this branch and keeps
    // its formula.
    if (haveFormula_ && !formula_.empty()) {
      // The formula as text, with the value its program computed last.
      value = {ValueType::Formula, value.number, "=" + formula_, value.type, std::move(value.text)};
    } else if (sharedFormula_) {
      // A cell sharing another's formula keeps its value alone.
      Drop("shared formulas (their cells keep their values)");
    }
    // Such cells are neither stored nor counted, so long runs of blank default cells do not use up
    // the limit.
    if (value.type == ValueType::Empty && plainFormat) return;
    // Counted as the grid stores a sheet: its rows up to the last, each as much as a
    // cell, and a row up to its last cell.
    if (cellRow_ > rowsHeld_) {
      // If the first kept cell is C5, five rows are added here and three columns below, 8 in all;
      // E5 after it adds 2 more. Skipped rows and columns count too.
      workbookCells_ += static_cast<unsigned long long>(cellRow_ - rowsHeld_);
      rowsHeld_ = cellRow_;
    }
    workbookCells_ += static_cast<unsigned long long>(col_ - rowSpan_);
    rowSpan_ = col_;
    // The limit is 2 * 16384 * 257 = 8421376. The total carries over from sheet to sheet, so a
    // small sheet can be the one refused.
    if (workbookCells_ > kMaxWorkbookCells)
      Fail("takes the workbook past " + std::to_string(kMaxWorkbookCells) +
           " cells (a row counting as one), what two full sheets of the 16384 by 256 grid hold and the most one "
           "workbook may");
    static const Format kDefault;
    const Format& format = xf_ >= 0 ? styles_.xfs[static_cast<size_t>(xf_)] : kDefault;
    // The sink gets -1 for any plain format, so different style numbers that mean the default look
    // alike. For the map, strict row and column order makes the end the right hint and rules out
    // duplicates.
    if (cells_)
      cells_->cell(cellRow_, col_, value, plainFormat ? -1 : xf_, format);
    else
      sheet_.cells.emplace_hint(sheet_.cells.end(), CellRef{cellRow_, col_}, Cell{std::move(value), format});
  }

  Sheet& sheet_;
  const SharedStrings& strings_;
  const StyleTable& styles_;
  Dropped& dropped_;
  CellsIn* cells_;
  unsigned long long& workbookCells_;
  std::vector<std::string> stack_;
  bool haveSelection_ = false;
  unsigned lostTold_ = 0;
  // row_ and col_ are the last position read. rowSpan_ is the last column counted in this row and
  // rowsHeld_ the last row counted, so both can lag behind when cells are not kept.
  int row_ = 0, col_ = 0, rowSpan_ = 0, rowsHeld_ = 0;
  // the cell being read
  bool inCell_ = false, haveFormula_ = false, haveValue_ = false, haveInline_ = false, sharedFormula_ = false;
  int cellRow_ = 0, xf_ = -1, phonetic_ = 0;
  std::string type_, formula_, value_, inline_;
  // Points to the buffer that text goes to, one of formula_, value_ and inline_; null means that
  // text is ignored.
  std::string* collect_ = nullptr;
};

// Whether the chart a chart sheet shows plots anything: the host keeps chart sheets
// with an empty chart, so a chart with series is lost.
bool ChartHasSeries(const Package& pkg, const std::string& sheetPart) {
  // Follows two steps of relationships, from sheet to drawing and from drawing to chart. Parts
  // that are named but absent are passed over, since the chart would not be kept anyway.
  for (const auto& [id, drawing] : ReadRels(pkg, sheetPart)) {
    if (!TypeEndsWith(drawing.type, "/drawing") || !pkg.has(drawing.target)) continue;
    for (const auto& [cid, chart] : ReadRels(pkg, drawing.target)) {
      if (!TypeEndsWith(chart.type, "/chart") || !pkg.has(chart.target)) continue;
      pugi::xml_document doc;
      pkg.parse(chart.target, doc);
      // Searches the whole tree, because series sit at different depths for different chart types.
      if (doc.find_node([](pugi::xml_node n) { return LocalName(n.name()) == "ser"; })) return true;
    }
  }
  return false;
}

XlsxData ReadPackage(const Package& pkg, CellsIn* cells) {
  // The content types are required and must be well-formed, but nothing else is taken from them:
  // parts are recognised by their relationships.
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

  Dropped dropped;
  SharedStrings strings;
  StyleTable styles;
  // This loop must finish before any sheet is read. Relationships come in order of their ids, so a
  // sheet may be listed before the strings and styles it needs.
  for (const auto& [id, rel] : wbRels) {
    if (TypeEndsWith(rel.type, "/sharedStrings")) {
      StringsReader reader(strings);
      StreamPart(pkg, rel.target, kMaxStringsPartBytes, reader);
    } else if (TypeEndsWith(rel.type, "/styles")) {
      styles = ReadStyles(pkg, rel.target);
    } else if (TypeEndsWith(rel.type, "/worksheet") || TypeEndsWith(rel.type, "/chartsheet") ||
               TypeEndsWith(rel.type, "/xlMacrosheet") || TypeEndsWith(rel.type, "/macrosheet") ||
               TypeEndsWith(rel.type, "/theme") || TypeEndsWith(rel.type, "/calcChain")) {
      // sheets are read below; the theme matters only through the colours cells use,
      // and the calculation chain is rebuilt by whoever calculates
    } else if (TypeEndsWith(rel.type, "/vbaProject")) {
      dropped.Add("macros");
    } else if (TypeEndsWith(rel.type, "/externalLink")) {
      dropped.Add("links to other workbooks");
    } else if (TypeEndsWith(rel.type, "/pivotCacheDefinition")) {
      dropped.Add("pivot tables");
    } else if (TypeEndsWith(rel.type, "/connections")) {
      dropped.Add("data connections");
    } else {
      // Names the part by the last word of its type. A type without a slash is shown whole,
      // because the failed search plus one wraps to 0.
      dropped.Add("other workbook parts (" + rel.type.substr(rel.type.rfind('/') + 1) + ")");
    }
  }
  for (const auto& [id, rel] : rootRels) {
    // The workbook part has been read, and the binary names are read at the end, so neither is
    // reported as dropped.
    if (TypeEndsWith(rel.type, "/officeDocument") || rel.type == kRelBinaryNames) continue;
    if (TypeEndsWith(rel.type, "/core-properties") || TypeEndsWith(rel.type, "/extended-properties") ||
        TypeEndsWith(rel.type, "/custom-properties"))
      dropped.Add("document properties (author, title, dates)");
    else if (!TypeEndsWith(rel.type, "/thumbnail"))
      dropped.Add("other package parts (" + rel.type.substr(rel.type.rfind('/') + 1) + ")");
  }
  if (auto protection = Child(wbRoot, "workbookProtection"); protection && protection.first_attribute())
    dropped.Add("workbook protection");

  // What the sheets hold together, bounded before any is expanded: their number and
  // the size their parts say they expand to.
  size_t sheetCount = 0;
  unsigned long long sheetBytes = 0;
  ForEach(Child(wbRoot, "sheets"), "sheet", [&](pugi::xml_node s) {
    if (++sheetCount > kMaxSheets) throw ReadError("it has more than " + std::to_string(kMaxSheets) + " sheets");
    // A sheet without a relationship adds nothing to the sum; the main loop below refuses it by
    // name.
    if (auto rel = wbRels.find(RelId(s)); rel != wbRels.end()) sheetBytes += pkg.statedSize(rel->second.target);
  });
  if (sheetBytes > kMaxWorkbookSheetBytes)
    throw ReadError("its sheets expand to more than " + std::to_string(kMaxWorkbookSheetBytes >> 20) +
                    " MB together, more than two full sheets of the 16384 by 256 grid");

  XlsxData data;
  // Lives outside the loop so that the limit holds for the sheets together.
  unsigned long long workbookCells = 0;
  ForEach(Child(wbRoot, "sheets"), "sheet", [&](pugi::xml_node s) {
    Sheet sheet;
    sheet.name = s.attribute("name").value();
    if (sheet.name.empty()) throw ReadError("a sheet has no name");
    if (auto fault = SheetNameFault(sheet.name); !fault.empty())
      throw ReadError("the sheet name '" + sheet.name + "' " + fault);
    for (const auto& other : data.sheets)
      if (SameNameNoCase(other.name, sheet.name)) throw ReadError("two sheets are named '" + sheet.name + "'");
    // Any other state, or none, means visible.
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
    // Called once name, visibility and type are known and before the first cell. Active cell,
    // widths and the rest are not yet filled in. The index is the sheet's place in tab order.
    if (cells) cells->beginSheet(data.sheets.size(), sheet);
    SheetReader reader(sheet, strings, styles, dropped, cells, workbookCells);
    // Each sheet has its own limit as well as the common one, since stated sizes may be false.
    StreamPart(pkg, rel->second.target, kMaxSheetPartBytes, reader);
    if (sheet.type == SheetType::Chart && ChartHasSeries(pkg, rel->second.target))
      dropped.Add("charts of chart sheets (each sheet keeps an empty chart)", sheet.name);
    data.sheets.push_back(std::move(sheet));
  });
  if (data.sheets.empty()) throw ReadError("the workbook has no sheets");

  if (auto view = Child(Child(wbRoot, "bookViews"), "workbookView")) {
    int active = view.attribute("activeTab").as_int(0);
    // A tab number out of range is ignored and the first sheet stays active.
    if (active >= 0 && active < static_cast<int>(data.sheets.size())) data.activeSheet = active;
  }

  ForEach(Child(wbRoot, "definedNames"), "definedName", [&](pugi::xml_node n) {
    DefinedName name;
    name.name = n.attribute("name").value();
    // The file stores the text without its equals sign, while the data and the naming rule expect
    // it with one.
    name.refersTo = "=" + std::string(n.text().get());
    name.hidden = TrueAttr(n.attribute("hidden"));
    if (name.name.empty()) return;
    if (auto local = n.attribute("localSheetId")) {
      name.localSheet = local.as_int(-1);
      // Names are read after the sheets because this check needs their final number.
      if (name.localSheet < 0 || name.localSheet >= static_cast<int>(data.sheets.size()))
        throw ReadError("the name '" + name.name + "' belongs to a sheet the workbook does not have");
    }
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
      // If a name occurs twice, the later bytes replace the earlier ones.
      data.binaryNames[name] = std::move(bytes);
    });
  }
  // Taken last, after the sheets have added what they lost.
  data.dropped = dropped.Lines();
  return data;
}

bool Read(const std::string& path, XlsxData& out, CellsIn* cells, std::string& error) {
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    // A wrong or inconsistent archive gets a plain sentence; other failures, such as a missing
    // file, use the library's own text.
    std::string why = code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS
                          ? "it is not a workbook file, or it is damaged (not a readable zip archive)"
                          : zip_error_strerror(&ze);
    zip_error_fini(&ze);
    error = "'" + path + "' cannot be opened: " + why + ".";
    return false;
  }
  // Declared outside the try block, so the archive is closed on success and on either failure.
  Package pkg(za);
  try {
    // Built in a local and moved at the end, so a failure leaves the caller's data as it was.
    // Cells already handed to a sink are not taken back.
    XlsxData data = ReadPackage(pkg, cells);
    out = std::move(data);
    return true;
  } catch (const ReadError& e) {
    error = "'" + path + "' cannot be opened: " + e.what() + ".";
  } catch (const std::bad_alloc&) {
    error = "'" + path + "' cannot be opened: out of memory.";
  }
  return false;
}

}  // namespace

bool ReadXlsx(const std::string& path, XlsxData& out, std::string& error) { return Read(path, out, nullptr, error); }

bool ReadXlsxStream(const std::string& path, XlsxData& out, CellsIn& cells, std::string& error) {
  // The cells go to the sink, so the sheets in `out` have empty cell maps but keep their widths,
  // selection and merged areas.
  return Read(path, out, &cells, error);
}

}  // namespace xlsx
