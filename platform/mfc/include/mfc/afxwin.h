// The framework's window side: command targets with message maps, the
// application object, windows and modeless dialogs built from templates.
#pragma once

#include <mfc/afx.h>

#include <functional>

class CCmdTarget;
class CCmdUI;
class CWnd;

// ---- message maps -----------------------------------------------------------

typedef void (CCmdTarget::*AFX_PMSG)();

enum AfxSig : UINT_PTR {
  AfxSig_end = 0,
  AfxSig_vv,      // void (void)
  AfxSig_vCmdUI,  // void (CCmdUI*)
};

#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;
  UINT nID;
  UINT nLastID;
  UINT_PTR nSig;
  AFX_PMSG pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP*(PASCAL* pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                               \
 protected:                                                 \
  static const AFX_MSGMAP* PASCAL GetThisMessageMap();      \
  const AFX_MSGMAP* GetMessageMap() const override;         \
                                                            \
 public:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                     \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap() {                         \
    typedef baseClass TheBaseClass;                                                \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                 \
  {0, 0, 0, 0, AfxSig_end, (AFX_PMSG)0}                                   \
  }                                                                       \
  ;                                                                       \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, \
                                        &_messageEntries[0]};             \
  return &messageMap;                                                     \
  }

// The handler is named with its class: ON_COMMAND(ID_HELP, CWinApp::OnHelp).
#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, CN_COMMAND, (WORD)(id), (WORD)(id), AfxSig_vv, static_cast<AFX_PMSG>(&memberFxn)},

// Update handlers are kept under the common entry type and called back with
// their own signature (AfxSig_vCmdUI).
template <class T>
inline AFX_PMSG AfxCmdUIHandler(void (T::*handler)(CCmdUI*)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
  return reinterpret_cast<AFX_PMSG>(static_cast<void (CCmdTarget::*)(CCmdUI*)>(handler));
#pragma GCC diagnostic pop
}
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                 \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI, (WORD)(id), (WORD)(id), AfxSig_vCmdUI, \
   AfxCmdUIHandler(&memberFxn)},

#define ID_HELP_INDEX 0xE142
#define ID_HELP_FINDER 0xE143
#define ID_HELP_USING 0xE144
#define ID_CONTEXT_HELP 0xE145
#define ID_HELP 0xE146
#define ID_DEFAULT_HELP 0xE147

// What an update handler decided for a command (recorded, so that the caller
// can read it back).
class CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  virtual void SetText(LPCSTR text);
  // Routes the update to the target; with no handler and disableIfNoHandler,
  // the command is disabled. TRUE when a handler ran.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

  UINT m_nID = 0;
  UINT m_nIndex = 0;
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bEnabled = FALSE;
  int m_nCheck = 0;
  CString m_strText;
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
  ~CCmdTarget() override = default;

  // Finds the handler of a command (nCode CN_COMMAND) or of its update
  // (CN_UPDATE_COMMAND_UI, pExtra the CCmdUI*) in this class's map and its
  // bases' maps, and runs it. TRUE when one ran.
  virtual BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo);
  // The interface an object factory hands out for this object (with a
  // reference added), or null when the object exposes none.
  virtual LPUNKNOWN GetInterface(REFIID iid);

  static const AFX_MSGMAP* PASCAL GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// ---- the application object -------------------------------------------------

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  // Inline so that the application belongs to the module that defines it.
  explicit CWinApp(LPCSTR appName = nullptr) { Construct(AfxGetStaticModuleState(), appName); }
  ~CWinApp() override;

  virtual BOOL InitInstance();  // TRUE
  virtual int ExitInstance();   // 0
  // Asks for help from the file m_pszHelpFilePath names (WinHelpA).
  virtual void WinHelp(DWORD data, UINT command = HELP_CONTEXT);

  void OnHelp();         // help contents
  void OnHelpIndex();    // help index
  void OnContextHelp();  // help on the current context (contents: no context mode here)

  LPCSTR m_pszAppName = nullptr;
  // Owned by whoever set it; the default names the module's file with ".hlp".
  LPCSTR m_pszHelpFilePath = nullptr;
  HINSTANCE m_hInstance = nullptr;
  CWnd* m_pMainWnd = nullptr;

  DECLARE_MESSAGE_MAP()

 private:
  void Construct(AFX_MODULE_STATE* state, LPCSTR appName);
  AFX_MODULE_STATE* m_pModuleState = nullptr;
  std::string m_appName;
  std::string m_defaultHelpPath;
};

