// MVTabDialog and MVTab: tabs inserted in order, initialised lazily, told the
// closing id; a tab dialog without a template of its own gets the framework's frame
// with OK, Cancel and Help.
#include <easel/Driver.h>
#include <easel/TabDialog.h>

#include <algorithm>

// Holds pointers to its tabs in the order they were inserted, without owning them; when either
// side is destroyed it unlinks itself from the other. Opening the dialog resets the tabs, then
// InitContent shows one, and a tab builds its controls the first time it is shown. User actions
// look for a control in the current tab before the dialog. OK and Cancel are passed to the tabs
// and then end the dialog.
MVTabDialog::MVTabDialog(MVCommandHandler* handler, MVWindow* owner, MVBool modal, long style)
    : MVDialog(handler, owner, modal, style)
{
}

MVTabDialog::MVTabDialog(const MVString& title, MVBool modal, MVCommandHandler* handler, MVWindow* owner,
                         long style, MVBool tabsOnTop, long flags)
    : MVDialog(handler, owner, modal, style), m_tabsOnTop(tabsOnTop != 0), m_flags(flags)
{
    SetCaption(title);
}

// A tab may outlive the dialog, and its destructor calls RemoveTab through m_owner, so the tabs
// are told that the dialog is going.
MVTabDialog::~MVTabDialog()
{
    for (MVTab* t : m_tabs)
        t->Detach();
}

MVTab* MVTabDialog::GetTab(int index) const
{
    if (index < 0 || index >= (int)m_tabs.size())
        return nullptr;
    return m_tabs[index];
}

MVTab* MVTabDialog::FindTabByTemplate(unsigned short templateId) const
{
    for (MVTab* t : m_tabs)
        if (t->GetDialogTemplate() == templateId)
            return t;
    return nullptr;
}

// Refuses null and a tab already inserted; a tab listed twice would be told the closing id twice.
bool MVTabDialog::AddTab(MVTab* tab)
{
    if (!tab || std::find(m_tabs.begin(), m_tabs.end(), tab) != m_tabs.end())
        return false;
    m_tabs.push_back(tab);
    return true;
}

// Removing the current tab leaves none current; no other is shown in its place.
void MVTabDialog::RemoveTab(MVTab* tab)
{
    m_tabs.erase(std::remove(m_tabs.begin(), m_tabs.end(), tab), m_tabs.end());
    if (m_current == tab)
        m_current = nullptr;
}

void MVTabDialog::EndTabs(unsigned short id)
{
    // A copy: a tab's action may not change the order the others are told in.
    std::vector<MVTab*> tabs = m_tabs;
    for (MVTab* t : tabs)
        t->OnAction(id);
}

MVBool MVTabDialog::CreatePlatform()
{
    // Drops controls and failure marks left from an earlier opening, so each tab is built anew.
    for (MVTab* t : m_tabs)
        t->Reset();
    if (GetDialogTemplate() != 0)
        return MVDialog::CreatePlatform();
    // Controls of an earlier opening have to go before the three buttons are added again.
    DestroyControls();
    AddOwnControl(MV_ID_OK, MVControlKind::PushButton, "OK");
    AddOwnControl(MV_ID_CANCEL, MVControlKind::PushButton, "Cancel");
    AddOwnControl(MV_ID_HELP, MVControlKind::PushButton, "Help");
    return TRUE;
}

// The current tab changes only after the new one is initialised, so a failure leaves the former
// one in place.
bool MVTabDialog::ShowTab(MVTab* tab)
{
    if (!tab || !tab->IsAvailable())
        return false;
    if (!tab->IsInitialized() && !tab->Initialize())
        return false;
    m_current = tab;
    return true;
}

void MVTabDialog::SetCurrentTab(MVTab* tab)
{
    if (!tab || std::find(m_tabs.begin(), m_tabs.end(), tab) == m_tabs.end())
        return;
    // Before the dialog is made the tab is only marked: it is initialised first
    // when the dialog opens.
    if (!IsRunning() || IsInitialising()) {
        m_current = tab;
        return;
    }
    // A tab that cannot be initialised is not shown; the current tab stays.
    ShowTab(tab);
}

