// Range (with its areas), Areas, and the formatting objects Interior, Font, Borders
// and Border that act on a range's cells.
#include "Object.h"

#include "../State.h"

#include <algorithm>

namespace xlsim {

namespace {

// Reads, writes, moves, sorts, copies, selects and formats cells on behalf of automation calls. A
// range holds its sheet and a list of rectangles registered with that sheet while the object
// lives, so that inserted and deleted cells move the list. The member tables at the end pass calls
// to the helpers above them, which check the sheet, read the arguments and then change cells.
// Formatting goes through a separate object with its own fixed copy of the rectangles. Copied
// cells wait in the shared State until an Insert uses them or an edit such as a value put, Delete
// or Sort ends the copy.
class RangeObject : public Object<RangeObject> {
 public:
  // The live areas are kept in tracked; ref.areas is filled only when reference() is called. The
  // sheet gets the address of tracked, so the member must stay in place until the destructor takes
  // it back.
  RangeObject(std::shared_ptr<Sheet> s, std::vector<Rect> areas, RangeMode m) : Object(ObjectKind::Range), mode(m) {
    ref.sheet = std::move(s);
    tracked.areas = std::move(areas);
    ref.sheet->track(&tracked);
  }
  // Runs before the members are destroyed, so ref.sheet still keeps the sheet alive and tracked is
  // still whole when the sheet lets go of it.
  ~RangeObject() override { ref.sheet->untrack(&tracked); }
  static const MemberTable& Table();
  // Invoke calls this before the member runs. A range passed as an argument does not come that
  // way, so RangeOf makes the same test itself.
  void checkAlive() const override {
    if (tracked.deleted || ref.sheet->removed()) Fail("The range was deleted");
  }
  // Copies the tracked areas into ref at each call, so the answer shows where the cells are now.
  // The result points into this object: it lasts no longer than the object, and a later call
  // refreshes it in place.
  const Reference& reference() {
    ref.areas = tracked.areas;
    return ref;
  }
  Sheet& sheet() { return *ref.sheet; }
  // Needs at least one area; NewRange refuses an empty list when the range is made.
  const Rect& first() const { return tracked.areas.front(); }
  const std::vector<Rect>& areas() const { return tracked.areas; }

