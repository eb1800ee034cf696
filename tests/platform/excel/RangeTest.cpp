// The grid as Excel 95 edits it: typed input, value arrays, insert and delete with
// their shifts, copy then insert, clearing, addresses, sorting, areas and unions.
#include "Automation.h"

#include "model/Grid.h"
#include "model/Sheet.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <vector>

using namespace excel_test;

namespace {

class RangeTest : public ExcelTest {};

TEST_F(RangeTest, StringPutsAreReadAsTypedInput) {
  struct Case {
    const char* input;
    int type;
    const char* shown;
  } cases[] = {
      {"42", VT_R8, "42"},        {"-3.5", VT_R8, "-3.5"},     {"1e3", VT_R8, "1000"},
      {"12%", VT_R8, "0.12"},     {"true", VT_BOOL, "TRUE"},   {"FALSE", VT_BOOL, "FALSE"},
      {"'007", VT_BSTR, "007"},   {"'TRUE", VT_BSTR, "TRUE"},  {"=A1+1", VT_BSTR, "=A1+1"},
      {"#N/A", VT_ERROR, "#N/A"}, {"hello", VT_BSTR, "hello"}, {"12abc", VT_BSTR, "12abc"},
      {"  42 ", VT_R8, "42"},     {"#n/a", VT_ERROR, "#N/A"},  {"True", VT_BOOL, "TRUE"},
      {"TRUEX", VT_BSTR, "TRUEX"}, {"=", VT_BSTR, "="},        {"1e999", VT_BSTR, "1e999"},
      {".5", VT_R8, "0.5"},       {"-", VT_BSTR, "-"},         {"'=A1", VT_BSTR, "=A1"},
  };
  for (const auto& c : cases) {
    SetValue("B2", Var::Str(c.input));
    auto cell = excel->Cell("B2");
    EXPECT_EQ(cell.type, c.type) << c.input;
    EXPECT_EQ(cell.text, c.shown) << c.input;
  }
  EXPECT_TRUE(excel->Cell("B2").type == VT_BSTR);
  SetValue("B2", Var::Str("=SUM(A1:A3)"));
  EXPECT_TRUE(excel->Cell("B2").formula);
}

// The general format that Text and AutoFit show: whole numbers below 1e11 in full,
// others with the fewest significant digits (at most 10) that give the number back.
TEST_F(RangeTest, NumbersShowInTheGeneralFormat) {
  struct Case {
    double value;
    const char* shown;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {42, "42"},
      {-7, "-7"},
      {99999999999, "99999999999"},
      {1e11, "1E+11"},
      {123456789012345.0, "1.23456789E+14"},
      {0.5, "0.5"},
      {5120.375, "5120.375"},
      {-3.25, "-3.25"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333"},
      {2.0 / 3.0, "0.6666666667"},
      {0.0001, "0.0001"},
      {0.00001234, "1.234E-05"},
      {1e-300, "1E-300"},
      {1.5e300, "1.5E+300"},
      {123456.7890123, "123456.789"},
      {100.5, "100.5"},
      {1200.25, "1200.25"},
      {3.14159265358979, "3.141592654"},
  };
  for (const auto& c : cases) {
    SetValue("C3", Var::Num(c.value));
    EXPECT_EQ(Text("C3"), c.shown) << c.value;
  }
}

// AutoFit measures a cell without writing its text: the length it takes is the length
// of the text the cell shows, for every kind of value.
TEST_F(RangeTest, TheMeasuredLengthIsTheShownTextsLength) {
  using xlsim::ValueKind;
  struct Case {
    ValueKind kind;
    double value;
  };
  std::vector<Case> cases = {
      {ValueKind::Number, 0},          {ValueKind::Number, -0.0},        {ValueKind::Number, 99999999999},
      {ValueKind::Number, -99999999999}, {ValueKind::Number, 1e11},      {ValueKind::Number, -1e11},
      {ValueKind::Number, 1e15},       {ValueKind::Number, 1.5e300},     {ValueKind::Number, 1e-300},
      {ValueKind::Number, 0.0001},     {ValueKind::Number, 0.00001234},  {ValueKind::Number, -0.0001},
      {ValueKind::Number, 0.00012345}, {ValueKind::Number, 1.0 / 3.0},   {ValueKind::Number, 123456.7890123},
      {ValueKind::Number, 1234567890.5}, {ValueKind::Number, 9999999999.5}, {ValueKind::Number, 0.5},
      {ValueKind::Number, 5e-324},     {ValueKind::Number, 1.7976931348623157e308},
      {ValueKind::Number, 1.0 / 0.0},  {ValueKind::Number, -1.0 / 0.0},  {ValueKind::Number, 0.0 / 0.0},
      {ValueKind::Number, 0.1234567891}, {ValueKind::Number, 12345.67891}, {ValueKind::Number, 0.12345678912},
      {ValueKind::Number, 1e100},      {ValueKind::Number, 123e-7},      {ValueKind::Number, 1024.0 * 1024 * 1024 * 1024},
      {ValueKind::Date, 0},            {ValueKind::Date, 35596.75},      {ValueKind::Date, -657434},
      {ValueKind::Date, -657435},      {ValueKind::Date, 2958465.9},     {ValueKind::Date, 2958466},
      {ValueKind::Date, 1.0e10},       {ValueKind::Bool, 1},             {ValueKind::Bool, 0},
      {ValueKind::Error, 2007},        {ValueKind::Error, 2042},         {ValueKind::Error, 1234},
  };
  // Numbers of every size with few and many digits, both signs.
  std::mt19937_64 random(17);
  for (int i = 0; i < 20000; ++i) {
    const double magnitude = std::pow(10.0, static_cast<int>(random() % 40) - 20);
    double value = static_cast<double>(random() % 2000001) / 1000.0 * magnitude;
    if (i % 3 == 0) value = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 200) - 150);
    if (i % 2 == 1) value = -value;
    cases.push_back({ValueKind::Number, value});
  }
  // The edges: ten significant digits that round up a digit or into the next power
  // (9.9999999995), the neighbours of each power of ten and of a few-place decimal as
  // doubles, halves just below and above an integer, either side of 1E-4 and 1E11.
  for (int e = -20; e <= 20; ++e) {
    const double power = std::pow(10.0, e);
    for (double mantissa : {1.0, 9.9999999995, 9.99999999949, 9.99999999951, 1.00000000005, 1.23456789015,
                            4.5, 9.5, 9.99999999999999, 1.0000000000001, 2.675, 1.005}) {
      const double value = mantissa * power;
      for (double v : {value, std::nextafter(value, 0.0), std::nextafter(value, 1e308)})
        for (double s : {1.0, -1.0}) cases.push_back({ValueKind::Number, s * v});
    }
  }
  for (double v : {0.5, 1.5, 2.5, 1e10 - 0.5, 1e10 + 0.5, 99999999999.5, 1e11 - 1, 0.00009999999999,
                   0.000099999999995, 0.00010000000001, 0.0001 - 1e-20, 1e-4 + 1e-20, 9999999999.0, 9999999999.9,
                   4503599627370495.5, 4503599627370496.0, 9007199254740993.0, 1.8446744073709552e19, 0.1 + 0.2,
                   1234.375, 16382 * 1.25 + 254 / 8.0, 0.125, 1e10 / 3, 1e9 + 0.25, 123456789.125})
    for (double s : {1.0, -1.0}) {
      cases.push_back({ValueKind::Number, s * v});
      cases.push_back({ValueKind::Number, s * std::nextafter(v, 0.0)});
      cases.push_back({ValueKind::Number, s * std::nextafter(v, 1e308)});
    }
  // Decimals of one to ten places at every magnitude the fast reading meets.
  for (int i = 0; i < 20000; ++i) {
    const int places = 1 + static_cast<int>(random() % 10);
    const double digits = static_cast<double>(random() % 100000000000ull);
    cases.push_back({ValueKind::Number, (i % 2 ? -1 : 1) * digits / std::pow(10.0, places)});
  }
  for (const Case& c : cases) {
    const xlsim::CellValue v = xlsim::CellValue::make(c.kind, c.value);
    EXPECT_EQ(xlsim::DisplayLength(c.kind, c.value), xlsim::DisplayText(v).size())
        << xlsim::DisplayText(v) << " (" << c.value << ")";
  }
}

