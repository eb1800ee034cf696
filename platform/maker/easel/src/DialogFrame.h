// The platform window of a dialog while it runs modally: a framework dialog window
// that the application takes as its main window, so that keys pressed over the
// dialog (F1 for its help) reach whoever watches the application's main window.
#pragma once

#include <mfc/afxwin.h>

class MVDialog;

class MVDialogFrame : public CDialog {
public:
    explicit MVDialogFrame(MVDialog& dialog);
    ~MVDialogFrame() override;

protected:
    // Help is asked at the help id the dialog shows now (a tab dialog's current tab).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    MVDialog& m_dialog;
    CWinApp* m_pApp = nullptr;
    CWnd* m_pPreviousMain = nullptr;
};
