// The C API, the add-in loader, event macros and fault injection.
#include "Automation.h"

#include <excel/xlcall.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace excel_test;

namespace {

const char* AddInPath() { return TEST_ADDIN_PATH; }

// RTLD_NOLOAD finds the add-in only if it is already loaded, so asking for a counter can't load it
// and start the counters afresh. The result is -1 when it isn't loaded or lacks the function. The
// dlclose gives back the reference that dlopen took.
int Counts(int which) {
  void* h = dlopen(AddInPath(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return -1;
  auto f = reinterpret_cast<int (*)(int)>(dlsym(h, "TestCounts"));
  int n = f ? f(which) : -1;
  dlclose(h);
  return n;
}

// Points at the caller's buffer without copying, so the buffer must outlive the XLOPER. Its first
// byte is the length.
XLOPER Str(char* counted) {
  XLOPER x{};
  x.xltype = xltypeStr;
  x.val.str = counted;
  return x;
}

class CApiTest : public ExcelTest {};

TEST_F(CApiTest, WindowHandleAndClock) {
  XLOPER hwnd{};
  ASSERT_EQ(Excel4(xlGetHwnd, &hwnd, 0), xlretSuccess);
  EXPECT_EQ(hwnd.xltype, xltypeInt);
  // The integer result holds just the low 16 bits of the handle. The cast to unsigned matters
  // because val.w is signed: low bits of 0x9000 would otherwise compare as a negative number.
  EXPECT_EQ(static_cast<unsigned short>(hwnd.val.w), reinterpret_cast<std::uintptr_t>(excel->MainWindow()) & 0xFFFF);
  XLOPER now{};
  ASSERT_EQ(Excel4v(xlfNow, &now, 0, nullptr), xlretSuccess);
  EXPECT_DOUBLE_EQ(now.val.num, excel->Now());
  EXPECT_EQ(Excel4(12345, &now, 0), xlretInvXlfn);
}

TEST_F(CApiTest, BinaryNamesArePerWorkbookAndFreedByXlFree) {
  // The leading 0x0b is the length, 11 characters. The hex escape ends there because L is not a
  // hex digit.
  char name[] = "\x0bLXVarServer";
  XLOPER n = Str(name);
  // The zero in the middle shows that the length comes from cbData and not from a terminator.
  unsigned char bytes[] = {1, 2, 0, 4};
  XLOPER data{};
  data.xltype = xltypeBigData;
  data.val.bigdata.h.lpbData = bytes;
  data.val.bigdata.cbData = sizeof bytes;
  ASSERT_EQ(Excel4(xlDefineBinaryName, nullptr, 2, &n, &data), xlretSuccess);

  XLOPER got{};
  ASSERT_EQ(Excel4(xlGetBinaryName, &got, 1, &n), xlretSuccess);
  // The mask drops the flag bits above the type, such as the one marking memory that Excel must
  // free.
  EXPECT_EQ(got.xltype & 0x0FFF, xltypeBigData);
  ASSERT_EQ(got.val.bigdata.cbData, 4);
  EXPECT_EQ(std::memcmp(got.val.bigdata.h.hdata, bytes, 4), 0);
  // Hands the returned memory back to Excel, so the comparison of its bytes has to come before
  // this.
  EXPECT_EQ(Excel4(xlFree, nullptr, 1, &got), xlretSuccess);

  excel->NewWorkbook();  // another workbook does not see it
  XLOPER none{};
  EXPECT_NE(Excel4(xlGetBinaryName, &none, 1, &n), xlretSuccess);
  // Binary names go with the active workbook, so the one that defined the name must be active
  // again before the name can be deleted.
  excel->ActivateWorkbook("Book1");
  ASSERT_EQ(Excel4(xlDefineBinaryName, nullptr, 1, &n), xlretSuccess);  // the name alone deletes
  EXPECT_NE(Excel4(xlGetBinaryName, &none, 1, &n), xlretSuccess);
}

TEST_F(CApiTest, LoaderRunsCommandsTimersAndEventMacros) {
  // Counts looks only at a loaded library, so without this extra reference it could give -1 after
  // UnloadAddIn.
  void* keep = dlopen(AddInPath(), RTLD_NOW);  // keeps the counters across unloads
  ASSERT_NE(keep, nullptr);
  std::string error;
  ASSERT_TRUE(excel->LoadAddIn(AddInPath(), &error)) << error;
  EXPECT_EQ(Counts(0), 1);
  long result = 0;
  ASSERT_TRUE(excel->RunCommand("TestCommand", &result));
  EXPECT_EQ(result, 7);
  EXPECT_FALSE(excel->RunCommand("NoSuchCommand"));
  EXPECT_FALSE(excel->RunCommand("getpid"));  // found in a dependency, not the add-in's
  EXPECT_EQ(Invoke(app, XlDispid::Run, DISPATCH_METHOD, {Var::Str("NoSuchCommand")}).hr, DISP_E_EXCEPTION);

  // The timer waits for the clock.
  excel->AdvanceClock(1);
  EXPECT_EQ(Counts(3), 0);
  excel->AdvanceClock(1.5);
  // The clock has moved 2.5 in all, so the timer fell due between 1 and 2.5.
  EXPECT_EQ(Counts(3), 1);

  // Sheet events run the macros Excel was given, after the change.
  Put(app, XlDispid::OnSheetActivate, Var::Str("TestTimer"));
  Put(app, XlDispid::OnSheetDeactivate, Var::Str("TestCommand"));
  // Adding a sheet leaves the old one and activates the new, so both macros run. Counter 3 goes
  // from 1 to 2 through TestTimer, and counter 2 from 1, left by RunCommand above, to 2 through
  // TestCommand.
  excel->AddSheet("Other");
  EXPECT_EQ(Counts(3), 2);
  EXPECT_EQ(Counts(2), 2);
  Call(app, XlDispid::Run, {Var::Str("TestCommand")});
  EXPECT_EQ(Counts(2), 3);

  excel->UnloadAddIn();
  EXPECT_FALSE(excel->AddInLoaded());
  EXPECT_EQ(Counts(1), 1);

  // Adopted without opening: commands run, and neither entry point is called.
  ASSERT_TRUE(excel->LoadAddIn(AddInPath(), &error, false)) << error;
  EXPECT_TRUE(excel->RunCommand("TestCommand"));
  excel->UnloadAddIn();
  // Both counters still show the single open and close of the first load.
  EXPECT_EQ(Counts(0), 1);
  EXPECT_EQ(Counts(1), 1);
  dlclose(keep);
}

TEST_F(CApiTest, FaultsFireOnTheNthCall) {
  // The count starts here: the first get succeeds, the second fails, and the third succeeds again
  // because the fault is used up.
  excel->FailCall(lx4::excel::ObjectKind::Application, XlDispid::Version, 2);
  EXPECT_EQ(Invoke(app, XlDispid::Version, DISPATCH_PROPERTYGET, {}).hr, S_OK);
  Result r = Invoke(app, XlDispid::Version, DISPATCH_PROPERTYGET, {});
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(Invoke(app, XlDispid::Version, DISPATCH_PROPERTYGET, {}).hr, S_OK);

  excel->FailCall(lx4::excel::ObjectKind::Range, XlDispid::Value, 1, lx4::excel::Excel::Fault::CallFailure, E_OUTOFMEMORY);
  // This kind of fault returns the given HRESULT itself instead of DISP_E_EXCEPTION. Fetching the
  // range is a call on Application, so it doesn't use up the fault set for Range.
  EXPECT_EQ(Invoke(Range("A1").obj(), XlDispid::Value, DISPATCH_PROPERTYGET, {}).hr, E_OUTOFMEMORY);
}

}  // namespace

// Before a workbook is saved its add-in's on-save command runs, so what the command
// writes is in the file; a save made by a running macro does not run it again.
TEST_F(CApiTest, SavingRunsTheAddInsOnSaveCommandFirst) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("lx4-excel-onsave-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string error;
  ASSERT_TRUE(excel->LoadAddIn(AddInPath(), &error)) << error;
  auto onSaves = [&] {
    auto& run = excel->MacrosRun();
    return std::count(run.begin(), run.end(), "fOnSave");
  };

  const std::string path = (dir / "Book1.xlsx").string();
  ASSERT_TRUE(excel->SaveWorkbook("", path, &error)) << error;
  EXPECT_EQ(onSaves(), 1);
  ASSERT_TRUE(excel->CloseWorkbook("Book1.xlsx", &error)) << error;
  ASSERT_TRUE(excel->OpenWorkbook(path, &error)) << error;
  char name[] = "\x07SavedBy";
  XLOPER n = Str(name);
  XLOPER got{};
  ASSERT_EQ(Excel4(xlGetBinaryName, &got, 1, &n), xlretSuccess);
  EXPECT_EQ(got.val.bigdata.cbData, 2);
  EXPECT_EQ(Excel4(xlFree, nullptr, 1, &got), xlretSuccess);

  // Saved through automation, as a user's macro would from outside the add-in.
  Var book = Book();
  Invoke(book.obj(), XlDispid::Save, DISPATCH_METHOD, {});
  EXPECT_EQ(onSaves(), 2);
  excel->UnloadAddIn();
  fs::remove_all(dir);
}
