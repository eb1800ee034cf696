// The conversion between the workbook model and the file layer's data.
#include "WorkbookFile.h"

#include "State.h"
#include "xlsx/XlsxFile.h"
#include "xlsx/XlsxStream.h"

#include <win32/windows.h>

#include <filesystem>
#include <map>
#include <memory>

namespace xlsim {

namespace {

// File dates count 1 as 1 January 1900 with the fictitious 29 February 1900; OLE
// dates agree from 1 March 1900 on.
double SerialFromOle(double d) { return d >= 61 ? d : d - 1; }
// The inverse of SerialFromOle: file date 1 becomes OLE 2, 1 January 1900, and goes back to 1. The
// fictitious day 60 becomes OLE 61, 1 March 1900, and is written back as 61.
double OleFromSerial(double d) { return d >= 61 ? d : d + 1; }

// Converts one value for the file. Booleans and error codes travel in the number field, and dates
// move to the file's day count. FromFile undoes each case, so a new kind needs a branch in both.
xlsx::Value ToFile(const CellValue& v) {
  xlsx::Value out;
  switch (v.kind) {
    case ValueKind::Empty: break;
    case ValueKind::Number: out = {xlsx::ValueType::Number, v.num, {}}; break;
    case ValueKind::Text: out = {xlsx::ValueType::Text, 0, v.text}; break;
    case ValueKind::Bool: out = {xlsx::ValueType::Bool, v.num, {}}; break;
    case ValueKind::Date: out = {xlsx::ValueType::Date, SerialFromOle(v.num), {}}; break;
    case ValueKind::Error: out = {xlsx::ValueType::Error, v.num, {}}; break;
    case ValueKind::Formula: {
      out = {xlsx::ValueType::Formula, 0, v.text};
      if (v.hasCachedValue()) {
        // The last result goes through the same conversion, so a date shown by a formula is also
        // moved to the file's day count. Its type and contents land in the cached fields while
        // out.text keeps the formula.
        xlsx::Value last = ToFile(v.shown());
        out.cached = last.type;
        out.number = last.number;
        out.cachedText = std::move(last.text);
      }
      break;
    }
  }
  return out;
}

CellValue FromFile(const xlsx::Value& v) {
  switch (v.type) {
    case xlsx::ValueType::Empty: return {};
    case xlsx::ValueType::Number: return CellValue::number(v.number);
    case xlsx::ValueType::Text: return CellValue::string(v.text);
    case xlsx::ValueType::Bool: return CellValue::boolean(v.number != 0);
    case xlsx::ValueType::Date: return CellValue::date(OleFromSerial(v.number));
    case xlsx::ValueType::Error: return CellValue::error(static_cast<int>(v.number));
    case xlsx::ValueType::Formula:
      // A formula's result cannot itself be a formula, so that cached type gives an empty value;
      // any other is converted like a plain cell value.
      return CellValue::formula(v.text, v.cached == xlsx::ValueType::Formula
                                            ? CellValue{}
                                            : FromFile(xlsx::Value(v.cached, v.number, v.cachedText)));
  }
  return {};
}

// Mirrors the FromFile overload for formats. A field copied in only one of the two would be lost
// between saving and opening. Borders are matched by index, so both sides must number the edges
// alike.
xlsx::Format ToFile(const CellFormat& f) {
  xlsx::Format out;
  out.bold = f.bold;
  out.fontColor = f.fontColor;
  out.interior = f.interior;
  out.locked = f.locked;
  out.numberFormat = f.numberFormat;
  for (size_t e = 0; e < kEdgeCount; ++e) out.borders[e] = {f.borders[e].lineStyle, f.borders[e].weight};
  return out;
}

CellFormat FromFile(const xlsx::Format& f) {
  CellFormat out;
  out.bold = f.bold;
  out.fontColor = f.fontColor;
  out.interior = f.interior;
  out.locked = f.locked;
  out.numberFormat = f.numberFormat;
  for (size_t e = 0; e < kEdgeCount; ++e) out.borders[e] = {f.borders[e].lineStyle, f.borders[e].weight};
  return out;
}

// A sheet's cells handed to the file writer row by row, straight from the grid.
class GridCells : public xlsx::SheetCells {
 public:
  // Keeps only a reference, so the sheet must outlive this object and stay unchanged while the
  // writer reads from it.
  explicit GridCells(const Sheet& sheet) : sheet_(sheet) {}
  int lastRow() const override { return sheet_.storedRows(); }
  void row(int r, std::vector<xlsx::CellItem>& out) const override {
    // The caller's vector is reused from row to row; without clearing, a row with nothing stored
    // would repeat the one before.
    out.clear();
    const std::vector<Cell>* cells = sheet_.storedRow(r);
    if (!cells) return;
    for (size_t c = 0; c < cells->size(); ++c) {
      const Cell& cell = (*cells)[c];
      // Blank cells are left out, which is why each item carries its own column. A cell can hold
      // no value and still not be blank; it goes out as Empty with its format.
      if (cell.blank()) continue;
      xlsx::CellItem item;
      // Stored cells count from 0, file columns from 1: index 2 is column 3.
      item.col = static_cast<int>(c) + 1;
      item.format = cell.fmt;
      switch (cell.kind()) {
        case ValueKind::Empty: item.type = xlsx::ValueType::Empty; break;
        case ValueKind::Number: item.type = xlsx::ValueType::Number; item.number = cell.number(); break;
        case ValueKind::Text: item.type = xlsx::ValueType::Text; item.text = cell.text(); break;
        case ValueKind::Bool: item.type = xlsx::ValueType::Bool; item.number = cell.number(); break;
        case ValueKind::Date: item.type = xlsx::ValueType::Date; item.number = SerialFromOle(cell.number()); break;
        case ValueKind::Error: item.type = xlsx::ValueType::Error; item.number = cell.number(); break;
        case ValueKind::Formula:
          item.type = xlsx::ValueType::Formula;
          item.text = cell.text();
          if (const CellValue* last = cell.cachedValue()) {
            // This converted copy ends with the block, so only its type and number are taken from
            // it.
            const xlsx::Value shown = ToFile(*last);
            item.cached = shown.type;
            item.number = shown.number;
            item.cachedText = last->text;  // the cell's own, kept while the row is written
          }
          break;
      }
      out.push_back(item);
    }
  }
  const xlsx::Format& format(int number) const override {
    // Each format is converted on first use and then kept. References to elements of a std::map
    // stay valid as others are added, so a format returned earlier can still be used after later
    // calls.
    auto it = formats_.find(number);
    if (it == formats_.end())
      it = formats_.emplace(number, ToFile(FormatOf(static_cast<FormatId>(number)))).first;
    return it->second;
  }

