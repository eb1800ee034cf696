// The result-range resizing and its four steps. Bands are blocks of cells addressed
// by row and column; cells move with Range.Insert and Range.Delete, entire lines go
// through EntireRow and EntireColumn, and a copied line is inserted by an Insert that
// follows its Copy.
#include "lx4/excel/RangeResize.h"

#include "lx4/excel/LXException.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/Variants.h"

#include <excel/dispids.h>
#include <mfc/afx.h>
#include <ole/safearray.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The bounds as the resizing tests them, before the header row is counted: a result
// without a header row ends at row 16382 at most, one with a header at 16383.
const unsigned long kRowBound = 16383;
const unsigned long kColumnBound = 256;

enum Line { Rows, Columns };

// A band of `count` lines from line `from` (rows or columns) across the lines
// crossFirst..crossLast, or the entire lines of those.
struct Band {
    Line line;
    int from, count, crossFirst, crossLast;
    bool entire = false;
};

Band Entire(Band band)
{
    band.entire = true;
    return band;
}

LXExcelRange Cells(int r1, int c1, int r2, int c2, LXExcelWorksheet& sheet)
{
    return *XlSelectCellRange(static_cast<SHORT>(r1), static_cast<SHORT>(c1), static_cast<SHORT>(r2),
                              static_cast<SHORT>(c2), sheet);
}

LXExcelRange Lines(Line line, int from, int count, int crossFirst, int crossLast, LXExcelWorksheet& sheet)
{
    if (line == Rows)
        return Cells(from, crossFirst, from + count - 1, crossLast, sheet);
    return Cells(crossFirst, from, crossLast, from + count - 1, sheet);
}

LXExcelRange Select(const Band& b, LXExcelWorksheet& sheet)
{
    LXExcelRange band = Lines(b.line, b.from, b.count, b.crossFirst, b.crossLast, sheet);
    if (!b.entire)
        return band;
    return b.line == Rows ? *XlSelectEntireRows(band) : *XlSelectEntireColumns(band);
}

// The cells of a band, entire lines running across the sheet.
void Bounds(const Band& b, int& r1, int& c1, int& r2, int& c2)
{
    const int crossFirst = b.entire ? 1 : b.crossFirst;
    const int crossLast = b.entire ? (b.line == Rows ? int(kColumnBound) : int(kRowBound) + 1) : b.crossLast;
    r1 = b.line == Rows ? b.from : crossFirst;
    r2 = b.line == Rows ? b.from + b.count - 1 : crossLast;
    c1 = b.line == Rows ? crossFirst : b.from;
    c2 = b.line == Rows ? crossLast : b.from + b.count - 1;
}

LXExcelRange BandCells(const Band& b, LXExcelWorksheet& sheet)
{
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    Bounds(b, r1, c1, r2, c2);
    return Cells(r1, c1, r2, c2, sheet);
}

SHORT InsertShift(Line line)
{
    return static_cast<SHORT>(line == Rows ? XlConst::xlShiftDown : XlConst::xlShiftToRight);
}

SHORT DeleteShift(Line line)
{
    return static_cast<SHORT>(line == Rows ? XlConst::xlShiftUp : XlConst::xlShiftToLeft);
}

} // namespace

// One change the resizing made to the sheet. Cleared, deleted and taken-over cells
// keep the values they held before.
namespace {

// What the cells of a band held before a change, for the undo. A large band is read a
// slab of rows at a time and kept in a temporary file: keeping the old cells of a
// large range then costs neither an array of them all nor a second copy of them in
// memory, while a refresh that succeeds never reads them again.
class KeptValues {
public:
    KeptValues() = default;
    KeptValues(const KeptValues&) = delete;
    KeptValues& operator=(const KeptValues&) = delete;
    ~KeptValues()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }

    void Take(LXExcelRange& cells, const Band& band, LXExcelWorksheet& sheet);
    // The band's values as one array (or the single value), as Range.Value gave them.
    void Restore(LXVariant& values) const;

private:
    struct Slab {
        int firstRow = 0, rows = 0;
        long offset = -1;       // where it starts in the file, or -1 when held below
        std::shared_ptr<LXVariant> held;
    };

    LXVariant m_whole;          // a small band's values, read in one call
    bool m_slabbed = false;
    int m_r1 = 0, m_c1 = 0, m_r2 = 0, m_c2 = 0;
    std::vector<Slab> m_slabs;
    std::FILE* m_file = nullptr;
};