// The application of the current module state (null for a module without one).
CWinApp* AfxGetApp();

// Loads a library built on the framework and runs its application's
// InitInstance; AfxFreeLibrary runs ExitInstance first, then unloads.
HINSTANCE AfxLoadLibrary(LPCSTR path);
BOOL AfxFreeLibrary(HINSTANCE library);

// ---- windows ----------------------------------------------------------------

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
 public:
  CWnd() = default;
  ~CWnd() override;  // destroys a window it still holds

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // The permanent object of a window, else a temporary one that lives until
  // the window is destroyed. Null for null.
  static CWnd* PASCAL FromHandle(HWND window);
  static CWnd* PASCAL FromHandlePermanent(HWND window);
  BOOL Attach(HWND window);  // the object stands for the window from now on
  HWND Detach();
  // Attaches to the control and routes its messages through this object.
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  BOOL SubclassWindow(HWND window);
  HWND UnsubclassWindow();

  virtual BOOL DestroyWindow();
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  void SetWindowText(LPCSTR text);
  void GetWindowText(CString& text) const;
  int GetDlgCtrlID() const;
  CWnd* GetParent() const;
  CWnd* GetDlgItem(int id) const;
  void SetDlgItemText(int id, LPCSTR text);
  int GetDlgItemText(int id, CString& text) const;
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  HWND m_hWnd = nullptr;

 protected:
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // Called after the window is gone; the default does nothing.
  virtual void PostNcDestroy();

  WNDPROC m_pfnSuper = nullptr;

 private:
  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  bool temporary_ = false;
};

LRESULT CALLBACK AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- dialogs ----------------------------------------------------------------

namespace lx4::mfc {
// Dialog templates come from the resource side, which installs a resolver.
struct DialogControlTemplate {
  int id = 0;
  std::string className;  // "STATIC", "BUTTON", "EDIT", "msctls_progress32", ...
  std::string text;
  DWORD style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
};
struct DialogTemplate {
  std::string caption;
  DWORD style = 0;  // WS_VISIBLE makes a modeless dialog visible at creation
  int x = 0, y = 0, cx = 0, cy = 0;
  std::vector<DialogControlTemplate> controls;
};
// templateName is an integer id when IS_INTRESOURCE(templateName). False when unknown.
using DialogTemplateResolver =
    std::function<bool(HINSTANCE resources, LPCSTR templateName, DialogTemplate& out)>;
void SetDialogTemplateResolver(DialogTemplateResolver resolver);
}  // namespace lx4::mfc

// Modeless dialogs: Create builds the dialog window (class "#32770") and its
// controls from the template, then sends WM_INITDIALOG (OnInitDialog). The
// host watches dialogs and their progress controls through
// lx4::win32::AddWindowObserver.
class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  explicit CDialog(LPCSTR templateName, CWnd* parent = nullptr);

  // FALSE when the template is unknown or the window cannot be made.
  virtual BOOL Create(LPCSTR templateName, CWnd* parent = nullptr);
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  // Modal runs belong to the maker's dialog framework; here DoModal fails (-1).
  virtual int DoModal();
  void EndDialog(int result);  // a modeless dialog is hidden

  virtual BOOL OnInitDialog();  // TRUE
  virtual void OnOK();          // EndDialog(IDOK)
  virtual void OnCancel();      // EndDialog(IDCANCEL)

  LPCSTR m_lpszTemplateName = nullptr;
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;
  int m_nModalResult = -1;
  // The module the dialog was made in: its application answers the dialog's help
  // (WM_HELP asks it for help at m_nIDHelp), whichever module is current then.
  AFX_MODULE_STATE* m_pModuleState = AfxGetModuleState();

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

#include <mfc/afxcmn.h>
