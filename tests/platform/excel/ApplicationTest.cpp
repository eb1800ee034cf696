// Application: what it reports, its registration, its windows, and its objects'
// reference counts.
#include "Automation.h"

using namespace excel_test;

namespace {

// Drives Excel's application object through its dispatch ids and compares the answers with what
// the host object excel reports directly. Most tests change a setting on one side and read it on
// the other, so the two have to share one state. Registration is tested by stopping and starting
// Excel with different options, and windows are looked up with plain Win32 calls. The last test
// installs a message hook to see a played key arrive.
class ApplicationTest : public ExcelTest {};

// The caller gets the result code through hr because some tests expect the lookup to fail; the
// class id is then of no use.
CLSID ExcelClass(HRESULT* hr) {
  CLSID clsid{};
  *hr = CLSIDFromProgID(u"Excel.Application", &clsid);
  return clsid;
}

TEST_F(ApplicationTest, VersionInternationalAndReferenceStyle) {
  EXPECT_EQ(Get(app, XlDispid::Version).str(), "7.0");
  excel->SetInternationalText(XlConst::xlUpperCaseRowLetter, "Z");
  Var intl = Get(app, XlDispid::International);
  ASSERT_EQ(intl.vt(), VT_ARRAY | VT_VARIANT);
  LONG lb = 0, ub = 0;
  SafeArrayGetLBound(V_ARRAY(&intl.v), 1, &lb);
  SafeArrayGetUBound(V_ARRAY(&intl.v), 1, &ub);
  // The array starts at 1, so an index is the number of the setting itself: element 6 is the row
  // letter set to Z above.
  EXPECT_EQ(lb, 1);
  EXPECT_GE(ub, 45);
  auto element = [&](LONG i) {
    Var e;
    SafeArrayGetElement(V_ARRAY(&intl.v), &i, &e.v);
    return e;
  };
  EXPECT_EQ(element(6).str(), "Z");
  EXPECT_EQ(element(7).str(), "C");
  EXPECT_EQ(element(17).str(), "/");
  EXPECT_EQ(element(33).vt(), VT_BOOL);

  Put(app, XlDispid::ReferenceStyle, Var::Short(-4150));
  EXPECT_EQ(Get(app, XlDispid::ReferenceStyle).num(), -4150);
  EXPECT_EQ(excel->ReferenceStyle(), -4150);
  excel->SetVersion("5.0");
  EXPECT_EQ(Get(app, XlDispid::Version).str(), "5.0");
  excel->SetOperatingSystem(3, 51, 1057, 2);
  OSVERSIONINFOA os{};
  // GetVersionExA fails unless the size is filled in first.
  os.dwOSVersionInfoSize = sizeof os;
  ASSERT_TRUE(GetVersionExA(&os));
  EXPECT_EQ(os.dwPlatformId, 2u);
  EXPECT_EQ(os.dwMajorVersion, 3u);
  // Uses Invoke because the failure code is the expected result here.
  EXPECT_EQ(Invoke(Get(app, XlDispid::ActiveWindow).obj(), XlDispid::RangeSelection, DISPATCH_PROPERTYGET, {}).hr,
            DISP_E_MEMBERNOTFOUND);
}

TEST_F(ApplicationTest, RegisteredAndRunningAsAsked) {
  HRESULT hr;
  CLSID clsid = ExcelClass(&hr);
  ASSERT_EQ(hr, S_OK);
  IUnknown* running = nullptr;
  ASSERT_EQ(GetActiveObject(clsid, nullptr, &running), S_OK);
  EXPECT_EQ(static_cast<void*>(running), static_cast<void*>(app));
  // GetActiveObject adds a reference for its caller.
  running->Release();

  lx4::excel::Excel::Stop();
  lx4::excel::StartOptions notRunning;
  // The class stays registered, so only the lookup of a running object may fail.
  notRunning.registerRunning = false;
  Start(notRunning);
  EXPECT_NE(GetActiveObject(ExcelClass(&hr), nullptr, &running), S_OK);
  lx4::excel::Excel::Stop();
  lx4::excel::StartOptions notRegistered;
  notRegistered.registerClass = false;
  Start(notRegistered);
  ExcelClass(&hr);
  EXPECT_NE(hr, S_OK);
}

TEST_F(ApplicationTest, WindowsOfExcelAndItsWorkbooks) {
  HWND main = excel->MainWindow();
  char cls[64] = {};
  GetClassNameA(main, cls, sizeof cls);
  EXPECT_STREQ(cls, "XLMAIN");
  EXPECT_EQ(GetParent(excel->DeskWindow()), main);
  for (const char* child : {"XLDESK", "EXCEL8", "EXCEL4", "EXCEL3", "EXCEL>"})
    EXPECT_NE(FindWindowExA(main, nullptr, child, nullptr), nullptr) << child;
  // Book1 is already open, so the new workbook is Book2, and it becomes the active window.
  excel->NewWorkbook();
  EXPECT_NE(FindWindowExA(excel->DeskWindow(), nullptr, nullptr, "Book2"), nullptr);
  EXPECT_EQ(Get(Get(app, XlDispid::ActiveWindow).obj(), XlDispid::Caption).str(), "Book2");
}

TEST_F(ApplicationTest, SettingsSelectionAndNoActiveWorkbook) {
  Put(app, XlDispid::StatusBar, Var::Str("Fetching"));
  EXPECT_EQ(excel->StatusBarText(), "Fetching");
  Put(app, XlDispid::StatusBar, Var::Bool(false));
  EXPECT_EQ(excel->StatusBarText(), "");
  Put(app, XlDispid::Calculation, Var::Short(-4135));
  EXPECT_EQ(Get(app, XlDispid::Calculation).num(), -4135);
  Put(app, XlDispid::ScreenUpdating, Var::Bool(false));
  EXPECT_FALSE(excel->ScreenUpdating());

  Call(Range("B2:C3").obj(), XlDispid::Select);
  // C3 lies inside the selection, so activating it moves the active cell and keeps all four cells
  // selected.
  Call(Range("C3").obj(), XlDispid::Activate);
  EXPECT_EQ(Get(Get(app, XlDispid::Selection).obj(), XlDispid::Count).num(), 4);
  EXPECT_EQ(Get(Get(app, XlDispid::ActiveCell).obj(), XlDispid::Row).num(), 3);

  excel->CloseWorkbook("Book1");
  Var none = Get(app, XlDispid::ActiveWorkbook);
  // No active workbook is reported as an object variant holding null, not as an error or an empty
  // variant.
  EXPECT_EQ(none.vt(), VT_DISPATCH);
  EXPECT_EQ(none.obj(), nullptr);
  EXPECT_EQ(Get(Get(app, XlDispid::Workbooks).obj(), XlDispid::Count).num(), 0);
}

}  // namespace

