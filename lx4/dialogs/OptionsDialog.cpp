// The options dialog: makes its tabs, inserts them in the order General, Directories,
// Nimbrel, and tells them the closing button so that only OK writes.
#include "lx4/dialogs/OptionsDialog.h"

#include "lx4/dialogs/NimbrelTab.h"
#include "lx4/dialogs/OptionsDialogDirectories.h"
#include "lx4/dialogs/OptionsDialogGeneral.h"
#include "lx4/settings/LXOptions.h"

#include <easel/GUI.h>
#include <wrench/MVTools.h>

namespace {

// These numbers name the dialog templates of two tabs only. The Nimbrel tab is given neither
// template nor title by this dialog.
enum : unsigned short {
    kGeneralTemplate = 4505,
    kDirectoriesTemplate = 4504,
};

enum : unsigned long {
    kTextTitle = 4709,
    kTextGeneralTab = 4711,
    kTextDirectoriesTab = 4731,
    kTextOK = 4880,
    kTextCancel = 4881,
    kTextHelp = 4882,
};

} // namespace

// In query mode the General and Directories pointers stay null, so code that walks the tabs has to
// test each one. The tabs are only made here; OnInit inserts them.
LXOptionDialog::LXOptionDialog(MVBusClient* busClient, LXOptions* options, MVBool queryMode)
    : MVTabDialog(MVLoadResourceString(kTextTitle), TRUE, nullptr, nullptr, 0, TRUE, 0), m_pOptions(options),
      m_bQueryMode(queryMode)
{
    // This has to come before the tabs are made, because each of them receives m_pOptions in its
    // constructor. The ownership flag is set here alone, so options passed in by a caller are left
    // to that caller.
    if (!m_pOptions) {
        m_pOptions = new LXOptions(nullptr, FALSE);
        m_bOwnsOptions = TRUE;
    }
    if (!m_bQueryMode) {
        m_pGeneralTab = new LXOptionsTabGeneral(busClient, m_pOptions, this, this);
        m_pGeneralTab->SetDialogTemplate(kGeneralTemplate);
        m_pGeneralTab->SetTitle(MVLoadResourceString(kTextGeneralTab));
        m_pDirectoriesTab = new LXOptionsTabDirectories(m_pOptions, this, this);
        m_pDirectoriesTab->SetDialogTemplate(kDirectoriesTemplate);
        m_pDirectoriesTab->SetTitle(MVLoadResourceString(kTextDirectoriesTab));
    }
    // The Nimbrel tab edits the process-wide strategy, or in query mode one range's.
    m_pNimbrelTab = new LXOptionsTabNimbrel(m_pOptions, this, this, m_bQueryMode ? FALSE : TRUE, FALSE);
}

LXOptionDialog::~LXOptionDialog()
{
    // The tabs go first because they were given the options pointer. In query mode two of these
    // are null, which delete accepts.
    delete m_pGeneralTab;
    delete m_pDirectoriesTab;
    delete m_pNimbrelTab;
    if (m_bOwnsOptions)
        delete m_pOptions;
}

MVBool LXOptionDialog::OnInit()
{
    // The first button that cannot be bound ends the start-up before any tab is inserted.
    if (!BindPushButton(m_pOK, MV_ID_OK, kTextOK) || !BindPushButton(m_pCancel, MV_ID_CANCEL, kTextCancel) ||
        !BindPushButton(m_pHelp, MV_ID_HELP, kTextHelp))
        return FALSE;
    MVEnableScreenUpdate(FALSE);
    // The casts give the braced list a single element type, since the three pointers are of
    // different classes.
    for (LXOptionsTab* tab : {(LXOptionsTab*)m_pGeneralTab, (LXOptionsTab*)m_pDirectoriesTab, (LXOptionsTab*)m_pNimbrelTab})
        if (tab)
            tab->Insert();
    MVEnableScreenUpdate(TRUE);
    return TRUE;
}

MVBool LXOptionDialog::OnControlNotification(MVControlNotification& notification)
{
    unsigned short id = notification.GetControlID();
    if (notification.GetCode() == MV_NOTIFY_CLICKED && (id == MV_ID_OK || id == MV_ID_CANCEL)) {
        // The tabs must hear of the button before the dialog ends, since their OnAction reads the
        // check boxes and edit text.
        EndTabs(id);
        EndDialog(id);
        return TRUE;
    }
    // Everything else, a click on Help included, is reported as not handled.
    return FALSE;
}
