// Menus from the set-up file, toolbars with their buttons and faces, and the toolbar
// file kept between runs.
#include "Automation.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace excel_test;

namespace {

class CommandBarsTest : public ExcelTest {
 protected:
  // Leaves out the base SetUp, which would start Excel without a toolbar file. The process id in
  // the directory name keeps test processes running at the same time out of each other's files.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("lx4-excel-bars-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    StartKeeping();
  }
  // Separate from SetUp so that a test can stop Excel and start it again on the same toolbar file.
  void StartKeeping() {
    lx4::excel::StartOptions options;
    options.toolbarFile = (dir / "toolbars").string();
    Start(options);
  }
  void TearDown() override {
    // Excel has to stop before the directory holding its toolbar file is removed.
    ExcelTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  Var Toolbars() { return Get(app, XlDispid::Toolbars); }
  std::filesystem::path dir;
};

TEST_F(CommandBarsTest, MenuItemsFromTheSetUpFile) {
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // LoadMenuSetup reads it. An entry gives a caption and its macro with a bar between them, and
  // submenu opens a nested list that end closes.
  std::ofstream(dir / "setup.txt") << "menu &Query\nitem &New...|LX_NewQuery\nsubmenu Documents\nsubitem Send|TestCommand\nend\n"
                                      "item About|LX_About\n";
  std::string error;
  ASSERT_TRUE(excel->LoadMenuSetup((dir / "setup.txt").string(), &error)) << error;
  Var bar = Get(app, XlDispid::MenuBars, {Var::Short(-4167)});
  Var menu = Get(bar.obj(), XlDispid::Menus, {Var::Str("&Query")});
  Var item = Get(menu.obj(), XlDispid::MenuItems, {Var::Str("&New...")});
  Put(item.obj(), XlDispid::Enabled, Var::Short(0));
  EXPECT_FALSE(Get(item.obj(), XlDispid::Enabled).flag());
  EXPECT_FALSE(excel->ChooseMenuItem({"&Query", "&New..."}));
  // A submenu is found through MenuItems like a plain item, and has MenuItems of its own.
  Var sub = Get(menu.obj(), XlDispid::MenuItems, {Var::Str("Documents")});
  Var send = Get(sub.obj(), XlDispid::MenuItems, {Var::Str("Send")});
  EXPECT_EQ(Get(send.obj(), XlDispid::Caption).str(), "Send");
  // An unknown caption raises an exception instead of giving an empty result, for menus as well as
  // for items.
  EXPECT_EQ(Invoke(menu.obj(), XlDispid::MenuItems, DISPATCH_PROPERTYGET, {Var::Str("Missing")}).hr, DISP_E_EXCEPTION);
  EXPECT_EQ(Invoke(bar.obj(), XlDispid::Menus, DISPATCH_PROPERTYGET, {Var::Str("Nope")}).hr, DISP_E_EXCEPTION);

  // Choosing an enabled item runs its macro in the loaded add-in.
  ASSERT_TRUE(excel->LoadAddIn(TEST_ADDIN_PATH, &error)) << error;
  EXPECT_TRUE(excel->ChooseMenuItem({"&Query", "Documents", "Send"}));
  // Only the submenu is disabled. Send itself is left enabled, yet choosing it must fail, because
  // the whole path down to an item has to be enabled.
  Put(sub.obj(), XlDispid::Enabled, Var::Bool(false));
  EXPECT_FALSE(excel->ChooseMenuItem({"&Query", "Documents", "Send"}));
  auto& run = excel->MacrosRun();
  // One run, from the first choice of Send: the refused second choice must not reach the macro.
  EXPECT_EQ(std::count(run.begin(), run.end(), "TestCommand"), 1);
}

TEST_F(CommandBarsTest, ToolbarButtonsGapsAndFaces) {
  Var bar = Call(Toolbars().obj(), XlDispid::Add, {Var::Str("LX4")});
  Put(bar.obj(), XlDispid::Position, Var::Short(-4160));
  Var buttons = Get(bar.obj(), XlDispid::ToolbarButtons);
  for (const char* name : {"one", "two", "three"}) {
    // The second argument is the position. Left out, it appends the button, so the three end up in
    // the order of the list.
    Var b = Call(buttons.obj(), XlDispid::Add,
                 {Var::Int(2950), Var::Missing(), Var::Str("Macro"), Var::Bool(false), Var::Bool(true), Var::Str("tip"),
                  Var::Int(0), Var::Str("help")});
    Put(b.obj(), XlDispid::Name, Var::Str(name));
  }
  Call(buttons.obj(), XlDispid::Add, {Var::Int(0), Var::Short(2)});  // a gap before the second
  // Three buttons and the gap, which counts as an item too: one, gap, two, three. That is why
  // "two" is found at index 3 below.
  EXPECT_EQ(Get(buttons.obj(), XlDispid::Count).num(), 4);
  Var gap = Get(buttons.obj(), XlDispid::Item, {Var::Short(2)});
  // Reading a gap's name succeeds but gives no string, so the type of the value tells a gap from a
  // button.
  EXPECT_NE(Get(gap.obj(), XlDispid::Name).vt(), VT_BSTR);
  EXPECT_EQ(Get(Get(buttons.obj(), XlDispid::Item, {Var::Short(3)}).obj(), XlDispid::Name).str(), "two");

  // The face comes from the bitmap on the clipboard.
  HBITMAP face = lx4::win32::CreateBitmapFromPixels(2, 1, {0x0000FF, 0x00FF00});
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // On success the clipboard owns the bitmap, so the test must not delete it.
  SetClipboardData(CF_BITMAP, face);
  // Closed before PasteFace, since the clipboard can't be opened by another window while it is
  // still open here.
  CloseClipboard();
  Var first = Get(buttons.obj(), XlDispid::Item, {Var::Short(1)});
  Call(first.obj(), XlDispid::PasteFace);
  // A gap has no face to paste onto, so the same call that worked on a button raises an exception.
  EXPECT_EQ(Invoke(gap.obj(), XlDispid::PasteFace, DISPATCH_METHOD, {}).hr, DISP_E_EXCEPTION);

  EXPECT_EQ(Invoke(Toolbars().obj(), XlDispid::Item, DISPATCH_PROPERTYGET, {Var::Str("Unknown")}).hr, DISP_E_EXCEPTION);
  // Added as "LX4" and found as "lx4": toolbar names are looked up without regard to case.
  Call(Get(Toolbars().obj(), XlDispid::Item, {Var::Str("lx4")}).obj(), XlDispid::Delete);
  EXPECT_TRUE(excel->ToolbarNames().empty());
}

TEST_F(CommandBarsTest, ToolbarsAreKeptBetweenRuns) {
  Var bar = Call(Toolbars().obj(), XlDispid::Add, {Var::Str("Kept")});
  Put(bar.obj(), XlDispid::Top, Var::Int(40));
  Put(bar.obj(), XlDispid::Visible, Var::Bool(false));
  Var b = Call(Get(bar.obj(), XlDispid::ToolbarButtons).obj(), XlDispid::Add, {Var::Int(2950)});
  Put(b.obj(), XlDispid::Name, Var::Str("Refresh"));
  // Lets go of the first run's objects before that Excel stops. Left until the end of the test,
  // these references would reach over into the second run.
  bar = Var();
  b = Var();
  lx4::excel::Excel::Stop();
  // Start replaces app, so Toolbars() below asks the new instance, which can know the toolbar only
  // from the file.
  StartKeeping();
  Var again = Get(Toolbars().obj(), XlDispid::Item, {Var::Str("Kept")});
  EXPECT_EQ(Get(again.obj(), XlDispid::Top).num(), 40);
  EXPECT_FALSE(Get(again.obj(), XlDispid::Visible).flag());
  Var button = Get(Get(again.obj(), XlDispid::ToolbarButtons).obj(), XlDispid::Item, {Var::Short(1)});
  EXPECT_EQ(Get(button.obj(), XlDispid::Name).str(), "Refresh");
}

}  // namespace

// Written after the unnamed namespace closes, but its fixture is still visible in this source
// file, so it joins the same group of tests.
TEST_F(CommandBarsTest, ToolbarPositionTakesDockConstantsAndDockNumbers) {
  Var bar = Call(Toolbars().obj(), XlDispid::Add, {Var::Str("Docked")});
  // Both forms are accepted, the negative constants and the dock numbers, of which 1 and 5 are
  // tried. Each reads back just as it was put, with no conversion from one form to the other.
  for (short position : {-4160, -4131, -4152, -4107, -4148, 1, 5}) {
    Put(bar.obj(), XlDispid::Position, Var::Short(position));
    EXPECT_EQ(Get(bar.obj(), XlDispid::Position).num(), position);
  }
  // The values next to the accepted numbers, 0 and 6, and a negative that is not one of the
  // constants. Invoke is used because Put would report the expected exception as a failure.
  for (short position : {0, 6, -1}) {
    Var value = Var::Short(position);
    EXPECT_EQ(Invoke(bar.obj(), XlDispid::Position, DISPATCH_PROPERTYPUT, {}, &value).hr, DISP_E_EXCEPTION)
        << position;
  }
}