// The temporary file of kept cells could not be written or read back.
[[noreturn]] void KeepFailed()
{
    AfxThrowOleDispatchException(0, "The cells a refresh changes could not be kept in a temporary file");
}

// Bands of more cells than this are read in slabs.
constexpr long kSlabCells = 65536;

// A kept cell in the file: a byte giving its type, then its value's bytes as the
// VARIANT held them (a text: its length in characters, then its UTF-16 characters).
constexpr unsigned char kNullText = 0xFF;  // a null BSTR, which is not an empty one

// The payload's size of a type kept as bytes, or -1 for one kept as it is instead.
int PayloadSize(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
        return 0;
    case VT_BOOL:
    case VT_I2:
        return 2;
    case VT_I4:
    case VT_ERROR:
    case VT_R4:
        return 4;
    case VT_R8:
    case VT_DATE:
    case VT_CY:
        return 8;
    case VT_BSTR:
        return sizeof(UINT);
    default:
        return -1;
    }
}

// Where each type's payload lies in a VARIANT: the union starts at one place for all.
void* Payload(VARIANT& cell) { return &cell.dblVal; }

// Buffers a slab's bytes and writes them to the file in large blocks.
class SlabWriter {
public:
    explicit SlabWriter(std::FILE* file) : m_file(file) { m_buffer.resize(kBlock); }
    ~SlabWriter() = default;
    void Flush()
    {
        if (m_used != 0 && std::fwrite(m_buffer.data(), 1, m_used, m_file) != m_used)
            KeepFailed();
        m_used = 0;
    }
    // Room for n bytes, taken with Wrote(n).
    char* Room(size_t n)
    {
        if (m_buffer.size() - m_used < n) {
            Flush();
            if (m_buffer.size() < n)
                m_buffer.resize(n);
        }
        return m_buffer.data() + m_used;
    }
    void Wrote(size_t n) { m_used += n; }
    // A cell whose type PayloadSize keeps; a text is freed once written, as the slab's
    // array is dropped next and each is then still in the cache.
    void Put(VARIANT& cell)
    {
        const int size = PayloadSize(cell.vt);
        if (cell.vt == VT_BSTR) {
            if (cell.bstrVal == nullptr) {
                *Room(1) = static_cast<char>(kNullText);
                Wrote(1);
                return;
            }
            const UINT length = SysStringLen(cell.bstrVal);
            const size_t bytes = size_t(length) * sizeof(OLECHAR);
            char* at = Room(1 + sizeof length + bytes);
            at[0] = static_cast<char>(VT_BSTR);
            std::memcpy(at + 1, &length, sizeof length);
            std::memcpy(at + 1 + sizeof length, cell.bstrVal, bytes);
            Wrote(1 + sizeof length + bytes);
            SysFreeString(cell.bstrVal);
            cell.vt = VT_EMPTY;
            return;
        }
        char* at = Room(1 + 8);
        at[0] = static_cast<char>(cell.vt);
        std::memcpy(at + 1, Payload(cell), 8);
        Wrote(1 + static_cast<size_t>(size));
    }

private:
    static constexpr size_t kBlock = size_t(1) << 20;
    std::FILE* m_file;
    std::vector<char> m_buffer;
    size_t m_used = 0;
};

bool Decode(const char*& at, const char* end, VARIANT& cell)
{
    if (at == end)
        return false;
    const unsigned char tag = static_cast<unsigned char>(*at++);
    VariantInit(&cell);
    if (tag == kNullText) {
        cell.vt = VT_BSTR;
        cell.bstrVal = nullptr;
        return true;
    }
    const VARTYPE vt = tag;
    const int size = PayloadSize(vt);
    if (size < 0 || end - at < size)
        return false;
    if (vt == VT_BSTR) {
        UINT length = 0;
        std::memcpy(&length, at, sizeof length);
        at += sizeof length;
        if (static_cast<size_t>(end - at) < size_t(length) * sizeof(OLECHAR))
            return false;
        BSTR text = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(at), length);
        if (text == nullptr)
            AfxThrowMemoryException();
        at += size_t(length) * sizeof(OLECHAR);
        cell.bstrVal = text;
    } else {
        std::memcpy(Payload(cell), at, static_cast<size_t>(size));
        at += size;
    }
    cell.vt = vt;
    return true;
}

