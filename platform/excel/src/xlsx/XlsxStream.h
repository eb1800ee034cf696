// Writing a workbook without a copy of its cells: the caller hands the writer each
// sheet's cells one row at a time, and the writer streams each sheet's XML into its
// zip entry as it is produced, so memory follows one row, not the sheet. Reading one
// the same way: the reader hands the caller each cell as the sheet's XML streams by.
#pragma once

#include "XlsxFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

// One cell of a row as the caller hands it over. `text` (Text, Formula) stays valid
// until the next call for a row; `format` is the caller's number for the cell's format.
struct CellItem {
  int col = 1;
  ValueType type = ValueType::Empty;
  double number = 0;
  std::string_view text;
  int format = 0;
  // A formula's last value (Empty: none): its number in `number`, its text here.
  ValueType cached = ValueType::Empty;
  std::string_view cachedText;
};

// The cells of one sheet, row by row.
class SheetCells {
 public:
  virtual ~SheetCells() = default;
  // Rows past this one hold no cell.
  virtual int lastRow() const = 0;
  // The cells of row r (1-based) with a value or a format, by ascending column.
  virtual void row(int r, std::vector<CellItem>& out) const = 0;
  // The format that a cell's format number stands for.
  virtual const Format& format(int number) const = 0;
};

// A sheet as the streaming writer takes it: the sheet's own state, its cells apart.
struct SheetOut {
  std::string name;
  SheetType type = SheetType::Worksheet;
  Visibility visibility = Visibility::Visible;
  bool protectedContents = false;
  std::map<int, double> columnWidths;  // column (1-based) -> width in characters
  std::vector<Area> selection;         // empty: the active cell alone
  int activeRow = 1, activeCol = 1;
  const SheetCells* cells = nullptr;  // none: no cells
  std::vector<Area> merged;           // merged cells, one area each
};

struct WorkbookOut {
  std::vector<SheetOut> sheets;                                    // in tab order
  std::vector<DefinedName> names;                                  // workbook and sheet names
  std::map<std::string, std::vector<unsigned char>> binaryNames;  // name -> bytes
  int activeSheet = 0;                                             // index into sheets
};

// The receiver of a workbook's cells as they are read.
class CellsIn {
 public:
  virtual ~CellsIn() = default;
  // Sheet `index` (tab order) begins: its name, type and visibility are known; its
  // cells follow, row by row and by ascending column, each once.
  virtual void beginSheet(size_t index, const Sheet& sheet) = 0;
  // A cell with a value or a format. `style` numbers the file's cell format (-1: the
  // default), one number for one format throughout the file.
  virtual void cell(int row, int col, const Value& value, int style, const Format& format) = 0;
};

// Reads the workbook at `path` as ReadXlsx does, but hands every cell to `cells`
// instead of keeping it: the sheets of `out` come with no cells. On failure (false,
// with `error` set) `out` is as it was, and the cells given so far are the caller's
// to drop. An exception the receiver throws comes out of the call.
bool ReadXlsxStream(const std::string& path, XlsxData& out, CellsIn& cells, std::string& error);

// Writes the workbook to `path` as WriteXlsx does: beside the target, then renamed over
// it, so on failure (false, with `error` set) the file at `path` is unchanged.
bool WriteXlsxStream(const std::string& path, const WorkbookOut& in, std::string& error);

}  // namespace xlsx