// Opens on the tab marked by SetCurrentTab or, if that cannot be shown, on the first other tab in
// order that can.
void MVTabDialog::InitContent()
{
    if (m_current && ShowTab(m_current))
        return;
    MVTab* wanted = m_current;
    // Cleared so that the failed tab does not stay current if no other can be shown; wanted keeps
    // it from being tried a second time.
    m_current = nullptr;
    for (MVTab* t : m_tabs)
        if (t != wanted && ShowTab(t))
            return;
}

// An id used both in the current tab and in the dialog means the tab's control.
MVControl* MVTabDialog::FindUserControl(unsigned short id) const
{
    if (m_current)
        if (MVControl* c = m_current->FindControl(id))
            return c;
    return FindControl(id);
}

// A dialog with template 0 has no template of its own to match, so it is known by that of its
// current tab.
bool MVTabDialog::AnswersToTemplate(unsigned short templateId) const
{
    if (templateId != 0 && templateId == GetDialogTemplate())
        return true;
    return m_current && m_current->GetDialogTemplate() == templateId;
}

unsigned long MVTabDialog::GetUserHelpId() const
{
    return m_current && m_current->GetHelpId() != 0 ? m_current->GetHelpId() : GetHelpId();
}

void MVTabDialog::DefaultNotification(MVControlNotification& n)
{
    if (n.GetCode() == MV_NOTIFY_CLICKED && IsRunning() && !IsEnded() &&
        (n.GetControlID() == MV_ID_OK || n.GetControlID() == MV_ID_CANCEL)) {
        // The tabs hear the id while the dialog has not yet ended.
        EndTabs(n.GetControlID());
        EndDialog(n.GetControlID());
        return;
    }
    // Without a current tab that has a help id, the click goes on to MVDialog like other
    // notifications.
    if (n.GetCode() == MV_NOTIFY_CLICKED && n.GetControlID() == MV_ID_HELP && m_current &&
        m_current->GetHelpId() != 0) {
        MVShownEntry e{MVShownEntry::Kind::Help};
        e.id = m_current->GetHelpId();
        e.caption = CaptionText();
        MVRecordShown(e);
        return;
    }
    MVDialog::DefaultNotification(n);
}

MVTab::MVTab(MVCommandHandler* handler, MVTabDialog* owner) : m_handler(handler), m_owner(owner) {}

MVTab::~MVTab()
{
    if (m_owner)
        m_owner->RemoveTab(this);
}

MVBool MVTab::Insert() { return m_owner && m_owner->AddTab(this); }

MVBool MVTab::OnInit() { return TRUE; }
void MVTab::OnAction(unsigned short) {}
MVBool MVTab::PreInitValues() { return TRUE; }
MVBool MVTab::FinishUpdate() { return TRUE; }

void MVTab::Reset()
{
    DestroyControls();
    m_initialized = false;
    m_failed = false;
}

// Builds the controls, then runs PreInitValues, OnInit and FinishUpdate in that order; the first
// to return false stops the rest. Only a tab that passes them all is recorded as shown.
bool MVTab::Initialize()
{
    std::string error;
    if (!CreateControls(error)) {
        MVGetDialogDriver().ReportError(error);
        m_failed = true;
        return false;
    }
    // Set before the three hooks, so they run on a tab that already counts as initialised.
    m_initialized = true;
    if (!PreInitValues() || !OnInit() || !FinishUpdate()) {
        m_failed = true;
        DestroyControls();
        return false;
    }
    MVShownEntry e{MVShownEntry::Kind::Tab};
    e.id = GetDialogTemplate();
    e.caption = m_caption.str();
    MVRecordShown(e);
    return true;
}

MVBool MVTab::RouteNotification(MVControlNotification& n)
{
    if (OnControlNotification(n))
        return TRUE;
    // The tab has had its turn above; the comparison with this keeps a tab that is its own handler
    // from getting the notification twice.
    if (m_handler && m_handler != this && m_handler->OnControlNotification(n))
        return TRUE;
    return FALSE;
}
