// Hostile and oversized workbook files: a small archive that expands to far more
// than any workbook of the grid holds, sheets that reach past the grid, and sheets
// that together pass what one workbook may hold. Each is refused with a clear error,
// and the memory the reading took is measured in a child process that does nothing
// else; a valid sheet filling the grid is opened in the host in no more memory than
// the grid holds it in.
#include "xlsx/XlsxFile.h"

#include <excel/Excel.h>

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace fs = std::filesystem;
using namespace xlsx;

namespace {

// A part's content made on the fly: a head, a unit repeated, a tail; so that the
// test never holds what the archive expands to.
struct Generated {
  std::string head, unit, tail;
  unsigned long long repeats = 0;
  unsigned long long at = 0;  // bytes given so far

  unsigned long long size() const { return head.size() + unit.size() * repeats + tail.size(); }
  static zip_int64_t Callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* g = static_cast<Generated*>(state);
    switch (cmd) {
      case ZIP_SOURCE_OPEN: g->at = 0; return 0;
      case ZIP_SOURCE_READ: {
        auto* out = static_cast<char*>(data);
        zip_uint64_t n = 0;
        const unsigned long long total = g->size(), middleEnd = g->head.size() + g->unit.size() * g->repeats;
        while (n < len && g->at < total) {
          // the rest of the piece (head, one unit, or tail) the position is in
          const char* from;
          unsigned long long left;
          if (g->at < g->head.size()) {
            from = g->head.data() + g->at;
            left = g->head.size() - g->at;
          } else if (g->at < middleEnd) {
            const unsigned long long inUnit = (g->at - g->head.size()) % g->unit.size();
            from = g->unit.data() + inUnit;
            left = g->unit.size() - inUnit;
          } else {
            from = g->tail.data() + (g->at - middleEnd);
            left = total - g->at;
          }
          const zip_uint64_t take = std::min<unsigned long long>(left, len - n);
          std::memcpy(out + n, from, take);
          n += take;
          g->at += take;
        }
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = g->size();
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
      case ZIP_SOURCE_FREE: return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default: return -1;
    }
  }
};

// Replaces one part of a workbook with generated content.
void PutGenerated(const std::string& file, const std::string& part, Generated& content) {
  int code = 0;
  zip_t* za = zip_open(file.c_str(), 0, &code);
  ASSERT_NE(za, nullptr);
  zip_source_t* src = zip_source_function(za, &Generated::Callback, &content);
  ASSERT_NE(src, nullptr);
  zip_int64_t index = zip_name_locate(za, part.c_str(), 0);
  ASSERT_GE(index, 0) << part;
  ASSERT_EQ(zip_file_replace(za, static_cast<zip_uint64_t>(index), src, 0), 0);  // the workbook has the part
  zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

struct Outcome {
  bool refused = false;
  std::string error;
  long peakKb = 0;  // the reading process's peak resident memory
};

// Runs `reading` in a child process of its own, whose peak memory is then what reading
// took; `reading` gives whether the file was read, and its error or what it found.
Outcome InChild(const std::function<std::pair<bool, std::string>()>& reading) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFd[0]);
    auto [ok, error] = reading();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::string report = std::string(ok ? "read" : "refused") + "\n" + std::to_string(usage.ru_maxrss) + "\n" + error;
    (void)!write(pipeFd[1], report.data(), report.size());
    _exit(0);
  }
  close(pipeFd[1]);
  std::string report;
  char buf[1024];
  for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
  close(pipeFd[0]);
  waitpid(pid, nullptr, 0);
  Outcome out;
  size_t first = report.find('\n'), second = report.find('\n', first + 1);
  if (first == std::string::npos || second == std::string::npos) return out;
  out.refused = report.substr(0, first) == "refused";
  out.peakKb = std::atol(report.substr(first + 1, second - first - 1).c_str());
  out.error = report.substr(second + 1);
  return out;
}

