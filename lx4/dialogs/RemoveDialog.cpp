// The question before a query range is removed: keep its data or clear it.
#include "lx4/dialogs/RemoveDialog.h"

#include <easel/GUI.h>
#include <wrench/MVTools.h>

namespace {

enum : unsigned short {
    kTemplate = 4572,
    kPicture = 1249,
    kBitmap = 132,
    kKeepRadio = 1260,
    kClearRadio = 1261,
};

} // namespace

LXQueryDirectorRemoveDialog::LXQueryDirectorRemoveDialog(const MVString& description)
    : MVDialog(nullptr, nullptr, TRUE, 0), m_description(description) {
    SetDialogTemplate(kTemplate);
    SetHelpId(41010);
}

LXQueryDirectorRemoveDialog::~LXQueryDirectorRemoveDialog() {
    // The image is made in OnInit and owned by the dialog. Before that the pointer is null, and
    // deleting null does nothing.
    delete m_pImage;
}

MVBool LXQueryDirectorRemoveDialog::OnInit() {
    MVString title;
    title.SPrintf(MVLoadResourceString(4874), m_description);
    SetCaption(title);
    // Binding stops at the first control that fails and the init is given up, because the code
    // below uses the bound pointers without a test.
    if (!BindPushButton(m_pOK, MV_ID_OK, 4880) || !BindPushButton(m_pCancel, MV_ID_CANCEL, 4881) ||
        !BindPushButton(m_pHelp, MV_ID_HELP, 4882) || !BindStaticText(m_pText, 1250, 4875) ||
        !BindRadioButton(m_pKeep, kKeepRadio, 4877) || !BindRadioButton(m_pClear, kClearRadio, 4876) ||
        !BindPicture(m_pPicture, kPicture))
        return FALSE;
    MVEnableScreenUpdate(FALSE);
    // Frees the image of an earlier init before its pointer is overwritten.
    delete m_pImage;
    m_pImage = new MVImage(kBitmap, 1);
    m_pPicture->SetImage(m_pImage, MV_IMAGE_CENTER);
    // Clearing is preselected, in step with m_nChoice, which starts as 1.
    m_pClear->SetCheck(TRUE);
    m_pKeep->SetCheck(FALSE);
    MVEnableScreenUpdate(TRUE);
    return TRUE;
}

// The choice is taken on OK, before the dialog ends. After Cancel GetChoice still gives its
// starting 1, so callers must check how the dialog ended before they read it.
MVBool LXQueryDirectorRemoveDialog::OnControlNotification(MVControlNotification& notification) {
    unsigned short id = notification.GetControlID();
    if (id != MV_ID_OK && id != MV_ID_CANCEL)
        return FALSE;
    if (notification.GetCode() == MV_NOTIFY_CLICKED) {
        if (id == MV_ID_OK)
            m_nChoice = m_pClear->GetCheck() ? 1 : 0;
        EndDialog(id);
    }
    return TRUE;
}