 private:
  const Sheet& sheet_;
  mutable std::map<int, xlsx::Format> formats_;
};

// A file's cells put straight into the grid of a new workbook as they are read: no
// copy of a sheet is ever held, only the row being read. A format is interned once for
// each of the file's cell formats, not once a cell.
class GridIn : public xlsx::CellsIn {
 public:
  // Room for a full row is taken once; clearing the vector in finish keeps that room for the next
  // row.
  explicit GridIn(Workbook& book) : book_(book) { row_.reserve(kCols); }
  void beginSheet(size_t, const xlsx::Sheet& fs) override {
    // The last row of the previous sheet is still waiting in row_ and must go in before sheet_
    // changes, or it would land in the new sheet.
    finish();
    SheetType type = fs.type == xlsx::SheetType::Chart ? SheetType::Chart
                     : fs.type == xlsx::SheetType::MacroSheet ? SheetType::MacroSheet : SheetType::Worksheet;
    // Appending keeps the file's order, so sheet i of the workbook matches data.sheets[i] in
    // OpenWorkbookFile.
    sheet_ = book_.addSheet(fs.name, type, book_.sheets().size());
  }
  void cell(int row, int col, const xlsx::Value& value, int style, const xlsx::Format& format) override {
    // Cells that come before any sheet or lie outside the grid are dropped without an error.
    if (!sheet_ || row < 1 || row > kRows || col < 1 || col > kCols) return;
    // A new row number is the sign that the row before is complete. On the first cell row_ is
    // empty and finish does nothing.
    if (row != rowNumber_) finish();
    rowNumber_ = row;
    Cell& c = row_.emplace_back(col, Cell(FromFile(value))).second;
    c.fmt = FormatIdOf(style, format);
  }
  // Puts the row read last into the grid, sized to its last cell at once: grown a cell
  // at a time, a row would take up to twice the room its cells need.
  void finish() {
    // Also covers the time before the first sheet: row_ gets cells only once sheet_ is set, so
    // past this line sheet_ is not null.
    if (row_.empty()) return;
    sheet_->cellForWrite(rowNumber_, row_.back().first);
    // The cells are moved in the order read, so if a column occurs twice the later cell wins.
    for (auto& [col, c] : row_) sheet_->cellForWrite(rowNumber_, col) = std::move(c);
    row_.clear();
  }

