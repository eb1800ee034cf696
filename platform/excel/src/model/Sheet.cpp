// The sheet's cells and the operations that move them, with the adjustment of every
// reference that follows the moved cells.
#include "Sheet.h"

#include "Workbook.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace xlsim {

namespace {
const Cell kBlank{};
// How far ahead a walk down a column asks for its cells.
constexpr int kPrefetchRows = 16;

// Excel's sort ranks: numbers and dates, text, logical values, errors; blanks last in
// either order.
int Rank(const CellValue& value) {
  const CellValue v = value.shown();
  switch (v.kind) {
    case ValueKind::Number:
    case ValueKind::Date: return 0;
    case ValueKind::Text:
    case ValueKind::Formula: return 1;
    case ValueKind::Bool: return 2;
    case ValueKind::Error: return 3;
    case ValueKind::Empty: return 4;
  }
  return 4;
}

// The upper-cased copies decide first; case matters only between texts that are otherwise equal.
// With matchCase, "apple" comes before "Apple": 'a' is byte 97, 'A' is 65, and the larger byte
// goes first.
int CompareText(const std::string& a, const std::string& b, bool matchCase) {
  std::string ua = UpperAscii(a), ub = UpperAscii(b);
  if (ua != ub) return ua < ub ? -1 : 1;
  if (!matchCase || a == b) return 0;
  // With match case, lower case sorts before upper case.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return a[i] > b[i] ? -1 : 1;
  return 0;
}

int CompareValues(const CellValue& shownA, const CellValue& shownB, bool matchCase) {
  const CellValue a = shownA.shown(), b = shownB.shown();
  int ra = Rank(a), rb = Rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 1: return CompareText(a.text, b.text, matchCase);
    case 4: return 0;
    default: return a.num < b.num ? -1 : (a.num > b.num ? 1 : 0);
  }
}
}  // namespace

namespace {
struct FormatTable {
  std::vector<CellFormat> formats{CellFormat{}};
  std::map<std::pair<std::vector<int>, std::string>, FormatId> ids;
};
FormatTable& Formats() {
  static FormatTable table;
  return table;
}
std::pair<std::vector<int>, std::string> KeyOf(const CellFormat& f) {
  std::vector<int> key{f.interior, f.fontColor, f.bold, f.locked};
  for (const Border& b : f.borders) {
    key.push_back(b.lineStyle);
    key.push_back(b.weight);
  }
  return {std::move(key), f.numberFormat};
}
}  // namespace

// An id outside the table reads as the default format. The reference points into a vector, so it
// may dangle once InternFormat adds another format.
const CellFormat& FormatOf(FormatId id) {
  auto& t = Formats();
  return id < t.formats.size() ? t.formats[id] : t.formats[0];
}

// Equal formats get equal ids. The default must come back as 0, since Cell::blank() tests for that
// number to tell an unformatted cell.
FormatId InternFormat(const CellFormat& f) {
  if (f == CellFormat{}) return 0;
  auto& t = Formats();
  auto key = KeyOf(f);
  auto it = t.ids.find(key);
  if (it != t.ids.end()) return it->second;
  // Excel's own limit on distinct formats is far below this.
  if (t.formats.size() >= 0xFFFF) throw XlError("Too many different cell formats");
  // The size before the push is the index of the new entry. The limit above makes 65534 the
  // largest id, which fits the 16 bits of FormatId.
  FormatId id = static_cast<FormatId>(t.formats.size());
  t.formats.push_back(f);
  t.ids.emplace(std::move(key), id);
  return id;
}

size_t FormatCount() { return Formats().formats.size(); }

void ForgetFormatsSince(size_t count) {
  auto& t = Formats();
  if (count < 1 || count >= t.formats.size()) return;
  std::erase_if(t.ids, [&](const auto& entry) { return entry.second >= count; });
  t.formats.resize(count);
}

int BorderEdgeOf(int index) {
  switch (index) {
    case -4131: case 1: return kEdgeLeft;
    case -4152: case 2: return kEdgeRight;
    case -4160: case 3: return kEdgeTop;
    case -4107: case 4: return kEdgeBottom;
    default: return -1;
  }
}

Sheet::Sheet(Workbook* book, std::string name, SheetType type)
    : book_(book), name_(std::move(name)), type_(type) {
  // The array has no initializer of its own, so without this the widths would be indeterminate.
  widths_.fill(kDefaultColumnWidth);
}

