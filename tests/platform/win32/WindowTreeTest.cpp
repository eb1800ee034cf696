// The window tree: creation, searches, text and destruction.
#include <win32/windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds small window trees and checks searches, texts, the order of destruction and the dialog,
// label and progress controls. Make registers a class served by RecordingProc and creates a window
// of it, which is a child when a parent is given and top-level otherwise. RecordingProc notes the
// destruction messages in g_seen and hands everything on to DefWindowProcA. Nothing clears g_seen
// between tests, so the one that compares it clears it first. Tests destroy their top-level
// windows, which takes the children along and keeps them out of later searches.
LRESULT CALLBACK RecordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp);
std::vector<std::pair<HWND, UINT>> g_seen;

LRESULT CALLBACK RecordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Only these messages are kept; those sent during creation would otherwise end up in the
  // compared list.
  if (m == WM_DESTROY || m == WM_NCDESTROY || m == WM_USER) g_seen.emplace_back(w, m);
  return DefWindowProcA(w, m, wp, lp);
}

void RegisterOnce(const char* name) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = name;
  // Make comes here for every window, so a class may be registered again; the result is ignored
  // for that reason.
  RegisterClassA(&wc);
}

HWND Make(const char* cls, const char* title, HWND parent) {
  RegisterOnce(cls);
  return CreateWindowExA(0, cls, title, parent ? WS_CHILD : WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                         parent, nullptr, nullptr, nullptr);
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> out;
  // The callback captures nothing, as it must convert to a plain function pointer, so the vector
  // travels through lp. Returning TRUE keeps the enumeration going.
  EnumChildWindows(parent, [](HWND h, LPARAM lp) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&out));
  return out;
}

}  // namespace

TEST(WindowTree, ChildSearchVisitsEveryDescendantInOrder) {
  HWND main = Make("XLMAIN", "Microsoft Excel", nullptr);
  HWND desk = Make("XLDESK", "", main);
  HWND book = Make("EXCEL7", "Book1", desk);
  HWND status = Make("EXCEL8", "", main);
  ASSERT_TRUE(main && desk && book && status);
  // The search goes below the direct children: book, a child of desk, comes before desk's sibling
  // status.
  EXPECT_EQ(Children(main), (std::vector<HWND>{desk, book, status}));
  EXPECT_EQ(GetParent(book), desk);
  EXPECT_EQ(GetParent(main), nullptr);

  char cls[8];
  EXPECT_EQ(GetClassNameA(book, cls, sizeof cls), 6);
  EXPECT_STREQ(cls, "EXCEL7");
  // Room for three characters and the closing zero.
  char title[4];
  EXPECT_EQ(GetWindowTextA(main, title, sizeof title), 3);  // cut to the buffer
  EXPECT_STREQ(title, "Mic");
  EXPECT_EQ(FindWindowA("xlmain", nullptr), main);  // class names compare case-blind
  EXPECT_EQ(FindWindowA(nullptr, "Book1"), nullptr);  // top-level windows only
  DestroyWindow(main);
}

TEST(WindowTree, EnumerationStopsWhenTheCallbackSaysSo) {
  HWND a = Make("ENUMA", "", nullptr);
  HWND b = Make("ENUMB", "", nullptr);
  int visited = 0;
  struct Ctx { HWND stopAt; int* visited; } ctx{a, &visited};
  // The enumeration returns FALSE when the callback ended it, here on reaching the first window.
  EXPECT_FALSE(EnumWindows([](HWND h, LPARAM lp) -> BOOL {
    auto* c = reinterpret_cast<Ctx*>(lp);
    ++*c->visited;
    return h != c->stopAt;
  }, reinterpret_cast<LPARAM>(&ctx)));
  // Other top-level windows may come before the one sought, so only a lower bound is certain.
  EXPECT_GE(visited, 1);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(WindowTree, DestroyingAWindowDestroysItsChildrenParentFirst) {
  g_seen.clear();
  HWND top = Make("DTOP", "", nullptr);
  HWND child = Make("DCHILD", "", top);
  ASSERT_TRUE(DestroyWindow(top));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  // WM_DESTROY goes down from parent to child, while WM_NCDESTROY comes back up, so the parent's
  // is the last message of all.
  std::vector<std::pair<HWND, UINT>> expected{
      {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(g_seen, expected);
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(WindowTree, TextGoesThroughTheWindowProcedureAndObserversSeeIt) {
  HWND w = Make("TEXTW", "old", nullptr);
  std::vector<lx4::win32::WindowEvent> events;
  int id = lx4::win32::AddWindowObserver([&](lx4::win32::WindowEvent e, HWND h) {
    // Observers hear of every window, so events of others are left out.
    if (h == w) events.push_back(e);
  });
  ASSERT_TRUE(SetWindowTextA(w, "new title"));
  EXPECT_EQ(GetWindowTextLengthA(w), 9);
  // The window has to be visible for the Hidden event to come before Destroyed.
  ShowWindow(w, SW_SHOW);
  DestroyWindow(w);
  // The observer refers to local variables and must be removed before they go out of scope.
  lx4::win32::RemoveWindowObserver(id);
  using E = lx4::win32::WindowEvent;
  EXPECT_EQ(events, (std::vector<E>{E::TextChanged, E::Shown, E::Hidden, E::Destroyed}));
}

TEST(WindowTree, UnregisteredClassIsRefusedAndDialogItemsFoundById) {
  EXPECT_EQ(CreateWindowExA(0, "NOSUCHCLASS", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));

  HWND dlg = CreateWindowExA(0, "#32770", "Fetch", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
  // For a child window the menu argument carries the control's number, which GetDlgItem looks for.
  HWND label = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, dlg,
                               reinterpret_cast<HMENU>(1236), nullptr, nullptr);
  ASSERT_TRUE(label);
  EXPECT_EQ(GetDlgItem(dlg, 1236), label);
  EXPECT_EQ(GetDlgCtrlID(label), 1236);
  ASSERT_TRUE(SetDlgItemTextA(dlg, 1236, "65536"));
  char text[16];
  EXPECT_EQ(GetDlgItemTextA(dlg, 1236, text, sizeof text), 5u);
  EXPECT_STREQ(text, "65536");
  EXPECT_EQ(GetDlgItem(dlg, 99), nullptr);
  DestroyWindow(dlg);
}

TEST(WindowTree, ProgressControlClampsItsPositionAndWrapsWhenStepping) {
  HWND dlg = CreateWindowExA(0, "#32770", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, 0, 0, 1, 1, dlg,
                             reinterpret_cast<HMENU>(1241), nullptr, nullptr);
  SendMessageA(bar, PBM_SETRANGE32, 0, 200);
  // FALSE asks for the upper limit, TRUE would ask for the lower.
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 200);
  // Setting a position returns the previous one, still 0, while 500 is cut to the upper limit of
  // 200.
  EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 500, 0), 0);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 200);
  SendMessageA(bar, PBM_SETPOS, 195, 0);
  SendMessageA(bar, PBM_SETSTEP, 10, 0);
  // 195 + 10 = 205 passes the limit by 5, and stepping carries that rest over where setting a
  // position would clamp it.
  SendMessageA(bar, PBM_STEPIT, 0, 0);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 5);  // wrapped to the start
  DestroyWindow(dlg);
}