// AutoFit gives each column the width of its longest shown text, whether the column
// is fitted alone or with others beside it: texts of mixed lengths in bytes and in
// characters, in either order, numbers, dates, truth values, a formula showing its
// last value, blank cells and rows that store fewer cells than others.
TEST_F(RangeTest, AColumnIsFittedToItsLongestShownTextAloneOrBesideOthers) {
  using xlsim::CellValue;
  const std::string longText(300, 'x');
  struct Column {
    std::vector<CellValue> rows;  // from row 1; empty ones leave the cell blank
    double width;
  };
  const std::vector<Column> columns = {
      {{CellValue::string("ab"), CellValue::string("abcdefgh"), CellValue::string("abc")}, 8.71},
      // Fewer characters than bytes first, then a longer text of one byte each.
      {{CellValue::string("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"), CellValue::string("abcdefg")}, 7.71},
      // A text of more bytes than the longest met, yet of as many characters.
      {{CellValue::string("abcdef"), CellValue::string("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"),
        CellValue::string("ab")},
       6.71},
      {{CellValue::string("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"), CellValue::string("abcdef")}, 7.71},
      {{CellValue::number(1234.625), CellValue::number(-0.5), CellValue::number(1e15), CellValue::number(42)}, 8.71},
      {{CellValue::date(35596.75), CellValue::boolean(true), CellValue{}, CellValue::number(7)}, 9.71},
      {{CellValue::string("abc"), CellValue::formula("=A1", CellValue::string("a longer text"))}, 13.71},
      {{CellValue{}, CellValue{}, CellValue{}, CellValue{}, CellValue{}, CellValue{}, CellValue::string("xyz")}, 3.71},
      {{CellValue::string(longText), CellValue::string("a")}, 255.0},
      {{CellValue{}, CellValue{}}, 8.43},
  };
  auto fill = [&](xlsim::Sheet& sheet) {
    for (size_t c = 0; c < columns.size(); ++c)
      for (size_t r = 0; r < columns[c].rows.size(); ++r)
        sheet.setValue(static_cast<int>(r) + 1, static_cast<int>(c) + 1, columns[c].rows[r]);
  };
  const int last = static_cast<int>(columns.size());
  xlsim::Sheet together(nullptr, "Together", xlsim::SheetType::Worksheet);
  fill(together);
  together.autoFit(1, last, 1, xlsim::kRows);
  xlsim::Sheet alone(nullptr, "Alone", xlsim::SheetType::Worksheet);
  fill(alone);
  for (int c = 1; c <= last; ++c) alone.autoFit(c, c, 1, xlsim::kRows);
  for (int c = 1; c <= last; ++c) {
    SCOPED_TRACE(c);
    EXPECT_DOUBLE_EQ(together.columnWidth(c), columns[static_cast<size_t>(c - 1)].width);
    EXPECT_DOUBLE_EQ(alone.columnWidth(c), columns[static_cast<size_t>(c - 1)].width);
  }
  // Rows outside those fitted are not measured.
  together.autoFit(1, 2, 2, 2);
  EXPECT_DOUBLE_EQ(together.columnWidth(1), 8.71);
  EXPECT_DOUBLE_EQ(together.columnWidth(2), 7.71);
  together.autoFit(1, 2, 3, 3);
  EXPECT_DOUBLE_EQ(together.columnWidth(1), 3.71);
  EXPECT_DOUBLE_EQ(together.columnWidth(2), 8.43);
}