Sheet::~Sheet() { markRemoved(); }

// Marks the references, which the sheet does not own, and then forgets them, so a later untrack by
// their owner finds nothing to erase. A second call, as from the destructor after a removal,
// changes nothing more.
void Sheet::markRemoved() {
  removed_ = true;
  for (TrackedRef* ref : tracked_) ref->deleted = true;
  tracked_.clear();
}

std::vector<Rect> Sheet::mergedAreas() const {
  std::vector<Rect> out;
  for (const auto& m : merged_)
    if (!m->deleted)
      for (const Rect& r : m->areas)
        if (r.cells() > 1) out.push_back(r);
  return out;
}

void Sheet::merge(const Rect& r) {
  auto ref = std::make_unique<TrackedRef>();
  ref->areas.push_back(r);
  if (!removed_) track(ref.get());
  merged_.push_back(std::move(ref));
}

// Rows are stored only as far as something was written, and each has its own length, so both
// bounds are checked. Do not hold the reference across a write: growing the storage may move the
// cells.
const Cell& Sheet::cell(int r, int c) const {
  size_t ri = static_cast<size_t>(r - 1), ci = static_cast<size_t>(c - 1);
  if (ri < rows_.size() && ci < rows_[ri].size()) return rows_[ri][ci];
  return kBlank;
}

Cell& Sheet::cellMadeForWrite(int r, int c) {
  size_t ri = static_cast<size_t>(r - 1), ci = static_cast<size_t>(c - 1);
  if (rows_.size() <= ri) rows_.resize(ri + 1);
  auto& row = rows_[ri];
  if (row.size() <= ci) row.resize(ci + 1);
  return row[ci];
}

Cell* Sheet::cellsForWrite(int r, int c1, int c2) {
  size_t ri = static_cast<size_t>(r - 1);
  if (rows_.size() <= ri) rows_.resize(ri + 1);
  auto& row = rows_[ri];
  if (row.size() < static_cast<size_t>(c2)) row.resize(static_cast<size_t>(c2));
  return row.data() + (c1 - 1);
}

void Sheet::setValue(int r, int c, CellValue v) {
  if (v.empty() && cell(r, c).blank()) return;
  cellForWrite(r, c).setValue(v);
}

// Stored rows may be blank after a clear or a move, so the storage size is not the answer; the
// search goes up from the bottom. A cell with only a format counts as used.
int Sheet::usedRows() const {
  for (size_t r = rows_.size(); r > 0; --r)
    for (const Cell& c : rows_[r - 1])
      if (!c.blank()) return static_cast<int>(r);
  return 0;
}

int Sheet::usedCols() const {
  int n = 0;
  // Each row is searched from its end down to the widest column found so far, since a cell further
  // left could not raise the result.
  for (const auto& row : rows_)
    for (size_t c = row.size(); c > static_cast<size_t>(n); --c)
      if (!row[c - 1].blank()) {
        n = static_cast<int>(c);
        break;
      }
  return n;
}

void Sheet::setSelection(std::vector<Rect> areas, int activeRow, int activeCol) {
  selection_ = std::move(areas);
  activeRow_ = activeRow;
  activeCol_ = activeCol;
}

// Cells without storage count too: they have the default format, which is locked, so a protected
// sheet refuses them unless they were unlocked first.
void Sheet::checkEditable(const Rect& r) const {
  if (!protected_) return;
  for (int row = r.r1; row <= r.r2; ++row)
    for (int col = r.c1; col <= r.c2; ++col)
      if (cell(row, col).format().locked)
        throw XlError("The cell or chart is protected and therefore read-only");
}

void Sheet::clearContents(const Rect& r) {
  checkEditable(r);
  int lastRow = std::min(r.r2, static_cast<int>(rows_.size()));
  for (int row = r.r1; row <= lastRow; ++row) {
    auto& cells = rows_[static_cast<size_t>(row - 1)];
    int lastCol = std::min(r.c2, static_cast<int>(cells.size()));
    for (int col = r.c1; col <= lastCol; ++col) cells[static_cast<size_t>(col - 1)].setPlain(ValueKind::Empty, 0, {});
  }
}

