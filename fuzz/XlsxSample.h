// The sample workbook both the package-member harness and the seed maker start from,
// so that the numbers of its members agree.
#pragma once

#include "xlsx/XlsxFile.h"

namespace fuzz {

inline xlsx::XlsxData SampleWorkbook() {
  using namespace xlsx;
  XlsxData book;
  Sheet s;
  s.name = "Data";
  s.cells[{1, 1}] = {{ValueType::Text, 0, "Region"}, {}};
  s.cells[{1, 2}] = {{ValueType::Number, 12.5, {}}, {}};
  Format date;
  date.numberFormat = "m/d/yyyy";
  s.cells[{2, 1}] = {{ValueType::Date, 35250, {}}, date};
  Format bold;
  bold.bold = true;
  bold.interior = 6;
  bold.borders[kEdgeTop] = {kLineContinuous, kWeightThin};
  s.cells[{2, 2}] = {{ValueType::Bool, 1, {}}, bold};
  s.cells[{3, 1}] = {{ValueType::Error, 2042, {}}, {}};
  s.cells[{3, 2}] = {{ValueType::Formula, 0, "=B1*2"}, {}};
  s.columnWidths[1] = 12;
  s.selection.push_back({2, 1, 3, 2});
  s.activeRow = 2;
  book.sheets.push_back(s);
  Sheet hidden;
  hidden.name = "#Lexora#";
  hidden.visibility = Visibility::Hidden;
  hidden.cells[{1, 1}] = {{ValueType::Text, 0, "QueryRef"}, {}};
  book.sheets.push_back(hidden);
  book.names.push_back({"_LX4.1", "=Data!$A$1:$B$3", true});
  book.binaryNames["LXVARSERVER"] = {1, 2, 3};
  return book;
}

}  // namespace fuzz
