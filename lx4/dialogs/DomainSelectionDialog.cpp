// The domain selection dialog: one row per universe of the wanted name (long name,
// domain, universe name, state); OK keeps the selected row's domain.
#include "lx4/dialogs/DomainSelectionDialog.h"

#include <lathe/MVUniverseInfo.h>
#include <wrench/MVTools.h>

namespace {

enum : unsigned short {
    kTemplate = 4587,
    kLabel = 1311,
    kList = 1310,
};
enum : unsigned long {
    kHelpId = 41029,
    kCaption = 4878,
    kLabelText = 4879,
    kOKText = 4880,
    kHelpText = 4882,
    // The column titles have consecutive ids from here on, so column 3 takes 4675 + 3 = 4678.
    kFirstColumnTitle = 4675,
};

const int kColumnWidths[4] = {40, 20, 20, 20};

} // namespace

// The list is kept by reference and read in OnInit(), so it and its entries must still exist when
// the dialog opens.
LXDomainSelectionDialog::LXDomainSelectionDialog(const MVObList& universes)
    : MVDialog(nullptr, nullptr, TRUE, 0), m_universes(universes)
{
    SetDialogTemplate(kTemplate);
    SetHelpId(kHelpId);
}

// State 0 gives an empty text, and a value outside 0 to 5 falls back to id 4674. The ids do not
// follow the order of the states (4 gives 4673, 5 gives 4671), so they cannot be computed from the
// state.
MVString LXDomainSelectionDialog::StateText(int state)
{
    unsigned long id = 4674;
    switch (state) {
    case 0:
        return MVString();
    case 1:
        id = 4668;
        break;
    case 2:
        id = 4669;
        break;
    case 3:
        id = 4670;
        break;
    case 4:
        id = 4673;
        break;
    case 5:
        id = 4671;
        break;
    default:
        break;
    }
    return MVLoadResourceString(id);
}

MVBool LXDomainSelectionDialog::OnInit()
{
    SetCaption(MVLoadResourceString(kCaption));
    if (!BindPushButton(m_pOK, MV_ID_OK, kOKText) || !BindPushButton(m_pHelp, MV_ID_HELP, kHelpText) ||
        !BindStaticText(m_pLabel, kLabel, kLabelText) || !BindColumnList(m_pList, kList))
        return FALSE;
    for (int column = 0; column < 4; ++column)
        m_pList->AddColumn(MVLoadResourceString(kFirstColumnTitle + column), kColumnWidths[column]);
    for (MVPosition pos = m_universes.GetHeadPosition(); pos;) {
        const auto* info = static_cast<const MVUniverseInfo*>(m_universes.GetNext(pos));
        long row = m_pList->AddRow(info->GetLongName());
        m_pList->SetRowText(row, 1, info->GetDomainName());
        m_pList->SetRowText(row, 2, info->GetUniverseName());
        m_pList->SetRowText(row, 3, StateText(info->GetState()));
    }
    // An empty list selects -1. TakeSelection() is called directly, so the domain and the OK
    // button are set up without relying on a notification.
    m_pList->SelectRow(m_pList->GetRowCount() > 0 ? 0 : -1);
    TakeSelection();
    return TRUE;
}

// Copies the domain out of column 1, where OnInit() put it. Without a selected row m_domain stays
// as it was and OK is disabled.
void LXDomainSelectionDialog::TakeSelection()
{
    long row = m_pList->GetSelectedRow();
    if (row >= 0)
        m_domain = m_pList->GetRowText(row, 1);
    m_pOK->Enable(row >= 0 ? TRUE : FALSE);
}

MVBool LXDomainSelectionDialog::OnControlNotification(MVControlNotification& notification)
{
    if (notification.GetControlID() == kList && notification.GetCode() == MV_NOTIFY_ROW_SELECTION_CHANGED) {
        TakeSelection();
        return TRUE;
    }
    // The list is not read here, because TakeSelection() stored the domain at the last selection
    // change.
    if (notification.GetControlID() == MV_ID_OK && notification.GetCode() == MV_NOTIFY_CLICKED) {
        EndDialog(1);
        return TRUE;
    }
    return MVDialog::OnControlNotification(notification);
}