// Moves the cells of a band (columns bandFrom..bandTo when vertical, else rows) that
// lie at or past `from` along the other axis by delta; vacated cells become blank and
// cells moved past the edge are dropped.
void Sheet::moveBand(bool vertical, int bandFrom, int bandTo, int from, int delta) {
  const int limit = vertical ? kRows : kCols;
  if (vertical && bandFrom == 1 && bandTo == kCols) {  // whole rows: move row vectors
    size_t at = static_cast<size_t>(from - 1);
    // When the storage ends before the insertion point, no row has to move and nothing is done.
    // Otherwise blank rows go in and the tail past the last grid row is cut off.
    if (delta > 0) {
      if (rows_.size() > at) rows_.insert(rows_.begin() + static_cast<long>(at), static_cast<size_t>(delta), {});
      if (rows_.size() > static_cast<size_t>(kRows)) rows_.resize(kRows);
    } else if (rows_.size() > at) {
      // The erase must stop at the end of the storage, which may lie inside the deleted block.
      size_t n = std::min(static_cast<size_t>(-delta), rows_.size() - at);
      rows_.erase(rows_.begin() + static_cast<long>(at), rows_.begin() + static_cast<long>(at + n));
    }
    return;
  }
  if (!vertical) {  // along rows: each row's own cells move, and only as far as it holds any
    int lastRow = std::min(bandTo, static_cast<int>(rows_.size()));
    for (int b = bandFrom; b <= lastRow; ++b) {
      auto& row = rows_[static_cast<size_t>(b - 1)];
      size_t at = static_cast<size_t>(from - 1);
      if (row.size() <= at) continue;
      if (delta > 0) {
        row.insert(row.begin() + static_cast<long>(at), static_cast<size_t>(delta), Cell{});
        if (row.size() > static_cast<size_t>(kCols)) row.resize(kCols);
      } else {
        size_t n = std::min(static_cast<size_t>(-delta), row.size() - at);
        row.erase(row.begin() + static_cast<long>(at), row.begin() + static_cast<long>(at + n));
      }
    }
    return;
  }
  // Part of the columns, down or up: cell by cell within those columns.
  auto put = [&](int r, int c, Cell moved) {
    if (moved.blank() && cell(r, c).blank()) return;
    cellForWrite(r, c) = std::move(moved);  // moved is a copy: writing may grow the rows
  };
  int used = static_cast<int>(rows_.size());
  for (int c = bandFrom; c <= bandTo; ++c) {
    if (delta > 0) {
      // Runs from the bottom up so that no cell is overwritten before it has been read. With 5
      // stored rows, from 3 and delta 2, rows 5, 4, 3 go to 7, 6, 5, and the next loop blanks rows
      // 3 and 4.
      for (int r = std::min(used, limit - delta); r >= from; --r) put(r + delta, c, cell(r, c));
      for (int r = from; r < from + delta && r <= used; ++r) put(r, c, Cell{});
    } else {
      // Runs from the top down, as each cell is read from below. With 5 stored rows, from 2 and
      // delta -2, rows 2 and 3 take rows 4 and 5, and rows 4 and 5 become blank.
      for (int r = from; r <= used; ++r) put(r, c, r - delta <= used ? cell(r - delta, c) : Cell{});
    }
  }
}

// Applies to the tracked areas the shift that moveBand made to the cells. Here count is positive
// both ways, and insert gives the direction.
void Sheet::adjustRefs(bool vertical, int bandFrom, int bandTo, int at, int count, bool insert) {
  const int limit = vertical ? kRows : kCols;
  std::vector<TrackedRef*> lost;
  for (TrackedRef* ref : tracked_) {
    for (Rect& area : ref->areas) {
      int& a1 = vertical ? area.r1 : area.c1;
      int& a2 = vertical ? area.r2 : area.c2;
      int b1 = vertical ? area.c1 : area.r1, b2 = vertical ? area.c2 : area.r2;
      if (b1 < bandFrom || b2 > bandTo) continue;  // only references inside the band move
      if (a1 == 1 && a2 == limit) continue;        // whole rows or columns stay whole
      if (insert) {
        // An area at or past the insertion moves whole; one that begins before it and reaches it
        // grows. Inserting 2 at 3 turns 3..4 into 5..6 and 2..4 into 2..6.
        if (a1 >= at) {
          if (a1 + count > limit) {
            ref->deleted = true;
            continue;
          }
          a1 += count;
          a2 = std::min(a2 + count, limit);
        } else if (a2 >= at) {
          a2 = std::min(a2 + count, limit);
        }
      } else {
        // An end inside the deleted block d1..d2 closes in on the surviving side. Deleting 3..5
        // turns 2..4 into 2..2 and 4..8 into 3..5, while 3..5 itself gives 3..2, an empty span
        // that marks the reference deleted.
        int d1 = at, d2 = at + count - 1;
        int n1 = a1 < d1 ? a1 : (a1 > d2 ? a1 - count : d1);
        int n2 = a2 < d1 ? a2 : (a2 > d2 ? a2 - count : d1 - 1);
        if (n2 < n1) {
          ref->deleted = true;
          continue;
        }
        a1 = n1;
        a2 = n2;
      }
    }
    if (ref->deleted) lost.push_back(ref);
  }
  // Erased after the loop, because erasing the current element of the set would break the
  // iteration.
  for (TrackedRef* ref : lost) tracked_.erase(ref);
}

