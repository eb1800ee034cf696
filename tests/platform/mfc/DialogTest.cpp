// Modeless dialogs from templates and their progress controls.
#include <mfc/afxwin.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Supplies a dialog template from code and checks the windows made from it, from creation to
// destruction. Create asks the resolver for the template, builds the window and its controls and
// calls OnInitDialog, where the dialog ties its bar member to a control. An observer records
// window events on the way. The resolver is set for the whole process, so each test that needs it
// sets it first.
bool Resolve(HINSTANCE, LPCSTR name, lx4::mfc::DialogTemplate& out) {
  // A numeric resource id travels inside the pointer itself, so it must be recognised as a number
  // and never read as text.
  if (!IS_INTRESOURCE(name) || reinterpret_cast<uintptr_t>(name) != 4571) return false;
  out.caption = "Progress";
  out.style = WS_POPUP | WS_VISIBLE;
  out.controls = {{1244, "STATIC", "", 0, 0, 0, 10, 10}, {1245, PROGRESS_CLASSA, "", 0, 0, 0, 10, 10}};
  return true;
}

class CProgressDialog : public CDialog {
 public:
  CProgressDialog() = default;
  BOOL OnInitDialog() override {
    // The controls exist by now, so the bar can be tied to its own. That has to come before
    // SetRange, which needs a window to act on.
    CDialog::OnInitDialog();
    ++inits;
    bar.SubclassDlgItem(1245, this);
    bar.SetRange(0, 200);
    SetDlgItemText(1244, "Writing rows");
    return TRUE;
  }
  // Called as the last step after the window is gone, so the flag shows that the destruction ran
  // to its end.
  void PostNcDestroy() override { destroyed = true; }
  CProgressCtrl bar;
  int inits = 0;
  bool destroyed = false;
};

}  // namespace

TEST(Dialogs, ModelessDialogIsBuiltFromItsTemplateAndObservable) {
  lx4::mfc::SetDialogTemplateResolver(Resolve);
  std::vector<std::pair<lx4::win32::WindowEvent, HWND>> events;
  // The observer writes to the local events vector by reference, so it is removed at the end of
  // the test, while that vector still exists.
  int id = lx4::win32::AddWindowObserver([&](lx4::win32::WindowEvent e, HWND h) {
    if (e == lx4::win32::WindowEvent::Shown || e == lx4::win32::WindowEvent::ProgressChanged) events.emplace_back(e, h);
  });
  CProgressDialog dlg;
  ASSERT_TRUE(dlg.Create(4571u, nullptr));
  EXPECT_EQ(dlg.inits, 1);
  EXPECT_TRUE(dlg.IsWindowVisible());
  CString label;
  dlg.GetDlgItemText(1244, label);
  EXPECT_EQ(label, "Writing rows");

  // SetPos returns the position before the change, which is 0; 250 is cut to the upper limit of
  // 200.
  EXPECT_EQ(dlg.bar.SetPos(250), 0);
  EXPECT_EQ(dlg.bar.GetPos(), 200);  // the bar holds to its range
  // A control reached through a temporary window object works the same way.
  auto* viaItem = static_cast<CProgressCtrl*>(dlg.GetDlgItem(1245));
  // Control 1245 is already tied to bar, so the lookup returns that same object.
  EXPECT_EQ(viaItem, &dlg.bar);
  int lo, hi;
  dlg.bar.GetRange(lo, hi);
  EXPECT_EQ(hi, 200);

  char cls[32];
  GetClassNameA(dlg.m_hWnd, cls, sizeof cls);
  EXPECT_STREQ(cls, "#32770");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().first, lx4::win32::WindowEvent::ProgressChanged);  // SetRange during init
  EXPECT_EQ(events.back().first, lx4::win32::WindowEvent::ProgressChanged);
  bool shown = false;
  for (auto& [e, h] : events) shown = shown || (e == lx4::win32::WindowEvent::Shown && h == dlg.m_hWnd);
  EXPECT_TRUE(shown);

  // Kept aside because destroying the window clears the handle in the dialog.
  HWND window = dlg.m_hWnd;
  EXPECT_TRUE(dlg.DestroyWindow());
  EXPECT_TRUE(dlg.destroyed);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.bar.m_hWnd, nullptr);
  EXPECT_FALSE(IsWindow(window));
  lx4::win32::RemoveWindowObserver(id);
}

TEST(Dialogs, UnknownTemplateFailsAndModalRunsAreRefused) {
  lx4::mfc::SetDialogTemplateResolver(Resolve);
  CDialog dlg;
  EXPECT_FALSE(dlg.Create(9999u, nullptr));
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  CDialog modal(4571u);
  // The template is known here, so the refusal is due to the modal run and not to a failed lookup.
  EXPECT_EQ(modal.DoModal(), -1);
  lx4::mfc::SetDialogTemplateResolver(nullptr);
  // With no resolver set, even the id that worked before finds no template.
  EXPECT_FALSE(dlg.Create(4571u, nullptr));
}

TEST(Dialogs, CancelHidesAModelessDialogAndOwnersFollowTheirParent) {
  lx4::mfc::SetDialogTemplateResolver(Resolve);
  HWND excel = CreateWindowExA(0, "#32770", "Microsoft Excel", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, nullptr, nullptr,
                               nullptr, nullptr);
  CWnd* parent = CWnd::FromHandle(excel);
  CProgressDialog dlg;
  ASSERT_TRUE(dlg.Create(4571u, parent));
  EXPECT_EQ(GetParent(dlg.m_hWnd), excel);
  // Cancel hides this dialog and stores the result, but its window lives on until the owner is
  // destroyed below.
  dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_EQ(dlg.m_nModalResult, IDCANCEL);
  DestroyWindow(excel);  // owned windows go with their owner
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  lx4::mfc::SetDialogTemplateResolver(nullptr);
}

TEST(Dialogs, TwoObjectsMayStandForOneParentAndOnlyTheirOwnerDestroysIt) {
  HWND status = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  {
    CWnd first, second;
    ASSERT_TRUE(first.Attach(status));
    ASSERT_TRUE(second.Attach(status));
    // The object attached last is the one a lookup by handle finds. The first one still holds the
    // handle, as its Detach shows.
    EXPECT_EQ(CWnd::FromHandlePermanent(status), &second);
    EXPECT_EQ(first.Detach(), status);
    EXPECT_EQ(second.Detach(), status);
  }
  EXPECT_TRUE(IsWindow(status));  // detached objects leave the window alone
  {
    CWnd owner;
    owner.SubclassWindow(status);
    CWnd other;
    // The window already belongs to owner, so a second subclassing is refused and other holds
    // nothing. When the block ends, only owner destroys the window.
    EXPECT_FALSE(other.SubclassWindow(status));
  }
  EXPECT_FALSE(IsWindow(status));  // an object still holding its window destroys it
}
