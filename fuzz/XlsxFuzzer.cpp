// Workbook files. Built twice: as a whole package (the input is the zip), and part by
// part (the input's first byte picks a part of a sample package, the rest replaces
// it), so that the XML readers are reached past the zip's checks. Whatever opens can
// be saved, opens again into the same workbook, and every cell shows a text.
#include "FuzzSupport.h"
#include "XlsxSample.h"

#include "model/Grid.h"
#include "xlsx/XlsxFile.h"

#include <zip.h>

#include <map>
#include <vector>

namespace {

using namespace xlsx;

// Serves the failure messages only. Numbers are shown with six decimals, so 0.1234561 and
// 0.1234562 both read 0.123456 although the comparison tells them apart.
std::string Describe(const Value& v) {
  return std::to_string(static_cast<int>(v.type)) + ":" + std::to_string(v.number) + ":" + v.text;
}

// The first difference between two workbooks, or empty.
std::string Difference(const XlsxData& a, const XlsxData& b) {
  // Equal counts come first, because the loop uses the same index in both lists.
  if (a.sheets.size() != b.sheets.size()) return "sheet count";
  for (size_t i = 0; i < a.sheets.size(); ++i) {
    const Sheet& x = a.sheets[i];
    const Sheet& y = b.sheets[i];
    const std::string where = "sheet '" + x.name + "': ";
    if (x.name != y.name) return where + "name '" + y.name + "'";
    if (x.type != y.type || x.visibility != y.visibility || x.protectedContents != y.protectedContents)
      return where + "kind, visibility or protection";
    // With equal counts, finding each cell of x in y is enough: y can then hold no extra cell.
    if (x.cells.size() != y.cells.size()) return where + "cell count";
    for (const auto& [ref, cell] : x.cells) {
      auto it = y.cells.find(ref);
      const std::string at = where + "cell " + std::to_string(ref.row) + "," + std::to_string(ref.col) + " ";
      if (it == y.cells.end()) return at + "missing";
      if (!(it->second.value == cell.value)) return at + Describe(cell.value) + " became " + Describe(it->second.value);
      if (!(it->second.format == cell.format)) return at + "format '" + cell.format.numberFormat + "' became '" + it->second.format.numberFormat + "'";
    }
    if (x.columnWidths != y.columnWidths) return where + "column widths";
    // The sizes must agree before the areas are compared index by index; their order counts too.
    if (x.selection.size() != y.selection.size()) return where + "selection";
    for (size_t s = 0; s < x.selection.size(); ++s)
      if (!(x.selection[s] == y.selection[s])) return where + "selection";
    if (x.activeRow != y.activeRow || x.activeCol != y.activeCol) return where + "active cell";
  }
  if (a.names != b.names) return "defined names";
  if (a.binaryNames != b.binaryNames) return "binary names";
  if (a.activeSheet != b.activeSheet) return "active sheet";
  return {};
}

// Every cell's shown text, as the host computes it for Range.Text and AutoFit.
void ShowCells(const XlsxData& data) {
  for (const Sheet& sheet : data.sheets)
    for (const auto& [ref, cell] : sheet.cells) {
      const Value& v = cell.value;
      xlsim::CellValue shown;
      // A type without a case leaves shown as it was constructed, so such a cell is still passed
      // to DisplayText.
      switch (v.type) {
        case ValueType::Number: shown = xlsim::CellValue::number(v.number); break;
        // Excel counts a 29 February 1900 that never existed, so its day numbers match OLE dates
        // only from 61, 1 March 1900. Lower ones move up by one: 1 becomes 2 and 59 becomes 60,
        // while 61 stays.
        case ValueType::Date: shown = xlsim::CellValue::date(v.number >= 61 ? v.number : v.number + 1); break;
        case ValueType::Text: shown = xlsim::CellValue::string(v.text); break;
        case ValueType::Bool: shown = xlsim::CellValue::boolean(v.number != 0); break;
        case ValueType::Error: shown = xlsim::CellValue::error(static_cast<int>(v.number)); break;
        default: break;
      }
      (void)xlsim::DisplayText(shown);
    }
}

// A file that is refused ends the test quietly, but once one opens, every later step must succeed.
// The comparison is between the two readings, so whatever the first reading leaves out of the
// input is not reported.
void OpenSaveOpen(const std::string& path) {
  XlsxData data;
  std::string error;
  if (!ReadXlsx(path, data, error)) return;
  fuzz::Check(!data.sheets.empty(), "a workbook opened with no sheet");
  // Runs before saving, on the values as they were read from the input.
  ShowCells(data);
  const std::string saved = fuzz::ScratchDir() + "/saved.xlsx";
  fuzz::Check(WriteXlsx(saved, data, error), "a workbook that opened cannot be saved: " + error);
  XlsxData back;
  fuzz::Check(ReadXlsx(saved, back, error), "a saved workbook does not open: " + error);
  const std::string difference = Difference(data, back);
  fuzz::Check(difference.empty(), "a saved workbook opens differently: " + difference);
}

#ifdef LX4_FUZZ_XLSX_PARTS
// The parts of the sample package, by name, in their order.
std::vector<std::pair<std::string, std::string>> g_parts;

XlsxData Sample() { return fuzz::SampleWorkbook(); }

// Appends to g_parts and is called once at start. The order of the members fixes which one a given
// first byte selects.
bool LoadParts(const std::string& path) {
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!za) return false;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, bytes.data(), bytes.size());
    zip_fclose(f);
    g_parts.emplace_back(st.name, bytes);
  }
  // Closes the archive without writing; the contents have already been copied.
  zip_discard(za);
  return true;
}

// Writes the sample package with member number changed replaced by content, and returns its path.
// Each call overwrites the same scratch file, so the package must be used before the next call.
std::string Package(size_t changed, const std::string& content) {
  const std::string path = fuzz::ScratchDir() + "/parts.xlsx";
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) std::abort();
  for (size_t i = 0; i < g_parts.size(); ++i) {
    const std::string& bytes = i == changed ? content : g_parts[i].second;
    // Libzip keeps a pointer to these bytes and reads them in zip_close, so content and g_parts
    // must outlive that call.
    zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    zip_int64_t index = zip_file_add(za, g_parts[i].first.c_str(), src, ZIP_FL_ENC_UTF_8);
    // Members are stored uncompressed, which spares each input the cost of deflating and inflating
    // the whole package.
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  // The package is written here. Going on after a failure would test a missing or incomplete file,
  // so the run stops.
  if (zip_close(za) != 0) std::abort();
  return path;
}
#endif

}  // namespace

#ifdef LX4_FUZZ_XLSX_PARTS
// Must fill g_parts before the first input, since the choice of a part divides by its size.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string error;
  const std::string base = fuzz::ScratchDir() + "/sample.xlsx";
  if (!WriteXlsx(base, Sample(), error) || !LoadParts(base)) {
    std::fprintf(stderr, "the sample package cannot be made: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no byte to choose a part with. A single byte is enough: it replaces the
  // chosen part with empty content.
  if (size < 1) return 0;
  // The remainder maps each byte value to a part: with 10 parts, 23 would choose part 3.
  OpenSaveOpen(Package(data[0] % g_parts.size(), fuzz::Text(data + 1, size - 1)));
  return 0;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OpenSaveOpen(fuzz::WriteScratch("workbook.xlsx", data, size));
  return 0;
}
#endif
