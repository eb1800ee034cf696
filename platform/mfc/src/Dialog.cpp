// Modeless dialogs built from templates that the resource side resolves.
#include <mfc/afxwin.h>

#include <mutex>

// Builds modeless dialogs from templates found by an installed resolver, and answers their
// initialisation, help and OK/Cancel messages. Create fails until a resolver is set; it makes a
// hidden window, subclasses it, adds the controls, then sends WM_INITDIALOG, which WindowProc
// turns into OnInitDialog. OK and Cancel end by default in EndDialog, which hides the window but
// keeps it, so another Create on that object returns FALSE.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {
std::mutex g_mutex;
lx4::mfc::DialogTemplateResolver g_resolver;
}  // namespace

namespace lx4::mfc {
void SetDialogTemplateResolver(DialogTemplateResolver resolver) {
  std::lock_guard lock(g_mutex);
  g_resolver = std::move(resolver);
}
}  // namespace lx4::mfc

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCEA(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent) {}

CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

BOOL CDialog::Create(UINT templateId, CWnd* parent) { return Create(MAKEINTRESOURCEA(templateId), parent); }

BOOL CDialog::Create(LPCSTR templateName, CWnd* parent) {
  if (m_hWnd || !templateName) return FALSE;
  lx4::mfc::DialogTemplateResolver resolver;
  {
    // Copied under the lock and called after it, so a resolver may itself call
    // SetDialogTemplateResolver without deadlock.
    std::lock_guard lock(g_mutex);
    resolver = g_resolver;
  }
  lx4::mfc::DialogTemplate t;
  if (!resolver || !resolver(AfxGetResourceHandle(), templateName, t)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return FALSE;
  }
  // Only the pointer is kept, so a string name must outlive its use here.
  m_lpszTemplateName = templateName;
  if (IS_INTRESOURCE(templateName)) m_nIDHelp = static_cast<UINT>(reinterpret_cast<uintptr_t>(templateName));
  m_pParentWnd = parent;
  // Visibility waits until the controls exist and OnInitDialog has run.
  DWORD style = t.style & ~WS_VISIBLE;
  if (!(style & WS_CHILD)) style |= WS_POPUP;
  HWND window = ::CreateWindowExA(0, "#32770", t.caption.c_str(), style, t.x, t.y, t.cx, t.cy,
                                  parent ? parent->m_hWnd : nullptr, nullptr, AfxGetInstanceHandle(), nullptr);
  if (!window) return FALSE;
  SubclassWindow(window);
  for (const auto& c : t.controls) {
    HWND control = ::CreateWindowExA(0, c.className.c_str(), c.text.c_str(), c.style | WS_CHILD, c.x, c.y, c.cx,
                                     c.cy, window, reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)),
                                     AfxGetInstanceHandle(), nullptr);
    if (!control) {
      DestroyWindow();
      // Set after DestroyWindow, which could overwrite the last error.
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return FALSE;
    }
  }
  SendMessage(WM_INITDIALOG, 0, 0);
  // OnInitDialog may have destroyed the window, so m_hWnd is tested again; Create then returns
  // FALSE.
  if (m_hWnd && (t.style & WS_VISIBLE)) ShowWindow(SW_SHOW);
  return m_hWnd != nullptr;
}

int CDialog::DoModal() {
  SetLastError(ERROR_NOT_SUPPORTED);
  return -1;
}

void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  if (m_hWnd) ShowWindow(SW_HIDE);
}

BOOL CDialog::OnInitDialog() { return TRUE; }
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog();
  if (message == WM_HELP) {
    CWinApp* app = m_pModuleState ? m_pModuleState->m_pCurrentWinApp : AfxGetApp();
    if (m_nIDHelp == 0 || !app) return FALSE;
    // WinHelp runs under the dialog's own module state, and the caller's is restored afterwards.
    AFX_MODULE_STATE* previous = AfxSetModuleState(m_pModuleState);
    app->WinHelp(m_nIDHelp, HELP_CONTEXT);
    AfxSetModuleState(previous);
    return TRUE;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  // The high word is the notification code: 0x00000001 reaches OnOK, 0x00010001 does not.
  if (HIWORD(wParam) != 0) return FALSE;
  if (LOWORD(wParam) == IDOK) { OnOK(); return TRUE; }
  if (LOWORD(wParam) == IDCANCEL) { OnCancel(); return TRUE; }
  return FALSE;
}
