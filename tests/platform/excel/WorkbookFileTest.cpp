// Workbooks saved to and opened from files: everything a workbook holds comes back,
// and a damaged file is refused without changing anything.
#include "Automation.h"

#include <excel/xlcall.h>

#include "xlsx/XlsxFile.h"

#include <zip.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro under AddressSanitizer, while Clang answers through __has_feature. Both
// roads set the same flag, which decides whether the leak checker's header is included and whether
// the last test runs or skips.
#define LX4_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The question stands in an #if of its own, inside the defined() check: a preprocessor without
// __has_feature cannot parse the call, even behind an &&.
#define LX4_LEAK_CHECKED 1
#endif
#endif
#ifdef LX4_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

using namespace excel_test;

namespace {

// Fixture that adds a scratch folder on disk to the running host of ExcelTest. GoogleTest makes a
// new instance for each test, so a test starts with an empty folder and may choose file names
// freely.
class WorkbookFileTest : public ExcelTest {
 protected:
  void SetUp() override {
    ExcelTest::SetUp();
    // The process id keeps test processes that run side by side out of each other's files. Tests
    // of one process get the same path in turn, which works because TearDown removes it.
    dir = std::filesystem::temp_directory_path() / ("lx4-excel-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // The reverse order of SetUp: the base class finishes with the host first, and only then do
    // the files go that a test may have left open in it.
    ExcelTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  // Exists on disk from SetUp to TearDown. The failed-save test counts its entries, so nothing
  // beyond the tests' own files may be put here.
  std::filesystem::path dir;
};

// Fills a workbook by three routes (typing, automation properties, the C API), saves and closes
// it, then reads each thing back from the reopened file by the route it came in on.
TEST_F(WorkbookFileTest, SavedWorkbookReopensWithItsContent) {
  excel->Type("A1", "Region");
  excel->Type("B2", "12.5");
  // The apostrophe marks the entry as text and is not part of it: the cell must come back as the
  // string 007, not as the number 7.
  excel->Type("C3", "'007");
  Put(Get(Range("A1").obj(), XlDispid::Font).obj(), XlDispid::Bold, Var::Bool(true));
  Put(Get(Range("A1").obj(), XlDispid::Interior).obj(), XlDispid::ColorIndex, Var::Short(15));
  Call(Get(Range("A1").obj(), XlDispid::EntireColumn).obj(), XlDispid::AutoFit);
  Var hidden = Call(Get(Book().obj(), XlDispid::Worksheets).obj(), XlDispid::Add);
  Put(hidden.obj(), XlDispid::Name, Var::Str("#Lexora#"));
  Put(hidden.obj(), XlDispid::Visible, Var::Bool(false));
  // The third argument makes the name a hidden one, which the Visible check after the reopen
  // relies on.
  Call(Get(Book().obj(), XlDispid::Names).obj(), XlDispid::Add, {Var::Str("_LX4.1"), Var::Str("=Sheet1!$A$1:$B$2"), Var::Bool(false)});
  // Strings of the C API start with their length in one byte, here 3 for VAR. The escape ends at
  // V, since V is no hex digit. The array is writable because val.str is a plain char pointer.
  char name[] = "\x03VAR";
  XLOPER n{}, data{};
  n.xltype = xltypeStr;
  n.val.str = name;
  unsigned char bytes[] = {9, 8, 7};
  data.xltype = xltypeBigData;
  data.val.bigdata.h.lpbData = bytes;
  data.val.bigdata.cbData = 3;
  // The binary name goes into the active workbook, so it has to be defined before the save for the
  // file to hold it.
  ASSERT_EQ(Excel4(xlDefineBinaryName, nullptr, 2, &n, &data), xlretSuccess);

  std::string path = (dir / "Report.xlsx").string();
  Call(Book().obj(), XlDispid::SaveAs, {Var::Str(path), Var::Short(-4143)});
  EXPECT_TRUE(Get(Book().obj(), XlDispid::Saved).flag());
  EXPECT_EQ(Get(Book().obj(), XlDispid::Name).str(), "Report.xlsx");
  // Lets go of the sheet object before its workbook closes; the checks below fetch new objects
  // from the reopened book.
  hidden = Var();
  Call(Book().obj(), XlDispid::Close);

  std::string error;
  ASSERT_TRUE(excel->OpenWorkbook(path, &error)) << error;
  // The references below name no sheet and so mean the active one. Choosing Sheet1 here keeps them
  // independent of which sheet the file opens on.
  excel->ActivateSheet("Sheet1");
  // The type is checked beside the text, because a cell holding the text 12.5 would show the same
  // as one holding the number.
  EXPECT_EQ(excel->Cell("B2").type, VT_R8);
  EXPECT_EQ(Text("B2"), "12.5");
  EXPECT_EQ(excel->Cell("C3").type, VT_BSTR);
  EXPECT_EQ(Text("C3"), "007");
  EXPECT_TRUE(Get(Get(Range("A1").obj(), XlDispid::Font).obj(), XlDispid::Bold).flag());
  EXPECT_EQ(Get(Get(Range("A1").obj(), XlDispid::Interior).obj(), XlDispid::ColorIndex).num(), 15);
  // Asked for in capitals although it was named #Lexora#: sheets are found whatever the case of
  // the letters.
  Var sheet = Get(Get(Book().obj(), XlDispid::Worksheets).obj(), XlDispid::Item, {Var::Str("#LEXORA#")});
  EXPECT_FALSE(Get(sheet.obj(), XlDispid::Visible).flag());
  Var lxName = Get(Get(Book().obj(), XlDispid::Names).obj(), XlDispid::Item, {Var::Str("_LX4.1")});
  EXPECT_FALSE(Get(lxName.obj(), XlDispid::Visible).flag());
  EXPECT_EQ(Get(lxName.obj(), XlDispid::RefersTo).str(), "=Sheet1!$A$1:$B$2");
  Var refersTo = Get(lxName.obj(), XlDispid::RefersToRange);  // a reference again, not a text
  // Two rows by two columns, A1:B2, make 4 cells.
  EXPECT_EQ(Get(refersTo.obj(), XlDispid::Count).num(), 4);
  XLOPER got{};
  ASSERT_EQ(Excel4(xlGetBinaryName, &got, 1, &n), xlretSuccess);
  EXPECT_EQ(got.val.bigdata.cbData, 3);
  // The bytes in the result belong to the host and are given back through xlFree, so the result is
  // read before this and not after.
  Excel4(xlFree, nullptr, 1, &got);
}

// A name that no workbook file can hold is refused when it is given, so that the
// workbook can always be saved.
TEST_F(WorkbookFileTest, NamesThatCannotBeSavedAreRefusedWhenGiven) {
  Var sheet1 = Get(Get(Book().obj(), XlDispid::Worksheets).obj(), XlDispid::Item, {Var::Str("Sheet1")});
  // An apostrophe at either end, control characters and a colon. Each goes down both roads by
  // which a sheet gets its name, the rename and the adding of a sheet.
  for (const char* bad : {"'Data", "Data'", "Da\x01ta", "Da\tta", "a:b"}) {
    std::string error;
    Var name = Var::Str(bad);
    // Invoke returns the failure for the test to compare. The new name is passed apart from the
    // argument list, as the value of a property put.
    EXPECT_EQ(Invoke(sheet1.obj(), XlDispid::Name, DISPATCH_PROPERTYPUT, {}, &name).hr, DISP_E_EXCEPTION) << bad;
    EXPECT_FALSE(excel->AddSheet(bad, -4167, &error)) << bad;
    EXPECT_NE(error.find("not valid for a sheet"), std::string::npos) << error;
  }
  // Neither the refused renames nor the refused additions left anything behind.
  EXPECT_EQ(excel->SheetNames(), std::vector<std::string>{"Sheet1"});
  Var names = Get(Book().obj(), XlDispid::Names);
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, \x01b
  // would be the single character 0x1B.
  EXPECT_EQ(Invoke(names.obj(), XlDispid::Add, DISPATCH_METHOD, {Var::Str("Text"), Var::Str("=\"a\x01" "b\"")}).hr,
            DISP_E_EXCEPTION);
  EXPECT_EQ(Invoke(names.obj(), XlDispid::Add, DISPATCH_METHOD, {Var::Str("Te\x02xt"), Var::Str("=1")}).hr,
            DISP_E_EXCEPTION);
  // A carriage return would come back from the file as a line feed.
  EXPECT_EQ(Invoke(names.obj(), XlDispid::Add, DISPATCH_METHOD, {Var::Str("Text"), Var::Str("=\"a\rb\"")}).hr,
            DISP_E_EXCEPTION);
  // A line feed is refused in the name itself, though a RefersTo may hold one, as
  // NamesWithLineBreaksInTheirRefersToSaveAndReopen shows.
  EXPECT_EQ(Invoke(names.obj(), XlDispid::Add, DISPATCH_METHOD, {Var::Str("Te\nxt"), Var::Str("=1")}).hr,
            DISP_E_EXCEPTION);
  // Length 2, then the letter a and the control character 1. Without the split, \x02a would be
  // read as the one character 0x2A and the length byte would be lost.
  char badName[] = "\x02" "a\x01";
  XLOPER n{}, data{};
  n.xltype = xltypeStr;
  n.val.str = badName;
  unsigned char bytes[] = {1};
  data.xltype = xltypeBigData;
  data.val.bigdata.h.lpbData = bytes;
  data.val.bigdata.cbData = 1;
  // The C API has no exception to raise, so the bad name comes back as a return code that blames
  // the argument.
  EXPECT_EQ(Excel4(xlDefineBinaryName, nullptr, 2, &n, &data), xlretInvXloper);

  std::string path = (dir / "Names.xlsx").string();
  std::string error;
  // The save is the point of the refusals above: had one of the bad names been kept, it would fail
  // here.
  EXPECT_TRUE(excel->SaveWorkbook(excel->ActiveWorkbookName(), path, &error)) << error;
}

// Every kind of value the grid holds (texts in place and on the heap, numbers at the
// edges of their range, formulas) is the same after a save and a reopen, through the
// host and through another program.
TEST_F(WorkbookFileTest, EveryKindOfCellValueReopensAsSaved) {
  auto date = [](double d) {
    Var x;
    V_VT(&x.v) = VT_DATE;
    V_DATE(&x.v) = d;
    return x;
  };
  // Builds a cell error as automation passes it, the error number in the low half of the code:
  // 2007 is 0x7D7, giving 0x800A07D7. The case that uses it must read as #DIV/0! in the other
  // program.
  auto error = [](int e) {
    Var x;
    V_VT(&x.v) = VT_ERROR;
    V_ERROR(&x.v) = 0x800A0000 | e;
    return x;
  };
  // The apostrophe keeps the entry text whatever it looks like, so no case is taken for a number
  // or a formula.
  auto text = [](const std::string& s) { return Var::Str("'" + s); };
  struct Case {
    std::string cell;
    Var value;
    std::string python;  // repr of what openpyxl reads, empty: not checked there
  };
  // The first texts lie on both sides of 20 bytes, counted in UTF-8: 19 letters and a two-byte
  // character make 21, 17 letters and a three-byte one make 20. The literal _x0041_ looks like the
  // file format's own escape and must not turn into the letter A. Among the numbers are negative
  // zero, the smallest positive double, and 9007199254740994, which needs all digits written. The
  // date's half day is noon.
  const std::vector<Case> cases = {
      {"A1", text(std::string(20, 'a')), "'" + std::string(20, 'a') + "'"},
      {"A2", text(std::string(21, 'b')), "'" + std::string(21, 'b') + "'"},
      {"A3", text(std::string(19, 'c') + "\xC3\xA9"), ""},       // 21 bytes, the last character across 20
      {"A4", text(std::string(18, 'd') + "\xE2\x82\xAC"), ""},   // 21 bytes
      {"A5", text(std::string(17, 'e') + "\xE2\x82\xAC"), ""},   // 20 bytes
      {"A6", text("a\tb\r\nc\rd\ne"), "'a\\tb\\r\\nc\\rd\\ne'"},
      {"A7", text("x\x01y"), ""},  // the other program leaves _x0001_ as it is
      {"A8", text("& < > \" ' ]]>"), "'& < > \" \\' ]]>'"},
      {"A9", text("_x0041_"), "'_x0041_'"},
      {"A10", text(" "), "' '"},
      {"A11", text(std::string(32767, 'z')), ""},
      {"B1", Var::Num(-0.0), ""},
      {"B2", Var::Num(1e308), "1e+308"},
      {"B3", Var::Num(5e-324), "5e-324"},
      {"B4", Var::Num(9007199254740994.0), "9007199254740994"},
      {"B5", Var::Num(0.1 + 0.2), "0.30000000000000004"},
      {"B6", Var::Bool(true), "True"},
      {"B7", error(2007), "'#DIV/0!'"},
      {"B8", date(45351.5), "datetime.datetime(2024, 2, 29, 12, 0)"},
      {"C1", Var::Str("=SUM(A1:B2)"), "'=SUM(A1:B2)'"},
      {"C2", Var::Str("=\"_x0041_\""), "'=\"_x0041_\"'"},
      {"C3", Var::Str("=\"a&b<c>\""), "'=\"a&b<c>\"'"},
  };
  for (const Case& c : cases) SetValue(c.cell, c.value);
  std::vector<Var> want;
  // What the host holds is taken as the measure, not what was given to it, since an entry may
  // change on the way in: the apostrophe of a text is dropped, for one. It has to be read before
  // the workbook closes.
  for (const Case& c : cases) want.push_back(Value(c.cell));
  const std::string path = (dir / "Kinds.xlsx").string();
  Call(Book().obj(), XlDispid::SaveAs, {Var::Str(path), Var::Short(-4143)});
  Call(Book().obj(), XlDispid::Close);
  std::string why;
  ASSERT_TRUE(excel->OpenWorkbook(path, &why)) << why;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].cell);
    Var got = Value(cases[i].cell);
    // Stops at a different type, because the comparisons below read the member of the variant that
    // belongs to the type.
    ASSERT_EQ(got.vt(), want[i].vt());
    // Numbers are compared by their bytes: with == a negative zero that came back as plain zero
    // would pass.
    if (got.vt() == VT_BSTR) EXPECT_EQ(got.str(), want[i].str());
    else if (got.vt() == VT_ERROR) EXPECT_EQ(V_ERROR(&got.v), V_ERROR(&want[i].v));
    else EXPECT_EQ(std::memcmp(&V_R8(&got.v), &V_R8(&want[i].v), sizeof(double)), 0) << got.num() << " " << want[i].num();
  }