// Builds a rows by cols array with the given lower bounds, in which the element at zero-based row
// i and column j is i * 10 + j. The caller owns it, and the tests hand it to a Var, whose
// destructor then destroys it.
SAFEARRAY* Grid(LONG lb1, LONG lb2, int rows, int cols) {
  SAFEARRAYBOUND b[2] = {{static_cast<ULONG>(rows), lb1}, {static_cast<ULONG>(cols), lb2}};
  SAFEARRAY* a = SafeArrayCreate(VT_VARIANT, 2, b);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      LONG idx[2] = {lb1 + i, lb2 + j};
      Var v = Var::Num(i * 10 + j);
      // The array stores its own copy, so v can clear itself at the end of each pass.
      SafeArrayPutElement(a, idx, &v.v);
    }
  return a;
}

TEST_F(RangeTest, ArraysOfAnyLowerBoundFillFromTheTopLeft) {
  // The lower bound must not shift the result. With 0 and with 1 the first element lands in A1,
  // and C2 gets row 1, column 2, which is 1 * 10 + 2 = 12.
  for (LONG lb : {0, 1}) {
    Var arr;
    V_VT(&arr.v) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&arr.v) = Grid(lb, lb, 2, 3);
    SetValue("A1:C2", arr);
    EXPECT_EQ(Text("A1"), "0");
    EXPECT_EQ(Text("C2"), "12");
  }
  // A range larger than the array gets #N/A past it.
  Var small;
  V_VT(&small.v) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(&small.v) = Grid(0, 0, 1, 1);
  // The array has one element and the range two cells, so F1 is the cell with nothing to fill it.
  SetValue("E1:F1", small);
  EXPECT_EQ(Text("F1"), "#N/A");

  // Reading gives a 1-based two-dimensional array.
  Var got = Value("A1:C2");
  // Stops the test here on a mismatch, since the calls below read the value as an array.
  ASSERT_EQ(got.vt(), VT_ARRAY | VT_VARIANT);
  LONG lb = -1, ub = -1;
  // Dimension 2 is the columns, so the bounds 1 to 3 stand for A to C.
  SafeArrayGetLBound(V_ARRAY(&got.v), 2, &lb);
  SafeArrayGetUBound(V_ARRAY(&got.v), 2, &ub);
  EXPECT_EQ(lb, 1);
  EXPECT_EQ(ub, 3);
  // Row 2, column 3 counted from 1 is C2, where 12 was written.
  LONG idx[2] = {2, 3};
  Var e;
  SafeArrayGetElement(V_ARRAY(&got.v), idx, &e.v);
  EXPECT_EQ(e.num(), 12);
}

// A range's values read in one call are the values its cells give one by one, for
// every kind of value, texts in place, on the heap, not ASCII, holding a NUL or as long
// as a cell takes, and for cells past the stored rows and columns of a ragged sheet.
TEST_F(RangeTest, AnArrayReadGivesWhatEachCellGives) {
  const std::u16string longest(32767, u'w'), withNul(u"a\0b\0", 4);
  std::vector<Var> kinds = {Var::Num(1.5),          Var::Num(-0.0),     Var::Bool(true),
                            Var::Bool(false),       Var::Str("short"),  Var::Str(std::string(21, 'h')),
                            Var::Str("caf\xC3\xA9"), Var::Str("\xE6\x97\xA5\xF0\x9F\x98\x80"),
                            Var::Str("'007"),       Var::Str("=B1+1"),  Var::Str(""),
                            Var::Str("#N/A"),       Var(),              Var::Int(7),
                            // About the longest text kept side by side with others.
                            Var::Str(std::string(255, 'p')), Var::Str(std::string(256, 'q')),
                            Var::Str(std::string(511, 'r')), Var::Str(std::string(512, 's')),
                            Var::Str(std::string(513, 't')), Var::Str(std::string(510, 'u') + "\xC3\xA9")};
  for (const std::u16string* text : {&longest, &withNul}) {
    Var v;
    V_VT(&v.v) = VT_BSTR;
    V_BSTR(&v.v) = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
    kinds.push_back(v);
  }
  Var date;
  V_VT(&date.v) = VT_DATE;
  V_DATE(&date.v) = 40000.25;
  kinds.push_back(date);
  // Rows of different lengths, a gap of unstored rows, a cell with a format only.
  auto address = [](int row, int col) { return xlsim::ColumnLetters(col) + std::to_string(row); };
  for (int row = 1; row <= 70; ++row) {
    if (row > 40 && row < 50) continue;
    for (int col = 1; col <= (row * 7) % 23; ++col)
      SetValue(address(row, col), kinds[static_cast<size_t>(row * 5 + col) % kinds.size()]);
  }
  Put(Get(Range("Z80").obj(), XlDispid::Interior).obj(), XlDispid::ColorIndex, Var::Int(3));
  auto same = [](const VARIANT& a, const VARIANT& b) {
    if (V_VT(&a) != V_VT(&b)) return false;
    switch (V_VT(&a)) {
      case VT_EMPTY: return true;
      case VT_BSTR:
        return SysStringLen(V_BSTR(&a)) == SysStringLen(V_BSTR(&b)) &&
               std::memcmp(V_BSTR(&a), V_BSTR(&b), SysStringByteLen(V_BSTR(&a))) == 0;
      case VT_BOOL: return V_BOOL(&a) == V_BOOL(&b);
      case VT_ERROR: return V_ERROR(&a) == V_ERROR(&b);
      default: return std::memcmp(&V_R8(&a), &V_R8(&b), sizeof(double)) == 0;
    }
  };
  // Also: entire columns, one column or row wide, and ranges starting past every row's
  // stored cells or past the stored rows.
  const char* ranges[] = {"A1:AD90", "C5:E69", "A41:B49", "V1:AD70", "A1:IV3", "A1:B16384", "W1:W70",
                          "A13:IV13", "X1:AD30", "C65:AD200", "A71:IV75"};
  for (const char* ref : ranges) {
    SCOPED_TRACE(ref);
    Var whole = Value(ref);
    ASSERT_EQ(whole.vt(), VT_ARRAY | VT_VARIANT);
    const std::optional<xlsim::Rect> rect = xlsim::ParseA1Area(ref);
    ASSERT_TRUE(rect);
    int differ = 0;
    for (int row = rect->r1; row <= rect->r2; ++row)
      for (int col = rect->c1; col <= rect->c2; ++col) {
        LONG idx[2] = {row - rect->r1 + 1, col - rect->c1 + 1};
        Var element;
        ASSERT_EQ(SafeArrayGetElement(V_ARRAY(&whole.v), idx, &element.v), S_OK);
        Var one = Value(address(row, col));
        if (!same(element.v, one.v) && ++differ <= 3)
          ADD_FAILURE() << address(row, col) << ": type " << element.vt() << ", alone " << one.vt();
      }
    EXPECT_EQ(differ, 0);
  }
  // The texts came through whole.
  bool sawLongest = false, sawNul = false;
  for (int row = 1; row <= 70; ++row)
    for (int col = 1; col <= 23; ++col) {
      Var one = Value(address(row, col));
      if (one.vt() != VT_BSTR) continue;
      std::u16string_view text(V_BSTR(&one.v), SysStringLen(V_BSTR(&one.v)));
      sawLongest = sawLongest || text == longest;
      sawNul = sawNul || text == withNul;
    }
  EXPECT_TRUE(sawLongest);
  EXPECT_TRUE(sawNul);
}

