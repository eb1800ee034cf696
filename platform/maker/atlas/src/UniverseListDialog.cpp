// The universe list: the user's universes as the universe manager last read them,
// shown read-only with the description of the one selected.
#include <atlas/MVUniverseListDialog.h>

#include <lathe/MVUniverseInfo.h>
#include <lathe/MVUserUniverseManager.h>
#include <plinth/MVModule.h>

namespace {

enum : unsigned short { kList = 100, kDescriptionLabel = 101, kDescription = 102 };
enum : unsigned long {
    kCaptionString = 7351,
    kNameTitleString = 7352,
    kDomainTitleString = 7353,
    kStateTitleString = 7354,
    kDescriptionLabelString = 7355,
    kCloseString = 7356,
    kPersonalString = 7357,
    kFirstStateString = 7360,  // states 0 to 5
};

MVString Text(unsigned long id)
{
    // The lookup's result is not passed on: a missing column title or state name does not stop the
    // dialog, while OnInit does check the caption.
    MVString text;
    MVFindResourceString(id, text);
    return text;
}

MVString StateText(int state)
{
    // State 3 takes string 7363; a number outside 0 to 5, such as 6, is shown as its digits.
    return state >= 0 && state <= 5 ? Text(kFirstStateString + unsigned(state)) : MVString::FromLong(state);
}

}  // namespace

MVUniverseListDialog::MVUniverseListDialog(MVUserUniverseManager* manager, MVBusClient* client)
    : MVDialog(nullptr, nullptr, TRUE, 0), m_manager(manager), m_client(client)
{
    SetDialogTemplate(MV_UNIVERSE_LIST_TEMPLATE);
}

MVUniverseListDialog::~MVUniverseListDialog() = default;

MVBool MVUniverseListDialog::OnInit()
{
    MVPushButton* close = nullptr;
    MVStaticText* label = nullptr;
    MVString caption;
    // The manager is tested first because the list and the description are both read through it.
    // Each control must be bound before the code below uses it, and the first failure ends the
    // chain and the initialisation.
    if (m_manager == nullptr || !MVFindResourceString(kCaptionString, caption) ||
        !BindColumnList(m_list, kList) || !BindStaticText(label, kDescriptionLabel, kDescriptionLabelString) ||
        !BindStaticText(m_description, kDescription) || !BindPushButton(close, MV_ID_OK, kCloseString))
        return FALSE;
    SetCaption(caption);
    m_list->AddColumn(Text(kNameTitleString), 50);
    m_list->AddColumn(Text(kDomainTitleString), 30);
    m_list->AddColumn(Text(kStateTitleString), 20);
    if (MVUniverseInfoList* universes = m_manager->GetUniverseList()) {
        for (int i = 0; i < universes->GetSize(); ++i) {
            MVUniverseInfo* info = universes->GetAt(i);
            // A universe without a long name is listed under its universe name, so the first
            // column still identifies it.
            long row = m_list->AddRow(info->GetLongName().IsEmpty() ? info->GetUniverseName() : info->GetLongName());
            m_list->SetRowText(row, 1, info->IsPersonal() ? Text(kPersonalString) : info->GetDomainName());
            m_list->SetRowText(row, 2, StateText(info->GetState()));
            // The row carries the universe's index in the manager's list, and ShowDescription goes
            // by this value, not by the row's position.
            m_list->SetRowData(row, intptr_t(i));
        }
    }
    // With no universes, -1 is passed in place of a row, and ShowDescription then clears the text.
    m_list->SelectRow(m_list->GetRowCount() > 0 ? 0 : -1);
    // Called directly, so the first description does not depend on SelectRow raising a
    // notification.
    ShowDescription();
    // Close is both the default and the cancel button, so either way of leaving ends with
    // MV_ID_OK.
    SetDefaultPushButton(MV_ID_OK);
    SetCancelPushButton(MV_ID_OK);
    return TRUE;
}

void MVUniverseListDialog::ShowDescription()
{
    long row = m_list->GetSelectedRow();
    // The list is fetched again here and not kept in a member. The stored index fits it as long as
    // the manager's list has not been read anew since OnInit, which is why the caller brackets the
    // dialog with BeginUse and EndUse.
    MVUniverseInfoList* universes = m_manager->GetUniverseList();
    MVUniverseInfo* info = row >= 0 && universes ? universes->GetAt(int(m_list->GetRowData(row))) : nullptr;
    m_description->SetText(info ? info->GetDescription() : MVString());
}

MVBool MVUniverseListDialog::OnControlNotification(MVControlNotification& notification)
{
    // Handled notifications return TRUE; the rest fall through to FALSE.
    if (notification.GetControlID() == kList && notification.GetCode() == MV_NOTIFY_ROW_SELECTION_CHANGED) {
        ShowDescription();
        return TRUE;
    }
    if (notification.GetControlID() == MV_ID_OK && notification.GetCode() == MV_NOTIFY_CLICKED) {
        EndDialog(MV_ID_OK);
        return TRUE;
    }
    return FALSE;
}