  Reference ref;
  TrackedRef tracked;
  RangeMode mode;
};

// One object per formatting kind; `edge` picks a border (-1: all four).
class FormatObject : public Object<FormatObject> {
 public:
  // The rectangles are a plain copy that is not registered with the sheet, so cells inserted later
  // do not move them as they move a range's areas.
  FormatObject(ObjectKind k, std::shared_ptr<Sheet> s, std::vector<Rect> a, int e = -1)
      : Object(k), sheet(std::move(s)), areas(std::move(a)), edge(e) {}
  static const MemberTable& Table();
  void checkAlive() const override {
    if (sheet->removed()) Fail("The sheet was deleted");
  }
  // Changes the format of every cell with f(format). A change depends only on the old
  // format, so each distinct one is worked out once, and a run of cells of one format
  // (most of a block) costs a comparison per cell: a large block is read once, and a
  // cell whose format stays is not written.
  template <class F>
  void each(F f) {
    // All areas are checked before the first write, so a refusal in the last one does not leave
    // the earlier ones changed.
    for (const Rect& r : areas) sheet->checkEditable(r);
    FormatChanges changes;
    for (const Rect& r : areas) {
      for (int row = r.r1; row <= r.r2; ++row) {
        Cell* cells = sheet->cellsForWrite(row, r.c1, r.c2);
        // One past the last cell: columns 2 to 4 give 4 - 2 + 1 = 3 cells, which cellsForWrite
        // hands out side by side.
        Cell* const end = cells + (r.c2 - r.c1 + 1);
        FormatId from = cells->fmt;
        // The key is 0 because f does the same to each cell here. eachOuterBorder passes its edge
        // mask instead, as its change depends on the cell's place.
        FormatId to = changes.changed(from, 0, f);
        for (Cell* cell = cells; cell != end; ++cell) {
          const FormatId old = cell->fmt;
          if (old != from) {
            from = old;
            to = changes.changed(old, 0, f);
          }
          if (to != old) cell->fmt = to;
        }
      }
    }
    sheet->book()->setSaved(false);
  }
  // Changes the picked borders of every cell; a border of a block is its outer edge
  // on that side. A cell takes the edges of the last area holding it, so only the
  // cells on the rim of an area can change: those alone are visited (a cell on two
  // rims twice, which sets the same borders again).
  template <class F>
  void eachOuterBorder(F f) {
    auto outerEdges = [&](int row, int col) {
      // Later areas overwrite earlier ones. It ends up set because visit is only called for cells
      // of some area. With A1:C3 and B2:D4, cell C3 is a corner of the first but lies inside the
      // second, so its mask is 0 and it keeps its borders.
      const Rect* in = nullptr;
      for (const Rect& x : areas)
        if (x.contains(row, col)) in = &x;
      unsigned mask = 0;
      // In a single area B2:D4, B2 gets left and top, B3 only left and C3 nothing. A one-cell area
      // gets all four bits.
      if (col == in->c1) mask |= 1u << kEdgeLeft;
      if (col == in->c2) mask |= 1u << kEdgeRight;
      if (row == in->r1) mask |= 1u << kEdgeTop;
      if (row == in->r2) mask |= 1u << kEdgeBottom;
      return mask;
    };
    auto change = [&](CellFormat& c, unsigned outer) {
      for (int e = 0; e < kEdgeCount; ++e) {
        // An edge of -1 lets all sides through; a picked edge skips the others, even on a corner
        // cell.
        if (edge >= 0 && edge != e) continue;
        if (outer & (1u << e)) f(c.borders[static_cast<size_t>(e)]);
      }
    };
    for (const Rect& r : areas) sheet->checkEditable(r);
    FormatChanges changes;
    auto visit = [&](int row, int col) {
      Cell& cell = sheet->cellForWrite(row, col);
      const unsigned key = outerEdges(row, col);
      // Old format and mask together decide the outcome, so both go into the lookup. With the
      // format alone, a corner's result would be reused for a cell on a plain side.
      cell.fmt = changes.changed(cell.fmt, key, [&](CellFormat& c) { change(c, key); });
    };
    for (const Rect& r : areas) {
      for (int row = r.r1; row <= r.r2; ++row) {
        // The top and bottom rows are visited in full, the rows between only at their two ends:
        // B2:E5 visits 12 of its 16 cells.
        if (row == r.r1 || row == r.r2) {
          for (int col = r.c1; col <= r.c2; ++col) visit(row, col);
        } else {
          visit(row, r.c1);
          // In a block one column wide both ends are the same cell, which has just been visited.
          if (r.c2 != r.c1) visit(row, r.c2);
        }
      }
    }
    sheet->book()->setSaved(false);
  }
  // The format getters answer for the top left cell of the first area, whatever the other cells
  // hold.
  const CellFormat& firstFormat() const { return sheet->cell(areas[0].r1, areas[0].c1).format(); }
  std::shared_ptr<Sheet> sheet;
  std::vector<Rect> areas;
  int edge;
};

// The areas of a range as a collection; like the range, its items follow the cells
// when cells are inserted or deleted after it was taken.
class AreasObject : public Object<AreasObject> {
 public:
  // Takes its own copy of the areas and registers it, so the collection keeps following the cells
  // even after the range it came from is released.
  AreasObject(std::shared_ptr<Sheet> s, std::vector<Rect> a) : Object(ObjectKind::Areas), sheet(std::move(s)) {
    tracked.areas = std::move(a);
    sheet->track(&tracked);
  }
  ~AreasObject() override { sheet->untrack(&tracked); }
  static const MemberTable& Table();
  void checkAlive() const override {
    if (tracked.deleted || sheet->removed()) Fail("The range was deleted");
  }
  const std::vector<Rect>& areas() const { return tracked.areas; }
  std::shared_ptr<Sheet> sheet;
  TrackedRef tracked;
};

// The cast is unchecked. It holds because these functions stand in RangeObject's own table, which
// Invoke reaches only through a RangeObject.
RangeObject& R(ExcelObject& o) { return As<RangeObject>(o); }

// Called first by the members that touch cells, since a range can belong to a sheet that has none.
void RequireCells(RangeObject& r) {
  if (!r.sheet().hasCells()) Fail("The sheet has no cells");
}

// Turns a single put value into a cell value. Texts go through ParseTypedInput, as if typed into
// the cell. ReadElement handles array elements and has to agree with this case by case, or a value
// would be stored differently alone than in an array.
CellValue FromVariant(const VARIANT* v) {
  switch (V_VT(v)) {
    case VT_EMPTY:
    case VT_NULL: return {};
    case VT_BSTR: return ParseTypedInput(lx4::ole::BstrToUtf8(V_BSTR(v)));
    case VT_BOOL: return CellValue::boolean(V_BOOL(v) != VARIANT_FALSE);
    case VT_DATE: return CellValue::date(V_DATE(v));
    case VT_ERROR:
      // Tested before the mask below, which would turn this code, 0x80020004, into error number 4.
      // A missing argument counts as empty instead.
      if (V_ERROR(v) == DISP_E_PARAMNOTFOUND) return {};
      return CellValue::error(static_cast<int>(V_ERROR(v) & 0xFFFF));
    case VT_DISPATCH: throw CallFailure{DISP_E_TYPEMISMATCH};
    default: return CellValue::number(Args::Number(v));
  }
}

// An element of a value array as the cell takes it, without a CellValue in between: a
// text is converted once into utf8 (reused from element to element) and read there.
TypedInput ReadElement(const VARIANT* v, std::string& utf8) {
  switch (V_VT(v)) {
    case VT_EMPTY:
    case VT_NULL: return {};
    case VT_BSTR:
      // The length comes from the BSTR itself, so a text with a zero character inside is taken
      // whole. The buffer is overwritten by the next element, so the result must be stored before
      // another one is read.
      lx4::ole::Utf16ToUtf8(std::u16string_view(V_BSTR(v), SysStringLen(V_BSTR(v))), utf8);
      return ReadTypedInput(utf8);
    case VT_BOOL: return {ValueKind::Bool, V_BOOL(v) != VARIANT_FALSE ? 1.0 : 0.0, {}};
    case VT_DATE: return {ValueKind::Date, V_DATE(v), {}};
    case VT_ERROR:
      if (V_ERROR(v) == DISP_E_PARAMNOTFOUND) return {};
      return {ValueKind::Error, static_cast<double>(static_cast<int>(V_ERROR(v) & 0xFFFF)), {}};
    case VT_DISPATCH: throw CallFailure{DISP_E_TYPEMISMATCH};
    // The usual number types are read directly; the rest go through Args::Number and its general
    // conversion.
    case VT_R8: return {ValueKind::Number, V_R8(v), {}};
    case VT_I4: return {ValueKind::Number, static_cast<double>(V_I4(v)), {}};
    case VT_UI4: return {ValueKind::Number, static_cast<double>(v->ulVal), {}};
    case VT_I2: return {ValueKind::Number, static_cast<double>(V_I2(v)), {}};
    default: return {ValueKind::Number, Args::Number(v), {}};
  }
}

// What Sheet::setValue does with that value.
void StoreElement(Sheet& s, int row, int col, const TypedInput& in) {
  // Empty over a blank cell changes nothing, so no writable cell is asked for. A cell that holds
  // something is still overwritten with Empty.
  if (in.kind == ValueKind::Empty && s.cell(row, col).blank()) return;
  s.cellForWrite(row, col).setPlain(in.kind, in.num, in.text);
}

// A cell's value into a VARIANT, as ToVariant(cell.value()) puts it, without copying
// the value first; a text is made in the batch of the array's texts.
void CellToVariant(const Cell& cell, VARIANT* v, lx4::ole::BstrBatch& texts) {
  // Overwrites the target without clearing it, which suits the fresh array elements it is used
  // for. Formulas must not come here, as their case writes nothing; GetValue sends them to
  // ToVariant.
  switch (cell.kind()) {
    case ValueKind::Empty: VariantInit(v); break;
    case ValueKind::Number:
      V_VT(v) = VT_R8;
      V_R8(v) = cell.number();
      break;
    case ValueKind::Text:
      V_VT(v) = VT_BSTR;
      V_BSTR(v) = texts.Alloc(cell.text());
      break;
    case ValueKind::Bool: SetBool(v, cell.number() != 0); break;
    case ValueKind::Date:
      V_VT(v) = VT_DATE;
      V_DATE(v) = cell.number();
      break;
    case ValueKind::Error: SetError(v, static_cast<int>(cell.number())); break;
    case ValueKind::Formula: break;  // read through its value
  }
}

void ToVariant(const CellValue& value, VARIANT* v) {
  // A formula answers its last value when its file gave one, else its text.
  const CellValue c = value.shown();
  switch (c.kind) {
    case ValueKind::Empty: VariantInit(v); break;
    case ValueKind::Number: SetDouble(v, c.num); break;
    case ValueKind::Text:
    case ValueKind::Formula: SetText(v, c.text); break;  // formulas are kept, not evaluated
    case ValueKind::Bool: SetBool(v, c.num != 0); break;
    case ValueKind::Date:
      V_VT(v) = VT_DATE;
      V_DATE(v) = c.num;
      break;
    case ValueKind::Error: SetError(v, static_cast<int>(c.num)); break;
  }
}

// Reads the first area only. One cell gives a plain value, a larger block a two-dimensional array
// of rows by columns.
void GetValue(RangeObject& self, VARIANT* r) {
  RequireCells(self);
  const Rect& a = self.first();
  Sheet& s = self.sheet();
  if (a.r1 == a.r2 && a.c1 == a.c2) return ToVariant(s.cell(a.r1, a.c1).value(), r);
  // Each bound is a size and a lowest index, so B2:C4 gives 3 rows by 2 columns, both counted from
  // 1.
  SAFEARRAYBOUND b[2] = {{static_cast<ULONG>(a.rows()), 1}, {static_cast<ULONG>(a.cols()), 1}};
  SAFEARRAY* arr = SafeArrayCreate(VT_VARIANT, 2, b);
  if (!arr) throw CallFailure{E_OUTOFMEMORY};
  // The elements lie column after column (the first index runs fastest), the cells row
  // after row: the range is read in tiles, so that neither is walked across. A tile's
  // rows are looked up once; cells past a stored row's end stay empty.
  auto* slots = static_cast<VARIANT*>(arr->pvData);
  const size_t rows = static_cast<size_t>(a.rows());
  constexpr int kTile = 64;
  const Cell* tileRows[kTile];
  int tileEnds[kTile];  // columns of the range each row stores
  // The texts lie side by side in the order made, which is the order the tiles give.
  lx4::ole::BstrBatch texts;
  // Works through bands of up to 64 rows; 150 rows make bands of 64, 64 and 22. Elements that are
  // not written stay empty, as SafeArrayCreate zeroes them.
  for (int i0 = 0; i0 < a.rows(); i0 += kTile) {
    const int tileRowCount = std::min(a.rows() - i0, kTile);
    bool any = false;
    for (int i = 0; i < tileRowCount; ++i) {
      const std::vector<Cell>* stored = s.storedRow(a.r1 + i0 + i);
      // Columns of the range that the row really stores. For C:F, c1 is 3 and there are 4 columns:
      // a row of 5 stored cells gives 5 - 2 = 3, that is C to E. A row of 1 cell gives -1, which
      // is raised to 0 below.
      const int end = stored == nullptr ? 0 : std::min(a.cols(), static_cast<int>(stored->size()) - (a.c1 - 1));
      tileEnds[i] = std::max(end, 0);
      // Points at the range's first column, so the loops below can index with j from 0. It is null
      // only where the end is 0, and then the inner loop does not run.
      tileRows[i] = tileEnds[i] > 0 ? stored->data() + (a.c1 - 1) : nullptr;
      any = any || tileEnds[i] > 0;
    }
    // A band in which no row stores anything is left empty at once, which keeps reading whole
    // columns cheap.
    if (!any) continue;
    // Each row's cells are read in their order, which the memory fetches ahead of them.
    for (int j0 = 0; j0 < a.cols(); j0 += kTile)
      for (int i = 0; i < tileRowCount; ++i) {
        // Stops at the row's stored end. When that lies left of j0, the loop below has nothing to
        // do.
        const int j1 = std::min(tileEnds[i], j0 + kTile);
        VARIANT* slot = slots + static_cast<size_t>(i0 + i);
        for (int j = j0; j < j1; ++j) {
          const Cell& cell = tileRows[i][j];
          if (cell.empty()) continue;
          // One column on is one full column of elements further: in a 3 by 2 array, the
          // zero-based cell (1, 1) is element 1 + 1 * 3 = 4.
          VARIANT* to = slot + static_cast<size_t>(j) * rows;
          // A formula needs its shown value worked out first, which ToVariant does and
          // CellToVariant does not.
          if (cell.kind() == ValueKind::Formula) ToVariant(cell.value(), to);
          else CellToVariant(cell, to, texts);
        }
      }
  }
  // The array now belongs to the caller together with the result.
  V_VT(r) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(r) = arr;
}

// Stores a single value in all cells of all areas, or lays an array over each area from its top
// left. Serves both the Value and the Formula put.
void PutValue(RangeObject& self, const VARIANT* v) {
  RequireCells(self);
  Sheet& s = self.sheet();
  // Checked for all areas before anything is written, so a refusal leaves the cells and the
  // waiting copy as they were.
  for (const Rect& a : self.areas()) s.checkEditable(a);
  S().copy.active = false;
  if (!(V_VT(v) & VT_ARRAY)) {
    // The value is converted once, and before the loops, so a type that cannot be stored fails
    // with no cell changed.
    CellValue c = FromVariant(v);
    for (const Rect& a : self.areas())
      for (int row = a.r1; row <= a.r2; ++row)
        for (int col = a.c1; col <= a.c2; ++col) s.setValue(row, col, c);
    s.book()->setSaved(false);
    return;
  }
  // The array comes either directly or through a pointer to it.
  SAFEARRAY* arr = (V_VT(v) & VT_BYREF) ? *v->pparray : V_ARRAY(v);
  UINT dims = SafeArrayGetDim(arr);
  if (dims < 1 || dims > 2) throw CallFailure{DISP_E_TYPEMISMATCH};
  VARTYPE vt = VT_EMPTY;
  SafeArrayGetVartype(arr, &vt);
  // These starting values describe an array without elements (0 to -1), so a bound that cannot be
  // read makes its dimension empty and the cells get error 2042.
  LONG lb1 = 0, ub1 = -1, lb2 = 0, ub2 = -1;
  SafeArrayGetLBound(arr, 1, &lb1);
  SafeArrayGetUBound(arr, 1, &ub1);
  if (dims == 2) {
    SafeArrayGetLBound(arr, 2, &lb2);
    SafeArrayGetUBound(arr, 2, &ub2);
  }
  if (vt == VT_VARIANT && arr->pvData) {
    // Read in place, each value straight into its cell: a large put would otherwise
    // copy every text three times. The elements lie column after column.
    const auto* slots = static_cast<const VARIANT*>(arr->pvData);
    const LONG n1 = ub1 - lb1 + 1, n2 = ub2 - lb2 + 1;
    std::string utf8;
    for (const Rect& a : self.areas())
      for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < a.cols(); ++j) {
          const VARIANT* v = nullptr;
          // A one-dimensional array repeats in each row: three values put into A1:C2 fill both
          // rows. A 2 by 2 array put into a 3 by 3 area reaches four cells, and the other five get
          // error 2042. With n1 = 2, element (1, 1) is found at 1 + 1 * 2 = 3.
          if (dims == 2 ? (i < n1 && j < n2) : j < n1)
            v = slots + (dims == 2 ? static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(n1)
                                   : static_cast<size_t>(j));
          if (!v) {
            StoreElement(s, a.r1 + i, a.c1 + j, {ValueKind::Error, 2042, {}});
            continue;
          }
          while (V_VT(v) == (VT_BYREF | VT_VARIANT)) v = V_VARIANTREF(v);
          if (a.c1 == a.c2) s.prefetch(a.r1 + i + 16, a.c1);  // a column: a row apart each
          StoreElement(s, a.r1 + i, a.c1 + j, ReadElement(v, utf8));
        }
    s.book()->setSaved(false);
    return;
  }
  auto element = [&](LONG* idx) -> CellValue {
    if (vt == VT_VARIANT) return {};  // an array without elements
    VARIANT e;
    VariantInit(&e);
    {
      // Typed arrays (numbers, texts, truth values) read element by element.
      V_VT(&e) = vt;
      // The numbers, texts and truth values of a VARIANT share the address of llVal, so the
      // element lands where the type set above expects it.
      SafeArrayGetElement(arr, idx, &e.llVal);
    }
    CellValue c = FromVariant(&e);
    // SafeArrayGetElement hands out a copy of a text, which has to be freed here once FromVariant
    // has read it.
    VariantClear(&e);
    return c;
  };
  // Each area takes the array from its top left; cells past the array get #N/A,
  // and a one-dimensional array is one row.
  for (const Rect& a : self.areas())
    for (int i = 0; i < a.rows(); ++i)
      for (int j = 0; j < a.cols(); ++j) {
        CellValue c;
        if (dims == 2) {
          // Indexes start at the array's own lower bounds. With bounds 1 to 2, the third row asks
          // for index 3 and gets the error value instead.
          if (lb1 + i <= ub1 && lb2 + j <= ub2) {
            LONG idx[2] = {lb1 + i, lb2 + j};
            c = element(idx);
          } else {
            c = CellValue::error(2042);
          }
        } else {
          if (lb1 + j <= ub1) {
            LONG idx[1] = {lb1 + j};
            c = element(idx);
          } else {
            c = CellValue::error(2042);
          }
        }
        s.setValue(a.r1 + i, a.c1 + j, std::move(c));
      }
  s.book()->setSaved(false);
}

// Arguments by position: row absolute, column absolute, reference style, whether to add workbook
// and sheet, and the range that relative addresses count from.
std::string Address(RangeObject& self, Args& a) {
  AddressStyle st;
  st.rowAbsolute = a.boolean(0, true);
  st.colAbsolute = a.boolean(1, true);
  st.r1c1 = a.integer(2, 1) == -4150;
  st.rowLetter = RowLetter();
  st.colLetter = ColumnLetter();
  // RangeOf gives null for an argument that is left out or is not a live range, and the style then
  // keeps its default starting point.
  if (const Reference* rel = RangeOf(a.object(4))) {
    st.relRow = rel->areas[0].r1;
    st.relCol = rel->areas[0].c1;
  }
  std::string prefix;
  // Put before each area, not just the first, so each part of the list stands alone as a full
  // address.
  if (a.has(3) && a.boolean(3)) prefix = "[" + self.sheet().book()->name() + "]" + self.sheet().name() + "!";
  std::string text;
  for (const Rect& r : self.areas()) {
    if (!text.empty()) text += ',';
    text += prefix + FormatRect(r, st);
  }
  return text;
}

int ShiftArg(Args& a, const Rect& r, bool insert) {
  // A direction that was given is passed on unchecked; Insert and Delete each refuse the values
  // they do not know.
  if (a.has(0)) return static_cast<int>(a.integer(0));
  // Excel's choice without a direction: whole rows move down (up), whole columns right
  // (left), otherwise a block wider than tall moves down (up).
  if (r.entireRows()) return insert ? -4121 : -4162;
  if (r.entireColumns()) return insert ? -4161 : -4159;
  // A square counts as wide, so inserting at a single cell moves cells down. Inserting 2 rows by 3
  // columns also gives -4121, 3 rows by 2 columns gives -4161.
  if (r.cols() >= r.rows()) return insert ? -4121 : -4162;
  return insert ? -4161 : -4159;
}

// Makes room at the range and, when a copy is waiting, fills it with the copied cells.
void Insert(RangeObject& self, Args& a) {
  RequireCells(self);
  if (self.areas().size() != 1) Fail("Insert method of Range class failed: that command cannot be used on multiple selections");
  // A copy, not a reference: inserting moves this range's tracked areas, and the rectangle must
  // stay as it was.
  Rect r = self.first();
  int shift = ShiftArg(a, r, true);
  if (shift != -4121 && shift != -4161) Fail("Insert method of Range class failed: unknown shift direction");
  CopyBuffer& copy = S().copy;
  if (copy.active) {
    // The copied cells are inserted: repeated to fill the range when its size is a
    // multiple of theirs, else once, shaped as they were copied.
    size_t ch = copy.cells.size(), cw = copy.cells.empty() ? 0 : copy.cells[0].size();
    std::vector<std::vector<Cell>> cells = copy.cells;
    // With 2 by 1 copied cells and a 4 by 3 range both sizes divide evenly, and cell (3, 2) takes
    // copied cell (3 % 2, 2 % 1) = (1, 0). A range of 3 rows does not divide, so the 2 by 1 block
    // goes in once. The zero tests come first to keep the divisions valid.
    if (ch > 0 && cw > 0 && r.rows() % static_cast<int>(ch) == 0 && r.cols() % static_cast<int>(cw) == 0) {
      cells.assign(static_cast<size_t>(r.rows()), std::vector<Cell>(static_cast<size_t>(r.cols())));
      for (size_t i = 0; i < cells.size(); ++i)
        for (size_t j = 0; j < cells[i].size(); ++j) cells[i][j] = copy.cells[i % ch][j % cw];
    }
    self.sheet().insertCells(r, shift == -4121, &cells);
    // Switched off only after the insertion went through, so a refused one leaves the copy
    // waiting.
    copy.active = false;
  } else {
    self.sheet().insertCells(r, shift == -4121, nullptr);
  }
  self.sheet().book()->setSaved(false);
}

void Delete(RangeObject& self, Args& a) {
  RequireCells(self);
  if (self.areas().size() != 1) Fail("Delete method of Range class failed: that command cannot be used on multiple selections");
  // A copy for the same reason as in Insert: the deletion changes the tracked areas.
  Rect r = self.first();
  int shift = ShiftArg(a, r, false);
  if (shift != -4162 && shift != -4159) Fail("Delete method of Range class failed: unknown shift direction");
  S().copy.active = false;
  // Holds the sheet apart from the range, whose own areas may be marked deleted by the next call.
  auto sheet = self.ref.sheet;
  sheet->deleteCells(r, shift == -4162);
  sheet->book()->setSaved(false);
}

// Sorts the first area only. The settings are read before the waiting copy is ended and any cell
// moves, except the match case flag, which is read in the sort call itself.
void Sort(RangeObject& self, Args& a) {
  RequireCells(self);
  // Key1, Order1, Key2, Type, Order2, Key3, Order3, Header, OrderCustom, MatchCase,
  // Orientation.
  Rect r = self.first();
  // Orientation 2 sorts columns by the values in key rows; anything else, or no argument, sorts
  // rows by key columns.
  bool topToBottom = a.integer(10, 1) != 2;
  std::vector<Sheet::SortKey> keys;
  auto key = [&](size_t keyArg, size_t orderArg) {
    // A key left out is skipped and the later ones close up, so giving the first and third sorts
    // by two keys.
    if (!a.has(keyArg)) return;
    Reference k;
    if (IDispatch* d = a.object(keyArg)) {
      const Reference* ref = RangeOf(d);
      if (!ref) throw CallFailure{DISP_E_TYPEMISMATCH};
      k = *ref;
    } else {
      // A key may also be a text, read as a reference with this range's sheet at hand.
      k = ParseReference(a.text(keyArg), self.ref.sheet);
    }
    if (k.sheet != self.ref.sheet) Fail("Sort method of Range class failed: the sort key is on another sheet");
    // The sheet's own column or row number, not an offset into the range, taken from the key's top
    // left cell. Sorting B2:D9 by the key D2 gives 4.
    int index = topToBottom ? k.areas[0].c1 : k.areas[0].r1;
    keys.push_back({index, a.integer(orderArg, 1) == 2});
  };
  // The pairs are uneven because the Type argument sits between the second key and its order.
  key(0, 1);
  key(2, 4);
  key(5, 6);
  if (keys.empty()) Fail("Sort method of Range class failed: no sort key");
  // 1 means a header and 0 asks for the guess below; any other value, including the default 2,
  // means none.
  long header = a.integer(7, 2);
  bool hasHeader = header == 1;
  if (header == 0) {  // guess: a first line of texts over a line that is not all text
    Sheet& s = self.sheet();
    bool firstText = true, secondText = true;
    for (int c = r.c1; c <= r.c2; ++c) {
      firstText = firstText && s.cell(r.r1, c).kind() == ValueKind::Text;
      secondText = secondText && s.cell(r.r1 + 1, c).kind() == ValueKind::Text;
    }
    // "City", "Size" over "Rome", 3 counts as a header, as the second line is not all text. Two
    // lines of nothing but text do not, nor does a first line that holds a number.
    hasHeader = firstText && !secondText;
  }
  S().copy.active = false;
  self.sheet().sort(r, keys, hasHeader, a.boolean(9, false), topToBottom);
  self.sheet().book()->setSaved(false);
}

// Copies one area, either straight to a destination or into the shared buffer for a later Insert.
// Filling the buffer changes no cell, so the workbook's saved state is left alone.
void Copy(RangeObject& self, Args& a) {
  RequireCells(self);
  if (self.areas().size() != 1) Fail("Copy method of Range class failed: that command cannot be used on multiple selections");
  const Rect& r = self.first();
  // Holds all the source cells before anything is pasted, so a destination that overlaps the
  // source does not pick up cells already overwritten.
  std::vector<std::vector<Cell>> cells;
  for (int row = r.r1; row <= r.r2; ++row) {
    std::vector<Cell> line;
    for (int col = r.c1; col <= r.c2; ++col) line.push_back(self.sheet().cell(row, col));
    cells.push_back(std::move(line));
  }
  if (const Reference* dest = RangeOf(a.object(0))) {
    // A destination: paste at its top left at once.
    Sheet& d = *dest->sheet;
    // Only the destination's top left counts, not its size: 2 rows by 3 columns pasted at C5 cover
    // C5:E6.
    Rect to{dest->areas[0].r1, dest->areas[0].c1, dest->areas[0].r1 + r.rows() - 1, dest->areas[0].c1 + r.cols() - 1};
    // Tested before the first cell is written, so a paste that would run off the sheet changes
    // nothing.
    if (to.r2 > kRows || to.c2 > kCols) Fail("Copy method of Range class failed: the paste area does not fit");
    d.checkEditable(to);
    for (int i = 0; i < r.rows(); ++i)
      for (int j = 0; j < r.cols(); ++j) d.cellForWrite(to.r1 + i, to.c1 + j) = cells[static_cast<size_t>(i)][static_cast<size_t>(j)];
    d.book()->setSaved(false);
    return;
  }
  S().copy.cells = std::move(cells);
  S().copy.active = true;
}

// Serves both Select and Activate. Select replaces the selection; Activate may only move the
// active cell within it.
void Select(RangeObject& self, bool activateOnly) {
  RequireCells(self);
  auto sheet = self.ref.sheet;
  auto book = BookOf(*sheet);
  // The sheet must be the active one of its workbook, and that workbook the active one.
  if (!book || book->activeSheet() != sheet || ActiveBook() != book)
    Fail(std::string(activateOnly ? "Activate" : "Select") + " method of Range class failed: the range is not on the active sheet");
  const Rect& f = self.first();
  if (activateOnly) {
    // Activating a cell inside the selection keeps the selection.
    bool inside = false;
    for (const Rect& s : sheet->selection()) inside = inside || s.contains(f.r1, f.c1);
    // With A1:C3 selected, activating B2 keeps the selection and makes B2 the active cell.
    // Activating B2:C2 or E5 falls through and becomes the new selection.
    if (inside && f.r1 == f.r2 && f.c1 == f.c2) {
      sheet->setSelection(sheet->selection(), f.r1, f.c1);
      return;
    }
  }
  sheet->setSelection(self.areas(), f.r1, f.c1);
}

// The way the range was taken decides what is counted: A1:B3 has 6 cells, but 3 taken through Rows
// and 2 through Columns. Those two modes look at the first area only, while cells are added up
// over all areas, so overlapping ones count twice.
long Count(RangeObject& self) {
  const Rect& f = self.first();
  if (self.mode == RangeMode::Rows) return f.rows();
  if (self.mode == RangeMode::Columns) return f.cols();
  long n = 0;
  for (const Rect& r : self.areas()) n += r.cells();
  return n;
}

void NameOfRange(RangeObject& self, VARIANT* r) {
  // The first name, in collection order, that refers exactly to these areas.
  auto book = BookOf(self.sheet());
  if (book)
    for (auto& n : book->names()) {
      // Names that are not references, or whose reference is broken, have no areas to compare.
      if (!n->isReference || n->refError()) continue;
      std::vector<Rect> areas;
      bool sameSheet = true;
      for (auto& p : n->parts) {
        sameSheet = sameSheet && p.sheet == self.ref.sheet;
        areas.insert(areas.end(), p.ref->areas.begin(), p.ref->areas.end());
      }
      // The lists are compared in order, so a name for A1,C3 does not match a range taken as
      // C3,A1.
      if (sameSheet && areas == self.areas()) return SetObject(r, NewName(book, n));
    }
  Fail("Unable to get the Name property of the Range class");
}

}  // namespace