namespace {
// A shift that moves part of a merged area, or cuts one, would leave it over other
// cells: the host refuses it, as it refuses any change to part of a merged cell.
void CheckMergedShift(const std::vector<Rect>& merged, bool vertical, int bandFrom, int bandTo, int at, int count,
                      bool insert, const char* method) {
  for (const Rect& m : merged) {
    const int along1 = vertical ? m.r1 : m.c1, along2 = vertical ? m.r2 : m.c2;
    const int across1 = vertical ? m.c1 : m.r1, across2 = vertical ? m.c2 : m.r2;
    if (across2 < bandFrom || across1 > bandTo || along2 < at) continue;  // not moved at all
    const bool wholeAcross = across1 >= bandFrom && across2 <= bandTo;
    const bool cut = insert ? along1 < at : (along1 < at || (along1 < at + count && along2 >= at + count));
    if (!wholeAcross || cut)
      throw XlError(std::string(method) + " method of Range class failed: cannot change part of a merged cell");
  }
}
}  // namespace

void Sheet::insertCells(const Rect& req, bool shiftDown, const std::vector<std::vector<Cell>>* copied) {
  Rect r = req;
  if (copied && !copied->empty()) {
    r.r2 = r.r1 + static_cast<int>(copied->size()) - 1;
    r.c2 = r.c1 + static_cast<int>((*copied)[0].size()) - 1;
    if (r.r2 > kRows || r.c2 > kCols) throw XlError("Insert method of Range class failed: the copy area does not fit");
  }
  if (protected_) throw XlError("Insert method of Range class failed: the sheet is protected");
  const bool vertical = shiftDown;
  const int count = vertical ? r.rows() : r.cols();
  const int bandFrom = vertical ? r.c1 : r.r1, bandTo = vertical ? r.c2 : r.r2;
  const int at = vertical ? r.r1 : r.c1;
  const int limit = vertical ? kRows : kCols;
  if (at + count - 1 > limit) throw XlError("Insert method of Range class failed");
  CheckMergedShift(mergedAreas(), vertical, bandFrom, bandTo, at, count, true, "Insert");
  // Excel refuses to push non-blank cells off the sheet.
  for (int b = bandFrom; b <= bandTo; ++b)
    for (int a = std::max(at, limit - count + 1); a <= limit; ++a) {
      const Cell& c = vertical ? cell(a, b) : cell(b, a);
      if (!c.empty())
        throw XlError("Insert method of Range class failed: cannot shift nonblank cells off the worksheet");
    }
  moveBand(vertical, bandFrom, bandTo, at, count);
  if (copied) {
    for (int i = 0; i < r.rows(); ++i)
      for (int j = 0; j < r.cols(); ++j) cellForWrite(r.r1 + i, r.c1 + j) = (*copied)[static_cast<size_t>(i)][static_cast<size_t>(j)];
  }
  adjustRefs(vertical, bandFrom, bandTo, at, count, true);
}

void Sheet::deleteCells(const Rect& r, bool shiftUp) {
  if (protected_) throw XlError("Delete method of Range class failed: the sheet is protected");
  const bool vertical = shiftUp;
  const int count = vertical ? r.rows() : r.cols();
  const int bandFrom = vertical ? r.c1 : r.r1, bandTo = vertical ? r.c2 : r.r2;
  const int at = vertical ? r.r1 : r.c1;
  CheckMergedShift(mergedAreas(), vertical, bandFrom, bandTo, at, count, false, "Delete");
  moveBand(vertical, bandFrom, bandTo, at, -count);
  adjustRefs(vertical, bandFrom, bandTo, at, count, false);
}