// The file layer's reading alone.
Outcome ReadInChild(const std::string& file) {
  return InChild([&] {
    XlsxData data;
    std::string error;
    bool ok = ReadXlsx(file, data, error);
    return std::make_pair(ok, error);
  });
}

// Opening in the host; on success `found` says what the host then holds.
Outcome OpenInChild(const std::string& file, const std::function<std::string(lx4::excel::Excel&)>& found) {
  return InChild([&] {
    lx4::excel::Excel& excel = lx4::excel::Excel::Start();
    std::string error;
    bool ok = excel.OpenWorkbook(file, &error);
    std::string what = ok ? found(excel) : error + "\nworkbooks: " + std::to_string(excel.WorkbookNames().size());
    return std::make_pair(ok, what);
  });
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasured = false;  // the sanitizer's own bookkeeping would be counted
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMeasured = false;
#else
constexpr bool kMeasured = true;
#endif
#else
constexpr bool kMeasured = true;
#endif

constexpr long kMemoryBoundKb = 100 * 1024;

class XlsxBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "lx4-bounds-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A small workbook with one sheet and shared strings, to be given a hostile part.
  std::string Workbook(const std::string& name) {
    XlsxData book;
    Sheet s;
    s.name = "Main";
    s.cells[{1, 1}] = {Value(ValueType::Text, 0, "text"), {}};
    book.sheets.push_back(s);
    std::string file = (dir_ / name).string(), error;
    EXPECT_TRUE(WriteXlsx(file, book, error)) << error;
    // The shared strings part other programs write (ours keeps texts in the cells).
    int code = 0;
    zip_t* za = zip_open(file.c_str(), 0, &code);
    EXPECT_NE(za, nullptr);
    if (!za) return file;
    zip_int64_t index = zip_name_locate(za, "xl/_rels/workbook.xml.rels", 0);
    std::string rels;
    if (zip_file_t* f = index >= 0 ? zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0) : nullptr) {
      char buf[4096];
      for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) rels.append(buf, static_cast<size_t>(n));
      zip_fclose(f);
    }
    rels_ = rels;
    rels_.insert(rels_.rfind("</Relationships>"),
                 "<Relationship Id=\"rIdStrings\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                 "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>");
    sst_ = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>text</t></si></sst>";
    zip_file_replace(za, static_cast<zip_uint64_t>(index), zip_source_buffer(za, rels_.data(), rels_.size(), 0), 0);
    zip_file_add(za, "xl/sharedStrings.xml", zip_source_buffer(za, sst_.data(), sst_.size(), 0), 0);
    EXPECT_EQ(zip_close(za), 0);
    return file;
  }

  // Makes the workbook's sheets `count` sheets that all show the one sheet part.
  void SheetsSharingOnePart(const std::string& file, size_t count) {
    book_ = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    rels_ = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (size_t i = 1; i <= count; ++i) {
      const std::string n = std::to_string(i);
      book_ += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rS" + n + "\"/>";
      rels_ += "<Relationship Id=\"rS" + n + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
               "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    }
    book_ += "</sheets></workbook>";
    rels_ += "</Relationships>";
    int code = 0;
    zip_t* za = zip_open(file.c_str(), 0, &code);
    ASSERT_NE(za, nullptr);
    for (const auto& [part, text] : {std::pair<const char*, std::string*>{"xl/workbook.xml", &book_},
                                     {"xl/_rels/workbook.xml.rels", &rels_}}) {
      zip_int64_t index = zip_name_locate(za, part, 0);
      ASSERT_GE(index, 0) << part;
      ASSERT_EQ(zip_file_replace(za, static_cast<zip_uint64_t>(index), zip_source_buffer(za, text->data(), text->size(), 0), 0), 0);
    }
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
  }

  fs::path dir_;
  std::string rels_, sst_, book_;  // held until the archive is written
};

const char* kHead = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
const char* kTail = "</sheetData></worksheet>";

