// The universe selection dialog: lists the user's universes from the manager's cache,
// proposes a numbered query name, checks the name as it is typed and keeps the
// cleaned name, the comment and the chosen universe on OK.
#include "lx4/dialogs/UniverseSelectionDialog.h"

#include "lx4/addin/Manager.h"
#include "lx4/dialogs/DomainSelectionDialog.h"
#include "lx4/settings/LXOptions.h"

#include <easel/GUI.h>
#include <wrench/MVTools.h>

#include <cstdio>

namespace {

enum : unsigned short {
    kTemplate = 4501,
    kIntroLabel = 1000,
    kDescriptionLabel = 1002,
    kListLabel = 1001,
    kNameLabel = 1008,
    kCommentLabel = 1010,
    kDescription = 1006,
    kName = 1009,
    kComment = 1011,
    kList = 1003,
    kPicture = 1007,
    kBitmap = 4558,
};

enum : unsigned long {
    kHelpId = 40961,
    kTextCaption = 4662,
    kTextNamePrefix = 4702,
    kTextComment = 4703,
    kTextFirstColumn = 4675,
};

// One width for each column that FillList adds. A fifth column needs a width here, a higher loop
// bound there and a caption numbered right after the others.
const int kColumnWidths[4] = {40, 20, 20, 20};
const int kNothingSelected = 6;

// Numbers the proposed query names for the life of the process; only a new query
// that was really asked for (OK) takes a number.
unsigned int s_queryCounter = 1;

} // namespace

LXUniverseSelectionDialog::LXUniverseSelectionDialog(LXOptions* options, MVUserUniverseManager* universeManager,
                                                     MVBusClient* busClient)
    : MVDialog(nullptr, nullptr, TRUE, 0), m_pOptions(options), m_pUniverseManager(universeManager),
      m_pBusClient(busClient)
{
    SetDialogTemplate(kTemplate);
    SetHelpId(kHelpId);
}

LXUniverseSelectionDialog::~LXUniverseSelectionDialog() { delete m_pImage; }

// Works on a copy, because NormalizeQueryName takes the name by reference and the typed text must
// stay as it is. ShowButtons asks this to enable OK; the OK click then normalizes again with 1 to
// get the cleaned name.
bool LXUniverseSelectionDialog::IsAcceptableQueryName(const MVString& name)
{
    if (name.IsEmpty())
        return false;
    MVString copy(name);
    return LXManager::NormalizeQueryName(copy, 0) == 1;
}

// The chain stops at the first control that cannot be bound and leaves the later pointers null, so
// OnInit must give up on FALSE before it uses them.
MVBool LXUniverseSelectionDialog::BindControls()
{
    return BindPushButton(m_pOK, MV_ID_OK, 4880) && BindPushButton(m_pCancel, MV_ID_CANCEL, 4881) &&
           BindPushButton(m_pHelp, MV_ID_HELP, 4882) && BindStaticText(m_pIntroLabel, kIntroLabel, 4667) &&
           BindStaticText(m_pDescriptionLabel, kDescriptionLabel, 4666) &&
           BindStaticText(m_pListLabel, kListLabel, 4663) && BindStaticText(m_pNameLabel, kNameLabel, 4664) &&
           BindStaticText(m_pCommentLabel, kCommentLabel, 4665) && BindEditBox(m_pDescription, kDescription) &&
           BindEditBox(m_pName, kName) && BindEditBox(m_pComment, kComment) && BindColumnList(m_pList, kList) &&
           BindPicture(m_pPicture, kPicture);
}

MVBool LXUniverseSelectionDialog::OnInit()
{
    // The cache is refreshed before FillList reads it, since the rows keep positions in that
    // cache.
    if (g_pLXManager)
        g_pLXManager->RefreshUniverses();
    SetCaption(MVLoadResourceString(kTextCaption));
    if (!BindControls())
        return FALSE;

    // The largest 32-bit number, 4294967295, takes 10 digits and the closing zero, so 16
    // characters are enough. The counter is only read here: a first dialog proposes 1, after a
    // cancel the next one proposes 1 again, and after an OK it proposes 2.
    char number[16];
    std::snprintf(number, sizeof number, "%u", s_queryCounter);
    // The name must be set before FillList, which ends in ShowButtons and has the name tested
    // there.
    m_pName->SetText(MVLoadResourceString(kTextNamePrefix) + MVString(number));
    m_pComment->SetText(MVLoadResourceString(kTextComment));
    delete m_pImage;
    m_pImage = new MVImage(kBitmap, 1);
    m_pPicture->SetImage(m_pImage, MV_IMAGE_CENTER);

    // Only a starting value: ShowButtons moves the default to Cancel while OK is disabled.
    SetDefaultPushButton(MV_ID_OK);
    SetCancelPushButton(MV_ID_CANCEL);

    m_selectedUniverse = nullptr;
    FillList();
    SelectStartRow();
    return TRUE;
}