TEST_F(RangeTest, InsertAndDeleteShiftCellsWithTheirFormats) {
  excel->Type("A1", "a1");
  excel->Type("A2", "a2");
  excel->Type("B1", "b1");
  // The bold marks the cell holding "a2", so the checks below can tell whether formats travel with
  // the contents.
  Put(Get(Range("A2").obj(), XlDispid::Font).obj(), XlDispid::Bold, Var::Bool(true));

  // Only column A moves: "a1" goes to A2, and "a2" with its bold to A3.
  Call(Range("A1").obj(), XlDispid::Insert, {Var::Short(-4121)});  // down
  EXPECT_EQ(Text("A1"), "");
  EXPECT_EQ(Text("A2"), "a1");
  EXPECT_EQ(Text("A3"), "a2");
  EXPECT_TRUE(Get(Get(Range("A3").obj(), XlDispid::Font).obj(), XlDispid::Bold).flag());
  EXPECT_EQ(Text("B1"), "b1");  // outside the shifted band

  // Only row 1 moves: the blank in A1 goes to B1 and "b1" to C1. The two deletes that follow undo
  // the inserts in reverse order, so the texts and the bold are back where they began.
  Call(Range("A1").obj(), XlDispid::Insert, {Var::Short(-4161)});  // right
  EXPECT_EQ(Text("C1"), "b1");
  Call(Range("A1").obj(), XlDispid::Delete, {Var::Short(-4159)});  // left
  EXPECT_EQ(Text("B1"), "b1");
  Call(Range("A1").obj(), XlDispid::Delete, {Var::Short(-4162)});  // up
  EXPECT_EQ(Text("A1"), "a1");
  EXPECT_EQ(Text("A2"), "a2");
  EXPECT_TRUE(Get(Get(Range("A2").obj(), XlDispid::Font).obj(), XlDispid::Bold).flag());

  // A whole row takes both columns along, so B1 now holds what was in B2, which is blank.
  Call(Get(Range("A1").obj(), XlDispid::EntireRow).obj(), XlDispid::Delete);
  EXPECT_EQ(Text("A1"), "a2");
  EXPECT_EQ(Text("B1"), "");
}

TEST_F(RangeTest, InsertThatWouldPushDataOffTheSheetFails) {
  // The last row of the sheet. Moving column A down by one would push this cell off, so the insert
  // must fail and leave the data in place.
  excel->Type("A16384", "last");
  Result r = Invoke(Range("A1").obj(), XlDispid::Insert, DISPATCH_METHOD, {Var::Short(-4121)});
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(Text("A16384"), "last");
  // IV is the last column, 9 * 26 + 22 = 256, so the same rule holds for a shift to the right.
  excel->Type("IV1", "edge");
  EXPECT_EQ(Invoke(Range("A1").obj(), XlDispid::Insert, DISPATCH_METHOD, {Var::Short(-4161)}).hr, DISP_E_EXCEPTION);
  // Another column has room.
  EXPECT_EQ(Invoke(Range("B2").obj(), XlDispid::Insert, DISPATCH_METHOD, {Var::Short(-4121)}).hr, S_OK);
}

TEST_F(RangeTest, CopyThenInsertInsertsTheCopiedCells) {
  excel->Type("A1", "x");
  excel->Type("B1", "y");
  excel->Type("A5", "below");
  Call(Range("A1:B1").obj(), XlDispid::Copy);
  // The target is one cell, but the copy is two wide, so the insert takes the size of the copy and
  // fills A5 and B5. The old A5 moves down to A6.
  Call(Range("A5").obj(), XlDispid::Insert, {Var::Short(-4121)});
  EXPECT_EQ(Text("A5"), "x");
  EXPECT_EQ(Text("B5"), "y");
  EXPECT_EQ(Text("A6"), "below");
  // The copy is used once.
  Call(Range("A5").obj(), XlDispid::Insert, {Var::Short(-4121)});
  // With the copy used up, the same call inserts a blank cell, which moves "below" on to A7.
  EXPECT_EQ(Text("A5"), "");

  // A range that is a multiple of the copy gets it repeated: a copied line fills
  // the inserted band, as when a neighbouring column is copied into new ones.
  Call(Get(Range("A1").obj(), XlDispid::EntireColumn).obj(), XlDispid::Copy);
  // One copied column goes into two new ones, so B and C both repeat A, and the old B moves to D.
  // C7 reads "below" because the two inserts above had moved it from A5 to A7.
  Call(Get(Range("B1:C1").obj(), XlDispid::EntireColumn).obj(), XlDispid::Insert, {Var::Short(-4161)});
  EXPECT_EQ(Text("B1"), "x");
  EXPECT_EQ(Text("C1"), "x");
  EXPECT_EQ(Text("D1"), "y");
  EXPECT_EQ(Text("C7"), "below");
}