TEST_F(XlsxBoundsTest, ZipBombsAreRefusedBeforeTheyAreExpanded) {
  struct Case {
    const char* what;
    const char* part;
    Generated content;
    const char* because;
  };
  Case cases[] = {
      // The same cell over and over: 110 MB from an archive of well under one.
      {"a sheet repeating one row", "xl/worksheets/sheet1.xml",
       {kHead, "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", kTail, 3'000'000}, "out of order"},
      // More than any sheet of the grid: refused on its size alone.
      {"a sheet past every bound", "xl/worksheets/sheet1.xml",
       {kHead, std::string(1 << 20, ' '), kTail, 1100}, "expands to more than"},
      {"shared strings past every bound", "xl/sharedStrings.xml",
       {"<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">", "<si><t>text</t></si>", "</sst>",
        7'000'000},
       "expands to more than"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = Workbook("bomb.xlsx");
    PutGenerated(file, c.part, c.content);
    EXPECT_LT(fs::file_size(file), 2u << 20) << "the archive is small";
    Outcome out = ReadInChild(file);
    EXPECT_TRUE(out.refused);
    EXPECT_NE(out.error.find("cannot be opened"), std::string::npos) << out.error;
    EXPECT_NE(out.error.find(c.because), std::string::npos) << out.error;
    std::cout << "[ figure   ] " << c.what << ": " << fs::file_size(file) / 1024 << " KB archive expanding to "
              << c.content.size() / (1 << 20) << " MB, refused at a peak of " << out.peakKb / 1024 << " MB\n";
    if (kMeasured) EXPECT_LT(out.peakKb, kMemoryBoundKb);
  }
}

TEST_F(XlsxBoundsTest, ASheetOfAMillionRowsIsRefusedAtTheFirstRowPastTheGrid) {
  // Rows 1, 2, 3... each with a cell, with no dimension saying how far they go.
  const int rows = 1'000'000;
  std::string file = Workbook("million.xlsx");
  {
    // Built in pieces of a thousand rows so the test holds little of it at once.
    int code = 0;
    zip_t* za = zip_open(file.c_str(), 0, &code);
    ASSERT_NE(za, nullptr);
    struct Source {
      int next = 1, last = rows;
      std::string pending = kHead;
      bool tailDone = false;
      static zip_int64_t Callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* s = static_cast<Source*>(state);
        switch (cmd) {
          case ZIP_SOURCE_OPEN: return 0;
          case ZIP_SOURCE_READ: {
            while (s->pending.size() < len && !s->tailDone) {
              if (s->next > s->last) {
                s->pending += kTail;
                s->tailDone = true;
                break;
              }
              for (int i = 0; i < 1000 && s->next <= s->last; ++i, ++s->next)
                s->pending += "<row r=\"" + std::to_string(s->next) + "\"><c r=\"A" + std::to_string(s->next) +
                              "\"><v>" + std::to_string(s->next) + "</v></c></row>";
            }
            size_t n = std::min<size_t>(len, s->pending.size());
            std::memcpy(data, s->pending.data(), n);
            s->pending.erase(0, n);
            return static_cast<zip_int64_t>(n);
          }
          case ZIP_SOURCE_CLOSE: return 0;
          case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            return sizeof(zip_stat_t);
          }
          case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
          case ZIP_SOURCE_FREE: return 0;
          case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
          default: return -1;
        }
      }
    } source;
    zip_source_t* src = zip_source_function(za, &Source::Callback, &source);
    zip_int64_t index = zip_name_locate(za, "xl/worksheets/sheet1.xml", 0);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_file_replace(za, static_cast<zip_uint64_t>(index), src, 0), 0);
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
  }
  Outcome out = ReadInChild(file);
  EXPECT_TRUE(out.refused);
  EXPECT_NE(out.error.find("reaches row 16385, past the grid's 16384 rows"), std::string::npos) << out.error;
  std::cout << "[ figure   ] a sheet of a million rows (" << fs::file_size(file) / 1024
            << " KB archive): refused at a peak of " << out.peakKb / 1024 << " MB\n";
  if (kMeasured) EXPECT_LT(out.peakKb, kMemoryBoundKb);
}

