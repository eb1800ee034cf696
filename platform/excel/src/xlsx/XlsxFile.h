// A workbook's persistent content as plain data, and its reading from and writing to
// .xlsx packages (a zip of XML parts).
//
// Build note for the simulated Excel: pf_excel does add_subdirectory(src/xlsx) and
// links pf_xlsx (a static library); this header is included as "xlsx/XlsxFile.h".
#pragma once

#include <array>
#include <compare>
#include <map>
#include <string>
#include <vector>

namespace xlsx {

inline constexpr int kMaxRows = 16384;
inline constexpr int kMaxCols = 256;

// Colour indices run 1..56 on the default palette; these two mean "no colour" and
// "automatic", as Excel's Interior.ColorIndex and Font.ColorIndex report them.
inline constexpr int kColorNone = -4142;
inline constexpr int kColorAutomatic = -4105;

// Border line styles and weights, with Excel's numbers.
inline constexpr int kLineNone = -4142;
inline constexpr int kLineContinuous = 1;
inline constexpr int kLineDash = -4115;
inline constexpr int kLineDot = -4118;
inline constexpr int kLineDouble = -4119;
inline constexpr int kLineDashDot = 4;
inline constexpr int kLineDashDotDot = 5;
inline constexpr int kLineSlantDashDot = 13;
inline constexpr int kWeightHairline = 1;
inline constexpr int kWeightThin = 2;
inline constexpr int kWeightMedium = -4138;
inline constexpr int kWeightThick = 4;

enum class SheetType { Worksheet, Chart, MacroSheet };
enum class Visibility { Visible, Hidden, VeryHidden };

enum class ValueType { Empty, Number, Text, Bool, Date, Error, Formula };

// A cell's value.
//   Number, Date: `number` (a date is its serial number: 1 is 1900-01-01).
//   Bool:         `number` is 1 or 0.
//   Error:        `number` is Excel's error number: 2000 #NULL!, 2007 #DIV/0!,
//                 2015 #VALUE!, 2023 #REF!, 2029 #NAME?, 2036 #NUM!, 2042 #N/A.
//   Text:         `text`, UTF-8.
//   Formula:      `text` as typed, with its leading '=' (kept, never evaluated);
//                 `cached` is the value the program that saved the file computed
//                 last (Empty when it stored none), in `number` or `cachedText`.
struct Value {
  Value() = default;
  Value(ValueType type_, double number_, std::string text_ = {}, ValueType cached_ = ValueType::Empty,
        std::string cachedText_ = {})
      : type(type_), number(number_), text(std::move(text_)), cached(cached_), cachedText(std::move(cachedText_)) {}
  ValueType type = ValueType::Empty;
  double number = 0;
  std::string text;
  ValueType cached = ValueType::Empty;
  std::string cachedText;
  bool operator==(const Value&) const = default;
};

struct BorderLine {
  int lineStyle = kLineNone;
  int weight = kWeightThin;
  auto operator<=>(const BorderLine&) const = default;
};

// Border edges in the order of Borders(index): left, right, top, bottom.
enum Edge { kEdgeLeft, kEdgeRight, kEdgeTop, kEdgeBottom, kEdgeCount };

struct Format {
  bool bold = false;
  int fontColor = kColorAutomatic;  // 1..56 or automatic
  int interior = kColorNone;        // 1..56 or none
  std::array<BorderLine, kEdgeCount> borders{};
  bool locked = true;
  // Number format code; empty is General, and for a date the default short date.
  std::string numberFormat;
  bool operator==(const Format&) const = default;
};

struct Cell {
  Value value;
  Format format;
  bool operator==(const Cell&) const = default;
};

// A cell's position, 1-based; ordered row by row.
struct CellRef {
  int row = 1;
  int col = 1;
  auto operator<=>(const CellRef&) const = default;
};

// A block of cells, 1-based and inclusive.
struct Area {
  int r1 = 1, c1 = 1, r2 = 1, c2 = 1;
  bool operator==(const Area&) const = default;
};

struct Sheet {
  std::string name;
  SheetType type = SheetType::Worksheet;
  Visibility visibility = Visibility::Visible;
  bool protectedContents = false;
  std::map<CellRef, Cell> cells;          // only cells with a value or a format
  std::map<int, double> columnWidths;     // column (1-based) -> width in characters
  std::vector<Area> selection;            // empty: the active cell alone
  int activeRow = 1, activeCol = 1;
  std::vector<Area> merged;               // merged cells, one area each
};

struct DefinedName {
  std::string name;
  std::string refersTo;  // with its leading '=', e.g. "=Sheet1!$A$1:$C$5"
  bool hidden = false;
  int localSheet = -1;   // index into sheets of the one sheet it belongs to; -1: the workbook's
  bool operator==(const DefinedName&) const = default;
};

struct XlsxData {
  std::vector<Sheet> sheets;                                       // in tab order
  std::vector<DefinedName> names;                                  // workbook and sheet names
  std::map<std::string, std::vector<unsigned char>> binaryNames;  // name -> bytes
  int activeSheet = 0;                                             // index into sheets
  // Read only: what the file held that this data cannot, one sentence per kind
  // ("Row heights are not kept (sheet 'Main')."), in the order first met.
  std::vector<std::string> dropped;
};

// The most a workbook file may expand to: each part is checked against these before
// it is expanded, and again while it is read, so a damaged or hostile archive is
// refused without its content ever being held. A sheet's XML is read as a stream and
// never held whole; the other parts are held while they are read.
inline constexpr unsigned long long kMaxSheetPartBytes = 1ull << 30;  // 256 bytes a cell of the full grid
inline constexpr unsigned long long kMaxStringsPartBytes = 128ull << 20;
inline constexpr unsigned long long kMaxOtherPartBytes = 16ull << 20;
// What the sheets of one workbook may hold together, each sheet being within the grid:
// the cells of two full sheets (a row counts up to its last cell and a sheet's rows up
// to its last, each row as one cell, as the grid stores them), their parts' expanded
// size (checked before any is expanded), and their number.
inline constexpr unsigned long long kMaxWorkbookCells = 2ull * kMaxRows * (kMaxCols + 1);
inline constexpr unsigned long long kMaxWorkbookSheetBytes = 2 * kMaxSheetPartBytes;
inline constexpr size_t kMaxSheets = 4096;

// Reads the workbook at `path` into `out`. A number shown in a date or time format
// reads as a date. On failure returns false, sets `error` to a sentence saying what is
// wrong with the file, and leaves `out` as it was.
bool ReadXlsx(const std::string& path, XlsxData& out, std::string& error);

// Writes `in` to `path`: the package is written beside the target and renamed over
// it, so on failure (false, with `error` set) the file at `path` is unchanged.
bool WriteXlsx(const std::string& path, const XlsxData& in, std::string& error);

}  // namespace xlsx