// Built on the first call and then shared by all ranges. The entries are plain function pointers,
// so the lambdas capture nothing and reach the range through their first parameter. A slot left
// out makes Invoke refuse that kind of access.
const MemberTable& RangeObject::Table() {
  using namespace XlDispid;
  static const MemberTable t = {
      {XlDispid::Value,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) { GetValue(R(o), r); },
        .put = [](ExcelObject& o, Args& a) { PutValue(R(o), a.value()); }}},
      {XlDispid::Formula,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          auto& self = R(o);
          RequireCells(self);
          const CellValue c = self.sheet().cell(self.first().r1, self.first().c1).value();
          // A formula cell answers the formula's own text, other cells their displayed text, so
          // the result is a text either way. Only the first cell is asked.
          c.kind == ValueKind::Formula ? SetText(r, c.text) : SetText(r, DisplayText(c));
        },
        .put = [](ExcelObject& o, Args& a) { PutValue(R(o), a.value()); }}},
      {XlDispid::Text,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          auto& self = R(o);
          RequireCells(self);
          SetText(r, DisplayText(self.sheet().cell(self.first().r1, self.first().c1).value()));
        }}},
      {XlDispid::Name,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) { NameOfRange(R(o), r); },
        .put =
            [](ExcelObject& o, Args& a) {
              auto& self = R(o);
              std::string name = Args::Text(a.value());
              if (name.find('!') != std::string::npos) Fail("Sheet-level names are not supported");
              std::vector<std::pair<std::shared_ptr<Sheet>, Rect>> areas;
              for (const Rect& x : self.areas()) areas.emplace_back(self.ref.sheet, x);
              self.sheet().book()->defineName(name, areas, true);
            }}},
      {XlDispid::Row, {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetInt(r, R(o).first().r1); }}},
      {XlDispid::Column, {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetInt(r, R(o).first().c1); }}},
      {XlDispid::Rows,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          auto& self = R(o);
          // Keeps all areas but marks the range as rows, which changes what Count answers.
          if (!a.has(0)) return SetObject(r, NewRange(self.ref.sheet, self.areas(), RangeMode::Rows));
          long i = a.integer(0);
          const Rect& f = self.first();
          if (i < 1 || i > f.rows()) throw CallFailure{DISP_E_BADINDEX};
          // Counts within the first area: Rows(2) of B3:D6 is row 3 + 2 - 1 = 4, giving B4:D4.
          int row = f.r1 + static_cast<int>(i) - 1;
          SetObject(r, NewRange(self.ref.sheet, {Rect{row, f.c1, row, f.c2}}));
        }}},
      {XlDispid::Columns,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          auto& self = R(o);
          if (!a.has(0)) return SetObject(r, NewRange(self.ref.sheet, self.areas(), RangeMode::Columns));
          long i = a.integer(0);
          const Rect& f = self.first();
          if (i < 1 || i > f.cols()) throw CallFailure{DISP_E_BADINDEX};
          // Columns(3) of B3:D6 is column 2 + 3 - 1 = 4, giving D3:D6.
          int col = f.c1 + static_cast<int>(i) - 1;
          SetObject(r, NewRange(self.ref.sheet, {Rect{f.r1, col, f.r2, col}}));
        }}},
      {XlDispid::Count, {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetInt(r, Count(R(o))); }}},
      {XlDispid::EntireRow,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          std::vector<Rect> areas;
          // Each area is widened on its own and nothing is merged, so A1,C1 gives row 1 twice.
          // EntireColumn works the same way.
          for (const Rect& x : R(o).areas()) areas.push_back({x.r1, 1, x.r2, kCols});
          SetObject(r, NewRange(R(o).ref.sheet, areas));
        }}},
      {XlDispid::EntireColumn,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          std::vector<Rect> areas;
          for (const Rect& x : R(o).areas()) areas.push_back({1, x.c1, kRows, x.c2});
          SetObject(r, NewRange(R(o).ref.sheet, areas));
        }}},
      {XlDispid::Areas,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          auto& self = R(o);
          if (!a.has(0)) return SetObject(r, new AreasObject(self.ref.sheet, self.areas()));
          long i = a.integer(0);
          // The index counts from 1; the cast is reached only after the test for values below 1.
          if (i < 1 || static_cast<size_t>(i) > self.areas().size()) throw CallFailure{DISP_E_BADINDEX};
          SetObject(r, NewRange(self.ref.sheet, {self.areas()[static_cast<size_t>(i - 1)]}));
        }}},
      {XlDispid::Cells,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          auto& self = R(o);
          if (!a.has(0)) return SetObject(r, NewRange(self.ref.sheet, self.areas()));
          // Cells(row, column) counts from the range's top left and may leave it.
          int row = self.first().r1 + static_cast<int>(a.integer(0)) - 1;
          // From B2, Cells(0, 1) is row 2 + 0 - 1 = 1, so B1, outside the range. A column left out
          // counts as 1. Only the sheet's own limits are enforced below.
          int col = self.first().c1 + static_cast<int>(a.integer(1, 1)) - 1;
          if (row < 1 || row > kRows || col < 1 || col > kCols) Fail("Cells method of Range class failed");
          SetObject(r, NewRange(self.ref.sheet, {Rect{row, col, row, col}}));
        }}},
      {XlDispid::Address, {.get = [](ExcelObject& o, Args& a, VARIANT* r) { SetText(r, Address(R(o), a)); }}},
      {XlDispid::Activate,
       {.method = [](ExcelObject& o, Args&, VARIANT* r) {
          Select(R(o), true);
          SetBool(r, true);
        }}},
      {XlDispid::Select,
       {.method = [](ExcelObject& o, Args&, VARIANT* r) {
          Select(R(o), false);
          SetBool(r, true);
        }}},
      {XlDispid::ClearContents,
       {.method = [](ExcelObject& o, Args&, VARIANT* r) {
          auto& self = R(o);
          RequireCells(self);
          S().copy.active = false;
          for (const Rect& x : self.areas()) self.sheet().clearContents(x);
          self.sheet().book()->setSaved(false);
          SetBool(r, true);
        }}},
      {XlDispid::Copy,
       {.method = [](ExcelObject& o, Args& a, VARIANT* r) {
          Copy(R(o), a);
          SetBool(r, true);
        }}},
      {XlDispid::Insert,
       {.method = [](ExcelObject& o, Args& a, VARIANT* r) {
          Insert(R(o), a);
          SetBool(r, true);
        }}},
      {XlDispid::Delete,
       {.method = [](ExcelObject& o, Args& a, VARIANT* r) {
          xlsim::Delete(R(o), a);
          SetBool(r, true);
        }}},
      {XlDispid::AutoFit,
       {.method = [](ExcelObject& o, Args&, VARIANT* r) {
          auto& self = R(o);
          RequireCells(self);
          // Accepts a range taken through Columns, or one whose first area is whole columns. The
          // rows of each area are passed on as well, next to its columns.
          if (self.mode != RangeMode::Columns && !self.first().entireColumns())
            Fail("AutoFit method of Range class failed: the range must be entire columns");
          for (const Rect& x : self.areas()) self.sheet().autoFit(x.c1, x.c2, x.r1, x.r2);
          self.sheet().book()->setSaved(false);
          SetBool(r, true);
        }}},
      {XlDispid::Sort,
       {.method = [](ExcelObject& o, Args& a, VARIANT* r) {
          xlsim::Sort(R(o), a);
          SetBool(r, true);
        }}},
      {XlDispid::Locked,
       {.get =
            [](ExcelObject& o, Args&, VARIANT* r) {
              // Mixed cells answer Null, as Excel does.
              auto& self = R(o);
              RequireCells(self);
              // The first cell sets the answer that the others are compared with.
              bool first = self.sheet().cell(self.first().r1, self.first().c1).format().locked;
              for (const Rect& x : self.areas())
                for (int row = x.r1; row <= std::min(x.r2, self.sheet().usedRows() + 1); ++row)
                  for (int col = x.c1; col <= x.c2; ++col)
                    if (self.sheet().cell(row, col).format().locked != first) {
                      V_VT(r) = VT_NULL;
                      return;
                    }
              SetBool(r, first);
            },
        .put =
            [](ExcelObject& o, Args& a) {
              auto& self = R(o);
              RequireCells(self);
              if (self.sheet().protectedContents()) Fail("Unable to set the Locked property of the Range class: the sheet is protected");
              // Converted before the loops, so a value of the wrong type changes no cell.
              bool v = Args::Boolean(a.value());
              FormatChanges changes;
              for (const Rect& x : self.areas())
                for (int row = x.r1; row <= x.r2; ++row)
                  for (int col = x.c1; col <= x.c2; ++col) {
                    Cell& cell = self.sheet().cellForWrite(row, col);
                    // Changes only the lock and keeps the rest of the cell's format. The key is 0,
                    // as the change is the same wherever the cell lies.
                    cell.fmt = changes.changed(cell.fmt, 0, [&](CellFormat& c) { c.locked = v; });
                  }
            }}},
      {XlDispid::Interior,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          RequireCells(R(o));
          SetObject(r, new FormatObject(ObjectKind::Interior, R(o).ref.sheet, R(o).areas()));
        }}},
      {XlDispid::Font,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          RequireCells(R(o));
          SetObject(r, new FormatObject(ObjectKind::Font, R(o).ref.sheet, R(o).areas()));
        }}},
      {XlDispid::Borders,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          RequireCells(R(o));
          // Without an index the object stands for all four borders, with its edge left at -1.
          if (!a.has(0)) return SetObject(r, new FormatObject(ObjectKind::Borders, R(o).ref.sheet, R(o).areas()));
          int edge = BorderEdgeOf(static_cast<int>(a.integer(0)));
          // BorderEdgeOf answers a negative number for an index that names no border, which must
          // not reach the object, where -1 means all four.
          if (edge < 0) Fail("Unable to get the Borders property of the Range class");
          SetObject(r, new FormatObject(ObjectKind::Border, R(o).ref.sheet, R(o).areas(), edge));
        }}},
      {XlDispid::Worksheet, {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetObject(r, NewSheetObject(R(o).ref.sheet)); }}},
  };
  return t;
}

