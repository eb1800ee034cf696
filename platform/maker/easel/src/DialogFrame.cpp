// A running dialog's platform window, the application's main window for the time of
// the run.
#include "DialogFrame.h"

#include <easel/Dialog.h>

// Opens a zero-sized popup for the running dialog, makes it the application's main window, and
// gives the previous main window back on destruction.
MVDialogFrame::MVDialogFrame(MVDialog& dialog) : m_dialog(dialog)
{
    m_nIDHelp = dialog.GetUserHelpId();
    HWND window = ::CreateWindowExA(0, "#32770", dialog.CaptionText().c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, AfxGetInstanceHandle(), nullptr);
    // Without a window m_pApp stays null, so the destructor restores nothing.
    if (!window)
        return;
    SubclassWindow(window);
    m_pApp = AfxGetApp();
    if (m_pApp) {
        m_pPreviousMain = m_pApp->m_pMainWnd;
        m_pApp->m_pMainWnd = this;
    }
}

MVDialogFrame::~MVDialogFrame()
{
    // Restores only while this frame is still the main window, so a later replacement is kept.
    if (m_pApp && m_pApp->m_pMainWnd == this)
        m_pApp->m_pMainWnd = m_pPreviousMain;
    if (m_hWnd)
        DestroyWindow();
}

LRESULT MVDialogFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HELP)
        m_nIDHelp = m_dialog.GetUserHelpId();
    return CDialog::WindowProc(message, wParam, lParam);
}