VARIANT* Element(SAFEARRAY* array, LONG row, LONG column)
{
    LONG index[2] = {row, column};
    void* slot = nullptr;
    if (FAILED(SafeArrayPtrOfIndex(array, index, &slot)))
        return nullptr;
    return static_cast<VARIANT*>(slot);
}

// Calls f(row, column) for each cell of a rows x columns slab (0-based), in tiles of 64
// rows by 64 columns, row after row within a tile: the order in which the sheet makes
// a value array, so that its texts are met in the order they were allocated in.
template <typename F>
void InTiles(long rows, long columns, F f)
{
    constexpr long kTile = 64;
    for (long r0 = 0; r0 < rows; r0 += kTile)
        for (long k0 = 0; k0 < columns; k0 += kTile)
            for (long r = r0; r < std::min(rows, r0 + kTile); ++r)
                for (long k = k0; k < std::min(columns, k0 + kTile); ++k)
                    f(r, k);
}

// The elements of a slab's array (column after column) when it holds exactly `rows`
// by `columns` values of types kept as bytes; null otherwise.
VARIANT* KeptElements(const LXVariant& values, long rows, int columns)
{
    if (values.vt != (VT_ARRAY | VT_VARIANT) || values.parray == nullptr)
        return nullptr;
    SAFEARRAY* array = values.parray;
    LONG rowLow = 0, rowHigh = -1, columnLow = 0, columnHigh = -1;
    if (SafeArrayGetDim(array) != 2 || SafeArrayGetElemsize(array) != sizeof(VARIANT) ||
        FAILED(SafeArrayGetLBound(array, 1, &rowLow)) || FAILED(SafeArrayGetUBound(array, 1, &rowHigh)) ||
        FAILED(SafeArrayGetLBound(array, 2, &columnLow)) || FAILED(SafeArrayGetUBound(array, 2, &columnHigh)) ||
        rowHigh - rowLow + 1 != rows || columnHigh - columnLow + 1 != columns)
        return nullptr;
    auto* cells = static_cast<VARIANT*>(array->pvData);
    const size_t count = size_t(rows) * size_t(columns);
    for (size_t i = 0; i < count; ++i)
        if (PayloadSize(cells[i].vt) < 0)
            return nullptr;
    return cells;
}

void KeptValues::Take(LXExcelRange& cells, const Band& band, LXExcelWorksheet& sheet)
{
    Bounds(band, m_r1, m_c1, m_r2, m_c2);
    const long rows = m_r2 - m_r1 + 1;
    const long columns = m_c2 - m_c1 + 1;
    if (rows * columns <= kSlabCells) {
        XlGetRangeValue(&m_whole, cells);
        return;
    }
    m_slabbed = true;
    // A slab of whole rows of the band: the sheet keeps its cells row after row.
    const int perSlab = static_cast<int>(std::max(1L, kSlabCells / columns));
    std::unique_ptr<SlabWriter> writer;
    for (int r = m_r1; r <= m_r2; r += perSlab) {
        Slab slab;
        slab.firstRow = r;
        slab.rows = std::min(perSlab, m_r2 - r + 1);
        LXExcelRange part = Cells(r, m_c1, r + slab.rows - 1, m_c2, sheet);
        auto values = std::make_shared<LXVariant>();
        XlGetRangeValue(values.get(), part);
        VARIANT* elements = KeptElements(*values, slab.rows, int(columns));
        if (elements != nullptr) {
            if (m_file == nullptr && (m_file = std::tmpfile()) == nullptr)
                KeepFailed();
            if (!writer)
                writer = std::make_unique<SlabWriter>(m_file);
            writer->Flush();
            slab.offset = std::ftell(m_file);
            const size_t stride = size_t(slab.rows);
            InTiles(slab.rows, columns,
                    [&](long r, long k) { writer->Put(elements[size_t(k) * stride + size_t(r)]); });
        } else {
            slab.held = std::move(values);
        }
        m_slabs.push_back(std::move(slab));
    }
    if (writer)
        writer->Flush();
    if (m_file != nullptr && std::fflush(m_file) != 0)
        KeepFailed();
}

