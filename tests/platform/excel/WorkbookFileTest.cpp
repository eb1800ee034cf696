// Workbooks saved to and opened from files: everything a workbook holds comes back,
// and a damaged file is refused without changing anything.
#include "Automation.h"

#include <excel/xlcall.h>

#include "xlsx/XlsxFile.h"

#include <filesystem>
#include <fstream>

using namespace excel_test;

namespace {

class WorkbookFileTest : public ExcelTest {
 protected:
  void SetUp() override {
    ExcelTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("lx4-excel-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    ExcelTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
};

TEST_F(WorkbookFileTest, SavedWorkbookReopensWithItsContent) {
  excel->Type("A1", "Region");
  excel->Type("B2", "12.5");
  excel->Type("C3", "'007");
  Put(Get(Range("A1").obj(), XlDispid::Font).obj(), XlDispid::Bold, Var::Bool(true));
  Put(Get(Range("A1").obj(), XlDispid::Interior).obj(), XlDispid::ColorIndex, Var::Short(15));
  Call(Get(Range("A1").obj(), XlDispid::EntireColumn).obj(), XlDispid::AutoFit);
  Var hidden = Call(Get(Book().obj(), XlDispid::Worksheets).obj(), XlDispid::Add);
  Put(hidden.obj(), XlDispid::Name, Var::Str("#Lexora#"));
  Put(hidden.obj(), XlDispid::Visible, Var::Bool(false));
  Call(Get(Book().obj(), XlDispid::Names).obj(), XlDispid::Add, {Var::Str("_LX4.1"), Var::Str("=Sheet1!$A$1:$B$2"), Var::Bool(false)});
  char name[] = "\x03VAR";
  XLOPER n{}, data{};
  n.xltype = xltypeStr;
  n.val.str = name;
  unsigned char bytes[] = {9, 8, 7};
  data.xltype = xltypeBigData;
  data.val.bigdata.h.lpbData = bytes;
  data.val.bigdata.cbData = 3;
  ASSERT_EQ(Excel4(xlDefineBinaryName, nullptr, 2, &n, &data), xlretSuccess);

  std::string path = (dir / "Report.xlsx").string();
  Call(Book().obj(), XlDispid::SaveAs, {Var::Str(path), Var::Short(-4143)});
  EXPECT_TRUE(Get(Book().obj(), XlDispid::Saved).flag());
  EXPECT_EQ(Get(Book().obj(), XlDispid::Name).str(), "Report.xlsx");
  hidden = Var();
  Call(Book().obj(), XlDispid::Close);

  std::string error;
  ASSERT_TRUE(excel->OpenWorkbook(path, &error)) << error;
  excel->ActivateSheet("Sheet1");
  EXPECT_EQ(excel->Cell("B2").type, VT_R8);
  EXPECT_EQ(Text("B2"), "12.5");
  EXPECT_EQ(excel->Cell("C3").type, VT_BSTR);
  EXPECT_EQ(Text("C3"), "007");
  EXPECT_TRUE(Get(Get(Range("A1").obj(), XlDispid::Font).obj(), XlDispid::Bold).flag());
  EXPECT_EQ(Get(Get(Range("A1").obj(), XlDispid::Interior).obj(), XlDispid::ColorIndex).num(), 15);
  Var sheet = Get(Get(Book().obj(), XlDispid::Worksheets).obj(), XlDispid::Item, {Var::Str("#LEXORA#")});
  EXPECT_FALSE(Get(sheet.obj(), XlDispid::Visible).flag());
  Var lxName = Get(Get(Book().obj(), XlDispid::Names).obj(), XlDispid::Item, {Var::Str("_LX4.1")});
  EXPECT_FALSE(Get(lxName.obj(), XlDispid::Visible).flag());
  EXPECT_EQ(Get(lxName.obj(), XlDispid::RefersTo).str(), "=Sheet1!$A$1:$B$2");
  Var refersTo = Get(lxName.obj(), XlDispid::RefersToRange);  // a reference again, not a text
  EXPECT_EQ(Get(refersTo.obj(), XlDispid::Count).num(), 4);
  XLOPER got{};
  ASSERT_EQ(Excel4(xlGetBinaryName, &got, 1, &n), xlretSuccess);
  EXPECT_EQ(got.val.bigdata.cbData, 3);
  Excel4(xlFree, nullptr, 1, &got);
}

// A name that no workbook file can hold is refused when it is given, so that the
// workbook can always be saved.
TEST_F(WorkbookFileTest, NamesThatCannotBeSavedAreRefusedWhenGiven) {
  Var sheet1 = Get(Get(Book().obj(), XlDispid::Worksheets).obj(), XlDispid::Item, {Var::Str("Sheet1")});
  for (const char* bad : {"'Data", "Data'", "Da\x01ta", "Da\tta", "a:b"}) {
    std::string error;
    Var name = Var::Str(bad);
    EXPECT_EQ(Invoke(sheet1.obj(), XlDispid::Name, DISPATCH_PROPERTYPUT, {}, &name).hr, DISP_E_EXCEPTION) << bad;
    EXPECT_FALSE(excel->AddSheet(bad, -4167, &error)) << bad;
    EXPECT_NE(error.find("not valid for a sheet"), std::string::npos) << error;
  }
  EXPECT_EQ(excel->SheetNames(), std::vector<std::string>{"Sheet1"});
  Var names = Get(Book().obj(), XlDispid::Names);
  EXPECT_EQ(Invoke(names.obj(), XlDispid::Add, DISPATCH_METHOD, {Var::Str("Text"), Var::Str("=\"a\x01" "b\"")}).hr,
            DISP_E_EXCEPTION);
  EXPECT_EQ(Invoke(names.obj(), XlDispid::Add, DISPATCH_METHOD, {Var::Str("Te\x02xt"), Var::Str("=1")}).hr,
            DISP_E_EXCEPTION);
  char badName[] = "\x02" "a\x01";
  XLOPER n{}, data{};
  n.xltype = xltypeStr;
  n.val.str = badName;
  unsigned char bytes[] = {1};
  data.xltype = xltypeBigData;
  data.val.bigdata.h.lpbData = bytes;
  data.val.bigdata.cbData = 1;
  EXPECT_EQ(Excel4(xlDefineBinaryName, nullptr, 2, &n, &data), xlretInvXloper);

  std::string path = (dir / "Names.xlsx").string();
  std::string error;
  EXPECT_TRUE(excel->SaveWorkbook(excel->ActiveWorkbookName(), path, &error)) << error;
}

TEST_F(WorkbookFileTest, DamagedFileIsRefusedAndChangesNothing) {
  std::string path = (dir / "broken.xlsx").string();
  std::ofstream(path) << "not a workbook";
  std::string error;
  EXPECT_FALSE(excel->OpenWorkbook(path, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(excel->WorkbookNames(), std::vector<std::string>{"Book1"});
  Result r = Invoke(Get(app, XlDispid::Workbooks).obj(), XlDispid::Open, DISPATCH_METHOD, {Var::Str(path)});
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_NE(r.error.find("Open"), std::string::npos);
}

TEST_F(WorkbookFileTest, WhatOtherProgramsSaveIsKeptThroughEditsAndSaves) {
  // As another program saves it: formulas with their last values, a number format,
  // merged cells, a very hidden sheet and a name of one sheet.
  xlsx::XlsxData theirs;
  xlsx::Sheet main;
  main.name = "Main";
  main.cells[{1, 1}] = {xlsx::Value(xlsx::ValueType::Formula, 1, "=TRUE()", xlsx::ValueType::Bool), {}};
  main.cells[{2, 1}] = {xlsx::Value(xlsx::ValueType::Formula, 0, "=\"a\"&\"b\"", xlsx::ValueType::Text, "ab"), {}};
  xlsx::Cell money{xlsx::Value(xlsx::ValueType::Number, 1234.5), {}};
  money.format.numberFormat = "#,##0.00";
  main.cells[{3, 1}] = money;
  main.merged = {{5, 1, 6, 3}};
  xlsx::Sheet vault;
  vault.name = "Vault";
  vault.visibility = xlsx::Visibility::VeryHidden;
  theirs.sheets = {main, vault};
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
  EXPECT_EQ(Get(vaultSheet.obj(), XlDispid::Visible).num(), 2);

  // Cells move: the merged area and the sheet's name follow them.
  Call(Get(Range("Main!A1").obj(), XlDispid::EntireRow).obj(), XlDispid::Insert);
  Call(Book().obj(), XlDispid::SaveAs, {Var::Str(out), Var::Short(-4143)});
  xlsx::XlsxData ours;
  ASSERT_TRUE(xlsx::ReadXlsx(out, ours, error)) << error;
  ASSERT_EQ(ours.sheets.size(), 2u);
  EXPECT_EQ(ours.sheets[0].merged, (std::vector<xlsx::Area>{{6, 1, 7, 3}}));
  EXPECT_EQ(ours.sheets[0].cells.at({2, 1}).value, theirs.sheets[0].cells.at({1, 1}).value);
  EXPECT_EQ(ours.sheets[0].cells.at({3, 1}).value, theirs.sheets[0].cells.at({2, 1}).value);
  EXPECT_EQ(ours.sheets[0].cells.at({4, 1}).format.numberFormat, "#,##0.00");
  EXPECT_EQ(ours.sheets[1].visibility, xlsx::Visibility::VeryHidden);
  EXPECT_EQ(ours.names, (std::vector<xlsx::DefinedName>{{"Local", "=Main!$A$2:$C$2", false, 0}}));

  // Typing over a formula leaves no stale value; showing the sheet ends its very hidden state.
  excel->Type("Main!A2", "=FALSE()");
  EXPECT_EQ(Value("Main!A2").str(), "=FALSE()");
  Put(vaultSheet.obj(), XlDispid::Visible, Var::Bool(true));
  EXPECT_TRUE(Get(vaultSheet.obj(), XlDispid::Visible).flag());
}

}  // namespace