  // The second half needs Python with openpyxl. Where the import fails the test ends here as
  // passed, with the host's own round trip already checked.
  if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0) return;
  const std::string script = (dir / "read.py").string(), out = (dir / "read.txt").string();
  // The stream is a temporary, closed at the end of the statement, so the script is complete on
  // disk before Python starts.
  std::ofstream(script) << "import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1]).active\n"
                           "for ref in sys.argv[2:]:\n    print(ref, repr(ws[ref].value))\n";
  std::string cmd = "/usr/bin/python3 '" + script + "' '" + path + "'";
  for (const Case& c : cases)
    if (!c.python.empty()) cmd += " " + c.cell;
  // Python's error output goes to the same file as its results. A nonzero exit stops the test
  // before that file is read.
  ASSERT_EQ(std::system((cmd + " > '" + out + "' 2>&1").c_str()), 0);
  std::ifstream in(out);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The space after the reference keeps A1 from matching the line of A10, and the line end keeps a
  // value from matching as the start of a longer one.
  for (const Case& c : cases)
    if (!c.python.empty())
      EXPECT_NE(all.find(c.cell + " " + c.python + "\n"), std::string::npos) << "missing " << c.cell << " " << c.python << " in\n" << all;
}

// Many distinct formats in one block (a colour per cell, bold rows, font colours per
// column, the block's outer borders, unlocked cells) are the same after a reopen.
TEST_F(WorkbookFileTest, ManyDistinctFormatsInOneBlockReopenAsSaved) {
  Put(Get(Range("B2:H2").obj(), XlDispid::Font).obj(), XlDispid::Bold, Var::Bool(true));
  // Column B gets font colour 3, and so on up to 9 for H. The fills differ in every cell: row * 7
  // + col runs from 14 at B2 to 69 at H9, 56 values in a row, so modulo 56 none repeats. B2 gets
  // fill 15 and H9 gets 14.
  for (int col = 0; col < 7; ++col) {
    const std::string c(1, static_cast<char>('B' + col));
    Put(Get(Range(c + "2:" + c + "9").obj(), XlDispid::Font).obj(), XlDispid::ColorIndex, Var::Short(static_cast<short>(col + 3)));
    for (int row = 2; row <= 9; ++row)
      Put(Get(Range(c + std::to_string(row)).obj(), XlDispid::Interior).obj(), XlDispid::ColorIndex,
          Var::Short(static_cast<short>(1 + (row * 7 + col) % 56)));
  }
  // Paired by position with the weights below. Each edge has a weight of its own, so edges that
  // changed places in the file would be noticed.
  const short edges[] = {-4131, -4152, -4160, -4107};
  const short weights[] = {1, 2, -4138, 4};
  for (int e = 0; e < 4; ++e) {
    Var border = Get(Range("B2:H9").obj(), XlDispid::Borders, {Var::Short(edges[e])});
    Put(border.obj(), XlDispid::LineStyle, Var::Short(1));
    Put(border.obj(), XlDispid::Weight, Var::Short(weights[e]));
  }
  // Overlaps the colours already set, so the unlocked cells must keep those and their protection
  // state together.
  Put(Range("C3:D4").obj(), XlDispid::Locked, Var::Bool(false));
  excel->Type("B2", "12345.678");
  excel->Type("C5", "text");

  // What every cell of A1:I10 shows, as one line each.
  auto formats = [&] {
    // The range is one cell larger than the formatted block on each side, so a format that spills
    // onto a neighbour shows up too. That gives 10 rows of 9 cells, 90 lines.
    std::vector<std::string> lines;
    for (int row = 1; row <= 10; ++row)
      for (char col = 'A'; col <= 'I'; ++col) {
        const std::string ref = col + std::to_string(row);
        Var range = Range(ref);
        std::string line = ref + " bold " + std::to_string(Get(Get(range.obj(), XlDispid::Font).obj(), XlDispid::Bold).flag()) +
                           " font " + std::to_string(Get(Get(range.obj(), XlDispid::Font).obj(), XlDispid::ColorIndex).num()) +
                           " fill " + std::to_string(Get(Get(range.obj(), XlDispid::Interior).obj(), XlDispid::ColorIndex).num()) +
                           " locked " + std::to_string(Get(range.obj(), XlDispid::Locked).flag());
        // Borders are asked of single cells here though they were set on the whole block, so the
        // lines show which cells an outer border really landed on.
        for (short e : edges) {
          Var b = Get(range.obj(), XlDispid::Borders, {Var::Short(e)});
          line += " " + std::to_string(Get(b.obj(), XlDispid::LineStyle).num()) + "/" + std::to_string(Get(b.obj(), XlDispid::Weight).num());
        }
        lines.push_back(line + " " + Text(ref));
      }
    return lines;
  };
  // Taken while the workbook is still the one that was formatted; the same function then describes
  // the reopened one, and the two lists are compared line by line.
  const std::vector<std::string> before = formats();
  const std::string path = (dir / "Formats.xlsx").string();
  Call(Book().obj(), XlDispid::SaveAs, {Var::Str(path), Var::Short(-4143)});
  Call(Book().obj(), XlDispid::Close);
  std::string why;
  ASSERT_TRUE(excel->OpenWorkbook(path, &why)) << why;
  const std::vector<std::string> after = formats();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]);
}