void KeptValues::Restore(LXVariant& values) const
{
    VariantClear(&values);
    if (!m_slabbed) {
        if (FAILED(VariantCopy(&values, &m_whole)))
            AfxThrowMemoryException();
        return;
    }
    const long columns = m_c2 - m_c1 + 1;
    SAFEARRAYBOUND bounds[2] = {{ULONG(m_r2 - m_r1 + 1), 1}, {ULONG(columns), 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (array == nullptr)
        AfxThrowMemoryException();
    values.vt = VT_ARRAY | VT_VARIANT;
    values.parray = array;
    std::string bytes;
    for (size_t i = 0; i < m_slabs.size(); ++i) {
        const Slab& slab = m_slabs[i];
        const LONG row0 = slab.firstRow - m_r1 + 1;
        if (slab.held) {
            SAFEARRAY* part = slab.held->parray;
            LONG rowLow = 1, columnLow = 1;
            if ((slab.held->vt & VT_ARRAY) == 0 || part == nullptr)
                continue;
            SafeArrayGetLBound(part, 1, &rowLow);
            SafeArrayGetLBound(part, 2, &columnLow);
            for (long k = 0; k < columns; ++k)
                for (int r = 0; r < slab.rows; ++r) {
                    const VARIANT* from = Element(part, rowLow + r, columnLow + k);
                    VARIANT* to = Element(array, row0 + r, 1 + k);
                    if (from != nullptr && to != nullptr && FAILED(VariantCopy(to, from)))
                        AfxThrowMemoryException();
                }
            continue;
        }
        long end = -1;
        for (size_t j = i + 1; j < m_slabs.size() && end < 0; ++j)
            end = m_slabs[j].offset;
        if (end < 0) {
            if (std::fseek(m_file, 0, SEEK_END) != 0)
                KeepFailed();
            end = std::ftell(m_file);
        }
        bytes.resize(static_cast<size_t>(end - slab.offset));
        if (std::fseek(m_file, slab.offset, SEEK_SET) != 0 ||
            std::fread(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
            KeepFailed();
        const char* at = bytes.data();
        const char* stop = at + bytes.size();
        InTiles(slab.rows, columns, [&](long r, long k) {
            VARIANT* to = Element(array, row0 + LONG(r), 1 + LONG(k));
            if (to == nullptr || !Decode(at, stop, *to))
                KeepFailed();
        });
    }
    if (m_file != nullptr)
        std::fseek(m_file, 0, SEEK_END);
}

} // namespace

struct LXResizeJournal::Step {
    enum Kind { Cleared, Inserted, Deleted, Copied, TakenOver } kind;
    Band band;
    KeptValues values;
};

namespace {

LXResizeJournal* g_recording = nullptr;

// True while a resizing runs whose old range was cleared first: the shrink steps then
// drop or clear only cells of that range, which hold nothing left to keep.
bool g_oldRangeCleared = false;

// The step of a change, its values (when it keeps any) taken before the change is made.
std::unique_ptr<LXResizeJournal::Step> NewStep(LXResizeJournal::Step::Kind kind, const Band& band)
{
    auto step = std::make_unique<LXResizeJournal::Step>();
    step->kind = kind;
    step->band = band;
    return step;
}

void Record(std::unique_ptr<LXResizeJournal::Step> step) { g_recording->Add(std::move(step)); }

void Record(LXResizeJournal::Step::Kind kind, const Band& band) { Record(NewStep(kind, band)); }

// What the cells hold, taken in one call, before they are cleared or deleted.

void Insert(const Band& band, LXExcelWorksheet& sheet)
{
    LXExcelRange cells = Select(band, sheet);
    XlInsertCells(cells, InsertShift(band.line));
    if (g_recording != nullptr)
        Record(LXResizeJournal::Step::Inserted, band);
}

void Delete(const Band& band, LXExcelWorksheet& sheet, bool empty = false)
{
    LXExcelRange cells = Select(band, sheet);
    std::unique_ptr<LXResizeJournal::Step> step;
    if (g_recording != nullptr) {
        step = NewStep(LXResizeJournal::Step::Deleted, band);
        if (!empty)
            step->values.Take(cells, band, sheet);
    }
    XlDeleteCells(cells, DeleteShift(band.line));
    if (step)
        Record(std::move(step));
}

[[noreturn]] void Undefined(Line line)
{
    ThrowLXException(7, line == Rows ? LXExceptionText::RowStrategyUndefined
                                     : LXExceptionText::ColumnStrategyUndefined,
                     0);
}

void ClearCells(LXExcelRange& cells, const Band& band, LXExcelWorksheet& sheet, bool empty = false)
{
    std::unique_ptr<LXResizeJournal::Step> step;
    if (g_recording != nullptr) {
        step = NewStep(LXResizeJournal::Step::Cleared, band);
        if (!empty)
            step->values.Take(cells, band, sheet);
    }
    XlClearRange(cells);
    if (step)
        Record(std::move(step));
}

void Clear(const Band& band, LXExcelWorksheet& sheet, bool empty = false)
{
    LXExcelRange cells = Select(band, sheet);
    ClearCells(cells, band, sheet, empty);
}

void Copy(const Band& band, LXExcelWorksheet& sheet)
{
    LXExcelRange cells = Select(band, sheet);
    XlCopyRange(cells);
    if (g_recording != nullptr)
        Record(LXResizeJournal::Step::Copied, band);
}

// Grows by `added` lines. The far-edge band starts at the old last line; the inside
// strategies copy line start + k and insert right after it.
void Grow(Line line, NB_Strategy strategy, int start, int oldCount, int added, int k, int crossFirst,
          int crossLast, LXExcelWorksheet& sheet)
{
    const Band farEdge{line, start + oldCount - 1, added, crossFirst, crossLast};
    const Band copied{line, start + k, 1, crossFirst, crossLast};
    const Band inside{line, start + k + 1, added, crossFirst, crossLast};
    switch (strategy) {
    case 1:
        Clear(farEdge, sheet);
        break;
    case 2:
        Insert(farEdge, sheet);
        break;
    case 3:
        Copy(copied, sheet);
        Insert(inside, sheet);
        break;
    case 4:
        Insert(Entire(farEdge), sheet);
        break;
    case 5:
        Copy(Entire(copied), sheet);
        Insert(Entire(inside), sheet);
        break;
    default:
        Undefined(line);
    }
}

// Shrinks by `dropped` lines from the far-edge band starting at line farEdge, or from
// the inside band starting at line inside.
void Shrink(Line line, NB_Strategy strategy, int farEdge, int inside, int dropped, int crossFirst,
            int crossLast, LXExcelWorksheet& sheet)
{
    const Band edge{line, farEdge, dropped, crossFirst, crossLast};
    const Band within{line, inside, dropped, crossFirst, crossLast};
    // The cell bands lie inside the old range; entire lines run beyond it.
    const bool empty = g_oldRangeCleared;
    switch (strategy) {
    case 1:
        Clear(edge, sheet, empty);
        break;
    case 2:
        Delete(edge, sheet, empty);
        break;
    case 3:
        Delete(within, sheet, empty);
        break;
    case 4:
        Delete(Entire(edge), sheet);
        break;
    case 5:
        Delete(Entire(within), sheet);
        break;
    default:
        Undefined(line);
    }
}

// The line of a range with `count` lines that the inside strategies work from.
int InsideOffset(int count) { return count >= 3 ? 1 : 0; }

// The rows a column step covers: the old rows before a row grow, the new ones after a
// row shrink; the smaller of the two either way.
int ColumnBandRows(SHORT oldRows, SHORT newRows) { return std::min<int>(oldRows, newRows); }

} // namespace

void GrowResultColumns(SHORT firstRow, SHORT firstColumn, SHORT oldRows, SHORT oldColumns,
                       SHORT newRows, SHORT newColumns, const QueryPropertiesStruct& properties,
                       LXExcelWorksheet& sheet)
{
    const int bandRows = ColumnBandRows(oldRows, newRows);
    Grow(Columns, properties.ColumnStrategy, firstColumn, oldColumns, newColumns - oldColumns,
         InsideOffset(oldColumns), firstRow, firstRow + bandRows - 1, sheet);
}

void ShrinkResultColumns(SHORT firstRow, SHORT firstColumn, SHORT oldRows, SHORT oldColumns,
                         SHORT newRows, SHORT newColumns, const QueryPropertiesStruct& properties,
                         LXExcelWorksheet& sheet)
{
    const int bandRows = ColumnBandRows(oldRows, newRows);
    const int k = InsideOffset(newColumns);
    Shrink(Columns, properties.ColumnStrategy, firstColumn + newColumns - 1, firstColumn + k + 1,
           oldColumns - newColumns, firstRow, firstRow + bandRows - 1, sheet);
}

void GrowResultRows(SHORT firstRow, SHORT firstColumn, SHORT oldRows, SHORT /*oldColumns*/,
                    SHORT newRows, SHORT newColumns, const QueryPropertiesStruct& properties,
                    LXExcelWorksheet& sheet)
{
    // The copied row is a data row: past the header row when the range has one.
    const int k = InsideOffset(oldRows) + ((properties.Header && oldRows > 1) ? 1 : 0);
    Grow(Rows, properties.RowStrategy, firstRow, oldRows, newRows - oldRows, k, firstColumn,
         firstColumn + newColumns - 1, sheet);
}

void ShrinkResultRows(SHORT firstRow, SHORT firstColumn, SHORT oldRows, SHORT oldColumns,
                      SHORT newRows, SHORT /*newColumns*/, const QueryPropertiesStruct& properties,
                      LXExcelWorksheet& sheet)
{
    const int k = InsideOffset(newRows) + ((properties.Header && newRows > 1) ? 1 : 0);
    Shrink(Rows, properties.RowStrategy, firstRow + newRows, firstRow + k, oldRows - newRows, firstColumn,
           firstColumn + oldColumns - 1, sheet);
}

namespace {

// The bound test on counts already read: rows and columns are the data's (0 counted
// as 1), r0 and c0 the range's first row and column.
void TestBounds(unsigned long rows, unsigned long columns, int r0, int c0)
{
    const unsigned long newRows = rows == 0 ? 1 : rows;
    const unsigned long newColumns = columns == 0 ? 1 : columns;
    // The first test keeps the sum from wrapping.
    if (newRows > kRowBound || newRows + static_cast<unsigned long>(r0) > kRowBound)
        ThrowLXException(5, LXExceptionText::RowBoundExceeded, 0);
    if (newColumns > kColumnBound || newColumns + static_cast<unsigned long>(c0) > kColumnBound)
        ThrowLXException(6, LXExceptionText::ColumnBoundExceeded, 0);
}

} // namespace

void CheckResultBounds(LXExcelRange& range, unsigned long rows, unsigned long columns)
{
    LXExcelRange held(range);
    TestBounds(rows, columns, XlGetFirstRow(held), XlGetFirstColumn(held));
}

void CheckResultBoundsAt(int firstRow, int firstColumn, unsigned long rows, unsigned long columns)
{
    TestBounds(rows, columns, firstRow, firstColumn);
}

LXExcelRange* ResizeResultRange(LXExcelRange& range, unsigned long rows, unsigned long columns,
                                QueryPropertiesStruct& properties, int besideLastRow)
{
    if (columns == 0 && rows != 0)
        ThrowLXException(9, LXExceptionText::ZeroColumns, 0);
    const bool collapse = rows == 0 && columns == 0;

    // The caller's range may be the context's own Range member, which the steps reuse.
    LXExcelRange old(range);
    const int r0 = XlGetFirstRow(old);
    const int c0 = XlGetFirstColumn(old);
    const int oldRows = XlGetRowCount(old);
    const int oldColumns = XlGetColumnCount(old);
    LXExcelWorksheet sheet(*XlGetRangeSheet(old));

    // Tested whole before anything changes; past this the counts fit the sheet and
    // its 16-bit numbers.
    TestBounds(rows, columns, r0, c0);
    int newRows = rows == 0 ? 1 : static_cast<int>(rows);
    int newColumns = columns == 0 ? 1 : static_cast<int>(columns);
    if (properties.Header && !collapse)
        ++newRows;

    ClearCells(old, Band{Rows, r0, oldRows, c0, c0 + oldColumns - 1}, sheet);
    struct Cleared {
        Cleared() { g_oldRangeCleared = true; }
        ~Cleared() { g_oldRangeCleared = false; }
    } cleared;

    const SHORT R = static_cast<SHORT>(oldRows), C = static_cast<SHORT>(oldColumns);
    const SHORT R2 = static_cast<SHORT>(newRows), C2 = static_cast<SHORT>(newColumns);
    const SHORT top = static_cast<SHORT>(r0), left = static_cast<SHORT>(c0);
    auto columnStep = [&] {
        if (C2 > C)
            GrowResultColumns(top, left, R, C, R2, C2, properties, sheet);
        else if (C2 < C)
            ShrinkResultColumns(top, left, R, C, R2, C2, properties, sheet);
        else
            return;
        // The cell strategies move only the band's rows; the cells right of the range
        // on the rows below the band, down to the blocks beside it, move as far.
        const int bandLast = r0 + ColumnBandRows(R, R2) - 1;
        const NB_Strategy strategy = properties.ColumnStrategy;
        if ((strategy != 2 && strategy != 3) || besideLastRow <= bandLast)
            return;
        if (C2 > C)
            Insert(Band{Columns, c0 + C, C2 - C, bandLast + 1, besideLastRow}, sheet);
        else
            Delete(Band{Columns, c0 + C2, C - C2, bandLast + 1, besideLastRow}, sheet);
    };
    if (R2 > R) {
        columnStep();
        GrowResultRows(top, left, R, C, R2, C2, properties, sheet);
    } else if (R2 < R) {
        ShrinkResultRows(top, left, R, C, R2, C2, properties, sheet);
        columnStep();
    } else {
        columnStep();
    }

    if (collapse) {
        XlActivateCell(top, left, sheet);
        return nullptr;
    }
    // Overwriting in either direction, the new range takes over cells beyond the old
    // one that were neither cleared nor inserted (the neighbours in a new column move
    // down with the rows inserted across it), which the result written next replaces:
    // what they hold is kept first.
    if (g_recording != nullptr && (properties.RowStrategy == 1 || properties.ColumnStrategy == 1)) {
        auto takeOver = [&](const Band& band) {
            LXExcelRange cells = BandCells(band, sheet);
            auto step = NewStep(LXResizeJournal::Step::TakenOver, band);
            step->values.Take(cells, band, sheet);
            Record(std::move(step));
        };
        if (R2 > R)
            takeOver(Band{Rows, r0 + R, R2 - R, c0, c0 + C2 - 1});
        if (C2 > C)
            takeOver(Band{Columns, c0 + C, C2 - C, r0, r0 + ColumnBandRows(R, R2) - 1});
    }
    return XlSelectCellRange(top, left, static_cast<SHORT>(r0 + newRows - 1),
                             static_cast<SHORT>(c0 + newColumns - 1), sheet);
}

namespace {

// A text put back must stay the text it was: a leading apostrophe keeps Excel from
// reading "001" or "TRUE" as typed input, and is not part of the value.
void KeepTextText(VARIANT& cell)
{
    if (cell.vt != VT_BSTR || cell.bstrVal == nullptr)
        return;
    UINT length = SysStringLen(cell.bstrVal);
    BSTR quoted = SysAllocStringLen(nullptr, length + 1);
    if (quoted == nullptr)
        AfxThrowMemoryException();
    quoted[0] = u'\'';
    for (UINT i = 0; i < length; ++i)
        quoted[i + 1] = cell.bstrVal[i];
    SysFreeString(cell.bstrVal);
    cell.bstrVal = quoted;
}

void KeepTextsText(SAFEARRAY* array)
{
    LONG count = 1;
    for (UINT dim = 1; dim <= SafeArrayGetDim(array); ++dim) {
        LONG low = 0, high = -1;
        SafeArrayGetLBound(array, dim, &low);
        SafeArrayGetUBound(array, dim, &high);
        count *= high - low + 1;
    }
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)))
        return;
    for (LONG i = 0; i < count; ++i)
        KeepTextText(static_cast<VARIANT*>(data)[i]);
    SafeArrayUnaccessData(array);
}

// Writes kept values back into the band's cells, empty ones too: the result may have
// been written over them since. Entire lines, which come back empty, get only the
// block from the first to the last line and column that held anything, so that no
// empty cells are written across the sheet.
void PutBack(const Band& band, const VARIANT& values, LXExcelWorksheet& sheet)
{
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    Bounds(band, r1, c1, r2, c2);
    if (!(values.vt & VT_ARRAY) || !band.entire) {
        // Quoted on a copy: a second try must not quote the texts twice.
        LXVariant copy;
        if (FAILED(VariantCopy(&copy, &values)))
            AfxThrowMemoryException();
        if (copy.vt & VT_ARRAY)
            KeepTextsText(copy.parray);
        else
            KeepTextText(copy);
        LXExcelRange target = Cells(r1, c1, r2, c2, sheet);
        XlSetRangeValue(target, copy);
        return;
    }
    SAFEARRAY* array = values.parray;
    if (array == nullptr || SafeArrayGetDim(array) != 2)
        return;
    LONG rowLow = 0, rowHigh = -1, columnLow = 0, columnHigh = -1;
    SafeArrayGetLBound(array, 1, &rowLow);
    SafeArrayGetUBound(array, 1, &rowHigh);
    SafeArrayGetLBound(array, 2, &columnLow);
    SafeArrayGetUBound(array, 2, &columnHigh);
    auto at = [&](LONG row, LONG column) -> VARIANT* {
        LONG index[2] = {row, column};
        VARIANT* slot = nullptr;
        if (FAILED(SafeArrayPtrOfIndex(array, index, reinterpret_cast<void**>(&slot))))
            return nullptr;
        return slot;
    };
    LONG top = rowHigh + 1, bottom = rowLow - 1, left = columnHigh + 1, right = columnLow - 1;
    for (LONG row = rowLow; row <= rowHigh; ++row)
        for (LONG column = columnLow; column <= columnHigh; ++column) {
            VARIANT* cell = at(row, column);
            if (cell == nullptr || cell->vt == VT_EMPTY)
                continue;
            top = std::min(top, row);
            bottom = std::max(bottom, row);
            left = std::min(left, column);
            right = std::max(right, column);
        }
    if (top > bottom)
        return;
    SAFEARRAYBOUND bounds[2] = {{ULONG(bottom - top + 1), 1}, {ULONG(right - left + 1), 1}};
    SAFEARRAY* block = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (block == nullptr)
        AfxThrowMemoryException();
    LXVariant held;
    held.vt = VT_ARRAY | VT_VARIANT;
    held.parray = block;
    for (LONG row = top; row <= bottom; ++row)
        for (LONG column = left; column <= right; ++column) {
            LONG index[2] = {row - top + 1, column - left + 1};
            VARIANT* to = nullptr;
            VARIANT* from = at(row, column);
            if (from == nullptr || FAILED(SafeArrayPtrOfIndex(block, index, reinterpret_cast<void**>(&to))))
                continue;
            VariantCopy(to, from);
        }
    KeepTextsText(block);
    LXExcelRange target = Cells(r1 + int(top - rowLow), c1 + int(left - columnLow), r1 + int(bottom - rowLow),
                                c1 + int(right - columnLow), sheet);
    XlSetRangeValue(target, held);
}

// A host error may pass: a step of the undo is tried a second time before the undo
// gives up.
template <typename Work>
void Twice(Work work)
{
    try {
        work();
        return;
    } catch (CException* e) {
        e->Delete();
    }
    work();
}

} // namespace

