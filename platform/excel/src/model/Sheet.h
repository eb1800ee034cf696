// One sheet of a workbook: its cells with values and formats, column widths,
// protection, visibility, selection, and the editing operations that move cells
// (insert, delete, sort), keeping every tracked reference to the sheet in step.
#pragma once

#include "Grid.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xlsim {

enum class SheetType { Worksheet, Chart, MacroSheet };

inline constexpr int kColorNone = -4142;
inline constexpr int kColorAutomatic = -4105;
inline constexpr int kLineNone = -4142;
inline constexpr int kWeightThin = 2;
inline constexpr double kDefaultColumnWidth = 8.43;

// Border edges in the order of Borders(index): left, right, top, bottom.
enum BorderEdge { kEdgeLeft, kEdgeRight, kEdgeTop, kEdgeBottom, kEdgeCount };
// Maps Excel's border index (xlLeft -4131, xlRight -4152, xlTop -4160, xlBottom -4107,
// or 1 to 4) to an edge; -1 for any other.
int BorderEdgeOf(int index);

struct Border {
  int lineStyle = kLineNone;
  int weight = kWeightThin;
  bool operator==(const Border&) const = default;
};

struct CellFormat {
  int interior = kColorNone;
  int fontColor = kColorAutomatic;
  bool bold = false;
  bool locked = true;
  std::array<Border, kEdgeCount> borders{};
  // The number format code as the file gave it; empty is General (or, for a date,
  // the default short date). Kept and saved; values are not shown through it.
  std::string numberFormat;
  bool operator==(const CellFormat&) const = default;
};

// Cells keep their format as a number in one process-wide table of the distinct
// formats met, so that a large sheet stores a small number per cell.
using FormatId = std::uint16_t;
const CellFormat& FormatOf(FormatId id);
FormatId InternFormat(const CellFormat& f);
// How many formats the table holds; and forgetting those met since it held `count`,
// for a workbook read but never taken (a refused file), whose cells alone used them.
size_t FormatCount();
void ForgetFormatsSince(size_t count);

// How one change turns each format it meets into its new format (key: what else the
// change depends on, such as which edges of a block the cell lies on), so that a change
// to many cells interns each resulting format once instead of once per cell.
class FormatChanges {
 public:
  template <class F>
  FormatId changed(FormatId old, unsigned key, F change) {
    const std::uint64_t k = (static_cast<std::uint64_t>(old) << 32) | key;
    if (haveLast_ && k == lastKey_) return lastId_;
    auto it = ids_.find(k);
    FormatId id;
    if (it != ids_.end()) {
      id = it->second;
    } else {
      CellFormat f = FormatOf(old);
      change(f);
      id = InternFormat(f);
      ids_.emplace(k, id);
    }
    haveLast_ = true;
    lastKey_ = k;
    lastId_ = id;
    return id;
  }

 private:
  std::unordered_map<std::uint64_t, FormatId> ids_;
  bool haveLast_ = false;
  std::uint64_t lastKey_ = 0;
  FormatId lastId_ = 0;
};

