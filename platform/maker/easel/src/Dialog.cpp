// MVDialog: creation from its template, the initialisation order, the modal run
// through the dialog driver, and the framework's answers to unhandled notifications.
#include <easel/Dialog.h>
#include <easel/Driver.h>
#include <easel/GUI.h>
#include <plinth/MVModule.h>

#include "DialogFrame.h"
#include "Text.h"

// RunModal creates the controls, runs the initialisation hooks, records the dialog as shown and,
// for a modal dialog, hands control to the driver until EndDialog stores an id. Notifications
// enter through RouteNotification, whose default answer ends the dialog on OK or Cancel. A dialog
// is open while m_running is set and m_ended is not. A modeless dialog skips the driver and can
// stay open after RunModal returns.
MVDialog::MVDialog(MVCommandHandler* handler, MVWindow* owner, MVBool modal, long style)
    : m_handler(handler), m_owner(owner), m_modal(modal != 0), m_style(style)
{
}

MVDialog::~MVDialog()
{
    // Destruction during a run only sets the flags; OnTerminate is not called.
    if (m_running && !m_ended)
        m_ended = true;
    m_running = false;
}

MVBool MVDialog::OnInit() { return TRUE; }
MVBool MVDialog::PreInitValues() { return TRUE; }
MVBool MVDialog::FinishUpdate() { return TRUE; }
MVBool MVDialog::OnSystemClose() { return TRUE; }
void MVDialog::OnTerminate() {}

MVBool MVDialog::CreatePlatform()
{
    std::string error;
    if (!CreateControls(error)) {
        MVGetDialogDriver().ReportError(error);
        return FALSE;
    }
    m_platform = OnCreatePlatform();
    return m_platform != nullptr;
}

void MVDialog::DestroyPlatform()
{
    DestroyControls();
    m_platform = nullptr;
}

// The framework's windows have no handle of the platform's; the dialog itself
// stands for its window.
void* MVDialog::OnCreatePlatform() { return this; }

void MVDialog::BringToFront() {}

// RunModal zeroes both button ids before it creates the platform, so values set before the run are
// lost; set them from the initialisation hooks on.
void MVDialog::SetDefaultPushButton(unsigned short id) { m_defaultButton = id; }
void MVDialog::SetCancelPushButton(unsigned short id) { m_cancelButton = id; }

void MVDialog::SetCaption(const MVString& caption) { MVWindow::SetCaption(caption); }

MVBool MVDialog::GetCaption(MVString& caption) const
{
    if (m_captionSet) {
        caption = m_caption;
        return TRUE;
    }
    if (const MVDialogTemplate* t = MVFindDialogTemplate(GetDialogTemplate())) {
        caption = t->caption;
        return TRUE;
    }
    caption.Empty();
    return FALSE;
}

std::string MVDialog::CaptionText() const
{
    MVString c;
    GetCaption(c);
    return c.str();
}

void MVDialog::Show(MVBool show) { MVWindow::Show(show); }
MVBool MVDialog::IsVisible() const { return MVWindow::IsVisible(); }

void MVDialog::InitContent() {}

// Returns -1 when the dialog cannot start, 0 when a hook refuses, otherwise the closing id; a
// modeless dialog still open gives 1.
int MVDialog::RunModal()
{
    MVDialogDriver& driver = MVGetDialogDriver();
    if (!MVGUIIsInitialized()) {
        driver.ReportError("dialog " + std::to_string(GetDialogTemplate()) +
                           " run before the dialog framework was started");
        return -1;
    }
    if (m_running && !m_ended) {
        driver.ReportError("dialog " + std::to_string(GetDialogTemplate()) + " is already running");
        return -1;
    }
    m_ended = false;
    m_endId = 0;
    m_defaultButton = 0;
    m_cancelButton = 0;
    if (!CreatePlatform())
        return -1;
    m_running = true;
    m_initialising = true;
    // A FALSE stops the later hooks, and the dialog is then torn down without being shown or
    // recorded.
    bool initialised = PreInitValues() && OnInit() && FinishUpdate();
    m_initialising = false;
    if (!initialised) {
        m_running = false;
        m_ended = false;
        DestroyPlatform();
        return 0;
    }
    MVWindow::Show(TRUE);
    MVShownEntry shown{m_modal ? MVShownEntry::Kind::Dialog : MVShownEntry::Kind::Modeless};
    shown.id = GetDialogTemplate();
    shown.caption = CaptionText();
    // Taken before recording, as InitContent and the run may add entries after this one.
    size_t recordIndex = MVGetShownRecord().size();
    MVRecordShown(shown);
    InitContent();
    if (!m_modal)
        return m_ended ? m_endId : 1;

    {
        MVDialogFrame frame(*this);
        // However the run ends (an exception from a handler too), the dialog is left
        // without its window and can be run again.
        struct RunEnd {
            MVDialog& dialog;
            ~RunEnd()
            {
                // runEnd is destroyed before frame, so m_pFrame is cleared while the frame still
                // exists.
                dialog.m_pFrame = nullptr;
                dialog.m_running = false;
            }
        } runEnd{*this};
        m_pFrame = &frame;
        // A hook or InitContent may already have ended the dialog.
        if (!m_ended)
            driver.RunDialog(*this);
        if (!m_ended)
            EndDialog(MV_ID_CANCEL);
    }
    const auto& record = MVGetShownRecord();
    // The entry is matched again in case the record changed during the run; otherwise the answer
    // could land on another entry.
    if (recordIndex < record.size() && record[recordIndex].kind == shown.kind &&
        record[recordIndex].id == shown.id)
        const_cast<MVShownEntry&>(record[recordIndex]).answer = m_endId;
    return m_endId;
}

// The first id wins: OK followed by Cancel stays OK. m_ended is set before OnTerminate, so calling
// EndDialog from there does nothing.
void MVDialog::EndDialog(unsigned short id)
{
    if (m_ended)
        return;
    m_ended = true;
    m_endId = id;
    MVWindow::Show(FALSE);
    if (!m_modal)
        m_running = false;
    OnTerminate();
}

// Null outside the modal run, and so during InitContent and for modeless dialogs.
HWND MVDialog::GetPlatformWindow() const
{
    return m_pFrame ? m_pFrame->m_hWnd : nullptr;
}

MVControl* MVDialog::FindUserControl(unsigned short id) const { return FindControl(id); }

bool MVDialog::AnswersToTemplate(unsigned short templateId) const { return templateId == GetDialogTemplate(); }

// The dialog is asked first, then its handler, then the default. FALSE comes back even when the
// default ended the dialog.
MVBool MVDialog::RouteNotification(MVControlNotification& n)
{
    if (OnControlNotification(n))
        return TRUE;
    if (m_handler && m_handler != this && m_handler->OnControlNotification(n))
        return TRUE;
    DefaultNotification(n);
    return FALSE;
}

void MVDialog::DefaultNotification(MVControlNotification& n)
{
    if (n.GetCode() != MV_NOTIFY_CLICKED || !m_running || m_ended)
        return;
    if (n.GetControlID() == MV_ID_OK || n.GetControlID() == MV_ID_CANCEL) {
        EndDialog(n.GetControlID());
    } else if (n.GetControlID() == MV_ID_HELP) {
        MVShownEntry e{MVShownEntry::Kind::Help};
        e.id = GetHelpId();
        e.caption = CaptionText();
        MVRecordShown(e);
    }
}