TEST_F(RangeTest, ClearContentsKeepsFormats) {
  excel->Type("C3", "5");
  Put(Get(Range("C3").obj(), XlDispid::Interior).obj(), XlDispid::ColorIndex, Var::Short(6));
  Var border = Get(Range("C3").obj(), XlDispid::Borders, {Var::Short(-4107)});
  Put(border.obj(), XlDispid::LineStyle, Var::Short(1));
  Put(border.obj(), XlDispid::Weight, Var::Short(-4138));
  Call(Range("C3").obj(), XlDispid::ClearContents);
  // The cell is truly empty, not holding an empty string.
  EXPECT_EQ(excel->Cell("C3").type, VT_EMPTY);
  EXPECT_EQ(Get(Get(Range("C3").obj(), XlDispid::Interior).obj(), XlDispid::ColorIndex).num(), 6);
  // The border object was fetched before the clearing and still reads the weight set then.
  EXPECT_EQ(Get(border.obj(), XlDispid::Weight).num(), -4138);
}

// A colour or boldness set on a block changes that property alone on every cell, each
// cell keeping the rest of its own format, cells beyond those stored included.
TEST_F(RangeTest, AFormatSetOnABlockKeepsEachCellsOtherProperties) {
  auto interior = [&](const std::string& ref) { return Get(Range(ref).obj(), XlDispid::Interior); };
  auto font = [&](const std::string& ref) { return Get(Range(ref).obj(), XlDispid::Font); };
  excel->Type("B2", "x");
  Put(font("A1:A3").obj(), XlDispid::Bold, Var::Bool(true));
  Put(interior("B1:B2").obj(), XlDispid::ColorIndex, Var::Short(6));
  Var bottom = Get(Range("C2").obj(), XlDispid::Borders, {Var::Short(-4107)});
  Put(bottom.obj(), XlDispid::LineStyle, Var::Short(1));
  Put(font("C1").obj(), XlDispid::ColorIndex, Var::Short(3));

  // Down to row 40, past every stored row.
  Put(font("A1:C40").obj(), XlDispid::ColorIndex, Var::Short(5));
  Put(interior("A2:C3").obj(), XlDispid::ColorIndex, Var::Short(4));
  for (int row = 1; row <= 40; ++row)
    for (const char* column : {"A", "B", "C"}) {
      const std::string ref = column + std::to_string(row);
      const bool a = column[0] == 'A', b = column[0] == 'B', c = column[0] == 'C';
      EXPECT_EQ(Get(font(ref).obj(), XlDispid::ColorIndex).num(), 5) << ref;
      EXPECT_EQ(Get(font(ref).obj(), XlDispid::Bold).flag(), a && row <= 3) << ref;
      const int fill = row >= 2 && row <= 3 ? 4 : (b && row == 1 ? 6 : xlsim::kColorNone);
      EXPECT_EQ(Get(interior(ref).obj(), XlDispid::ColorIndex).num(), fill) << ref;
      Var edge = Get(Range(ref).obj(), XlDispid::Borders, {Var::Short(-4107)});
      EXPECT_EQ(Get(edge.obj(), XlDispid::LineStyle).num(), c && row == 2 ? 1 : xlsim::kLineNone) << ref;
    }
  EXPECT_EQ(Text("B2"), "x");
  // Bold taken off a block where only some cells had it.
  Put(font("A1:B2").obj(), XlDispid::Bold, Var::Bool(false));
  EXPECT_FALSE(Get(font("A2").obj(), XlDispid::Bold).flag());
  EXPECT_TRUE(Get(font("A3").obj(), XlDispid::Bold).flag());
  EXPECT_EQ(Get(interior("B1").obj(), XlDispid::ColorIndex).num(), 6);
}

// A colour or boldness set on a block, of one area or several that overlap, leaves
// every cell as setting it on that cell alone does: random sheets of cells with and
// without formats, runs of one format broken by others, and blocks reaching rows and
// columns no cell is stored in yet.
TEST_F(RangeTest, AFormatSetOnABlockIsThatFormatSetOnEachCell) {
  constexpr int kRows = 14, kCols = 6, kApart = 10;  // the cell-by-cell copy lies kApart columns right
  std::mt19937 random(17);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto ref = [](int row, int col) { return xlsim::ColumnLetters(col) + std::to_string(row); };
  auto property = [&](const std::string& at, int what) {
    return Get(Range(at).obj(), what == 0 ? XlDispid::Interior : XlDispid::Font);
  };
  // what: 0 the fill, 1 the font's colour, 2 bold; colours include automatic and none.
  auto set = [&](const std::string& at, int what, int value) {
    Var format = property(at, what);
    if (what == 2) Put(format.obj(), XlDispid::Bold, Var::Bool(value != 0));
    else Put(format.obj(), XlDispid::ColorIndex, Var::Short(static_cast<short>(value)));
  };
  auto randomValue = [&](int what) {
    if (what == 2) return pick(2);
    const int colours[] = {3, 5, 6, xlsim::kColorNone, xlsim::kColorAutomatic};
    return colours[pick(5)];
  };
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    Call(Get(Book().obj(), XlDispid::Worksheets).obj(), XlDispid::Add);  // a fresh sheet, made active
    // The same cells on both sides, on the first rows only.
    for (int k = 0; k < 20; ++k) {
      const int row = 1 + pick(kRows - 4), col = 1 + pick(kCols), what = pick(4), value = what == 3 ? 1 : randomValue(what);
      for (int side : {0, kApart}) {
        const std::string at = ref(row, col + side);
        if (what == 3) {
          Var edge = Get(Range(at).obj(), XlDispid::Borders, {Var::Short(-4107)});
          Put(edge.obj(), XlDispid::LineStyle, Var::Short(1));
        } else {
          set(at, what, value);
        }
        if (k % 3 == 0) SetValue(at, Var::Str("v" + std::to_string(k)));
      }
    }
    for (int step = 0; step < 6; ++step) {
      const int what = pick(3), value = randomValue(what);
      std::vector<xlsim::Rect> areas(1 + pick(2));
      std::string block;
      for (xlsim::Rect& a : areas) {
        a.r1 = 1 + pick(kRows);
        a.r2 = a.r1 + pick(kRows - a.r1 + 1);
        a.c1 = 1 + pick(kCols);
        a.c2 = a.c1 + pick(kCols - a.c1 + 1);
        block += (block.empty() ? "" : ",") + ref(a.r1, a.c1) + ":" + ref(a.r2, a.c2);
      }
      set(block, what, value);
      for (const xlsim::Rect& a : areas)
        for (int row = a.r1; row <= a.r2; ++row)
          for (int col = a.c1; col <= a.c2; ++col) set(ref(row, col + kApart), what, value);
    }
    for (int row = 1; row <= kRows; ++row)
      for (int col = 1; col <= kCols; ++col) {
        const std::string mine = ref(row, col), alone = ref(row, col + kApart);
        SCOPED_TRACE(mine);
        for (int what = 0; what < 2; ++what)
          EXPECT_EQ(Get(property(mine, what).obj(), XlDispid::ColorIndex).num(),
                    Get(property(alone, what).obj(), XlDispid::ColorIndex).num());
        EXPECT_EQ(Get(property(mine, 1).obj(), XlDispid::Bold).flag(), Get(property(alone, 1).obj(), XlDispid::Bold).flag());
        Var edge = Get(Range(mine).obj(), XlDispid::Borders, {Var::Short(-4107)});
        Var aloneEdge = Get(Range(alone).obj(), XlDispid::Borders, {Var::Short(-4107)});
        EXPECT_EQ(Get(edge.obj(), XlDispid::LineStyle).num(), Get(aloneEdge.obj(), XlDispid::LineStyle).num());
        EXPECT_EQ(Text(mine), Text(alone));
      }
  }
}