// One cell as the grid stores it, in 24 bytes: a full sheet holds four million of
// them. A number lives in place, and so does a text of up to 20 bytes; a longer text
// is kept on the heap, owned by the cell.
class Cell {
 public:
  Cell() = default;
  explicit Cell(const CellValue& v) { assignValue(v); }
  Cell(const Cell& o) : fmt(o.fmt) {
    if (o.length_ == kWithResult) assignValue(o.value());
    else assign(o.kind_, o.number(), o.text());
  }
  Cell(Cell&& o) noexcept { steal(o); }
  Cell& operator=(const Cell& o) {
    if (this != &o) {
      Cell copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  Cell& operator=(Cell&& o) noexcept {
    if (this != &o) {
      release();
      steal(o);
    }
    return *this;
  }
  ~Cell() { release(); }

  ValueKind kind() const { return kind_; }
  bool empty() const { return kind_ == ValueKind::Empty; }
  // Number, Bool (1 or 0), Date, Error; 0 for the others.
  double number() const {
    if (kind_ == ValueKind::Text || kind_ == ValueKind::Formula || kind_ == ValueKind::Empty) return 0;
    double d;
    std::memcpy(&d, bytes_, sizeof d);
    return d;
  }
  // Text and formula text; empty for the others.
  std::string_view text() const {
    if (kind_ != ValueKind::Text && kind_ != ValueKind::Formula) return {};
    if (length_ == kWithResult) return withResult()->formula;
    if (length_ != kOnHeap) return {reinterpret_cast<const char*>(bytes_), length_};
    return {heapText(), heapLength()};
  }
  // A formula with the last value its file gave, which is what it shows.
  bool hasCachedValue() const { return kind_ == ValueKind::Formula && length_ == kWithResult; }
  // That last value (a plain value), or null; valid while the cell is unchanged.
  const CellValue* cachedValue() const { return hasCachedValue() ? &withResult()->last : nullptr; }
  // The value as the rest of Excel takes it (a copy), a formula with its last value.
  CellValue value() const {
    if (length_ == kWithResult) return CellValue::formula(withResult()->formula, withResult()->last);
    return CellValue::make(kind_, number(), std::string(text()));
  }
  void setValue(const CellValue& v) {
    release();
    assignValue(v);
  }
  // A plain value (no formula's last value) without a CellValue in between.
  void setPlain(ValueKind kind, double num, std::string_view text) {
    release();
    assign(kind, num, text);
  }

  const CellFormat& format() const { return FormatOf(fmt); }
  void setFormat(const CellFormat& f) { fmt = InternFormat(f); }
  bool blank() const { return kind_ == ValueKind::Empty && fmt == 0; }

 private:
  static constexpr std::uint8_t kOnHeap = 0xFF;
  // A formula that carries the last value its file gave: rare, so it lives on the
  // heap whole.
  static constexpr std::uint8_t kWithResult = 0xFE;
  static constexpr size_t kInPlace = 20;
  struct WithResult {
    std::string formula;
    CellValue last;
  };
  WithResult* withResult() const {
    WithResult* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  void assignValue(const CellValue& v) {
    if (!v.hasCachedValue()) return assign(v.kind, v.num, v.text);
    auto* p = new WithResult{v.text, v.shown()};
    std::memcpy(bytes_, &p, sizeof p);
    kind_ = ValueKind::Formula;
    length_ = kWithResult;
  }

  char* heapText() const {
    char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  std::uint32_t heapLength() const {
    std::uint32_t n;
    std::memcpy(&n, bytes_ + sizeof(char*), sizeof n);
    return n;
  }
  void assign(ValueKind kind, double num, std::string_view text) {
    kind_ = kind;
    length_ = 0;
    if (kind == ValueKind::Text || kind == ValueKind::Formula) {
      if (text.size() <= kInPlace) {
        std::memcpy(bytes_, text.data(), text.size());
        length_ = static_cast<std::uint8_t>(text.size());
      } else {
        if (text.size() > UINT32_MAX) throw XlError("The text is too long for a cell");
        char* p = new char[text.size()];
        std::memcpy(p, text.data(), text.size());
        const std::uint32_t n = static_cast<std::uint32_t>(text.size());
        std::memcpy(bytes_, &p, sizeof p);
        std::memcpy(bytes_ + sizeof p, &n, sizeof n);
        length_ = kOnHeap;
      }
    } else if (kind != ValueKind::Empty) {
      std::memcpy(bytes_, &num, sizeof num);
    }
  }
  void release() {
    if ((kind_ == ValueKind::Text || kind_ == ValueKind::Formula) && length_ == kOnHeap) delete[] heapText();
    if (kind_ == ValueKind::Formula && length_ == kWithResult) delete withResult();
    kind_ = ValueKind::Empty;
    length_ = 0;
  }
  void steal(Cell& o) {
    std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    kind_ = o.kind_;
    length_ = o.length_;
    fmt = o.fmt;
    o.kind_ = ValueKind::Empty;
    o.length_ = 0;
  }

  // First and aligned: a heap text's pointer then lies where a leak checker looks for
  // pointers, so the texts of live cells are not taken for lost.
  alignas(void*) unsigned char bytes_[kInPlace] = {};
  ValueKind kind_ = ValueKind::Empty;
  std::uint8_t length_ = 0;  // of a text in place; kOnHeap for one on the heap

 public:
  FormatId fmt = 0;  // 0 is the default format
};
static_assert(sizeof(Cell) == 24, "a cell is stored in 24 bytes");

// A reference to areas of one sheet that must follow cells as they move: the areas
// of a live Range object or of a defined name. Deleting every cell of an area (or the
// sheet) marks the whole reference deleted.
struct TrackedRef {
  std::vector<Rect> areas;
  bool deleted = false;
};

class Workbook;

class Sheet {
 public:
  Sheet(Workbook* book, std::string name, SheetType type);
  ~Sheet();
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  Workbook* book() const { return book_; }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  SheetType type() const { return type_; }
  bool hasCells() const { return type_ != SheetType::Chart; }
  bool visible() const { return visible_; }
  // Showing or hiding a sheet ends its very hidden state.
  void setVisible(bool v) {
    visible_ = v;
    veryHidden_ = false;
  }
  // Very hidden: hidden, and not offered to the user to show again.
  bool veryHidden() const { return veryHidden_; }
  void setVeryHidden() {
    visible_ = false;
    veryHidden_ = true;
  }
  bool protectedContents() const { return protected_; }
  void setProtected(bool p) { protected_ = p; }
  bool removed() const { return removed_; }
  // Called when the sheet leaves its workbook: every reference to it is lost.
  void markRemoved();

  // Cell access; rows and columns 1-based. A missing cell reads as blank.
  const Cell& cell(int r, int c) const;
  Cell& cellForWrite(int r, int c) {
    // A stored cell, the usual case of a large put, is found without a call.
    const size_t ri = static_cast<size_t>(r - 1), ci = static_cast<size_t>(c - 1);
    if (ri < rows_.size() && ci < rows_[ri].size()) return rows_[ri][ci];
    return cellMadeForWrite(r, c);
  }
  // Cells c1 .. c2 of row r, made as needed: a block is changed row by row.
  Cell* cellsForWrite(int r, int c1, int c2);
  // Asks for a stored cell's memory ahead of its use: going down a column, every cell
  // lies in a row of its own.
  void prefetch(int r, int c) const {
    size_t ri = static_cast<size_t>(r - 1), ci = static_cast<size_t>(c - 1);
    if (ri < rows_.size() && ci < rows_[ri].size()) __builtin_prefetch(rows_[ri].data() + ci, 1);
  }
  void setValue(int r, int c, CellValue v);
  // Every non-blank cell, row by row.
  template <typename F>
  void forEachCell(F f) const {
    for (size_t r = 0; r < rows_.size(); ++r)
      for (size_t c = 0; c < rows_[r].size(); ++c)
        if (!rows_[r][c].blank()) f(static_cast<int>(r) + 1, static_cast<int>(c) + 1, rows_[r][c]);
  }
  // The stored cells of row r (blank ones among them), or null past the last stored
  // row; rows stored: 1 to storedRows().
  const std::vector<Cell>* storedRow(int r) const {
    size_t ri = static_cast<size_t>(r - 1);
    return ri < rows_.size() ? &rows_[ri] : nullptr;
  }
  int storedRows() const { return static_cast<int>(rows_.size()); }
  // The last row and column holding anything (0 when the sheet is blank).
  int usedRows() const;
  int usedCols() const;

  double columnWidth(int c) const { return widths_[static_cast<size_t>(c - 1)]; }
  void setColumnWidth(int c, double w) { widths_[static_cast<size_t>(c - 1)] = w; }

  // Selection and active cell of the sheet (kept per sheet, as Excel does).
  const std::vector<Rect>& selection() const { return selection_; }
  void setSelection(std::vector<Rect> areas, int activeRow, int activeCol);
  int activeRow() const { return activeRow_; }
  int activeCol() const { return activeCol_; }

  // Editing. Each throws XlError and changes nothing when it cannot be done.
  void clearContents(const Rect& r);
  void insertCells(const Rect& r, bool shiftDown, const std::vector<std::vector<Cell>>* copied);
  void deleteCells(const Rect& r, bool shiftUp);
  struct SortKey {
    int index;  // column (top to bottom) or row (left to right) of the key, 1-based
    bool descending;
  };
  void sort(const Rect& r, const std::vector<SortKey>& keys, bool header, bool matchCase, bool topToBottom);
  void autoFit(int c1, int c2, int r1, int r2);
  // Protected sheets refuse changes to locked cells.
  void checkEditable(const Rect& r) const;

  // Merged cells: each area shows as one cell. They follow the cells as rows and
  // columns move; an area whose cells are all deleted is no longer merged.
  std::vector<Rect> mergedAreas() const;
  void merge(const Rect& r);

  void track(TrackedRef* ref) { tracked_.insert(ref); }
  void untrack(TrackedRef* ref) { tracked_.erase(ref); }

 private:
  Cell& cellMadeForWrite(int r, int c);
  void moveBand(bool vertical, int bandFrom, int bandTo, int from, int delta);
  void adjustRefs(bool vertical, int bandFrom, int bandTo, int at, int count, bool insert);

  Workbook* book_;
  std::string name_;
  SheetType type_;
  bool visible_ = true;
  bool veryHidden_ = false;
  bool protected_ = false;
  bool removed_ = false;
  std::vector<std::vector<Cell>> rows_;
  std::array<double, kCols> widths_;
  std::vector<Rect> selection_{Rect{}};
  int activeRow_ = 1, activeCol_ = 1;
  std::set<TrackedRef*> tracked_;
  std::vector<std::unique_ptr<TrackedRef>> merged_;
};

}  // namespace xlsim