// One table serves Interior, Font, Borders and Border, so a lookup succeeds for members that
// belong to another kind. Where the kind matters, the entry has to check it itself, as ColorIndex
// and Item do.
const MemberTable& FormatObject::Table() {
  using namespace XlDispid;
  auto F = [](ExcelObject& o) -> FormatObject& { return As<FormatObject>(o); };
  (void)F;
  static const MemberTable t = {
      {XlDispid::ColorIndex,
       {.get =
            [](ExcelObject& o, Args&, VARIANT* r) {
              auto& f = As<FormatObject>(o);
              const CellFormat& c = f.firstFormat();
              switch (f.kind()) {
                case ObjectKind::Interior: return SetInt(r, c.interior);
                case ObjectKind::Font: return SetInt(r, c.fontColor);
                default: return SetInt(r, kColorAutomatic);
              }
            },
        .put =
            [](ExcelObject& o, Args& a) {
              auto& f = As<FormatObject>(o);
              long v = Args::Integer(a.value());
              // Takes the palette's 1 to 56 and the two special values; 0 and 57 are refused
              // before a cell is touched.
              bool ok = (v >= 1 && v <= 56) || v == kColorAutomatic || v == kColorNone;
              if (!ok) Fail("Unable to set the ColorIndex property: the index is not on the palette");
              int idx = static_cast<int>(v);
              // An interior has no automatic colour and a font no missing one, so each stores the
              // special value it does know in place of the other.
              if (f.kind() == ObjectKind::Interior) f.each([&](CellFormat& c) { c.interior = idx == kColorAutomatic ? kColorNone : idx; });
              else if (f.kind() == ObjectKind::Font) f.each([&](CellFormat& c) { c.fontColor = idx == kColorNone ? kColorAutomatic : idx; });
              else Fail("Unable to set the ColorIndex property");
            }}},
      {XlDispid::Bold,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetBool(r, As<FormatObject>(o).firstFormat().bold); },
        .put =
            [](ExcelObject& o, Args& a) {
              bool v = Args::Boolean(a.value());
              As<FormatObject>(o).each([&](CellFormat& c) { c.bold = v; });
            }}},
      {XlDispid::LineStyle,
       {.get =
            [](ExcelObject& o, Args&, VARIANT* r) {
              auto& f = As<FormatObject>(o);
              // For the Borders collection the edge is -1, which max turns into 0: the first
              // border answers for all four.
              SetInt(r, f.firstFormat().borders[static_cast<size_t>(std::max(f.edge, 0))].lineStyle);
            },
        .put =
            [](ExcelObject& o, Args& a) {
              auto& f = As<FormatObject>(o);
              long v = Args::Integer(a.value());
              static const long kStyles[] = {-4142, 1, -4115, -4118, -4119, 4, 5, 13};
              // Refuses a value outside the list before any border changes.
              if (std::find(std::begin(kStyles), std::end(kStyles), v) == std::end(kStyles))
                Fail("Unable to set the LineStyle property of the Border class");
              // Only the outer sides of each area change, so a put on a block draws a frame around
              // it and not a grid.
              f.eachOuterBorder([&](Border& b) { b.lineStyle = static_cast<int>(v); });
            }}},
      {XlDispid::Weight,
       {.get =
            [](ExcelObject& o, Args&, VARIANT* r) {
              auto& f = As<FormatObject>(o);
              SetInt(r, f.firstFormat().borders[static_cast<size_t>(std::max(f.edge, 0))].weight);
            },
        .put =
            [](ExcelObject& o, Args& a) {
              auto& f = As<FormatObject>(o);
              long v = Args::Integer(a.value());
              if (v != 1 && v != 2 && v != -4138 && v != 4) Fail("Unable to set the Weight property of the Border class");
              f.eachOuterBorder([&](Border& b) { b.weight = static_cast<int>(v); });
            }}},
      {XlDispid::Item,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          auto& f = As<FormatObject>(o);
          // Only the Borders collection has items; the other kinds answer as if the member were
          // not in their table.
          if (f.kind() != ObjectKind::Borders) throw CallFailure{DISP_E_MEMBERNOTFOUND};
          int edge = BorderEdgeOf(static_cast<int>(a.integer(0)));
          if (edge < 0) Fail("Item method of Borders class failed");
          // The border gets the collection's sheet and areas with one picked edge, so later puts
          // change that side alone.
          SetObject(r, new FormatObject(ObjectKind::Border, f.sheet, f.areas, edge));
        }}},
      {XlDispid::Count, {.get = [](ExcelObject&, Args&, VARIANT* r) { SetInt(r, kEdgeCount); }}},
  };
  return t;
}