// A save that cannot be done (a cell the file cannot hold on a later sheet, a target
// that is a folder) fails, and the file saved before stays as it was.
TEST_F(WorkbookFileTest, AFailedSaveLeavesTheFileSavedBefore) {
  excel->Type("A1", "kept");
  excel->Type("B2", "2.5");
  const std::string path = (dir / "Keep.xlsx").string();
  Call(Book().obj(), XlDispid::SaveAs, {Var::Str(path), Var::Short(-4143)});
  // Added after the good save, so Keep.xlsx does not know this sheet. It also places the bad cell
  // on a sheet other than the one with the kept content.
  Var second = Call(Get(Book().obj(), XlDispid::Worksheets).obj(), XlDispid::Add);
  Put(second.obj(), XlDispid::Name, Var::Str("Later"));
  // A folder that already bears the target's name, so no file can take its place.
  std::filesystem::create_directories(dir / "Folder.xlsx");
  // The value goes into C3 of the later sheet before each save. The last case holds an ordinary 1,
  // which leaves the target as the only reason to fail.
  struct Case {
    const char* what;
    double value;
    std::string target;
  } cases[] = {
      {"not a number", std::nan(""), path},
      {"infinity", HUGE_VAL, path},
      {"a folder", 1, (dir / "Folder.xlsx").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(Get(second.obj(), XlDispid::Range, {Var::Str("C3")}).obj(), XlDispid::Value, Var::Num(c.value));
    Result r = Invoke(Book().obj(), XlDispid::SaveAs, DISPATCH_METHOD, {Var::Str(c.target), Var::Short(-4143)});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    // Keep.xlsx and Folder.xlsx, nothing else: a partly written file left behind by the failed
    // save would make three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
  }
  second = Var();
  // False closes the book without saving, so the later sheet is dropped and Keep.xlsx is judged as
  // the failed saves left it.
  Call(Book().obj(), XlDispid::Close, {Var::Bool(false)});
  std::string why;
  ASSERT_TRUE(excel->OpenWorkbook(path, &why)) << why;
  EXPECT_EQ(Text("A1"), "kept");
  EXPECT_EQ(Text("B2"), "2.5");
  EXPECT_EQ(excel->WorkbookNames(), std::vector<std::string>{"Keep.xlsx"});
}

// A name whose RefersTo is a constant or formula spread over lines (or holding a tab)
// is given, saved and opened again as it was.
TEST_F(WorkbookFileTest, NamesWithLineBreaksInTheirRefersToSaveAndReopen) {
  // A line feed inside a string, a tab inside a string, and line feeds between the parts of a
  // formula.
  const char* refersTo[] = {"=\"line 1\nline 2\"", "=\"a\tb\"", "=IF(TRUE,\n  1,\n  2)"};
  for (const char* text : refersTo) {
    SCOPED_TRACE(text);
    Var names = Get(Book().obj(), XlDispid::Names);
    Result added = Invoke(names.obj(), XlDispid::Add, DISPATCH_METHOD, {Var::Str("Text"), Var::Str(text)});
    // Notes the failure and goes on with the next text. Nothing has been saved or closed at this
    // point, so the next round still has a workbook to work in.
    if (added.hr != S_OK) {
      ADD_FAILURE() << "refused: " << added.error;
      continue;
    }
    // One path serves all rounds. From the second round on the open workbook is Lines.xlsx itself:
    // the name Text it brought along is given anew, and the save replaces the file it came from.
    std::string path = (dir / "Lines.xlsx").string(), error;
    EXPECT_TRUE(excel->SaveWorkbook(excel->ActiveWorkbookName(), path, &error)) << error;
    // Releases the names of the workbook about to close; they are fetched again after the reopen.
    names = Var();
    Call(Book().obj(), XlDispid::Close);
    ASSERT_TRUE(excel->OpenWorkbook(path, &error)) << error;
    Result name = Invoke(Get(Book().obj(), XlDispid::Names).obj(), XlDispid::Item, DISPATCH_PROPERTYGET, {Var::Str("Text")});
    ASSERT_EQ(name.hr, S_OK) << name.error;
    EXPECT_EQ(Get(name.value.obj(), XlDispid::RefersTo).str(), text);
  }
}

// The plainest damage, a file that is no zip archive at all, tried through the host's own call and
// through the Open method of automation.
TEST_F(WorkbookFileTest, DamagedFileIsRefusedAndChangesNothing) {
  std::string path = (dir / "broken.xlsx").string();
  std::ofstream(path) << "not a workbook";
  std::string error;
  EXPECT_FALSE(excel->OpenWorkbook(path, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(excel->WorkbookNames(), std::vector<std::string>{"Book1"});
  // Automation reports the same refusal as an exception, whose text has to mention the method that
  // failed.
  Result r = Invoke(Get(app, XlDispid::Workbooks).obj(), XlDispid::Open, DISPATCH_METHOD, {Var::Str(path)});
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_NE(r.error.find("Open"), std::string::npos);
}

TEST_F(WorkbookFileTest, AFileRefusedPartWayThroughItsCellsChangesNothing) {
  // The first sheet's cells reach the new workbook's grid before the second sheet
  // shows its damage; Excel never sees that workbook, nor what it would have dropped.
  xlsx::XlsxData book;
  // The workbook is first written whole and then one part is exchanged, so the second sheet's
  // content is the only thing wrong with it.
  xlsx::Sheet first, second;
  first.name = "First";
  // Fifty texts of 40 bytes, all of them read before the damage is met, so a refusal has something
  // to undo.
  for (int r = 1; r <= 50; ++r) first.cells[{r, 1}] = {xlsx::Value(xlsx::ValueType::Text, 0, std::string(40, 'a')), {}};
  second.name = "Second";
  second.cells[{1, 1}] = {xlsx::Value(xlsx::ValueType::Number, 1), {}};
  book.sheets = {first, second};
  const std::string path = (dir / "damaged.xlsx").string();
  std::string error;
  ASSERT_TRUE(xlsx::WriteXlsx(path, book, error)) << error;
  // A1 is good and A2 holds a word where a number belongs, so the error must name the second row.
  // The hyperlinks element is there for the check on file notices: an opened file could have
  // something to tell, a refused one must not.
  const std::string damaged =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><hyperlinks/><sheetData>"
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>one</v></c></row></sheetData></worksheet>";
  int code = 0;
  zip_t* za = zip_open(path.c_str(), 0, &code);
  ASSERT_NE(za, nullptr);
  // A part that is not found gives -1, which has to be caught before the cast to an unsigned
  // index.
  zip_int64_t index = zip_name_locate(za, "xl/worksheets/sheet2.xml", 0);
  ASSERT_GE(index, 0);
  // The source only points at the text, and libzip reads it when the archive is closed; the string
  // must live unchanged until zip_close. The 0 before the bracket leaves its memory with the
  // caller.
  ASSERT_EQ(zip_file_replace(za, static_cast<zip_uint64_t>(index), zip_source_buffer(za, damaged.data(), damaged.size(), 0), 0), 0);
  ASSERT_EQ(zip_close(za), 0);

  excel->Type("A1", "mine");
  EXPECT_FALSE(excel->OpenWorkbook(path, &error));
  EXPECT_NE(error.find("sheet 'Second' has the cell A2 with the bad number 'one'"), std::string::npos) << error;
  EXPECT_EQ(excel->WorkbookNames(), std::vector<std::string>{"Book1"});
  EXPECT_EQ(excel->ActiveWorkbookName(), "Book1");
  // The cell typed before the attempt is still read without a sheet name, so the active sheet has
  // not changed either.
  EXPECT_EQ(Text("A1"), "mine");
  EXPECT_TRUE(excel->TakeFileNotices().empty()) << "nothing is told of a file not opened";

  // Mended, it opens under its own name: the refused one took nothing.
  ASSERT_TRUE(xlsx::WriteXlsx(path, book, error)) << error;
  ASSERT_TRUE(excel->OpenWorkbook(path, &error)) << error;
  EXPECT_EQ(excel->ActiveWorkbookName(), "damaged.xlsx");
  EXPECT_EQ(Text("First!A50"), std::string(40, 'a'));
}

// Excel holds at most 65535 distinct cell formats, for as long as it runs. A file
// refused after its first sheet's cells were read takes none of them: a valid file
// with formats of its own opens after it.
TEST_F(WorkbookFileTest, AFileRefusedPartWayThroughTakesNoneOfExcelsFormats) {
  // Written with two empty sheets just to get a sound archive; the styles and both sheet parts are
  // replaced below.
  xlsx::XlsxData hostile;
  xlsx::Sheet styled, second;
  styled.name = "Styled";
  second.name = "Second";
  hostile.sheets = {styled, second};
  const std::string path = (dir / "hostile.xlsx").string();
  std::string error;
  ASSERT_TRUE(xlsx::WriteXlsx(path, hostile, error)) << error;
  // The first sheet uses 65535 formats, each its own number format, more than Excel has
  // room for; the second is damaged. Either refuses the file.
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  std::string numFmts, xfs = "<xf numFmtId=\"0\"/>", cells;
  // Format i gets the id 164 + i, as lower ids are kept for built-in formats, and a quoted number
  // in its code that makes it unlike the others. A default format comes first in the list, so cell
  // i uses style i + 1.
  for (int i = 0; i < 0xFFFF; ++i) {
    const std::string id = std::to_string(164 + i), n = std::to_string(i);
    numFmts += "<numFmt numFmtId=\"" + id + "\" formatCode=\"0&quot;" + n + "&quot;\"/>";
    xfs += "<xf numFmtId=\"" + id + "\" applyNumberFormat=\"1\"/>";
    // A new row begins every 256 cells, the width of the grid. At i = 256 the first row is closed
    // and the second opened; the last row, of 255 cells, is closed after the loop.
    if (i % 256 == 0) cells += i ? "</row><row>" : "<row>";
    cells += "<c s=\"" + std::to_string(i + 1) + "\"><v>" + n + "</v></c>";
  }
  cells += "</row>";
  const std::pair<const char*, std::string> parts[] = {
      {"xl/styles.xml", "<styleSheet " + ns + "><numFmts>" + numFmts + "</numFmts><cellXfs>" + xfs + "</cellXfs></styleSheet>"},
      {"xl/worksheets/sheet1.xml", "<worksheet " + ns + "><sheetData>" + cells + "</sheetData></worksheet>"},
      {"xl/worksheets/sheet2.xml", "<worksheet " + ns + "><sheetData><row><c><v>one</v></c></row></sheetData></worksheet>"}};
  int code = 0;
  zip_t* za = zip_open(path.c_str(), 0, &code);
  ASSERT_NE(za, nullptr);
  // Taken by reference on purpose: the archive reads these strings at zip_close, and a copy made
  // for the loop would be gone by then.
  for (const auto& [part, text] : parts) {
    zip_int64_t index = zip_name_locate(za, part, 0);
    ASSERT_GE(index, 0) << part;
    ASSERT_EQ(zip_file_replace(za, static_cast<zip_uint64_t>(index), zip_source_buffer(za, text.data(), text.size(), 0), 0), 0);
  }
  ASSERT_EQ(zip_close(za), 0);
  EXPECT_FALSE(excel->OpenWorkbook(path, &error));

  // Opened by the same running host that refused the other file, since formats are counted for as
  // long as it runs.
  xlsx::XlsxData valid;
  xlsx::Sheet sheet;
  sheet.name = "Fresh";
  xlsx::Cell fresh{xlsx::Value(xlsx::ValueType::Number, 2.5), {}};
  fresh.format.numberFormat = "0.000";
  fresh.format.bold = true;
  sheet.cells[{1, 1}] = fresh;
  valid.sheets = {sheet};
  const std::string in = (dir / "fresh.xlsx").string(), out = (dir / "fresh-saved.xlsx").string();
  ASSERT_TRUE(xlsx::WriteXlsx(in, valid, error)) << error;
  ASSERT_TRUE(excel->OpenWorkbook(in, &error)) << error;
  // Saved to a second file and read from there, so the comparison sees the format as the host
  // stored it and not the test's own input.
  Call(Book().obj(), XlDispid::SaveAs, {Var::Str(out), Var::Short(-4143)});
  xlsx::XlsxData back;
  ASSERT_TRUE(xlsx::ReadXlsx(out, back, error)) << error;
  EXPECT_EQ(back.sheets.at(0).cells.at({1, 1}).format, fresh.format);
}

// Writes a file with things the host did not make itself, opens it, moves its cells, saves it
// elsewhere and compares the two files' data.
TEST_F(WorkbookFileTest, WhatOtherProgramsSaveIsKeptThroughEditsAndSaves) {
  // As another program saves it: formulas with their last values, a number format,
  // merged cells, a very hidden sheet and a name of one sheet.
  xlsx::XlsxData theirs;
  xlsx::Sheet main;
  main.name = "Main";
  // For a formula the number is its last result, and the type after the text says how to take it:
  // 1 as Bool is TRUE. A text result comes as a further argument, the ab of the next cell.
  main.cells[{1, 1}] = {xlsx::Value(xlsx::ValueType::Formula, 1, "=TRUE()", xlsx::ValueType::Bool), {}};
  main.cells[{2, 1}] = {xlsx::Value(xlsx::ValueType::Formula, 0, "=\"a\"&\"b\"", xlsx::ValueType::Text, "ab"), {}};
  xlsx::Cell money{xlsx::Value(xlsx::ValueType::Number, 1234.5), {}};
  money.format.numberFormat = "#,##0.00";
  main.cells[{3, 1}] = money;
  // First row and column, then last row and column: A5:C6.
  main.merged = {{5, 1, 6, 3}};
  xlsx::Sheet vault;
  vault.name = "Vault";
  vault.visibility = xlsx::Visibility::VeryHidden;
  theirs.sheets = {main, vault};
  // The last member is the sheet the name belongs to, counted from 0, so this one is local to
  // Main.
  theirs.names = {{"Local", "=Main!$A$1:$C$1", false, 0}};
  const std::string in = (dir / "theirs.xlsx").string(), out = (dir / "ours.xlsx").string();
  std::string error;
  ASSERT_TRUE(xlsx::WriteXlsx(in, theirs, error)) << error;

  ASSERT_TRUE(excel->OpenWorkbook(in, &error)) << error;
  EXPECT_TRUE(excel->TakeFileNotices().empty());
  // A formula answers its last value; its text stays its formula.
  Var truth = Value("Main!A1");
  EXPECT_EQ(truth.v.vt, VT_BOOL);
  EXPECT_TRUE(truth.flag());
  EXPECT_EQ(Get(Range("Main!A1").obj(), XlDispid::Formula).str(), "=TRUE()");
  EXPECT_EQ(Value("Main!A2").str(), "ab");
  EXPECT_EQ(Text("Main!A2"), "ab");
  EXPECT_TRUE(excel->Cell("Main!A2").formula);
  Var sheets = Get(Book().obj(), XlDispid::Worksheets);
  Var vaultSheet = Get(sheets.obj(), XlDispid::Item, {Var::Str("Vault")});
  // Very hidden answers 2, so a caller can tell it from an ordinary hidden sheet.
  EXPECT_EQ(Get(vaultSheet.obj(), XlDispid::Visible).num(), 2);

  // Cells move: the merged area and the sheet's name follow them.
  Call(Get(Range("Main!A1").obj(), XlDispid::EntireRow).obj(), XlDispid::Insert);
  Call(Book().obj(), XlDispid::SaveAs, {Var::Str(out), Var::Short(-4143)});
  xlsx::XlsxData ours;
  ASSERT_TRUE(xlsx::ReadXlsx(out, ours, error)) << error;
  ASSERT_EQ(ours.sheets.size(), 2u);
  // The row inserted at the top moves everything down by one: A5:C6 is now A6:C7.
  EXPECT_EQ(ours.sheets[0].merged, (std::vector<xlsx::Area>{{6, 1, 7, 3}}));
  // Whole values are compared, the formula together with its last result, so the move must carry
  // both from row 1 to row 2.
  EXPECT_EQ(ours.sheets[0].cells.at({2, 1}).value, theirs.sheets[0].cells.at({1, 1}).value);
  EXPECT_EQ(ours.sheets[0].cells.at({3, 1}).value, theirs.sheets[0].cells.at({2, 1}).value);
  EXPECT_EQ(ours.sheets[0].cells.at({4, 1}).format.numberFormat, "#,##0.00");
  EXPECT_EQ(ours.sheets[1].visibility, xlsx::Visibility::VeryHidden);
  EXPECT_EQ(ours.names, (std::vector<xlsx::DefinedName>{{"Local", "=Main!$A$2:$C$2", false, 0}}));

  // Typing over a formula leaves no stale value; showing the sheet ends its very hidden state.
  excel->Type("Main!A2", "=FALSE()");
  // The new formula has no last result, and then the cell's value is the formula's text. TRUE here
  // would be the old formula's result.
  EXPECT_EQ(Value("Main!A2").str(), "=FALSE()");
  Put(vaultSheet.obj(), XlDispid::Visible, Var::Bool(true));
  EXPECT_TRUE(Get(vaultSheet.obj(), XlDispid::Visible).flag());
}

// Runs each shift on a workbook of its own and checks that it fails, that the cells around the
// area stay put, and that the area is whole in the saved file.
TEST_F(WorkbookFileTest, ShiftingPartOfAMergedAreaIsRefusedAndChangesNothing) {
  // The merged area B2:C3, and cells beside it in its rows and columns.
  struct Case {
    const char* range;
    bool insert;
    short shift;
  };
  const Case cases[] = {
      {"Main!C2", true, -4161},   // right, through the area's first row only
      {"Main!B3", true, -4121},   // down, through the area's first column only
      {"Main!C2", false, -4159},  // left, out of the area's first row only
      {"Main!B3", false, -4162},  // up, out of the area's first column only
  };
  // Numbers the files of each round. Earlier workbooks are not closed, so each round needs a name
  // that none of them has.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.range) + (c.insert ? " insert" : " delete"));
    xlsx::XlsxData theirs;
    xlsx::Sheet main;
    main.name = "Main";
    // One text in the area and one on each side a shift would reach. An insert at C2 that went
    // ahead before the refusal would have pushed the text in D2 out of its cell.
    main.cells[{2, 2}] = {xlsx::Value(xlsx::ValueType::Text, 0, "merged"), {}};
    main.cells[{2, 4}] = {xlsx::Value(xlsx::ValueType::Text, 0, "right"), {}};
    main.cells[{4, 2}] = {xlsx::Value(xlsx::ValueType::Text, 0, "below"), {}};
    main.merged = {{2, 2, 3, 3}};
    theirs.sheets = {main};
    const std::string in = (dir / ("merged" + std::to_string(n) + ".xlsx")).string();
    const std::string out = (dir / ("saved" + std::to_string(n++) + ".xlsx")).string();
    std::string error;
    ASSERT_TRUE(xlsx::WriteXlsx(in, theirs, error)) << error;
    ASSERT_TRUE(excel->OpenWorkbook(in, &error)) << error;

    Result r = Invoke(Range(c.range).obj(), c.insert ? XlDispid::Insert : XlDispid::Delete, DISPATCH_METHOD,
                      {Var::Short(c.shift)});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(Text("Main!B2"), "merged");
    EXPECT_EQ(Text("Main!D2"), "right");
    EXPECT_EQ(Text("Main!B4"), "below");
    // The host's answers above do not show the merged area, so it is read from a saved file.
    Call(Book().obj(), XlDispid::SaveAs, {Var::Str(out), Var::Short(-4143)});
    xlsx::XlsxData ours;
    ASSERT_TRUE(xlsx::ReadXlsx(out, ours, error)) << error;
    EXPECT_EQ(ours.sheets.at(0).merged, (std::vector<xlsx::Area>{{2, 2, 3, 3}}));
  }
}

// Two names spelled alike, one of the workbook (sheet -1) and one of the second sheet (sheet 1),
// must stay two through opening and saving.
TEST_F(WorkbookFileTest, ASheetsNameBesideAWorkbookNameOfTheSameNameKeepsBoth) {
  xlsx::XlsxData theirs;
  xlsx::Sheet one, two;
  one.name = "One";
  two.name = "Two";
  theirs.sheets = {one, two};
  theirs.names = {{"Data", "=One!$A$1", false, -1}, {"Data", "=Two!$B$2", false, 1}};
  const std::string in = (dir / "names.xlsx").string(), out = (dir / "names-saved.xlsx").string();
  std::string error;
  ASSERT_TRUE(xlsx::WriteXlsx(in, theirs, error)) << error;
  ASSERT_TRUE(excel->OpenWorkbook(in, &error)) << error;
  // Asked of the workbook, the name means the workbook's own; the one belonging to Two must not
  // hide it.
  Var data = Get(Get(Book().obj(), XlDispid::Names).obj(), XlDispid::Item, {Var::Str("Data")});
  EXPECT_EQ(Get(data.obj(), XlDispid::RefersTo).str(), "=One!$A$1");
  Call(Book().obj(), XlDispid::SaveAs, {Var::Str(out), Var::Short(-4143)});
  xlsx::XlsxData ours;
  ASSERT_TRUE(xlsx::ReadXlsx(out, ours, error)) << error;
  EXPECT_EQ(ours.names, theirs.names);
}

// A cell keeps a long text, a long formula or a formula's last value on the heap; the
// leak checker must see the cell's pointer to it while the workbook is open, or it
// reports every such text of a live workbook as lost.
TEST_F(WorkbookFileTest, LongTextsOfAnOpenWorkbookAreSeenAsHeldByTheirCells) {
#ifndef LX4_LEAK_CHECKED
  GTEST_SKIP() << "only the leak checker can tell";
#else
  // Used below in the three places a cell can keep a long text: as a plain text, inside a formula,
  // and as a formula's last result.
  const std::string longText(300, 'x');
  xlsx::XlsxData book;
  xlsx::Sheet data;
  data.name = "Data";
  data.cells[{1, 1}] = {xlsx::Value(xlsx::ValueType::Text, 0, longText), {}};
  data.cells[{2, 1}] = {xlsx::Value(xlsx::ValueType::Formula, 0, "=\"" + longText + "\""), {}};
  data.cells[{3, 1}] = {xlsx::Value(xlsx::ValueType::Formula, 0, "=A1", xlsx::ValueType::Text, longText), {}};
  // These rows have their only cell in column H, so the texts are also held by cells that are not
  // the first of their row.
  for (int r = 4; r <= 40; ++r) data.cells[{r, 8}] = {xlsx::Value(xlsx::ValueType::Text, 0, longText + std::to_string(r)), {}};
  book.sheets = {data};
  const std::string path = (dir / "long.xlsx").string();
  std::string error;
  ASSERT_TRUE(xlsx::WriteXlsx(path, book, error)) << error;
  ASSERT_TRUE(excel->OpenWorkbook(path, &error)) << error;
  // Adds a text that came by typing, beside those that came from the file.
  excel->Type("Data!B1", longText + "typed");
  // Gives nonzero when it finds lost memory and lets the process go on. It has to run here, while
  // the workbook is open, since the cells' own pointers are what is being tested.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "texts held by live cells are reported lost";
  // Reads the texts after the check, which shows that the cells were still holding them.
  EXPECT_EQ(Text("Data!A1"), longText);
  EXPECT_EQ(Text("Data!A3"), longText);
#endif
}

}  // namespace