// A row of the full grid: 256 cells, each its number.
std::string FullRow() {
  std::string row = "<row>";
  for (int c = 1; c <= kMaxCols; ++c) row += "<c><v>" + std::to_string(c) + "</v></c>";
  return row + "</row>";
}

TEST_F(XlsxBoundsTest, ASmallArchiveFillingTheGridIsReadInNoMoreThanTheGridHolds) {
  // The grid stores a cell of a number in 24 bytes: the full grid in under 100 MB.
  std::string file = Workbook("full.xlsx");
  Generated sheet{kHead, FullRow(), kTail, static_cast<unsigned long long>(kMaxRows)};
  PutGenerated(file, "xl/worksheets/sheet1.xml", sheet);
  Outcome out = OpenInChild(file, [](lx4::excel::Excel& excel) {
    return excel.Cell("Main!A1").text + " " + excel.Cell("Main!IV16384").text + " " + excel.Cell("Main!B9000").text;
  });
  EXPECT_FALSE(out.refused) << out.error;
  EXPECT_EQ(out.error, "1 256 2");
  std::cout << "[ figure   ] a sheet filling the grid (" << fs::file_size(file) / 1024 << " KB archive, "
            << sheet.size() / (1 << 20) << " MB of sheet): opened at a peak of " << out.peakKb / 1024 << " MB\n";
  if (kMeasured) EXPECT_LT(out.peakKb, 200 * 1024);
}