// Clearing takes every kind of value out of its cell and keeps the cell's format
// alone: a cleared cell reads, measures and counts as one never written, its texts and
// formulas are given back, and a value put into it later is that value alone.
TEST_F(RangeTest, AClearedCellHoldsNothingOfItsValue) {
  using xlsim::CellValue;
  const std::string longText(300, 'w');
  const std::vector<CellValue> values = {
      CellValue::string(longText), CellValue::string("short"), CellValue::formula("=A1+1"),
      CellValue::formula("=B1", CellValue::string(longText)), CellValue::number(12345.5), CellValue::boolean(true),
      CellValue::date(35596.75), CellValue::error(2042), CellValue{},
  };
  xlsim::Sheet sheet(nullptr, "Cleared", xlsim::SheetType::Worksheet);
  xlsim::CellFormat bold;
  bold.bold = true;
  for (size_t k = 0; k < values.size(); ++k) {
    const int row = static_cast<int>(k) + 1;
    sheet.setValue(row, 1, values[k]);
    sheet.setValue(row, 2, values[k]);
    sheet.cellForWrite(row, 2).setFormat(bold);
  }
  sheet.clearContents({.r1 = 1, .c1 = 1, .r2 = static_cast<int>(values.size()), .c2 = 2});
  for (size_t k = 0; k < values.size(); ++k) {
    SCOPED_TRACE(k);
    const int row = static_cast<int>(k) + 1;
    for (int col : {1, 2}) {
      const xlsim::Cell& cell = sheet.cell(row, col);
      EXPECT_TRUE(cell.empty());
      EXPECT_EQ(cell.value(), CellValue{});
      EXPECT_EQ(cell.text(), "");
      EXPECT_EQ(cell.number(), 0);
      EXPECT_FALSE(cell.hasCachedValue());
      EXPECT_EQ(cell.blank(), col == 1);
      EXPECT_EQ(cell.format().bold, col == 2);
    }
  }
  EXPECT_EQ(sheet.usedRows(), static_cast<int>(values.size()));  // the formats stay
  EXPECT_EQ(sheet.usedCols(), 2);
  sheet.clearContents({1, 1, 1, 1});  // again, on a cell already cleared
  sheet.autoFit(1, 2, 1, xlsim::kRows);
  EXPECT_DOUBLE_EQ(sheet.columnWidth(1), xlsim::kDefaultColumnWidth);
  EXPECT_DOUBLE_EQ(sheet.columnWidth(2), xlsim::kDefaultColumnWidth);
  // Written again, shorter and longer than before; and copied.
  sheet.setValue(1, 1, CellValue::string("x"));
  sheet.setValue(2, 1, CellValue::string(longText + "!"));
  sheet.setValue(3, 1, CellValue::number(7));
  EXPECT_EQ(sheet.cell(1, 1).value(), CellValue::string("x"));
  EXPECT_EQ(sheet.cell(2, 1).value(), CellValue::string(longText + "!"));
  EXPECT_EQ(sheet.cell(3, 1).value(), CellValue::number(7));
  const xlsim::Cell copy(sheet.cell(4, 2));
  EXPECT_TRUE(copy.empty());
  EXPECT_TRUE(copy.format().bold);
}

TEST_F(RangeTest, AddressesInBothStylesWithLocalLetters) {
  // Style 1 gives letters and numbers, -4150 the R1C1 form. Whole rows and columns leave out the
  // other coordinate, and several areas are joined by commas.
  struct Case {
    const char* ref;
    int style;
    const char* address;
  } cases[] = {{"B3", 1, "$B$3"}, {"A1:C5", 1, "$A$1:$C$5"}, {"A1:C5", -4150, "R1C1:R5C3"},
               {"2:4", 1, "$2:$4"}, {"B:C", 1, "$B:$C"},     {"A1,C3", 1, "$A$1,$C$3"}};
  for (const auto& c : cases)
    EXPECT_EQ(Get(Range(c.ref).obj(), XlDispid::Address, {Var::Bool(true), Var::Bool(true), Var::Short(static_cast<short>(c.style))}).str(),
              c.address)
        << c.ref;
  // Settings 6 and 7 replace the letters for row and column, so C2, which would read R2C3, becomes
  // Z2S3.
  excel->SetInternationalText(6, "Z");
  excel->SetInternationalText(7, "S");
  EXPECT_EQ(Get(Range("C2").obj(), XlDispid::Address, {Var::Bool(true), Var::Bool(true), Var::Short(-4150)}).str(), "Z2S3");
}