namespace {

// Kept at file level because a hook procedure is a plain callback with no way to pass it a
// context.
std::vector<std::pair<HWND, UINT>> g_seen;
HHOOK g_hook = nullptr;

// For WH_GETMESSAGE, lParam points to the message. Passing the call on keeps other hooks in the
// chain working.
LRESULT CALLBACK RecordMessages(int code, WPARAM wParam, LPARAM lParam) {
  if (const MSG* m = reinterpret_cast<const MSG*>(lParam)) g_seen.emplace_back(m->hwnd, m->message);
  return CallNextHookEx(g_hook, code, wParam, lParam);
}

TEST_F(ApplicationTest, KeysReachTheWorkbookWindowThroughTheHooks) {
  g_seen.clear();
  g_hook = SetWindowsHookExA(WH_GETMESSAGE, RecordMessages, nullptr, GetCurrentThreadId());
  ASSERT_NE(g_hook, nullptr);
  excel->PlayKey(VK_ESCAPE);
  // Removed before the checks, so a failed one can't leave the hook installed. The key's messages
  // have to be fetched before PlayKey returns.
  UnhookWindowsHookEx(g_hook);
  HWND book = FindWindowExA(excel->DeskWindow(), nullptr, nullptr, "Book1");
  bool keyDown = false;
  for (auto& [w, m] : g_seen) keyDown = keyDown || (w == book && m == WM_KEYDOWN);
  EXPECT_TRUE(keyDown);
}

}  // namespace
