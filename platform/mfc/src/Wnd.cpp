// Window objects: the handle maps, subclassing through AfxWndProc, and the
// window operations.
#include <mfc/afxwin.h>

#include <map>
#include <mutex>

// Connects window handles to CWnd objects and routes a subclassed window's messages to them.
// AfxWndProc looks the handle up in the permanent map and calls WindowProc; what that leaves
// unhandled goes to the earlier window procedure or the system default. FromHandle makes temporary
// objects for windows without one; these belong to the temporary map and are deleted when the
// window is destroyed. g_mutex guards both maps and is released before messages run or objects are
// deleted.
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

namespace {
std::recursive_mutex g_mutex;
std::map<HWND, CWnd*> g_permanent;
std::map<HWND, CWnd*> g_temporary;
// Zero until the observer is registered, which is then not repeated.
int g_observer = 0;

// Temporary objects go when their window goes.
void WatchDestruction() {
  if (g_observer) return;
  g_observer = lx4::win32::AddWindowObserver([](lx4::win32::WindowEvent e, HWND h) {
    if (e != lx4::win32::WindowEvent::Destroyed) return;
    CWnd* temp = nullptr;
    {
      std::lock_guard lock(g_mutex);
      auto it = g_temporary.find(h);
      if (it == g_temporary.end()) return;
      temp = it->second;
      g_temporary.erase(it);
    }
    temp->m_hWnd = nullptr;
    delete temp;
  });
}
}  // namespace

CWnd::~CWnd() {
  if (m_hWnd && !temporary_) {
    std::unique_lock lock(g_mutex);
    // Another object may have taken the window over through Attach; the window must then outlive
    // this one.
    bool mine = g_permanent.count(m_hWnd) && g_permanent[m_hWnd] == this;
    lock.unlock();
    // Derived parts are already gone here, so their overrides of WindowProc and PostNcDestroy are
    // not reached.
    if (mine) DestroyWindow();
  }
}

CWnd* PASCAL CWnd::FromHandlePermanent(HWND window) {
  std::lock_guard lock(g_mutex);
  auto it = g_permanent.find(window);
  return it == g_permanent.end() ? nullptr : it->second;
}

// A permanent object wins over a temporary one. A temporary result dies with its window, so the
// pointer must not be kept beyond that.
CWnd* PASCAL CWnd::FromHandle(HWND window) {
  if (!window) return nullptr;
  if (CWnd* p = FromHandlePermanent(window)) return p;
  std::lock_guard lock(g_mutex);
  auto it = g_temporary.find(window);
  if (it != g_temporary.end()) return it->second;
  if (!::IsWindow(window)) return nullptr;
  WatchDestruction();
  auto* temp = new CWnd;
  temp->m_hWnd = window;
  temp->temporary_ = true;
  g_temporary[window] = temp;
  return temp;
}

// A window already standing for another object is taken over, as the
// framework's release build does; the other object then no longer owns it.
BOOL CWnd::Attach(HWND window) {
  if (!window || m_hWnd) return FALSE;
  std::lock_guard lock(g_mutex);
  m_hWnd = window;
  g_permanent[window] = this;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    std::lock_guard lock(g_mutex);
    // A later Attach may have given the entry to another object, which must stay listed.
    auto it = g_permanent.find(h);
    if (it != g_permanent.end() && it->second == this) g_permanent.erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND window) {
  // A window routed through another object already would route to itself.
  if (::GetWindowLongPtrA(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&AfxWndProc)) return FALSE;
  // The object is listed before the procedure is swapped, so the first routed message already
  // finds it.
  if (!Attach(window)) return FALSE;
  m_pfnSuper = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  return TRUE;
}

HWND CWnd::UnsubclassWindow() {
  // Must come before Detach, which clears m_hWnd.
  if (m_hWnd && m_pfnSuper)
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND item = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
  return item ? SubclassWindow(item) : FALSE;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // Kept apart from m_hWnd, which AfxWndProc clears through Detach when a subclassed window is
  // destroyed.
  HWND h = m_hWnd;
  BOOL ok = ::DestroyWindow(h);
  // A window that was not subclassed sends its end to nobody: let go here.
  if (m_hWnd == h && !::IsWindow(h)) {
    Detach();
    PostNcDestroy();
  }
  return ok;
}

BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
void CWnd::SetWindowText(LPCSTR text) { ::SetWindowTextA(m_hWnd, text); }

void CWnd::GetWindowText(CString& text) const {
  // The length leaves out the terminator, so the API is told n + 1; ReleaseBuffer then trims the
  // string if less text arrived.
  int n = ::GetWindowTextLengthA(m_hWnd);
  ::GetWindowTextA(m_hWnd, text.GetBufferSetLength(n), n + 1);
  text.ReleaseBuffer();
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
void CWnd::SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemTextA(m_hWnd, id, text); }

int CWnd::GetDlgItemText(int id, CString& text) const {
  HWND item = ::GetDlgItem(m_hWnd, id);
  // A missing item counts as length 0 and leaves text empty.
  int n = item ? ::GetWindowTextLengthA(item) : 0;
  ::GetDlgItemTextA(m_hWnd, id, text.GetBufferSetLength(n), n + 1);
  text.ReleaseBuffer();
  return text.GetLength();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && OnCommand(wParam, lParam)) return 0;
  return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
  // The low word is the command id, the high word the notification code: 0x00010064 means id 100,
  // code 1.
  return OnCmdMsg(LOWORD(wParam), HIWORD(wParam), nullptr, nullptr);
}

void CWnd::PostNcDestroy() {}

LRESULT CALLBACK AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(window);
  if (!wnd) return ::DefWindowProcA(window, message, wParam, lParam);
  LRESULT result = wnd->WindowProc(message, wParam, lParam);
  // The window's last message. m_pfnSuper has to last until WindowProc is done with it, and
  // PostNcDestroy comes last because wnd may not be touched afterwards; only the saved result is.
  if (message == WM_NCDESTROY) {
    wnd->m_pfnSuper = nullptr;
    wnd->Detach();
    wnd->PostNcDestroy();  // may delete the object
  }
  return result;
}