 private:
  // Turns the file's style number into the id of an interned format, remembered in ids_. If style
  // 3 comes first, ids_ grows to four entries, three of them -1; later cells of style 3 take the
  // stored id without interning again. A negative style gives id 0.
  FormatId FormatIdOf(int style, const xlsx::Format& format) {
    if (style < 0) return 0;
    const size_t at = static_cast<size_t>(style);
    if (at >= ids_.size()) ids_.resize(at + 1, -1);
    if (ids_[at] < 0) ids_[at] = InternFormat(FromFile(format));
    return static_cast<FormatId>(ids_[at]);
  }

  Workbook& book_;
  std::shared_ptr<Sheet> sheet_;
  int rowNumber_ = 0;
  std::vector<std::pair<int, Cell>> row_;  // by column
  std::vector<int> ids_;  // by the file's style number; -1 until met
};

// The areas a name's text refers to, or none when it is a constant or formula.
std::vector<std::pair<std::shared_ptr<Sheet>, Rect>> AreasOf(const std::string& body, const std::shared_ptr<Sheet>& base) {
  std::vector<std::pair<std::shared_ptr<Sheet>, Rect>> areas;
  try {
    // Areas without a sheet prefix belong to base. A text that is no reference throws, which is
    // turned into an empty list here.
    Reference ref = ParseReference(body, base);
    for (auto& r : ref.areas) areas.emplace_back(ref.sheet, r);
  } catch (const XlError&) {
    areas.clear();
  }
  return areas;
}

std::string UniqueBookName(const std::string& fileName) {
  for (auto& b : S().workbooks)
    if (EqualsNoCase(b->name(), fileName)) throw XlError("A workbook named '" + fileName + "' is already open");
  return fileName;
}

}  // namespace

// Returns null with error filled when the file is refused. Cells go through GridIn straight into
// the new workbook, while data receives the rest: sheet settings, names and the active sheet.
// Those are applied afterwards, and only then does the workbook join Excel's list.
std::shared_ptr<Workbook> OpenWorkbookFile(const std::string& pathIn, std::string& error) {
  std::string path = lx4::win32::NativePath(pathIn);
  // Opening a workbook that is already open from that file activates it.
  std::error_code ec;
  // Compares the files themselves, so another spelling of the path or a link to the file also
  // matches. With ec passed, a file that cannot be examined counts as no match and does not throw.
  // Workbooks without a path are skipped.
  for (auto& b : S().workbooks)
    if (!b->path().empty() && std::filesystem::equivalent(std::filesystem::path(b->path()) / b->name(), path, ec)) {
      ActivateBook(b);
      return b;
    }
  // The file is read into a workbook of its own, which Excel takes only once all of it
  // is read: a refused file leaves Excel as it was.
  std::filesystem::path p(path);
  std::shared_ptr<Workbook> book;
  xlsx::XlsxData data;
  // The formats its cells took are given back unless Excel takes the workbook: Excel's
  // room for formats lasts as long as it runs.
  struct Formats {
    // Counted before any cell is read, so everything interned from here on belongs to this file.
    // The destructor acts on each way out, early returns included, unless taken was set.
    size_t before = FormatCount();
    bool taken = false;
    ~Formats() {
      if (!taken) ForgetFormatsSince(before);
    }
  } formats;
  try {
    book = std::make_shared<Workbook>(p.filename().string());
    GridIn grid(*book);
    if (!xlsx::ReadXlsxStream(path, data, grid, error)) return nullptr;
    // No further row or sheet follows to push the last row in, so it must be done here.
    grid.finish();
    UniqueBookName(p.filename().string());
    // Only the folder is kept; joined with the workbook's name it gives the file again, as the
    // search for an already open workbook does.
    book->setPath(std::filesystem::absolute(p).parent_path().string());
    for (size_t i = 0; i < data.sheets.size(); ++i) {
      const xlsx::Sheet& fs = data.sheets[i];
      const std::shared_ptr<Sheet>& sheet = book->sheets().at(i);
      sheet->setVisible(fs.visibility == xlsx::Visibility::Visible);
      if (fs.visibility == xlsx::Visibility::VeryHidden) sheet->setVeryHidden();
      for (auto& a : fs.merged)
        if (a.r1 >= 1 && a.c1 >= 1 && a.r2 <= kRows && a.c2 <= kCols) sheet->merge({a.r1, a.c1, a.r2, a.c2});
      sheet->setProtected(fs.protectedContents);
      for (auto& [col, width] : fs.columnWidths)
        if (col >= 1 && col <= kCols) sheet->setColumnWidth(col, width);
      std::vector<Rect> sel;
      for (auto& a : fs.selection) sel.push_back({a.r1, a.c1, a.r2, a.c2});
      // The active cell is forced into the grid, so a row of 0 becomes 1. It also stands in as the
      // selection when the file gives none.
      int ar = std::clamp(fs.activeRow, 1, kRows), ac = std::clamp(fs.activeCol, 1, kCols);
      if (sel.empty()) sel.push_back({ar, ac, ar, ac});
      sheet->setSelection(sel, ar, ac);
    }
    // Must precede the names and the active sheet: both index into the sheets, and size() - 1
    // would wrap around on an empty list.
    if (book->sheets().empty()) throw XlError("the workbook has no sheets");
    for (auto& n : data.names) {
      std::string body = n.refersTo.empty() || n.refersTo[0] != '=' ? n.refersTo : n.refersTo.substr(1);
      if (n.localSheet >= 0) {
        auto scope = book->sheets().at(static_cast<size_t>(n.localSheet));
        // A sheet's own name keeps its text along with its areas, so a constant or formula is
        // stored with an empty list of areas.
        book->addLocalName(scope, n.name, AreasOf(body, scope), body, !n.hidden);
        continue;
      }
      try {
        // Names of the whole workbook have no sheet of their own, so areas without a prefix are
        // taken on the first one. If the text is no reference, the exception leads to a constant
        // with that text.
        Reference ref = ParseReference(body, book->sheets()[0]);
        std::vector<std::pair<std::shared_ptr<Sheet>, Rect>> areas;
        for (auto& r : ref.areas) areas.emplace_back(ref.sheet, r);
        book->defineName(n.name, areas, !n.hidden);
      } catch (const XlError&) {
        book->defineConstant(n.name, body, !n.hidden);
      }
    }
    // Keys are put in upper case, so names differing only in case share an entry and the later one
    // stays.
    for (auto& [name, bytes] : data.binaryNames) book->binaryNames()[UpperAscii(name)] = bytes;
    size_t active = static_cast<size_t>(std::max(0, data.activeSheet));
    // An index past the end picks the last sheet: 7 in a workbook of three gives index 2. Negative
    // ones were raised to 0 above.
    book->setActiveSheet(book->sheets()[std::min(active, book->sheets().size() - 1)]);
    // Comes after all the changes made while loading, so the workbook starts out as unchanged.
    book->setSaved(true);
  } catch (const XlError& e) {
    error = e.what();
    return nullptr;
  }
  // Nothing below refuses the file any more, so its formats must now stay.
  formats.taken = true;
  for (auto& line : data.dropped) S().fileNotices.push_back("'" + p.filename().string() + "': " + line);
  auto before = ActiveSheet();
  S().workbooks.push_back(book);
  // Reads the previously active sheet itself and queues the sheet events for the change.
  ActivateBook(book);
  (void)before;
  SyncBookWindows();
  return book;
}

// On failure returns false with error filled, and the workbook keeps its name, path and saved
// mark.
bool SaveWorkbookFile(Workbook& book, const std::string& pathIn, std::string& error) {
  std::string path = lx4::win32::NativePath(pathIn);
  // The writer reads the cells from the grid as it writes them: no copy of a sheet.
  xlsx::WorkbookOut data;
  // The sheets in data point to these objects. Holding them by unique_ptr keeps their addresses
  // fixed as the vector grows, and the vector has to live until the writer is done.
  std::vector<std::unique_ptr<GridCells>> cells;
  for (size_t i = 0; i < book.sheets().size(); ++i) {
    const Sheet& s = *book.sheets()[i];
    xlsx::SheetOut fs;
    fs.name = s.name();
    fs.type = s.type() == SheetType::Chart ? xlsx::SheetType::Chart
              : s.type() == SheetType::MacroSheet ? xlsx::SheetType::MacroSheet : xlsx::SheetType::Worksheet;
    fs.visibility = s.visible()      ? xlsx::Visibility::Visible
                    : s.veryHidden() ? xlsx::Visibility::VeryHidden
                                     : xlsx::Visibility::Hidden;
    for (auto& r : s.mergedAreas()) fs.merged.push_back({r.r1, r.c1, r.r2, r.c2});
    fs.protectedContents = s.protectedContents();
    cells.push_back(std::make_unique<GridCells>(s));
    fs.cells = cells.back().get();
    for (int c = 1; c <= kCols; ++c)
      if (s.columnWidth(c) != kDefaultColumnWidth) fs.columnWidths[c] = s.columnWidth(c);
    for (auto& r : s.selection()) fs.selection.push_back({r.r1, r.c1, r.r2, r.c2});
    fs.activeRow = s.activeRow();
    fs.activeCol = s.activeCol();
    data.sheets.push_back(std::move(fs));
    if (book.activeSheet().get() == &s) data.activeSheet = static_cast<int>(i);
  }
  for (auto& n : book.names()) data.names.push_back({n->name, RefersToText(*n), !n->visible});
  for (auto& local : book.localNames()) {
    auto scope = local.sheet.lock();
    auto at = std::find(book.sheets().begin(), book.sheets().end(), scope);
    // A local name whose sheet is gone or no longer in this workbook has no index to be written
    // under, so it is skipped.
    if (!scope || at == book.sheets().end()) continue;
    // The position among the sheets is what OpenWorkbookFile reads back as localSheet, so it must
    // follow the order of data.sheets.
    data.names.push_back({local.name->name, RefersToText(*local.name), !local.name->visible,
                          static_cast<int>(at - book.sheets().begin())});
  }
  for (auto& [name, bytes] : book.binaryNames()) data.binaryNames[name] = bytes;
  std::filesystem::path p(path);
  std::string fileName = p.filename().string();
  // Checked before anything is written. The workbook itself is excepted, so saving again under its
  // current name works.
  for (auto& b : S().workbooks)
    if (b.get() != &book && EqualsNoCase(b->name(), fileName)) {
      error = "a workbook named '" + fileName + "' is already open";
      return false;
    }
  if (!xlsx::WriteXlsxStream(path, data, error)) return false;
  // Only a finished write gives the workbook its new name and folder, by which a later open of the
  // same file finds it.
  book.setName(fileName);
  book.setPath(std::filesystem::absolute(p).parent_path().string());
  book.setSaved(true);
  SyncBookWindows();
  return true;
}

}  // namespace xlsim