void Sheet::sort(const Rect& r, const std::vector<SortKey>& keys, bool header, bool matchCase, bool topToBottom) {
  checkEditable(r);
  const int first = (topToBottom ? r.r1 : r.c1) + (header ? 1 : 0);
  const int last = topToBottom ? r.r2 : r.c2;
  const int across1 = topToBottom ? r.c1 : r.r1, across2 = topToBottom ? r.c2 : r.r2;
  if (first > last) return;
  for (const SortKey& k : keys)
    if (k.index < across1 || k.index > across2) throw XlError("Sort method of Range class failed: the sort key is outside the range");
  // Only the used part is sorted: rows past the data are blank and would stay last.
  int lastUsed = std::min(last, topToBottom ? usedRows() : usedCols());
  if (lastUsed < first) return;
  std::vector<std::vector<Cell>> lines;
  for (int a = first; a <= lastUsed; ++a) {
    std::vector<Cell> line;
    for (int b = across1; b <= across2; ++b) line.push_back(topToBottom ? cell(a, b) : cell(b, a));
    lines.push_back(std::move(line));
  }
  std::stable_sort(lines.begin(), lines.end(), [&](const std::vector<Cell>& x, const std::vector<Cell>& y) {
    for (const SortKey& k : keys) {
      const CellValue vx = x[static_cast<size_t>(k.index - across1)].value();
      const CellValue vy = y[static_cast<size_t>(k.index - across1)].value();
      int c = CompareValues(vx, vy, matchCase);
      if (c == 0) continue;
      if (vx.empty() || vy.empty()) return c < 0;  // blanks last in either order
      return k.descending ? c > 0 : c < 0;
    }
    return false;
  });
  for (int a = first; a <= lastUsed; ++a)
    for (int b = across1; b <= across2; ++b) {
      Cell& dst = topToBottom ? cellForWrite(a, b) : cellForWrite(b, a);
      dst = lines[static_cast<size_t>(a - first)][static_cast<size_t>(b - across1)];
    }
}

namespace {
// The length of the text a cell shows, without copying a text cell's text.
size_t DisplayLength(const Cell& cell) {
  if (cell.hasCachedValue()) return DisplayLength(cell.value());
  switch (cell.kind()) {
    case ValueKind::Empty: return 0;
    case ValueKind::Text:
    case ValueKind::Formula: {
      size_t n = 0;
      for (unsigned char ch : cell.text())
        if ((ch & 0xC0) != 0x80) ++n;
      return n;
    }
    default: return DisplayLength(cell.kind(), cell.number());
  }
}
}  // namespace

void Sheet::autoFit(int c1, int c2, int r1, int r2) {
  const int lastRow = std::min(r2, static_cast<int>(rows_.size()));
  const int firstRow = std::max(r1, 1);
  std::vector<size_t> longest(static_cast<size_t>(c2 - c1 + 1), 0);
  auto measure = [](const Cell& cell, size_t& most) {
    // A text shows no more characters than it has bytes: one no longer in bytes than
    // the longest met so far cannot be longer, and is not counted.
    if (cell.kind() == ValueKind::Text && cell.text().size() <= most) return;
    most = std::max(most, DisplayLength(cell));
  };
  if (c1 == c2) {
    // One column lies a row apart for each cell: its cells are asked for ahead.
    const size_t ci = static_cast<size_t>(c1 - 1);
    for (int r = firstRow; r <= lastRow; ++r) {
      prefetch(r + kPrefetchRows, c1);
      const std::vector<Cell>& row = rows_[static_cast<size_t>(r - 1)];
      if (ci < row.size()) measure(row[ci], longest[0]);
    }
  } else {
    // Several columns are measured row after row, in the order the cells are stored.
    for (int r = firstRow; r <= lastRow; ++r) {
      const std::vector<Cell>& row = rows_[static_cast<size_t>(r - 1)];
      const int end = std::min(c2, static_cast<int>(row.size()));
      for (int c = c1; c <= end; ++c) measure(row[static_cast<size_t>(c - 1)], longest[static_cast<size_t>(c - c1)]);
    }
  }
  for (int c = c1; c <= c2; ++c) {
    const size_t n = longest[static_cast<size_t>(c - c1)];
    // A character of the standard font is one width unit; the margin is Excel's.
    widths_[static_cast<size_t>(c - 1)] = n == 0 ? kDefaultColumnWidth : std::min(255.0, static_cast<double>(n) + 0.71);
  }
}

}  // namespace xlsim