TEST_F(XlsxBoundsTest, SheetsThatTogetherPassWhatOneWorkbookHoldsAreRefused) {
  // Each sheet is within the grid; together they are not. Each row holds its last cell
  // alone, which the grid stores as the whole row.
  std::string file = Workbook("many.xlsx");
  std::string row = "<row>";
  for (int c = 1; c < kMaxCols; ++c) row += "<c/>";
  row += "<c><v>1</v></c></row>";
  Generated sheet{kHead, row, kTail, static_cast<unsigned long long>(kMaxRows)};
  PutGenerated(file, "xl/worksheets/sheet1.xml", sheet);
  SheetsSharingOnePart(file, 3);
  Outcome out = OpenInChild(file, [](lx4::excel::Excel&) { return std::string(); });
  EXPECT_TRUE(out.refused);
  EXPECT_NE(out.error.find("sheet 'S3' takes the workbook past 8421376 cells"), std::string::npos) << out.error;
  EXPECT_NE(out.error.find("workbooks: 1"), std::string::npos) << "Excel keeps only its own: " << out.error;
  std::cout << "[ figure   ] three sheets each spanning the grid (" << fs::file_size(file) / 1024
            << " KB archive): refused at a peak of " << out.peakKb / 1024 << " MB\n";
  // Two full sheets, what one workbook may hold, were read before the third was refused.
  if (kMeasured) EXPECT_LT(out.peakKb, 300 * 1024);

  struct Case {
    const char* what;
    size_t sheets;
    unsigned long long sheetBytes;
    const char* because;
  };
  const Case cases[] = {
      {"more sheets than a workbook may have", kMaxSheets + 1, 0, "it has more than 4096 sheets"},
      {"sheets expanding together past the bound", 3, kMaxSheetPartBytes - (64 << 20),
       "its sheets expand to more than 2048 MB together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bigger = Workbook("bigger.xlsx");
    Generated part{kHead, std::string(1 << 20, ' '), kTail, c.sheetBytes >> 20};
    if (c.sheetBytes) PutGenerated(bigger, "xl/worksheets/sheet1.xml", part);
    SheetsSharingOnePart(bigger, c.sheets);
    Outcome refused = ReadInChild(bigger);
    EXPECT_TRUE(refused.refused);
    EXPECT_NE(refused.error.find(c.because), std::string::npos) << refused.error;
    std::cout << "[ figure   ] " << c.what << " (" << fs::file_size(bigger) / 1024 << " KB archive): refused at a peak of "
              << refused.peakKb / 1024 << " MB\n";
    if (kMeasured) EXPECT_LT(refused.peakKb, kMemoryBoundKb);
  }
}


TEST_F(XlsxBoundsTest, RowsGrownCellByCellAreHeldInNoMoreThanTheirCells) {
  // The grid holds a row up to its last cell, 24 bytes a cell; a row whose cells come
  // one after another must not take more, whatever its length.
  std::string row129 = "<row>";
  for (int c = 1; c <= 129; ++c) row129 += "<c><v>1</v></c>";
  row129 += "</row>";
  struct Case {
    const char* what;
    std::string row;
    size_t sheets;
    bool refused;
    long boundMb;  // the grid's 24 bytes a cell, and some room
  };
  const Case cases[] = {
      {"three sheets of rows of 129 cells", row129, 3, false, 3 * 129 * 16384 * 24 / (1 << 20) + 50},
      {"four sheets of rows of 129 cells, past what one workbook may hold", row129, 4, true, 2 * 96 + 50},
      {"three full sheets, past what one workbook may hold", FullRow(), 3, true, 2 * 96 + 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = Workbook("rows.xlsx");
    Generated sheet{kHead, c.row, kTail, static_cast<unsigned long long>(kMaxRows)};
    PutGenerated(file, "xl/worksheets/sheet1.xml", sheet);
    SheetsSharingOnePart(file, c.sheets);
    Outcome out = OpenInChild(file, [](lx4::excel::Excel& excel) { return excel.Cell("S1!DY16384").text; });
    EXPECT_EQ(out.refused, c.refused) << out.error;
    if (c.refused) EXPECT_NE(out.error.find("takes the workbook past 8421376 cells"), std::string::npos) << out.error;
    else EXPECT_EQ(out.error, "1");
    std::cout << "[ figure   ] " << c.what << ": " << (out.refused ? "refused" : "opened") << " at a peak of "
              << out.peakKb / 1024 << " MB\n";
    if (kMeasured) EXPECT_LT(out.peakKb, c.boundMb * 1024);
  }
}

TEST_F(XlsxBoundsTest, SheetsReachingTheLastRowCountTheirRowsInWhatOneWorkbookHolds) {
  // The grid holds a sheet's rows up to its last one, each row as much as a cell, so a
  // cell in the last row of every sheet takes 16384 cells' room a sheet.
  struct Case {
    const char* what;
    size_t sheets;
    bool refused;
  };
  const Case cases[] = {
      {"200 sheets, each a cell in the last row", 200, false},
      {"4096 sheets, each a cell in the last row", kMaxSheets, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = Workbook("tall.xlsx");
    Generated sheet{kHead, "<row r=\"16384\"><c r=\"A16384\"><v>1</v></c></row>", kTail, 1};
    PutGenerated(file, "xl/worksheets/sheet1.xml", sheet);
    SheetsSharingOnePart(file, c.sheets);
    Outcome out = OpenInChild(file, [](lx4::excel::Excel& excel) { return excel.Cell("S200!A16384").text; });
    EXPECT_EQ(out.refused, c.refused) << out.error;
    if (c.refused) EXPECT_NE(out.error.find("takes the workbook past"), std::string::npos) << out.error;
    else EXPECT_EQ(out.error, "1");
    std::cout << "[ figure   ] " << c.what << " (" << fs::file_size(file) / 1024 << " KB archive): "
              << (out.refused ? "refused" : "opened") << " at a peak of " << out.peakKb / 1024 << " MB\n";
    if (kMeasured) EXPECT_LT(out.peakKb, 300 * 1024);
  }
}

}  // namespace