// Adds one row for each universe in the cache, with drawing switched off meanwhile. Without a
// manager the list gets no rows, and the closing TakeSelection still brings the description and
// the buttons into step.
void LXUniverseSelectionDialog::FillList()
{
    MVEnableScreenUpdate(FALSE);
    if (m_pList->GetColumnCount() == 0)
        for (int column = 0; column < 4; ++column)
            m_pList->AddColumn(MVLoadResourceString(kTextFirstColumn + column), kColumnWidths[column]);
    if (g_pLXManager) {
        for (MVPosition pos = g_pLXManager->GetFirstUniverse(); pos; pos = g_pLXManager->GetNextUniverse(pos)) {
            long row = m_pList->AddRow(g_pLXManager->GetUniverseLongName(pos));
            m_pList->SetRowText(row, 1, g_pLXManager->GetUniverseDomain(pos));
            m_pList->SetRowText(row, 2, g_pLXManager->GetUniverseName(pos));
            // This position is the only link from a row back to its universe; TakeSelection reads
            // it again.
            m_pList->SetRowData(row, (intptr_t)pos);
            m_pList->SetRowText(row, 3, LXDomainSelectionDialog::StateText(g_pLXManager->GetUniverseStatus(pos)));
        }
    }
    MVEnableScreenUpdate(TRUE);
    TakeSelection();
}

// Without a default universe in the options the first row is selected and the list gets the focus;
// with one, its row is selected and the focus goes to the name, as the universe is already
// settled. With five rows and the default in row 3, row 3 is taken; if it is not found, row 0; in
// an empty list -1, which selects nothing.
void LXUniverseSelectionDialog::SelectStartRow()
{
    long first = m_pList->GetRowCount() > 0 ? 0 : -1;
    if (!m_pOptions || !m_pOptions->GetDataUseDefaultUniverse()) {
        m_pList->SelectRow(first);
        SetFocusId(kList);
    } else {
        long row = m_pList->FindRow(m_pOptions->GetDataDefaultUniverseName().str());
        m_pList->SelectRow(row >= 0 ? row : first);
        SetFocusId(kName);
    }
    // The selection above notifies only when it changed: take it in any case.
    TakeSelection();
}

// Brings m_selectedUniverse, the description and the buttons into line with the selected row. No
// row gives a null position and an empty description.
void LXUniverseSelectionDialog::TakeSelection()
{
    long row = m_pList->GetSelectedRow();
    m_selectedUniverse = row >= 0 ? (MVPosition)m_pList->GetRowData(row) : nullptr;
    m_pDescription->SetText(m_selectedUniverse && g_pLXManager
                                ? g_pLXManager->GetUniverseDescription(m_selectedUniverse)
                                : MVString());
    ShowButtons();
}

// Three steps of readiness: the name field needs a universe, the comment also needs some name, and
// OK needs an acceptable one. With a universe chosen and "=Sales" typed, the name and comment
// fields are enabled, but the leading equals sign keeps OK disabled and makes Cancel the default
// button.
void LXUniverseSelectionDialog::ShowButtons()
{
    bool selected = m_selectedUniverse != nullptr;
    MVString name = m_pName->GetText();
    // OK needs both a universe and a name it can keep, so that it never sits enabled
    // over a click that cannot end the dialog.
    bool usable = selected && IsAcceptableQueryName(name);
    m_pName->Enable(selected);
    m_pComment->Enable(selected && !name.IsEmpty());
    m_pOK->Enable(usable);
    SetDefaultPushButton(usable ? MV_ID_OK : MV_ID_CANCEL);
}

MVBool LXUniverseSelectionDialog::OnControlNotification(MVControlNotification& notification)
{
    unsigned short id = notification.GetControlID();
    int code = notification.GetCode();
    if (id == kList && code == MV_NOTIFY_ROW_SELECTION_CHANGED) {
        TakeSelection();
        return TRUE;
    }
    if (id == kName && code == MV_NOTIFY_TEXT_CHANGED) {
        ShowButtons();
        return TRUE;
    }
    if (id == MV_ID_OK && code == MV_NOTIFY_CLICKED) {
        // The name is checked again here because this call also cleans it. On a refusal the dialog
        // stays open with m_queryName already overwritten, so that member counts only once the
        // dialog has ended with OK.
        m_queryName = m_pName->GetText();
        if (m_queryName.IsEmpty() || LXManager::NormalizeQueryName(m_queryName, 1) != 1 || !m_selectedUniverse)
            return TRUE;
        m_queryComment = m_pComment->GetText();
        ++s_queryCounter;
        EndDialog(MV_ID_OK);
        return TRUE;
    }
    if (id == MV_ID_CANCEL && code == MV_NOTIFY_CLICKED) {
        EndDialog(MV_ID_CANCEL);
        return TRUE;
    }
    return MVDialog::OnControlNotification(notification);
}

// Looks the identifier up at the time of the call, so the manager's cache must still hold the
// position chosen in the dialog. When 6 is returned, id is left untouched.
int LXUniverseSelectionDialog::GetUniverseID(MVUniqueUniverseID& id) const
{
    if (!m_selectedUniverse || !g_pLXManager)
        return kNothingSelected;
    id = g_pLXManager->GetUniverseID(m_selectedUniverse);
    return 0;
}

// Gives an empty name until OK has been clicked; the result is 0 in that case too.
int LXUniverseSelectionDialog::GetQueryName(MVString& name) const
{
    name = m_queryName;
    return 0;
}

int LXUniverseSelectionDialog::GetQueryComment(MVString& comment) const
{
    comment = m_queryComment;
    return 0;
}
