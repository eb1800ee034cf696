// Tests of workbook files: what is written reads back the same, damaged files are
// refused without touching the caller's data, and another program reads our files
// and writes files we read.
#include "xlsx/XlsxFile.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <csignal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace xlsx;

namespace {

// Gives each test a directory of its own under the system's temporary directory. Tests that count
// directory entries or look for leftover files depend on starting from an empty one, so helpers
// should write only below dir_.
class XlsxFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place with a unique suffix and creates the
    // directory. It therefore needs the writable buffer from data(), and tmpl holds the real name
    // only after the call.
    std::string tmpl = (fs::temp_directory_path() / "lx4-xlsx-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  // Removes whatever a test left, including generated Python scripts and the LibreOffice profile,
  // which are deliberately placed under dir_ so that no test has to clean up by hand.
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// These builders fill a Value in the order type, number, text. The fields after those, which hold
// a formula's last computed result, keep their defaults, so a Value made here equals only one that
// carries no such result.
Value Num(double d) { return {ValueType::Number, d, {}}; }
Value Text(std::string s) { return {ValueType::Text, 0, std::move(s)}; }
// A truth value is held in the number field as 1.0 or 0.0, the same field that numbers, dates and
// error codes use.
Value Bool(bool b) { return {ValueType::Bool, b ? 1.0 : 0.0, {}}; }
// Dates are serial day numbers with the time as a fraction: 35000 is 1995-10-28, and 35000.75 is
// the same day at 18:00.
Value Date(double d) { return {ValueType::Date, d, {}}; }
// Errors are held as numeric codes, not as their text. The tests below pair 2007 with #DIV/0!,
// 2023 with #REF! and 2042 with #N/A.
Value Err(int e) { return {ValueType::Error, static_cast<double>(e), {}}; }
// The text includes the leading equals sign. The sheet XML holds formulas without it, so the
// reader has to put it back: <f>2*21</f> is expected as "=2*21".
Value Formula(std::string f) { return {ValueType::Formula, 0, std::move(f)}; }

// Pairs a value with a default Format, the state that formatted cells below start from before they
// change single fields.
Cell Plain(Value v) { return {std::move(v), {}}; }

// A workbook with one sheet of every value type and a spread of formats.
XlsxData SampleBook() {
  XlsxData book;
  Sheet s;
  s.name = "Data 1";
  auto& c = s.cells;
  c[{1, 1}] = Plain(Num(42));
  // -0.1 has no exact binary form and 1e300 needs an exponent, so both come back equal only if
  // numbers are written with enough digits.
  c[{1, 2}] = Plain(Num(-0.1));
  c[{1, 3}] = Plain(Num(1e300));
  c[{2, 1}] = Plain(Text("plain"));
  // Outer spaces are easily lost in XML text; the exact comparison after reading shows that they
  // survive.
  c[{2, 2}] = Plain(Text("  padded  "));
  // Holds a real control character, which XML text cannot carry directly, beside a literal _x0041_
  // that looks like the escape for one. The writer has to escape both, or the second would come
  // back as the letter A.
  c[{2, 3}] = Plain(Text("ctl\x01 and _x0041_ kept"));
  c[{2, 4}] = Plain(Text("Zürich €"));
  // Text that looks like a number or a formula has to stay text: "007" must not become 7, and the
  // string with an equals sign must not come back as ValueType::Formula.
  c[{2, 5}] = Plain(Text("007"));
  c[{2, 6}] = Plain(Text("=not a formula"));
  c[{3, 1}] = Plain(Bool(true));
  c[{3, 2}] = Plain(Bool(false));
  c[{4, 1}] = Plain(Date(35000));
  // A date with a time part and its own number format, whereas the cell before it relies on the
  // default format and must still come back as a Date rather than a Number.
  Cell dated = Plain(Date(35000.75));
  dated.format.numberFormat = "yyyy-mm-dd hh:mm";
  c[{4, 2}] = dated;
  Cell money = Plain(Num(12.5));
  money.format.numberFormat = "0.000";
  c[{4, 3}] = money;
  int col = 1;
  // The seven error codes fill row 5 from column 1 on, so 2007 lands in B5 and 2042 in G5, the two
  // cells that the openpyxl test looks up.
  for (int e : {2000, 2007, 2015, 2023, 2029, 2036, 2042}) c[{5, col++}] = Plain(Err(e));
  c[{6, 1}] = Plain(Formula("=SUM(A1:C1)"));
  c[{6, 2}] = Plain(Formula("=\"x\"&B2"));

  Cell bold = Plain(Text("bold red on yellow"));
  bold.format.bold = true;
  bold.format.fontColor = 3;
  bold.format.interior = 6;
  c[{7, 1}] = bold;
  // A cell without a value still counts as a cell: ExpectSameSheet compares the number of cells,
  // so the reader must return this one for its fill and its unlocked state alone.
  Cell unlocked;  // no value, formats only
  unlocked.format.locked = false;
  // 56 is the highest fill colour the writer takes; the failed-save test uses 57 to show the
  // refusal just past it.
  unlocked.format.interior = 56;
  c[{7, 2}] = unlocked;
  // Every line style and weight that the file keeps as it is.
  const BorderLine lines[] = {
      {kLineContinuous, kWeightHairline}, {kLineContinuous, kWeightThin}, {kLineContinuous, kWeightMedium},
      {kLineContinuous, kWeightThick},    {kLineDash, kWeightThin},       {kLineDash, kWeightMedium},
      {kLineDot, kWeightThin},            {kLineDouble, kWeightThick},    {kLineDashDot, kWeightThin},
      {kLineDashDot, kWeightMedium},      {kLineDashDotDot, kWeightThin}, {kLineDashDotDot, kWeightMedium},
      {kLineSlantDashDot, kWeightMedium}};
  // One row for each line style, from row 8 to row 20. The varied line is on the left edge while
  // the bottom edge stays thick, so a reader that mixed up edges would be caught. The first of
  // them, a hairline in A8, is checked again through openpyxl.
  int row = 8;
  for (const auto& line : lines) {
    Cell b = Plain(Num(row));
    b.format.borders[kEdgeLeft] = line;
    b.format.borders[kEdgeBottom] = {kLineContinuous, kWeightThick};
    // Row 8 gets colour 1 and row 20 colour 13, so each of these cells needs a font of its own.
    b.format.fontColor = row - 7;  // spread over the palette
    c[{row++, 1}] = b;
  }
  // The last cell of the grid, IV16384. The tests for damaged files use row 16385 and column IW,
  // one step past it in each direction.
  c[{16384, 256}] = Plain(Text("last cell"));
  // Columns 1 and 2 share a width, 3 differs, and 256 is the last column with a gap before it.
  // Neighbours with equal widths, a change of width and a jump all have to come back under the
  // right column numbers.
  s.columnWidths = {{1, 20.5}, {2, 20.5}, {3, 4}, {256, 1}};
  // Two separate areas are selected, and the active cell, row 3 column 2, is not the starting
  // corner of either. It can therefore not be rebuilt from the selection and has to be stored for
  // itself.
  s.selection = {{2, 2, 4, 3}, {10, 1, 10, 5}};
  s.activeRow = 3;
  s.activeCol = 2;
  book.sheets.push_back(std::move(s));
  return book;
}

// Compares one sheet field by field so that a failure names the field or the cell. Merged areas
// are not compared here, and neither is what belongs to the whole book, such as names and the
// active sheet; tests that care about those check them themselves.
void ExpectSameSheet(const Sheet& want, const Sheet& got) {
  EXPECT_EQ(want.name, got.name);
  EXPECT_EQ(want.type, got.type);
  EXPECT_EQ(want.visibility, got.visibility);
  EXPECT_EQ(want.protectedContents, got.protectedContents);
  EXPECT_EQ(want.columnWidths, got.columnWidths);
  EXPECT_EQ(want.selection, got.selection);
  EXPECT_EQ(want.activeRow, got.activeRow);
  EXPECT_EQ(want.activeCol, got.activeCol);
  // Once the counts agree and each wanted cell is found below, the sheet read back cannot hold
  // extra cells. The fatal assertions end only this function, and the calling test goes on.
  ASSERT_EQ(want.cells.size(), got.cells.size());
  for (const auto& [ref, cell] : want.cells) {
    auto it = got.cells.find(ref);
    ASSERT_NE(it, got.cells.end()) << "row " << ref.row << " col " << ref.col;
    EXPECT_EQ(cell.value, it->second.value) << "row " << ref.row << " col " << ref.col << ": " << it->second.value.text;
    EXPECT_EQ(cell.format, it->second.format) << "row " << ref.row << " col " << ref.col;
  }
}

// Writes the book and reads it into a fresh one. It uses EXPECT rather than ASSERT because
// googletest's fatal assertions need a function returning void; after a failure the caller gets
// whatever out holds, so callers check the number of sheets before they index.
XlsxData RoundTrip(const std::string& file, const XlsxData& in) {
  std::string error;
  EXPECT_TRUE(WriteXlsx(file, in, error)) << error;
  XlsxData out;
  EXPECT_TRUE(ReadXlsx(file, out, error)) << error;
  return out;
}

TEST_F(XlsxFileTest, EveryValueTypeAndFormatReadsBackAsWritten) {
  XlsxData book = SampleBook();
  XlsxData back = RoundTrip(path("values.xlsx"), book);
  ASSERT_EQ(back.sheets.size(), 1u);
  ExpectSameSheet(book.sheets[0], back.sheets[0]);
}

TEST_F(XlsxFileTest, SheetKindsVisibilityProtectionAndActiveSheet) {
  XlsxData book;
  // Appends a sheet and returns a pointer to it so that cells can be filled in the same statement.
  // The next push_back may move the vector's elements, so the pointer must not be kept across
  // calls.
  auto add = [&](std::string name, SheetType type, Visibility vis, bool prot) {
    Sheet s;
    s.name = std::move(name);
    s.type = type;
    s.visibility = vis;
    s.protectedContents = prot;
    book.sheets.push_back(std::move(s));
    return &book.sheets.back();
  };
  add("Visible", SheetType::Worksheet, Visibility::Visible, false)->cells[{1, 1}] = Plain(Num(1));
  add("#Lexora#", SheetType::Worksheet, Visibility::Hidden, true)->cells[{2, 2}] = Plain(Text("hidden"));
  add("Deep", SheetType::Worksheet, Visibility::VeryHidden, false);
  add("Chart1", SheetType::Chart, Visibility::Visible, true);
  add("Macro1", SheetType::MacroSheet, Visibility::Visible, false)->cells[{1, 1}] = Plain(Formula("=RETURN()"));
  book.activeSheet = 4;

  XlsxData back = RoundTrip(path("sheets.xlsx"), book);
  ASSERT_EQ(back.sheets.size(), book.sheets.size());
  for (size_t i = 0; i < book.sheets.size(); ++i) ExpectSameSheet(book.sheets[i], back.sheets[i]);
  EXPECT_EQ(back.activeSheet, 4);
}

TEST_F(XlsxFileTest, DefinedNamesKeepOrderAndHiddenFlagAndBinaryNamesKeepBytes) {
  XlsxData book = SampleBook();
  // The names are not in alphabetical order, so comparing the vectors also catches a reader or
  // writer that sorts them. The targets cover a plain area, a union of areas with a comma, a
  // broken reference and a constant.
  book.names = {{"_LX4.1", "='Data 1'!$A$1:$C$5", true},
                {"Totals", "='Data 1'!$A$1,'Data 1'!$C$3:$D$4", false},
                {"Gone", "=#REF!", false},
                {"Rate", "=0.25", true}};
  // Lengths 0, 1, 2 and 3 cover the remainders modulo 3, which decide the padding of base64 text
  // such as the AQ== used further down. The zero bytes show that the data is not treated as a C
  // string.
  book.binaryNames["empty"] = {};
  book.binaryNames["one"] = {0x00};
  book.binaryNames["two"] = {0xFF, 0x00};
  book.binaryNames["three"] = {1, 2, 3};
  std::vector<unsigned char> all;
  // 7 shares no factor with 256, so each run of 256 steps gives each byte value exactly once. 769
  // bytes are three such runs and one more, which leaves a remainder of 1 when split into groups
  // of three.
  for (int i = 0; i < 256 * 3 + 1; ++i) all.push_back(static_cast<unsigned char>(i * 7));
  book.binaryNames["all bytes"] = all;

  XlsxData back = RoundTrip(path("names.xlsx"), book);
  EXPECT_EQ(back.names, book.names);
  EXPECT_EQ(back.binaryNames, book.binaryNames);
}

// A sheet far larger than one piece of the streamed XML, with text that needs escaping
// across the pieces, reads back cell for cell.
TEST_F(XlsxFileTest, ALargeSheetIsWrittenPieceByPieceAndReadsBack) {
  XlsxData book;
  Sheet s;
  s.name = "Big";
  for (int r = 1; r <= 3000; ++r) {
    s.cells[{r, 1}] = Plain(Num(r * 1.25));
    // The tail of 0 to 39 letters shifts where the escaped characters fall, so over 3000 rows a
    // boundary between pieces can meet them at many offsets. Row 41 ends in one x, row 79 in 39.
    // The carriage return needs an escape too, since XML parsers turn a bare one into a line feed.
    s.cells[{r, 2}] = Plain(Text("row " + std::to_string(r) + " <&> _x0041_ \t\r\n" + std::string(r % 40, 'x')));
    Cell framed = Plain(Num(-r));
    // Odd rows get a thin top edge and even rows a medium one, so the format changes from row to
    // row and a cell given its neighbour's format is noticed.
    framed.format.borders[kEdgeTop] = {kLineContinuous, r % 2 ? kWeightThin : kWeightMedium};
    s.cells[{r, 3}] = framed;
    // Every seventh row jumps from column 3 to column 200, which makes 428 rows with a gap between
    // their cells.
    if (r % 7 == 0) s.cells[{r, 200}] = Plain(Text(" padded "));
  }
  book.sheets.push_back(s);
  XlsxData back = RoundTrip(path("big.xlsx"), book);
  ASSERT_EQ(back.sheets.size(), 1u);
  ExpectSameSheet(book.sheets[0], back.sheets[0]);
}

TEST_F(XlsxFileTest, FailedSaveLeavesTheOldFileAsItWas) {
  const std::string file = path("keep.xlsx");
  XlsxData good = SampleBook();
  std::string error;
  // The file has to exist before the refused saves, since the point is that they leave it alone.
  // It also proves that the sample itself can be saved, so each refusal below comes from the one
  // change made to the copy.
  ASSERT_TRUE(WriteXlsx(file, good, error)) << error;

  XlsxData bad = good;
  // push_back may be given an element of the same vector, even when the vector has to grow.
  bad.sheets.push_back(bad.sheets[0]);
  bad.sheets[1].name = "DATA 1";  // names differ only in case
  XlsxData badBorder = good;
  badBorder.sheets[0].cells[{1, 1}].format.borders[kEdgeTop] = {kLineContinuous, 99};
  XlsxData badColour = good;
  // The sample already uses fill 56 and saves, so 57 is the first value beyond the accepted range.
  badColour.sheets[0].cells[{1, 1}].format.interior = 57;
  // A book without any sheet is refused like the others; a default XlsxData is therefore not
  // something that can be written.
  XlsxData noSheets;
  for (const XlsxData* book : {&bad, &badBorder, &badColour, &noSheets}) {
    // Cleared each time so that the message found below belongs to this book and not to the one
    // before.
    error.clear();
    EXPECT_FALSE(WriteXlsx(file, *book, error));
    EXPECT_NE(error.find("cannot be saved"), std::string::npos) << error;
  }
  // Here the book is good and the target directory does not exist. Only the failure is checked,
  // not its wording.
  EXPECT_FALSE(WriteXlsx(path("no/such/dir/x.xlsx"), good, error));

  XlsxData back;
  ASSERT_TRUE(ReadXlsx(file, back, error)) << error;
  ExpectSameSheet(good.sheets[0], back.sheets[0]);
  // Nothing is left behind beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Every sheet's cells keep their own formats, whatever formats the sheets before it
// used: a format met first on one sheet is not taken for another sheet's first one.
TEST_F(XlsxFileTest, EachSheetKeepsItsOwnFormats) {
  auto formatted = [](double v, bool bold, int interior, int fontColor) {
    Cell c = Plain(Num(v));
    c.format.bold = bold;
    c.format.interior = interior;
    c.format.fontColor = fontColor;
    return c;
  };
  // Formats recur on later sheets at other positions. Fill 6 is second on "One", first on "Two"
  // and third on "Three"; the bold format is first on "One" and third on "Two". A writer that
  // numbered formats per sheet, or took the first one met for an old one, would give some cell the
  // wrong format.
  struct Case {
    const char* sheet;
    Cell cells[3];
  } cases[] = {
      {"One", {formatted(1, true, kColorNone, kColorAutomatic), formatted(2, false, 6, kColorAutomatic),
               formatted(3, false, kColorNone, kColorAutomatic)}},
      {"Two", {formatted(4, false, 6, kColorAutomatic), formatted(5, false, kColorNone, 3),
               formatted(6, true, kColorNone, kColorAutomatic)}},
      {"Three", {formatted(7, false, kColorNone, kColorAutomatic), formatted(8, true, 3, 5),
                 formatted(9, false, 6, kColorAutomatic)}},
  };
  XlsxData book;
  for (const Case& c : cases) {
    Sheet s;
    s.name = c.sheet;
    // Columns count from 1 and the array from 0, hence the shift by one.
    for (int col = 1; col <= 3; ++col) s.cells[{1, col}] = c.cells[col - 1];
    book.sheets.push_back(s);
  }
  XlsxData back = RoundTrip(path("formats.xlsx"), book);
  ASSERT_EQ(back.sheets.size(), book.sheets.size());
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    SCOPED_TRACE(book.sheets[i].name);
    ExpectSameSheet(book.sheets[i], back.sheets[i]);
  }
}

// A formula's text reads back as it was written, whatever characters it holds.
TEST_F(XlsxFileTest, FormulaTextsReadBackAsWritten) {
  const char* formulas[] = {
      "=\"_x0041_\"",          // looks like an escape of the file format
      "=\"a_x00e9_b\"&A1",     // lower-case hex
      "=\"a&b<c>d\"&\"]]>\"",  // XML's own specials
      "=\"'quoted'\"",
      "=SUM(A1:B2)",
  };
  XlsxData book;
  Sheet s;
  s.name = "F";
  int row = 1;
  // One formula per row in column A, so a failure message that names a row points straight at the
  // formula text.
  for (const char* f : formulas) s.cells[{row++, 1}] = Plain(Formula(f));
  book.sheets.push_back(s);
  XlsxData back = RoundTrip(path("formulas.xlsx"), book);
  ASSERT_EQ(back.sheets.size(), 1u);
  ExpectSameSheet(book.sheets[0], back.sheets[0]);
}

// A save that the file system stops half-way (the file size limit here) fails and
// leaves the old file as it was, with nothing beside it.
TEST_F(XlsxFileTest, ASaveStoppedByTheFileSystemLeavesTheOldFile) {
  const std::string file = path("keep.xlsx");
  XlsxData good = SampleBook();
  std::string error;
  ASSERT_TRUE(WriteXlsx(file, good, error)) << error;
  XlsxData big;
  Sheet s;
  s.name = "Big";
  // The numbers and texts differ from row to row so that compression cannot shrink the package
  // below the 64 KiB limit set in the child. With too few or too uniform rows the save would fit
  // and the child would report 1.
  for (int r = 1; r <= 20000; ++r) {
    s.cells[{r, 1}] = Plain(Num(r * 1.37));
    s.cells[{r, 2}] = Plain(Text("row " + std::to_string(r * 7919)));
  }
  big.sheets.push_back(s);
  // The limit is set in a child process because it applies to the whole process and, with the hard
  // limit lowered too, an unprivileged process could not raise it again. The test's own later
  // writes stay unaffected.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default, writing past the size limit kills the process with SIGXFSZ. With the signal
    // ignored the write fails with an error instead, and that error is what WriteXlsx has to
    // report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    // _exit ends the child at once, without exit handlers and without flushing buffers copied from
    // the parent, and keeps it from running on into the rest of the test. Status 0 means the save
    // failed with the expected message.
    _exit(WriteXlsx(file, big, why) ? 1 : (why.find("cannot be saved") != std::string::npos ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // False if a signal killed the child, in which case the exit status below would mean nothing.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save succeeded, 2: it failed without saying why";
  XlsxData back;
  ASSERT_TRUE(ReadXlsx(file, back, error)) << error;
  ExpectSameSheet(good.sheets[0], back.sheets[0]);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Rewrites one part of a package (or removes it when content is null).
void ChangePart(const std::string& file, const std::string& part, const char* content) {
  // Nothing reaches the disk until zip_close, which writes the changed archive. The other parts
  // stay as WriteXlsx made them, so a test varies exactly one part of an otherwise valid package.
  int code = 0;
  zip_t* za = zip_open(file.c_str(), 0, &code);
  ASSERT_NE(za, nullptr);
  // Gives -1 when the part is not there. Removing needs an existing part, while new content is
  // added in that case, so the same helper can also bring in a part the writer did not make.
  zip_int64_t index = zip_name_locate(za, part.c_str(), 0);
  if (!content) {
    ASSERT_GE(index, 0) << part;
    zip_delete(za, static_cast<zip_uint64_t>(index));
  } else {
    // The last argument 0 means libzip neither copies nor frees the buffer. The content must stay
    // alive until zip_close has read it, which holds because the archive is closed before this
    // function returns. The length comes from strlen, so content cannot hold zero bytes.
    zip_source_t* src = zip_source_buffer(za, content, std::strlen(content), 0);
    if (index >= 0)
      zip_file_replace(za, static_cast<zip_uint64_t>(index), src, 0);
    else
      zip_file_add(za, part.c_str(), src, 0);
  }
  ASSERT_EQ(zip_close(za), 0);
}

// Leaves worksheet and sheetData open; whoever appends rows must close both. Anything that belongs
// before sheetData, such as sheetViews or dimension, cannot be added after this head.
const char* kSheetHead =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";

TEST_F(XlsxFileTest, DamagedOrForeignFilesAreRefusedAndChangeNothing) {
  struct Case {
    const char* what;
    const char* part;     // part to change, or null to write `content` as the whole file
    const char* content;  // new content; null removes the part
  };
  // Each of these sheets breaks one rule only. Row 16385 and column IW lie one step outside a grid
  // that ends at IV16384.
  const std::string sheetOutsideRows = std::string(kSheetHead) + "<row r=\"16385\"><c r=\"A16385\"><v>1</v></c></row></sheetData></worksheet>";
  const std::string sheetOutsideCols = std::string(kSheetHead) + "<row r=\"1\"><c r=\"IW1\"><v>1</v></c></row></sheetData></worksheet>";
  // A cell of type s holds an index into the shared strings instead of text, and there is no
  // string 999 to be found.
  const std::string sheetBadString = std::string(kSheetHead) + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>999</v></c></row></sheetData></worksheet>";
  const Case cases[] = {
      {"plain text", nullptr, "this is not a workbook\n"},
      {"empty file", nullptr, ""},
      {"no workbook part", "_rels/.rels", nullptr},
      {"no content types", "[Content_Types].xml", nullptr},
      {"bad workbook xml", "xl/workbook.xml", "<workbook><sheets><sheet name=\"x\""},
      {"missing sheet part", "xl/worksheets/sheet1.xml", nullptr},
      {"missing styles part", "xl/styles.xml", nullptr},
      {"row outside the grid", "xl/worksheets/sheet1.xml", sheetOutsideRows.c_str()},
      {"column outside the grid", "xl/worksheets/sheet1.xml", sheetOutsideCols.c_str()},
      {"missing shared string", "xl/worksheets/sheet1.xml", sheetBadString.c_str()},
      {"bad binary names", "lx4/binaryNames.xml", "<binaryNames><binaryName name=\"x\">@@@</binaryName></binaryNames>"},
  };
  XlsxData book = SampleBook();
  // Gives the saved book something to store in lx4/binaryNames.xml, the part that the last case
  // overwrites with undecodable text.
  book.binaryNames["x"] = {1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = path("damaged.xlsx");
    std::string error;
    // A case without a part replaces the whole file with its content. Otherwise a good book is
    // saved first, over the damaged file of the previous case, so that damage does not add up from
    // case to case.
    if (!c.part) {
      std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
    } else {
      ASSERT_TRUE(WriteXlsx(file, book, error)) << error;
      ChangePart(file, c.part, c.content);
    }
    XlsxData out;
    // Filled beforehand so that a reader which stored sheets as it went, and failed later, would
    // be noticed. The caller's book may change only once the whole file has been read.
    out.sheets.resize(2);
    out.sheets[0].name = "untouched";
    out.activeSheet = 1;
    EXPECT_FALSE(ReadXlsx(file, out, error));
    EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
    ASSERT_EQ(out.sheets.size(), 2u);
    EXPECT_EQ(out.sheets[0].name, "untouched");
    EXPECT_EQ(out.activeSheet, 1);
  }
  std::string error;
  XlsxData out;
  EXPECT_FALSE(ReadXlsx(path("missing.xlsx"), out, error));
  EXPECT_FALSE(error.empty());
}

// A file holding a name that no workbook can be saved with is refused on opening,
// saying which name and why, rather than opened into a workbook that can never be
// saved.
TEST_F(XlsxFileTest, NamesThatCannotBeSavedAreRefusedOnOpening) {
  struct Case {
    const char* what;
    const char* part;
    std::string content;
    const char* reason;
  };
  // Builds a workbook part with a single sheet. It refers to the sheet by rId1, which is resolved
  // through the relationships that WriteXlsx left in the package, so the writer's first sheet must
  // go by that id.
  auto workbook = [](const std::string& sheetName, const std::string& definedNames) {
    return "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
           "<sheet name=\"" + sheetName + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" + definedNames +
           "</workbook>";
  };
  // The characters are given as references because a parser would change them otherwise: a literal
  // tab in an attribute becomes a space, and a literal carriage return in text becomes a line
  // feed. The name of 32 letters is one past the limit of 31.
  const Case cases[] = {
      {"leading apostrophe", "xl/workbook.xml", workbook("'Data", ""), "apostrophe"},
      {"trailing apostrophe", "xl/workbook.xml", workbook("Data'", ""), "apostrophe"},
      {"control character in a sheet name", "xl/workbook.xml", workbook("Da&#1;ta", ""), "control character"},
      {"tab in a sheet name", "xl/workbook.xml", workbook("Da&#9;ta", ""), "control character"},
      {"sheet name too long", "xl/workbook.xml", workbook(std::string(32, 'x'), ""), "longer than 31"},
      {"control character in a defined name", "xl/workbook.xml",
       workbook("Data", "<definedNames><definedName name=\"a&#2;b\">Data!$A$1</definedName></definedNames>"),
       "control character"},
      {"control character in a RefersTo", "xl/workbook.xml",
       workbook("Data", "<definedNames><definedName name=\"ab\">\"x&#13;y\"</definedName></definedNames>"),
       "control character"},
      {"empty binary name", "lx4/binaryNames.xml",
       "<binaryNames xmlns=\"urn:lx4:binary-names\"><binaryName name=\"\">AQ==</binaryName></binaryNames>",
       "is empty"},
      {"control character in a binary name", "lx4/binaryNames.xml",
       "<binaryNames xmlns=\"urn:lx4:binary-names\"><binaryName name=\"a&#1;\">AQ==</binaryName></binaryNames>",
       "control character"},
  };
  XlsxData book;
  book.sheets.emplace_back();
  book.sheets[0].name = "Data";
  book.binaryNames["x"] = {1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = path("names.xlsx");
    std::string error;
    ASSERT_TRUE(WriteXlsx(file, book, error)) << error;
    ChangePart(file, c.part, c.content.c_str());
    XlsxData out;
    EXPECT_FALSE(ReadXlsx(file, out, error));
    EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
    // Checking the reason shows that the name was refused for what is wrong with it, and not
    // because the replaced part failed to open for some other cause.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// A line break or a tab inside a defined name's RefersTo (element text, a multi-line
// formula or a constant text) or inside a binary name (an escaped attribute) comes
// back as written; workbooks the writer saved with them before must still open.
TEST_F(XlsxFileTest, LineBreaksAndTabsThatReadBackAsWrittenStillSaveAndOpen) {
  // Each case puts the special character in one place and leaves the other field plain. Tabs and
  // line feeds are accepted in a RefersTo, in contrast to the carriage return that the test before
  // this one expects to be refused.
  struct Case {
    const char* what;
    std::string refersTo;
    std::string binaryName;
  } cases[] = {
      {"line break in a constant", "=\"line 1\nline 2\"", "B"},
      {"tab in a constant", "=\"a\tb\"", "B"},
      {"multi-line formula", "=IF(TRUE,\n  1,\n  2)", "B"},
      {"tab in a binary name", "=1", "A\tB"},
      {"line break in a binary name", "=1", "A\nB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    XlsxData book;
    book.sheets.emplace_back();
    book.sheets[0].name = "Data";
    book.names = {{"Text", c.refersTo, false}};
    book.binaryNames[c.binaryName] = {1};
    XlsxData back = RoundTrip(path("breaks.xlsx"), book);
    EXPECT_EQ(back.names, book.names);
    EXPECT_EQ(back.binaryNames, book.binaryNames);
  }
}

TEST_F(XlsxFileTest, CutOrCorruptedArchivesAreRefused) {
  const std::string file = path("good.xlsx");
  std::string error;
  ASSERT_TRUE(WriteXlsx(file, SampleBook(), error)) << error;
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // A zip archive keeps its directory at the end, so the first half has lost the list of its
  // parts.
  std::string cut = bytes.substr(0, bytes.size() / 2);
  std::string flipped = bytes;
  // Inside the sheet's compressed data, just past its local header.
  const std::string sheetPart = "xl/worksheets/sheet1.xml";
  // The name stands in the part's local header and again in the directory at the end of the
  // archive; find returns the first, which the compressed data follows.
  size_t at = bytes.find(sheetPart);
  ASSERT_NE(at, std::string::npos);
  at += sheetPart.size() + 20;
  // An exclusive-or with a non-zero value changes the byte whatever it was, so the part must fail
  // either to decompress or to match its checksum.
  flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
  for (const std::string* damaged : {&cut, &flipped}) {
    std::ofstream(path("bad.xlsx"), std::ios::binary | std::ios::trunc) << *damaged;
    XlsxData out;
    EXPECT_FALSE(ReadXlsx(path("bad.xlsx"), out, error));
    EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
    EXPECT_TRUE(out.sheets.empty());
  }
}

TEST_F(XlsxFileTest, ReadsTheOtherFormsACellCanTake) {
  // Prefixed elements, inline and rich text, string results, ISO dates, escapes,
  // and cells and rows that leave out their positions.
  const char* sheet =
      "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
      "<x:row r=\"2\"><x:c r=\"B2\" t=\"inlineStr\"><x:is><x:t>in</x:t></x:is></x:c>"
      "<x:c t=\"inlineStr\"><x:is><x:r><x:t>ri</x:t></x:r><x:r><x:t xml:space=\"preserve\">ch </x:t></x:r></x:is></x:c>"
      "<x:c t=\"str\"><x:v>line_x000D_end</x:v></x:c>"
      "<x:c t=\"d\"><x:v>2024-02-29T12:00:00</x:v></x:c>"
      "<x:c t=\"e\"><x:v>#REF!</x:v></x:c></x:row>"
      "<x:row><x:c><x:v>7</x:v></x:c><x:c t=\"b\"><x:v>0</x:v></x:c></x:row>"
      "</x:sheetData></x:worksheet>";
  // A normal save supplies the surrounding package, and only the sheet is exchanged, so workbook,
  // styles and relationships stay valid.
  const std::string file = path("forms.xlsx");
  std::string error;
  ASSERT_TRUE(WriteXlsx(file, SampleBook(), error)) << error;
  ChangePart(file, "xl/worksheets/sheet1.xml", sheet);
  XlsxData book;
  ASSERT_TRUE(ReadXlsx(file, book, error)) << error;
  const auto& cells = book.sheets.at(0).cells;
  // B2 is the only cell that gives its position. The four after it continue as C2 to F2, the row
  // without a number becomes row 3, and its cells start again at column A. The two runs join to
  // "rich " with the marked space kept, _x000D_ becomes a carriage return, and noon on 2024-02-29
  // is 45351.5.
  const std::map<CellRef, Value> want = {
      {{2, 2}, Text("in")},       {{2, 3}, Text("rich ")}, {{2, 4}, Text("line\rend")},
      {{2, 5}, Date(45351.5)},    {{2, 6}, Err(2023)},     {{3, 1}, Num(7)},
      {{3, 2}, Bool(false)}};
  ASSERT_EQ(cells.size(), want.size());
  for (const auto& [ref, value] : want) {
    ASSERT_TRUE(cells.count(ref)) << ref.row << "," << ref.col;
    EXPECT_EQ(cells.at(ref).value, value) << ref.row << "," << ref.col;
  }
}

// The system interpreter, where the other program lives.
bool HaveOpenpyxl() { return std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0; }

std::string RunPython(const std::string& script, const std::string& file) {
  // Written next to the workbook, so it is removed with the test's directory. The temporary stream
  // closes at the end of its statement, which puts the whole script on disk before Python starts.
  const std::string scriptFile = file + ".py";
  std::ofstream(scriptFile) << script;
  // Error output is merged into the result so that a traceback shows up in the failure message.
  // The paths stand in single quotes and so must not contain one themselves.
  std::string cmd = "/usr/bin/python3 '" + scriptFile + "' '" + file + "' 2>&1";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // pclose waits for the script and returns its status. A script that raises an exception
    // therefore fails the test here, and callers may ignore the returned text.
    EXPECT_EQ(pclose(p), 0) << out;
  }
  return out;
}

TEST_F(XlsxFileTest, AnotherProgramReadsOurWorkbook) {
  if (!HaveOpenpyxl()) GTEST_SKIP() << "/usr/bin/python3 cannot import openpyxl";
  XlsxData book = SampleBook();
  Sheet hidden;
  hidden.name = "#Lexora#";
  hidden.visibility = Visibility::Hidden;
  hidden.cells[{1, 1}] = Plain(Text("kept"));
  book.sheets.push_back(hidden);
  Sheet chart;
  chart.name = "Chart1";
  chart.type = SheetType::Chart;
  book.sheets.push_back(chart);
  book.names = {{"_LX4.1", "='Data 1'!$A$1:$C$5", true}, {"Visible", "='Data 1'!$B$2", false}};
  book.binaryNames["blob"] = {1, 2, 3};
  const std::string file = path("ours.xlsx");
  std::string error;
  ASSERT_TRUE(WriteXlsx(file, book, error)) << error;

  // Prints one labelled line for each fact, in Python's repr form where quotes matter, so that
  // text and numbers can be told apart: 'plain' is a string, 42 is not.
  const std::string out = RunPython(R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb['Data 1']
for ref in ['A1', 'B1', 'A2', 'B2', 'D2', 'A3', 'B3', 'B5', 'G5', 'A6', 'IV16384']:
    print(ref, repr(ws[ref].value))
print('date', ws['A4'].is_date, ws['A4'].value)
a7 = ws['A7']
print('bold', a7.font.b, 'font', a7.font.color.indexed, 'fill', a7.fill.fgColor.indexed)
print('border', ws['A8'].border.left.style, ws['A8'].border.bottom.style)
print('width', ws.column_dimensions['A'].width)
print('locked', ws['B7'].protection.locked)
print('state', wb['#Lexora#'].sheet_state, wb['#Lexora#']['A1'].value)
print('charts', [c.title for c in wb.chartsheets])
for n in wb.defined_names.definedName:
    print('name', n.name, n.attr_text, bool(n.hidden))
)", file);
  // Each expected line ends in a line break so that a longer value cannot match by its start.
  // Colours appear as indexes of the file's palette, 7 above ours: font 3 is printed as 10 and
  // fill 6 as 13. The names come without their equals sign.
  for (const char* want :
       {"A1 42\n", "B1 -0.1\n", "A2 'plain'\n", "B2 '  padded  '\n", "D2 'Zürich €'\n", "A3 True\n", "B3 False\n",
        "B5 '#DIV/0!'\n", "G5 '#N/A'\n", "A6 '=SUM(A1:C1)'\n", "IV16384 'last cell'\n",
        "date True 1995-10-28 00:00:00\n", "bold True font 10 fill 13\n", "border hair thick\n", "width 20.5\n",
        "locked False\n", "state hidden kept\n", "charts ['Chart1']\n", "name _LX4.1 'Data 1'!$A$1:$C$5 True\n",
        "name Visible 'Data 1'!$B$2 False\n"})
    EXPECT_NE(out.find(want), std::string::npos) << "missing: " << want << "in:\n" << out;
}

bool HaveLibreOffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// LibreOffice opens our workbook: its first sheet converted to CSV shows the values.
TEST_F(XlsxFileTest, LibreOfficeOpensOurWorkbook) {
  if (!HaveLibreOffice()) GTEST_SKIP() << "soffice is not installed";
  XlsxData book;
  Sheet s;
  s.name = "Data";
  s.cells[{1, 1}] = Plain(Text("name"));
  s.cells[{1, 2}] = Plain(Text("amount"));
  s.cells[{2, 1}] = Plain(Text("Zürich & <Co>"));
  s.cells[{2, 2}] = Plain(Num(5120.375));
  Cell framed = Plain(Num(-3));
  framed.format.bold = true;
  framed.format.borders[kEdgeLeft] = {kLineContinuous, kWeightMedium};
  s.cells[{3, 2}] = framed;
  s.cells[{3, 1}] = Plain(Bool(true));
  book.sheets.push_back(s);
  // The conversion writes only the first sheet, so this one must not show up in the CSV; it is
  // there to have the file opened with a hidden sheet and a hidden name in it.
  Sheet hidden;
  hidden.name = "#Lexora#";
  hidden.visibility = Visibility::Hidden;
  hidden.cells[{1, 1}] = Plain(Text("kept"));
  book.sheets.push_back(hidden);
  book.names = {{"_LX4.1", "=Data!$A$1:$B$3", true}};
  const std::string file = path("lo.xlsx");
  std::string error;
  ASSERT_TRUE(WriteXlsx(file, book, error)) << error;

  // HOME and the user profile point into the test's directory, so the run neither touches the
  // user's settings nor meets a LibreOffice that is already open on them, and TearDown removes it
  // all. In the filter options, 44 and 34 are the character codes of the comma and the double
  // quote.
  const std::string cmd = "cd '" + dir_.string() + "' && HOME='" + dir_.string() +
                          "' soffice --headless --norestore -env:UserInstallation=file://" + dir_.string() +
                          "/profile --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir '" + dir_.string() + "' lo.xlsx >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream csv(path("lo.csv"));
  std::stringstream text;
  text << csv.rdbuf();
  // 5120.375 is a sum of powers of two and so prints without rounding. The bold type and border of
  // the last row leave no trace in CSV; that cell only shows that a formatted value is still read.
  EXPECT_EQ(text.str(), "name,amount\nZürich & <Co>,5120.375\nTRUE,-3\n");
}

TEST_F(XlsxFileTest, WeReadAnotherProgramsWorkbook) {
  if (!HaveOpenpyxl()) GTEST_SKIP() << "/usr/bin/python3 cannot import openpyxl";
  const std::string file = path("theirs.xlsx");
  // The returned text is not needed, since RunPython itself reports a script that fails.
  RunPython(R"(
import sys, datetime, openpyxl
from openpyxl.styles import Font, PatternFill, Border, Side, Protection
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Main'
ws['A1'] = 3.5
ws['B1'] = 'text'
ws['C1'] = True
ws['D1'] = '=A1*2'
ws['E1'] = datetime.datetime(2024, 2, 29, 12, 0)
ws['F1'] = '#N/A'
ws['A2'] = 'styled'
ws['A2'].font = Font(bold=True, color='FFFF0000')
ws['A2'].fill = PatternFill('solid', fgColor='FF0000FF')
ws['A2'].border = Border(left=Side(style='thin'), top=Side(style='medium'), right=Side(style='dashed'))
ws['A2'].protection = Protection(locked=False)
ws.column_dimensions['B'].width = 30
ws.protection.sheet = True
h = wb.create_sheet('Secret')
h.sheet_state = 'hidden'
h['A1'] = 'inside'
wb.defined_names.append(DefinedName('Hidden1', attr_text="Main!$A$1:$B$2", hidden=True))
wb.defined_names.append(DefinedName('Shown', attr_text="Main!$C$3"))
wb.save(sys.argv[1])
)", file);

  XlsxData book;
  std::string error;
  ASSERT_TRUE(ReadXlsx(file, book, error)) << error;
  ASSERT_EQ(book.sheets.size(), 2u);
  const Sheet& main = book.sheets[0];
  EXPECT_EQ(main.name, "Main");
  EXPECT_TRUE(main.protectedContents);
  // Returns a default Cell for a position that is not there, so that a cell the reader lost shows
  // up as a failed comparison instead of an exception.
  auto at = [&](int r, int c) { return main.cells.count({r, c}) ? main.cells.at({r, c}) : Cell{}; };
  EXPECT_EQ(at(1, 1).value, Num(3.5));
  EXPECT_EQ(at(1, 2).value, Text("text"));
  EXPECT_EQ(at(1, 3).value, Bool(true));
  EXPECT_EQ(at(1, 4).value, Formula("=A1*2"));
  EXPECT_EQ(at(1, 5).value.type, ValueType::Date);
  // 45351 is 2024-02-29, and the half is the noon set in the script.
  EXPECT_DOUBLE_EQ(at(1, 5).value.number, 45351.5);
  EXPECT_EQ(at(1, 6).value, Err(2042));
  // at returns by value. Binding a reference to a member of that temporary keeps the whole Cell
  // alive until the end of the test.
  const Format& f = at(2, 1).format;
  EXPECT_TRUE(f.bold);
  // The script gives full RGB colours while a Format holds palette numbers: the red font has to
  // come back as 3 and the blue fill as 5.
  EXPECT_EQ(f.fontColor, 3);
  EXPECT_EQ(f.interior, 5);
  EXPECT_EQ(f.borders[kEdgeLeft], (BorderLine{kLineContinuous, kWeightThin}));
  EXPECT_EQ(f.borders[kEdgeTop], (BorderLine{kLineContinuous, kWeightMedium}));
  EXPECT_EQ(f.borders[kEdgeRight], (BorderLine{kLineDash, kWeightThin}));
  // The script sets no bottom side, so a line here would mean that an edge was mixed up or
  // invented.
  EXPECT_EQ(f.borders[kEdgeBottom].lineStyle, kLineNone);
  EXPECT_FALSE(f.locked);
  EXPECT_TRUE(at(1, 1).format.locked);
  ASSERT_TRUE(main.columnWidths.count(2));
  EXPECT_DOUBLE_EQ(main.columnWidths.at(2), 30);
  EXPECT_EQ(book.sheets[1].visibility, Visibility::Hidden);
  EXPECT_EQ(book.sheets[1].cells.at({1, 1}).value, Text("inside"));
  // The script's attr_text has no equals sign; the reader adds it, as it does for formulas, and
  // keeps the order in which the names were appended.
  std::vector<DefinedName> want = {{"Hidden1", "=Main!$A$1:$B$2", true}, {"Shown", "=Main!$C$3", false}};
  EXPECT_EQ(book.names, want);
}

}  // namespace

namespace {

// Gives a workbook the shared strings part other programs write (ours keeps its
// texts in the cells).
void AddSharedStrings(const std::string& file, const char* sstXml) {
  // A shared strings part is found through the workbook's relationships, so adding the part alone
  // would not be enough. This first reads the relationships, then adds the entry and the part.
  int code = 0;
  zip_t* za = zip_open(file.c_str(), 0, &code);
  ASSERT_NE(za, nullptr);
  const char* relsPart = "xl/_rels/workbook.xml.rels";
  zip_int64_t index = zip_name_locate(za, relsPart, 0);
  ASSERT_GE(index, 0);
  zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0);
  ASSERT_NE(f, nullptr);
  std::string rels;
  char buf[4096];
  // zip_fread returns 0 at the end and a negative number on failure; both stop the loop.
  for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) rels.append(buf, static_cast<size_t>(n));
  zip_fclose(f);
  // Closed before ChangePart is called, because that opens the same file again for itself. Nothing
  // was changed through this handle, so closing it leaves the archive as it is.
  zip_close(za);
  if (rels.find("sharedStrings.xml") == std::string::npos) {
    // The entry goes in just before the closing tag, after those of the writer. Its id has to
    // differ from theirs, which is why it is not of the form rId1.
    rels.insert(rels.rfind("</Relationships>"),
                "<Relationship Id=\"rIdStrings\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>");
    ChangePart(file, relsPart, rels.c_str());
  }
  ChangePart(file, "xl/sharedStrings.xml", sstXml);
}

// A workbook whose first sheet is replaced by `sheetXml`, with one shared string.
std::string WithSheet(const std::string& file, const std::string& sheetXml) {
  // The sheet's name "Main" is what the expected messages about dropped content quote. The single
  // shared string has index 0, so a cell of type s with value 0 reads as "a shared string".
  std::string error;
  XlsxData book;
  Sheet s;
  s.name = "Main";
  s.cells[{1, 1}] = Plain(Text("a shared string"));
  book.sheets.push_back(s);
  EXPECT_TRUE(WriteXlsx(file, book, error)) << error;
  AddSharedStrings(file, "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                         "<si><t>a shared string</t></si></sst>");
  ChangePart(file, "xl/worksheets/sheet1.xml", sheetXml.c_str());
  return file;
}

}  // namespace

TEST_F(XlsxFileTest, FormulaCellsKeepTheValueTheirProgramComputedLast) {
  // As other programs save them: a truth value as TRUE(), text, errors, numbers and
  // dates with their results; a formula stored without one.
  const std::string sheet = std::string(kSheetHead) +
                            "<row r=\"1\"><c r=\"A1\" t=\"b\"><f aca=\"false\">TRUE()</f><v>1</v></c>"
                            "<c r=\"B1\" t=\"str\"><f>\"x\"&amp;A1</f><v>xTRUE</v></c>"
                            "<c r=\"C1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
                            "<c r=\"D1\"><f>2*21</f><v>42</v></c>"
                            "<c r=\"E1\"><f>A2</f></c>"
                            "<c r=\"F1\" t=\"s\"><f>A5</f><v>0</v></c></row></sheetData></worksheet>";
  // F1 takes its result from the shared strings by index, unlike B1, where the text stands in the
  // cell; both must end up as text results.
  const std::string file = WithSheet(path("cached.xlsx"), sheet);
  XlsxData book;
  std::string error;
  ASSERT_TRUE(ReadXlsx(file, book, error)) << error;
  const auto& cells = book.sheets.at(0).cells;
  // The expected values list type, number, formula text, type of the result and text of the
  // result. A truth value, error or number result uses the number field, so 1/0 gives 2007 there,
  // while a text result has its own field. E1 stores no result and must equal a formula with
  // defaults in those places.
  struct Want {
    CellRef at;
    Value value;
  };
  const Want want[] = {
      {{1, 1}, {ValueType::Formula, 1, "=TRUE()", ValueType::Bool}},
      {{1, 2}, {ValueType::Formula, 0, "=\"x\"&A1", ValueType::Text, "xTRUE"}},
      {{1, 3}, {ValueType::Formula, 2007, "=1/0", ValueType::Error}},
      {{1, 4}, {ValueType::Formula, 42, "=2*21", ValueType::Number}},
      {{1, 5}, {ValueType::Formula, 0, "=A2"}},
      {{1, 6}, {ValueType::Formula, 0, "=A5", ValueType::Text, "a shared string"}},
  };
  for (const auto& w : want) {
    SCOPED_TRACE(w.value.text);
    ASSERT_TRUE(cells.count(w.at));
    EXPECT_EQ(cells.at(w.at).value, w.value);
  }

  // Written back, each keeps its formula and its value.
  XlsxData again = RoundTrip(path("again.xlsx"), book);
  // Compares against the same list as before, so a result lost or changed by the writer is caught
  // even if the first reading was right.
  for (const auto& w : want) EXPECT_EQ(again.sheets.at(0).cells.at(w.at).value, w.value) << w.value.text;
}

TEST_F(XlsxFileTest, MergedCellsSheetNamesAndVeryHiddenSheetsReadBackAsWritten) {
  XlsxData book = SampleBook();
  // The first area covers row 1, columns 1 to 3, which hold values; the second lies over cells
  // that have none. ExpectSameSheet does not look at merged areas, so they are compared directly
  // below.
  book.sheets[0].merged = {{1, 1, 1, 3}, {20, 2, 25, 4}};
  Sheet secret;
  secret.name = "Secret";
  secret.visibility = Visibility::VeryHidden;
  book.sheets.push_back(secret);
  // The fourth field ties a name to one sheet, counted from 0: Print_Area belongs to 'Data 1' and
  // Local to Secret. Total leaves it at its default.
  book.names = {{"Total", "='Data 1'!$A$1", false},
                {"_xlnm.Print_Area", "='Data 1'!$A$1:$C$9", false, 0},
                {"Local", "=Secret!$B$2", true, 1}};
  XlsxData back = RoundTrip(path("kept.xlsx"), book);
  ASSERT_EQ(back.sheets.size(), 2u);
  EXPECT_EQ(back.sheets[0].merged, book.sheets[0].merged);
  EXPECT_EQ(back.sheets[1].visibility, Visibility::VeryHidden);
  EXPECT_EQ(back.names, book.names);
  // The message is evaluated only when the expectation fails, that is, when the list has a first
  // entry to show.
  EXPECT_TRUE(back.dropped.empty()) << back.dropped.front();
}

TEST_F(XlsxFileTest, WhatCannotBeKeptIsSaidOncePerKindNamingTheSheets) {
  struct Case {
    const char* what;
    std::string sheetXml;
    std::string line;  // the one line expected
  };
  // Puts body inside sheetData and after behind it. The case with panes is written out in full
  // because sheetViews has to come before sheetData.
  auto sheet = [](const std::string& body, const std::string& after = "") {
    return std::string(kSheetHead) + body + "</sheetData>" + after + "</worksheet>";
  };
  // Two rows with a height of their own must still give a single message. Page margins are
  // reported when they differ from those of the last case, which counts them as our own and
  // expects silence.
  const Case cases[] = {
      {"row heights", sheet("<row r=\"1\" ht=\"30\" customHeight=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                            "<row r=\"2\" ht=\"30\" customHeight=\"1\"/>"),
       "Row heights are not kept (sheet 'Main')."},
      {"hidden rows", sheet("<row r=\"3\" hidden=\"1\"/>"), "Hidden rows are not kept (sheet 'Main')."},
      {"hyperlinks", sheet("", "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/></hyperlinks>"),
       "Hyperlinks are not kept (sheet 'Main')."},
      {"conditional formats",
       sheet("", "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" priority=\"1\"/></conditionalFormatting>"),
       "Conditional formats are not kept (sheet 'Main')."},
      {"page setup", sheet("", "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"),
       "Page setup and print settings are not kept (sheet 'Main')."},
      {"panes", std::string("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetViews>"
                            "<sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" state=\"frozen\"/>"
                            "</sheetView></sheetViews><sheetData/></worksheet>"),
       "Frozen or split panes are not kept (sheet 'Main')."},
      {"unknown content", sheet("", "<smartTags/>"),
       "Other parts of sheets (smartTags) are not kept (sheet 'Main')."},
      {"our own margins", sheet("", "<pageMargins left=\"0.75\" right=\"0.75\" top=\"1\" bottom=\"1\" header=\"0.5\" footer=\"0.5\"/>"),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = WithSheet(path("dropped.xlsx"), c.sheetXml);
    XlsxData book;
    std::string error;
    ASSERT_TRUE(ReadXlsx(file, book, error)) << error;
    if (c.line.empty()) {
      EXPECT_TRUE(book.dropped.empty()) << book.dropped.front();
    } else {
      // Exactly one line: a repeated message, or a second one for content the reader does handle,
      // would fail here.
      ASSERT_EQ(book.dropped.size(), 1u);
      EXPECT_EQ(book.dropped[0], c.line);
    }
  }
}

TEST_F(XlsxFileTest, ASheetThatSaysItReachesPastTheGridIsRefusedBeforeItsCells) {
  // The three ranges go too far down, too far right, and down again as a single cell instead of a
  // range. The one cell stored is A1, which lies inside the grid, so the refusal can only come
  // from the dimension element.
  for (const char* dimension : {"A1:B1000000", "A1:XFD1", "A20000"}) {
    SCOPED_TRACE(dimension);
    const std::string file = WithSheet(
        path("wide.xlsx"), std::string("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                       "<dimension ref=\"") +
                               dimension + "\"/><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>");
    XlsxData out;
    std::string error;
    EXPECT_FALSE(ReadXlsx(file, out, error));
    EXPECT_NE(error.find("past the grid"), std::string::npos) << error;
    EXPECT_TRUE(out.sheets.empty());
  }
}

TEST_F(XlsxFileTest, ASaveClearsTheTemporaryFilesAKilledSaveLeft) {
  const std::string file = path("book.xlsx");
  // A process that has ended, and one that runs (this test's parent).
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Until it is waited for, an ended child keeps its process number and still looks present to the
  // system. Only after this call does the number belong to no process.
  waitpid(child, nullptr, 0);
  // The form is a dot, the workbook's file name, the number of the process that saves, and a
  // suffix. A save may delete such a file only if the name is that of its own workbook and the
  // process is gone; live and other each break one of these conditions.
  const fs::path stale = dir_ / (".book.xlsx." + std::to_string(child) + ".a1B2c3");
  const fs::path live = dir_ / (".book.xlsx." + std::to_string(getppid()) + ".d4E5f6");
  const fs::path other = dir_ / (".other.xlsx." + std::to_string(child) + ".g7H8i9");
  for (const auto& p : {stale, live, other}) std::ofstream(p) << "half a workbook";
  std::string error;
  ASSERT_TRUE(WriteXlsx(file, SampleBook(), error)) << error;
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other));  // another file's, cleared when that file is saved
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(XlsxFileTest, ASaveLeavesFilesOfAnotherNamingBesideItAlone) {
  const std::string file = path("book.xlsx");
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  // Every name below holds the number of a process that has ended, so a lenient parser would take
  // the file for a stale one. Common number parsing skips spaces and tabs and accepts a sign. The
  // last name adds 2 to the power of 32: for child 1234 it says 4294968530, which cut down to 32
  // bits is 1234 again.
  const std::string dead = std::to_string(child);
  // Names a save never makes: its process number is written plainly, in range.
  const std::vector<std::string> notOurs = {
      ".book.xlsx. " + dead + ".a1B2c3",                      // a space before the number
      ".book.xlsx.+" + dead + ".a1B2c3",                      // a sign before it
      ".book.xlsx.\t" + dead + ".a1B2c3",                     // a tab before it
      ".book.xlsx." + std::to_string(4294967296LL + child) + ".a1B2c3",  // past any process number
  };
  for (const auto& n : notOurs) std::ofstream(dir_ / n) << "someone else's";
  std::string error;
  ASSERT_TRUE(WriteXlsx(file, SampleBook(), error)) << error;
  // The save has to succeed and still leave all four in place, since a name that does not match
  // exactly may belong to someone else.
  for (const auto& n : notOurs) EXPECT_TRUE(fs::exists(dir_ / n)) << n;
}

TEST_F(XlsxFileTest, AChartOfAnotherProgramIsSaidToBeLost) {
  if (!HaveOpenpyxl()) GTEST_SKIP() << "/usr/bin/python3 cannot import openpyxl";
  const std::string file = path("chart.xlsx");
  RunPython(R"(
import sys, openpyxl
from openpyxl.chart import BarChart, Reference
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Data'
for i in range(1, 5):
    ws.append([i, i * i])
cs = wb.create_chartsheet('Plot')
chart = BarChart()
chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=4))
cs.add_chart(chart)
wb.save(sys.argv[1])
)", file);
  XlsxData book;
  std::string error;
  ASSERT_TRUE(ReadXlsx(file, book, error)) << error;
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_EQ(book.sheets[1].type, SheetType::Chart);
  const std::string want = "Charts of chart sheets (each sheet keeps an empty chart) are not kept (sheet 'Plot').";
  // Searches the list instead of expecting a single entry, because a workbook from another program
  // may hold further things that are reported as dropped.
  EXPECT_NE(std::find(book.dropped.begin(), book.dropped.end(), want), book.dropped.end());
  // Our own chart sheets are empty charts: nothing is said of them.
  XlsxData ours;
  Sheet chartSheet;
  chartSheet.name = "Chart1";
  chartSheet.type = SheetType::Chart;
  // Combines the data sheet just read with a chart sheet built here. An empty dropped list shows
  // that the message depends on there being a chart, and not on the kind of sheet.
  ours.sheets = {book.sheets[0], chartSheet};
  EXPECT_TRUE(RoundTrip(path("ours.xlsx"), ours).dropped.empty());
}