LXResizeJournal::LXResizeJournal() = default;
LXResizeJournal::~LXResizeJournal()
{
    if (g_recording == this)
        g_recording = nullptr;
}

void LXResizeJournal::Add(std::unique_ptr<Step> step) { m_steps.push_back(std::move(step)); }

bool LXResizeJournal::IsEmpty() const { return m_steps.empty(); }

void LXResizeJournal::Undo(LXExcelWorksheet& sheet)
{
    if (g_recording == this)
        g_recording = nullptr;
    // A copy that no insert took is still Excel's to paste with the next insert: a
    // cell of the copied line written onto itself ends it. The cell is the range's
    // own, which the resizing cleared: one of an entire line may be the user's, and
    // a formula read as its value would come back a text.
    if (!m_steps.empty() && m_steps.back()->kind == Step::Copied) {
        const Band band = m_steps.back()->band;
        Twice([&] {
            const int row = band.line == Rows ? band.from : band.crossFirst;
            const int column = band.line == Rows ? band.crossFirst : band.from;
            LXExcelRange first = Cells(row, column, row, column, sheet);
            LXVariant value;
            XlGetRangeValue(&value, first);
            KeepTextText(value);
            XlSetRangeValue(first, value);
        });
        m_steps.pop_back();
    }
    while (!m_steps.empty()) {
        Step& step = *m_steps.back();
        switch (step.kind) {
        case Step::Cleared:
        case Step::TakenOver:
            Twice([&] {
                LXVariant values;
                step.values.Restore(values);
                PutBack(step.band, values, sheet);
            });
            break;
        case Step::Inserted:
            Twice([&] {
                LXExcelRange cells = Select(step.band, sheet);
                XlDeleteCells(cells, DeleteShift(step.band.line));
            });
            break;
        case Step::Deleted:
            Twice([&] {
                LXExcelRange cells = Select(step.band, sheet);
                XlInsertCells(cells, InsertShift(step.band.line));
            });
            // Taken off only once the cells are back, so that a failure to write them
            // does not insert them twice.
            step.kind = Step::Cleared;
            Twice([&] {
                LXVariant values;
                step.values.Restore(values);
                PutBack(step.band, values, sheet);
            });
            break;
        case Step::Copied:
            break;
        }
        m_steps.pop_back();
    }
}

LXResizeRecording::LXResizeRecording(LXResizeJournal& journal) : m_previous(g_recording)
{
    g_recording = &journal;
}

LXResizeRecording::~LXResizeRecording() { g_recording = m_previous; }
