// The add-in's framework application object, the guard every exported function enters
// under, and the class-level allocation through the foundation heap.
#pragma once

#include <mfc/afxwin.h>
#include <plinth/MVAlloc.h>

// Every exported function switches the framework's module state to the add-in's own
// and restores the previous one on every exit, exceptions included.
#define LX_ENTRY_GUARD() AFX_MANAGE_STATE(AfxGetStaticModuleState())

// Class-level new and delete through the foundation heap, so that objects the maker's
// libraries free and objects they make share one heap with the add-in's. The heap
// answers null when exhausted, so a new-expression of such a class yields null.
#define LX_DECLARE_FOUNDATION_ALLOC()                                            \
    static void* operator new(size_t size) noexcept { return MVAlloc(size); }    \
    static void operator delete(void* p) noexcept { MVFree(p); }

class CLXAddinApp : public CWinApp {
public:
    CLXAddinApp();
    ~CLXAddinApp() override;

    BOOL InitInstance() override;
    // Finds the help file of the help id through the configuration library and makes
    // it the application's help file; an unknown id keeps the previous one.
    void WinHelp(DWORD data, UINT command = HELP_CONTEXT) override;

    // The sheet-event workers: the activation pass tracks the active workbook, the
    // toolbar and the commands-disabled flag (0, or -5 after an exception); the
    // deactivation pass notes a closed workbook and sets the workbook timer (0, or the
    // C API's code when Excel's time cannot be read).
    int HandleSheetActivate();
    int HandleSheetDeactivate();

    // The workbook tracking of the sheet-event workers.
    int m_nLastWorkbookCount = 0;
    int m_bWorkbookChanged = 1;

    DECLARE_MESSAGE_MAP()

private:
    void OnUpdateHelp(CCmdUI* cmdUI);
};

// The add-in's one application object.
extern CLXAddinApp theApp;

// The help file path that WinHelp last set (at most 255 characters).
const char* LXGetHelpFilePath();