const MemberTable& AreasObject::Table() {
  using namespace XlDispid;
  static const MemberTable t = {
      {XlDispid::Count, {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetInt(r, static_cast<long>(As<AreasObject>(o).areas().size())); }}},
      {XlDispid::Item,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          auto& self = As<AreasObject>(o);
          long i = a.integer(0);
          if (i < 1 || static_cast<size_t>(i) > self.areas().size()) throw CallFailure{DISP_E_BADINDEX};
          // Each call makes a new range, which tracks its cells on its own from then on.
          SetObject(r, NewRange(self.sheet, {self.areas()[static_cast<size_t>(i - 1)]}));
        }}},
  };
  return t;
}

// The caller owns the one reference to the new object and normally passes it on through SetObject.
IDispatch* NewRange(const std::shared_ptr<Sheet>& sheet, std::vector<Rect> areas, RangeMode mode) {
  // The check for an empty list is what lets the rest of the code use the first area without
  // asking.
  if (!sheet || areas.empty()) Fail("The reference is not valid");
  return new RangeObject(sheet, std::move(areas), mode);
}

// Answers null for no object, a foreign one, another kind of ours and a range whose cells or sheet
// are gone; the caller decides whether that is an error. The pointer is borrowed from the range
// object and no reference is added, so it must not be kept beyond the call.
const Reference* RangeOf(IDispatch* d) {
  if (!d) return nullptr;
  auto* r = dynamic_cast<RangeObject*>(ExcelObject::From(d));
  if (!r || r->tracked.deleted || r->ref.sheet->removed()) return nullptr;
  return &r->reference();
}

}  // namespace xlsim