TEST_F(RangeTest, SortByThreeKeysKeepsRowsTogether) {
  const char* rows[][3] = {{"b", "2", "x"}, {"a", "2", "y"}, {"b", "1", "z"}, {"a", "2", "w"}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) excel->Type(std::string(1, static_cast<char>('A' + j)) + std::to_string(i + 1), rows[i][j]);
  // Column A sorts ascending, B descending and C ascending. The two "a" rows tie on B, so C puts
  // "w" before "y", while the "b" rows come out with 2 before 1. The first row takes part and is
  // not treated as a heading: it ends up third.
  Call(Range("A1:C4").obj(), XlDispid::Sort,
       {Var::Obj(Range("A1").obj()), Var::Short(1), Var::Obj(Range("B1").obj()), Var::Missing(), Var::Short(2),
        Var::Obj(Range("C1").obj()), Var::Short(1), Var::Short(2), Var::Missing(), Var::Bool(false), Var::Short(1)});
  auto table = excel->Table("A1:C4");
  std::vector<std::vector<std::string>> want = {{"a", "2", "w"}, {"a", "2", "y"}, {"b", "2", "x"}, {"b", "1", "z"}};
  EXPECT_EQ(table, want);
}

// Cells holding texts short enough to stay in place, texts that do not, and numbers
// keep their values when overwritten by another kind and when insert, delete, sort
// and copy move them.
TEST_F(RangeTest, TextsInPlaceAndOnTheHeapSurviveOverwritesAndMoves) {
  const std::string shortText(20, 's'), longText(300, 'L'), edge = std::string(19, 'e') + "\xC3\xA9";
  // Overwrites in turn in one cell.
  const std::string turns[] = {longText, "7", shortText, "'" + longText, "=A1&\"" + longText + "\"", "", edge, "TRUE"};
  const char* shown[] = {longText.c_str(), "7", shortText.c_str(), longText.c_str(), nullptr, "", edge.c_str(), "TRUE"};
  for (size_t i = 0; i < std::size(turns); ++i) {
    excel->Type("D1", turns[i]);
    if (shown[i]) EXPECT_EQ(Text("D1"), shown[i]) << i;
    else EXPECT_EQ(Value("D1").str(), turns[i]) << i;
  }
  // Moves: a column of mixed cells, sorted, shifted and copied.
  const std::string column[] = {longText + "b", "3", shortText, "1", longText + "a", edge, "2"};
  for (size_t i = 0; i < std::size(column); ++i) excel->Type("A" + std::to_string(i + 1), column[i]);
  Call(Range("A1:A7").obj(), XlDispid::Sort, {Var::Obj(Range("A1").obj()), Var::Short(1), Var::Missing(), Var::Missing(),
                                             Var::Missing(), Var::Missing(), Var::Missing(), Var::Short(2)});
  // Texts compare without case: e..., L...a, L...b, s...
  const std::vector<std::string> sorted = {"1", "2", "3", edge, longText + "a", longText + "b", shortText};
  for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(Text("A" + std::to_string(i + 1)), sorted[i]) << "sorted " << i;
  Call(Range("A1:A3").obj(), XlDispid::Insert, {Var::Short(-4121)});
  Call(Range("A1:A2").obj(), XlDispid::Delete, {Var::Short(-4162)});
  Call(Range("A2:A8").obj(), XlDispid::Insert, {Var::Short(-4161)});  // now in B2:B8
  Call(Range("B2:B8").obj(), XlDispid::Copy, {Var::Obj(Range("C5").obj())});
  for (size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(Text("B" + std::to_string(i + 2)), sorted[i]) << "moved " << i;
    EXPECT_EQ(Text("C" + std::to_string(i + 5)), sorted[i]) << "copied " << i;
  }
  Call(Range("B2:B8").obj(), XlDispid::ClearContents);
  for (size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(Text("C" + std::to_string(i + 5)), sorted[i]) << "kept " << i;
}

TEST_F(RangeTest, AreasUnionsAndGeometry) {
  Var multi = Range("A1:B2,D4");
  EXPECT_EQ(Get(Get(multi.obj(), XlDispid::Areas).obj(), XlDispid::Count).num(), 2);
  // Cells are counted over all areas: four in A1:B2 and one in D4.
  EXPECT_EQ(Get(multi.obj(), XlDispid::Count).num(), 5);
  Var u = Call(app, XlDispid::Union, {Var::Obj(Range("A1").obj()), Var::Obj(Range("C3:C4").obj())});
  Var second = Get(Get(u.obj(), XlDispid::Areas).obj(), XlDispid::Item, {Var::Short(2)});
  EXPECT_EQ(Get(second.obj(), XlDispid::Row).num(), 3);
  EXPECT_EQ(Get(Get(second.obj(), XlDispid::Rows).obj(), XlDispid::Count).num(), 2);
  EXPECT_EQ(Get(Get(Range("A1:IV16384").obj(), XlDispid::Columns).obj(), XlDispid::Count).num(), 256);
  // 256 columns by 16384 rows is 4194304, more than a 16-bit count can hold.
  EXPECT_EQ(Get(Range("A1:IV16384").obj(), XlDispid::Count).num(), 4194304);
  // A range follows its cells when rows are inserted above it.
  Var tracked = Range("B5");
  Call(Get(Range("A1").obj(), XlDispid::EntireRow).obj(), XlDispid::Insert);
  EXPECT_EQ(Get(tracked.obj(), XlDispid::Row).num(), 6);
}

TEST_F(RangeTest, AreasFollowInsertionsAndDeletionsTakenBeforeThem) {
  // The Areas collection is taken first, then cells move: its items are where the
  // areas are now, as a Range of the same cells would be.
  struct Case {
    const char* moved;  // the cells inserted or deleted, entire columns or rows
    DISPID action;
    short shift;
    const char* first;
    const char* second;
  } cases[] = {
      {"C:C", XlDispid::Insert, -4161, "$B$2:$D$4", "$E$2:$E$4"},  // the first area gains a column
      {"C:C", XlDispid::Delete, -4159, "$B$2:$B$4", "$C$2:$C$4"},  // and loses one
      {"A:A", XlDispid::Delete, -4159, "$A$2:$B$4", "$C$2:$C$4"},
      {"3:3", XlDispid::Insert, -4121, "$B$2:$C$5", "$D$2:$D$5"},
      {"1:1", XlDispid::Delete, -4162, "$B$1:$C$3", "$D$1:$D$3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moved);
    Var range = Range("B2:C4,D2:D4");
    Var areas = Get(range.obj(), XlDispid::Areas);
    Call(Range(c.moved).obj(), c.action, {Var::Short(c.shift)});
    ASSERT_EQ(Get(areas.obj(), XlDispid::Count).num(), 2);
    EXPECT_EQ(Get(Get(areas.obj(), XlDispid::Item, {Var::Short(1)}).obj(), XlDispid::Address).str(), c.first);
    EXPECT_EQ(Get(Get(areas.obj(), XlDispid::Item, {Var::Short(2)}).obj(), XlDispid::Address).str(), c.second);
    // The collection and the range agree.
    EXPECT_EQ(Get(range.obj(), XlDispid::Address).str(), std::string(c.first) + "," + c.second);
  }
  // Areas whose cells were all deleted are gone, as the range is.
  Var range = Range("F2:F3,H2");
  Var areas = Get(range.obj(), XlDispid::Areas);
  Call(Range("F:F").obj(), XlDispid::Delete, {Var::Short(-4159)});
  EXPECT_EQ(Invoke(areas.obj(), XlDispid::Count, DISPATCH_PROPERTYGET, {}).hr, DISP_E_EXCEPTION);
  EXPECT_EQ(Invoke(range.obj(), XlDispid::Count, DISPATCH_PROPERTYGET, {}).hr, DISP_E_EXCEPTION);
}

TEST_F(RangeTest, HiddenProtectedAndChartSheets) {
  Var sheets = Get(Book().obj(), XlDispid::Worksheets);
  Var second = Call(sheets.obj(), XlDispid::Add);
  // Sheet names are matched without regard to case: the sheet is called Sheet1.
  Var sheet1 = Get(sheets.obj(), XlDispid::Item, {Var::Str("sheet1")});
  Put(sheet1.obj(), XlDispid::Visible, Var::Bool(false));
  EXPECT_FALSE(Get(sheet1.obj(), XlDispid::Visible).flag());
  // Select and Activate differ on a hidden sheet: selecting raises an exception, while activating
  // works and doesn't make the sheet visible.
  EXPECT_EQ(Invoke(sheet1.obj(), XlDispid::Select, DISPATCH_METHOD, {}).hr, DISP_E_EXCEPTION);
  Call(sheet1.obj(), XlDispid::Activate);  // reachable, and still hidden
  EXPECT_EQ(excel->ActiveSheetName(), "Sheet1");
  EXPECT_FALSE(Get(sheet1.obj(), XlDispid::Visible).flag());
  Call(second.obj(), XlDispid::Activate);

  Call(second.obj(), XlDispid::Protect);
  EXPECT_TRUE(Get(second.obj(), XlDispid::ProtectContents).flag());
  Var cell = Get(second.obj(), XlDispid::Cells, {Var::Short(1), Var::Short(1)});
  Var one = Var::Num(1);
  // The cell is locked without the test having set it, so protecting the sheet is enough to refuse
  // the put.
  EXPECT_EQ(Invoke(cell.obj(), XlDispid::Value, DISPATCH_PROPERTYPUT, {}, &one).hr, DISP_E_EXCEPTION);
  EXPECT_TRUE(Get(cell.obj(), XlDispid::Locked).flag());

  Var all = Get(Book().obj(), XlDispid::Sheets);
  // Three omitted arguments lead up to the fourth, the sheet type, which reads back through Type
  // below.
  Var chart = Call(all.obj(), XlDispid::Add, {Var::Missing(), Var::Missing(), Var::Missing(), Var::Int(-4109)});
  EXPECT_EQ(Get(chart.obj(), XlDispid::Type).num(), -4109);
  EXPECT_EQ(Invoke(chart.obj(), XlDispid::Cells, DISPATCH_PROPERTYGET, {Var::Short(1), Var::Short(1)}).hr, DISP_E_EXCEPTION);
  // Worksheets leaves the chart sheet out, so the count stays at the two grid sheets though Sheets
  // has taken a third.
  EXPECT_EQ(Get(Get(Book().obj(), XlDispid::Worksheets).obj(), XlDispid::Count).num(), 2);
  // A chart selected is not a range: it has no Areas.
  Var sel = Get(app, XlDispid::Selection);
  EXPECT_EQ(Invoke(sel.obj(), XlDispid::Areas, DISPATCH_PROPERTYGET, {}).hr, DISP_E_MEMBERNOTFOUND);
}

// A date cell shows its date; a value beyond any date shows as a run of '#', as a
// date too wide for its cell does.
TEST_F(RangeTest, DateCellsShowTheirDateOrHashesBeyondAnyDate) {
  struct Case {
    double date;
    const char* shown;
  } cases[] = {
      {35250.75, "7/4/1996"}, {2958465.5, "12/31/9999"}, {-657434, "1/1/100"},
      {2958466, "#####"},     {-657435, "#####"},       {1e19, "#####"},
      {-1e19, "#####"},       {1e300, "#####"},
  };
  for (const auto& c : cases) {
    Var date;
    V_VT(&date.v) = VT_DATE;
    V_DATE(&date.v) = c.date;
    SetValue("B2", date);
    EXPECT_EQ(Text("B2"), c.shown) << c.date;
  }
}

}  // namespace
