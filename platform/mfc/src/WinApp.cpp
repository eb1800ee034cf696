// The application object: its module, help routing and start and end.
#include "Internal.h"

// Ties the application object to its module state and derives its name and help file from the
// module's path. Construct publishes pointers into the object's own strings, so the destructor
// withdraws them, but only while this object is still the current one.
IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

void CWinApp::Construct(AFX_MODULE_STATE* state, LPCSTR appName) {
  m_pModuleState = state;
  state->m_pCurrentWinApp = this;
  m_hInstance = state->m_hCurrentInstanceHandle;
  std::string path = state->m_strModulePath;
  size_t slash = path.find_last_of('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  // The first dot ends the name: tool.v2.exe gives tool.
  size_t dot = file.find('.');
  m_appName = appName ? appName : file.substr(0, dot);
  m_pszAppName = m_appName.c_str();
  state->m_lpszCurrentAppName = m_pszAppName;
  // Starts at the last slash so that dots in folder names are skipped: /opt/a.b/tool.exe gives
  // /opt/a.b/tool.hlp.
  size_t pathDot = path.find('.', slash == std::string::npos ? 0 : slash);
  m_defaultHelpPath = (pathDot == std::string::npos ? path : path.substr(0, pathDot)) + ".hlp";
  m_pszHelpFilePath = m_defaultHelpPath.c_str();
  lx4::mfc::detail::RegisterAppModule(state);
}

CWinApp::~CWinApp() {
  if (m_pModuleState && m_pModuleState->m_pCurrentWinApp == this) {
    m_pModuleState->m_pCurrentWinApp = nullptr;
    m_pModuleState->m_lpszCurrentAppName = nullptr;
  }
  lx4::mfc::detail::UnregisterAppModule(m_pModuleState);
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::WinHelp(DWORD data, UINT command) {
  // Help opens without an owner when there is no main window.
  HWND owner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  ::WinHelpA(owner, m_pszHelpFilePath, command, data);
}

void CWinApp::OnHelp() { WinHelp(0, HELP_CONTENTS); }
void CWinApp::OnHelpIndex() { WinHelp(0, HELP_INDEX); }
void CWinApp::OnContextHelp() { WinHelp(0, HELP_CONTENTS); }
