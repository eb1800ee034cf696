// The Query Director's Update tab: the list of query ranges in update order, the
// moves that renumber it, the cycle of each range's update action, the update of
// the workbook and the rename of a description.
#include "lx4/dialogs/UpdateTab.h"

#include "lx4/addin/Manager.h"
#include "lx4/addin/QueryDirector.h"
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/excel/WorkbookStorage.h"

#include <easel/GUI.h>
#include <mfc/afx.h>
#include <wrench/MVTools.h>

namespace {

// The control ids serve twice: Start binds the controls with them, and OnControlNotification picks
// its case by them, so they must agree with the dialog template.
enum : unsigned short {
    kTemplate = 4512,
    kListImages = 4559,
    kList = 1186,
    kUp = 1246,
    kDown = 1247,
    kCycle = 1248,
    kUpdate = 1181,
};

enum : long { kRightChangeRange = 113 };
enum : unsigned long { kRenameRefused = 5131 };
enum : int { kCodeNoList = 306, kCodeItemRefused = 504 };

// Maps an update action to its picture in the list's image list: 1 gives 7, 2 gives 8, 3 gives 9.
// Any other action gives -1. FillList and Cycle both use it, so a new action needs a case here as
// well as in Cycle.
int ActionImage(LONG action) {
    switch (action) {
    case 1:
        return 7;
    case 2:
        return 8;
    case 3:
        return 9;
    default:
        return -1;
    }
}

// Without a manager the answer is no, so the buttons stay disabled and Cycle and Rename refuse.
bool CanChangeRanges() {
    return g_pLXManager && g_pLXManager->HasRight(kRightChangeRange);
}

bool CanRefresh() {
    return g_pLXManager && g_pLXManager->CanRefresh();
}

// Takes ownership of the caught exception: the text is copied out first, because Delete ends the
// object's life. The exception is released even when there is no manager to show the message.
void ReportException(CException* e) {
    char message[512] = "";
    e->GetErrorMessage(message, sizeof message);
    e->Delete();
    if (g_pLXManager)
        g_pLXManager->ShowError(message);
}

// Looks only for the pointer in the store and never reads through it, so a remembered record can
// be tested here before its members are used.
bool IsStored(DynamicRangeStruct* range) {
    return range && LXRangeStore::AllRanges.Find(range) != nullptr;
}

} // namespace

LXQDirTabUpdate::LXQDirTabUpdate(MVSession* session, LXQueryDirector* director, MVCommandHandler* handler,
                                 MVTabDialog* dialog)
    : LXQDirTab(session, director, handler, dialog) {
    SetDialogTemplate(kTemplate);
    m_nPictureId = 1183;
    m_nBitmapId = 133;
    m_nHelpId = 41011;
    // The image list belongs to the tab, not to the list control. It is created once here and
    // deleted in the destructor, so it outlives ForgetControls.
    m_pImages = new MVImageList(kListImages, 16);
}

LXQDirTabUpdate::~LXQDirTabUpdate() {
    delete m_pImages;
    for (MVImage* image : m_pButtonImages)
        delete image;
}

// Only drops the pointers; nothing is deleted here. Afterwards a null m_pList or m_pCycle tells
// the other methods that there are no controls to work on.
void LXQDirTabUpdate::ForgetControls() {
    LXQDirTab::ForgetControls();
    m_pTitle = nullptr;
    m_pLabel = nullptr;
    m_pList = nullptr;
    m_pUp = nullptr;
    m_pDown = nullptr;
    m_pCycle = nullptr;
    m_pUpdate = nullptr;
}

MVBool LXQDirTabUpdate::Start() {
    SetHelpId(m_nHelpId);
    // Binding stops at the first control that fails. Screen updating is switched off only after
    // this point, so the early return has nothing to restore.
    if (!BindStaticText(m_pTitle, 1184, 4855) || !BindStaticText(m_pLabel, 1185, 4856) ||
        !BindList(m_pList, kList) || !BindPushButton(m_pUp, kUp) || !BindPushButton(m_pDown, kDown) ||
        !BindPushButton(m_pCycle, kCycle, 4862) || !BindPushButton(m_pUpdate, kUpdate, 4862))
        return FALSE;
    MVEnableScreenUpdate(FALSE);
    m_pUpdate->Enable(CanRefresh() ? TRUE : FALSE);
    m_pList->SetImageList(m_pImages);
    m_pList->EnableLabelEdit(TRUE, 255);

    struct {
        MVPushButton* button;
        unsigned short id, bitmap, tooltip;
    } buttons[] = {{m_pUp, kUp, 4577, 4859}, {m_pDown, kDown, 4576, 4860}, {m_pCycle, kCycle, 4580, 4861}};
    // Start may find images from an earlier run, so each old one is deleted before its slot is
    // filled again; on the first run the slots are null and the delete does nothing.
    for (int i = 0; i < 3; ++i) {
        delete m_pButtonImages[i];
        m_pButtonImages[i] = new MVImage(buttons[i].bitmap, 1);
        buttons[i].button->SetImage(m_pButtonImages[i], MV_IMAGE_PLAIN);
        SetTooltipByCmd(buttons[i].id, buttons[i].tooltip);
    }
    UpdateButtons(TRUE);
    FillList();
    MVEnableScreenUpdate(TRUE);
    return ShowHeader();
}

int LXQDirTabUpdate::FillList() {
    if (!m_pList)
        return kCodeNoList;
    m_pList->ClearSelection();
    m_pList->Clear();
    // Clearing the list makes the old item numbers meaningless, so every stored range is reset to
    // -1, meaning "not in the list". A range missing from the refresh order then keeps -1 instead
    // of pointing at some other range's item.
    for (POSITION pos = LXRangeStore::AllRanges.GetHeadPosition(); pos != nullptr;)
        static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetNext(pos))->ListItem = -1;
    for (POSITION pos = LXRangeStore::RangesByRefreshOrder.GetHeadPosition(); pos != nullptr;) {
        auto* range = static_cast<DynamicRangeStruct*>(LXRangeStore::RangesByRefreshOrder.GetNext(pos));
        range->ListItem = m_pList->InsertRootItem(range->Properties.Description);
        if (range->ListItem == -1) {
            MVEnableScreenUpdate(TRUE);
            return kCodeItemRefused;
        }
        m_pList->SetItemImage(range->ListItem, ActionImage(range->Properties.Action));
    }
    // Restores the selection after a refill. The pointer is checked against the store before
    // ListItem is read, since the current range may have been removed in the meantime.
    if (IsStored(m_pCurrent) && m_pCurrent->ListItem != -1) {
        m_pList->SelectItem(m_pCurrent->ListItem);
        UpdateButtons(TRUE);
    }
    return 0;
}

void LXQDirTabUpdate::Refill() {
    MVEnableScreenUpdate(FALSE);
    // With no current range, FillList rebuilds the list without selecting anything.
    m_pCurrent = nullptr;
    FillList();
    MVEnableScreenUpdate(TRUE);
}

// Cycle needs a selection and the right to change ranges; Up and Down also need a neighbour on
// their side. With three items and the first one current, Up is disabled and Down enabled. Start
// binds the list, Up and Down before Cycle, so testing m_pCycle covers them too.
void LXQDirTabUpdate::UpdateButtons(MVBool selected) {
    if (!m_pCycle)
        return;
    bool allowed = selected && CanChangeRanges();
    bool current = allowed && IsStored(m_pCurrent) && m_pCurrent->ListItem != -1;
    m_pCycle->Enable(allowed);
    m_pUp->Enable(current && m_pList->GetPreviousItem(m_pCurrent->ListItem) != -1);
    m_pDown->Enable(current && m_pList->GetNextItem(m_pCurrent->ListItem) != -1);
}

int LXQDirTabUpdate::SelectEntry(DynamicRangeStruct* range) {
    // Kept even when there is no list yet, because a later FillList selects the item of
    // m_pCurrent.
    m_pCurrent = range;
    if (!m_pList)
        return 0;
    if (range && range->ListItem != -1)
        m_pList->SelectItem(range->ListItem);
    else
        m_pList->ClearSelection();
    UpdateButtons(range ? TRUE : FALSE);
    // Copies the description from the record again, so the item shows a text that was changed
    // elsewhere.
    if (range && range->ListItem != -1)
        m_pList->SetItemText(range->ListItem, range->Properties.Description);
    if (m_pList->GetItemCount() == 0) {
        m_pCycle->Enable(FALSE);
        m_pUpdate->Enable(FALSE);
    } else {
        m_pUpdate->Enable(CanRefresh() ? TRUE : FALSE);
    }
    return 0;
}

int LXQDirTabUpdate::RemoveItem(DynamicRangeStruct* range) {
    if (!m_pList)
        return kCodeNoList;
    if (range && range->ListItem != -1) {
        m_pList->DeleteItem(range->ListItem);
        // Reset so that SelectedRecord cannot match this range to an item number that is no longer
        // its own.
        range->ListItem = -1;
    }
    return 0;
}

DynamicRangeStruct* LXQDirTabUpdate::SelectedRecord() const {
    long selected = m_pList ? m_pList->GetSelectedItem() : -1;
    // This test must come before the search: ranges outside the list also hold -1 and would match
    // "no selection".
    if (selected == -1)
        return nullptr;
    for (POSITION pos = LXRangeStore::AllRanges.GetHeadPosition(); pos != nullptr;) {
        auto* range = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetNext(pos));
        if (range->ListItem == selected)
            return range;
    }
    return nullptr;
}

MVBool LXQDirTabUpdate::OnControlNotification(MVControlNotification& notification) {
    const unsigned short id = notification.GetControlID();
    const int code = notification.GetCode();
    try {
        DynamicRangeStruct* selected = SelectedRecord();
        switch (id) {
        case kUpdate:
            if (code == MV_NOTIFY_CLICKED && g_pLXManager) {
                MVEnableScreenUpdate(FALSE);
                g_pLXManager->ShowErrorCode(g_pLXManager->UpdateWorkbook());
                MVEnableScreenUpdate(TRUE);
            }
            return TRUE;
        case kList:
            if (code == MV_NOTIFY_SELECTION_CHANGED) {
                if (selected) {
                    // The sheet is copied because the operations hand back a member of the shared
                    // context, which a later call may overwrite.
                    LXExcelWorksheet sheet(*XlGetRangeSheet(selected->Range));
                    // Excel cannot select cells on a hidden sheet, so such a range only becomes
                    // the tab's current one, and the director is not told.
                    if (XlGetSheetVisible(sheet)) {
                        XlActivateRange(selected->Range);
                        XlSelectRange(selected->Range);
                        if (m_pDirector)
                            m_pDirector->SyncEntry(selected, LX_QDIR_SOURCE_UPDATE);
                    }
                }
                m_pCurrent = selected;
                UpdateButtons(selected ? TRUE : FALSE);
                m_pList->EnableLabelEdit(selected ? TRUE : FALSE, 255);
            } else if (code == MV_NOTIFY_ITEM_ACTIVATED) {
                Cycle(selected);
            } else if (code == MV_NOTIFY_LABEL_EDIT_ENDED && selected) {
                Rename(selected);
            }
            return TRUE;
        case kCycle:
            if (code == MV_NOTIFY_CLICKED)
                Cycle(selected);
            return TRUE;
        case kUp:
        case kDown:
            if (code == MV_NOTIFY_CLICKED && selected) {
                // Move relies on this check: it steps to the neighbour in the refresh order
                // without testing for the end of the list.
                long neighbour = id == kUp ? m_pList->GetPreviousItem(selected->ListItem)
                                           : m_pList->GetNextItem(selected->ListItem);
                if (neighbour != -1)
                    Move(selected, id == kUp);
            }
            return TRUE;
        default:
            return FALSE;
        }
    } catch (CException* e) {
        ReportException(e);
        return TRUE;
    }
}

// Steps the action 1, 2, 3 and back to 1, then changes the item's picture to match. A null range,
// a missing right or an action outside 1 to 3 changes nothing.
void LXQDirTabUpdate::Cycle(DynamicRangeStruct* range) {
    if (!range || !CanChangeRanges())
        return;
    LONG& action = range->Properties.Action;
    switch (action) {
    case 1:
        action = 2;
        break;
    case 2:
        action = 3;
        break;
    case 3:
        action = 1;
        break;
    default:
        return;
    }
    m_pList->SetItemImage(range->ListItem, ActionImage(action));
}

void LXQDirTabUpdate::Move(DynamicRangeStruct* range, bool up) {
    m_bChanged = TRUE;
    LXRangeList& order = LXRangeStore::RangesByRefreshOrder;
    POSITION at = order.Find(range);
    if (!at)
        return;
    // The neighbour's position must be found before RemoveAt, which makes the range's own position
    // invalid. GetPrev and GetNext move the position passed to them; their return value is not
    // needed.
    POSITION neighbour = at;
    if (up)
        order.GetPrev(neighbour);
    else
        order.GetNext(neighbour);
    order.RemoveAt(at);
    if (up)
        order.InsertBefore(neighbour, range);
    else
        order.InsertAfter(neighbour, range);
    // Renumbers the whole order from 1. With A, B, C, moving C up inserts it before B, giving A=1,
    // C=2, B=3. Only the records in memory change here; OnAction writes them on OK.
    DWORD number = 1;
    for (POSITION pos = order.GetHeadPosition(); pos != nullptr;)
        static_cast<DynamicRangeStruct*>(order.GetNext(pos))->Properties.RefreshOrder = number++;

    MVEnableScreenUpdate(FALSE);
    // Set before FillList so that the moved range is selected again at its new place.
    m_pCurrent = range;
    FillList();
    UpdateButtons(TRUE);
    MVEnableScreenUpdate(TRUE);
}

void LXQDirTabUpdate::Rename(DynamicRangeStruct* range) {
    // The description is changed only with the right that every change of a range needs.
    if (!CanChangeRanges()) {
        // The edit has already changed the text in the list, so the stored description is put
        // back.
        m_pList->SetItemText(range->ListItem, range->Properties.Description);
        if (m_pDirector) {
            MVString line;
            line.SPrintf(MVLoadResourceString(kRenameRefused), range->Properties.Description.GetBuffer());
            m_pDirector->Log(line, nullptr, 4);
        }
        return;
    }
    auto isDuplicate = [range](const MVString& text) {
        for (POSITION pos = LXRangeStore::AllRanges.GetHeadPosition(); pos != nullptr;) {
            auto* other = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetNext(pos));
            if (other->Properties.Description == text)
                return other != range;
        }
        return false;
    };
    // The typed text is compared both as entered and after NormalizeName, since normalizing can
    // turn it into a description that another range already has.
    MVString text = m_pList->GetItemText(range->ListItem);
    bool duplicate = isDuplicate(text);
    LXManager::NormalizeName(text, 1);
    // The trimmed text may meet another range's description too; a text of blanks
    // alone is no description.
    MVString trimmed = text;
    trimmed.Trim();
    if (duplicate || isDuplicate(text) || trimmed.IsEmpty()) {
        m_pList->SetItemText(range->ListItem, range->Properties.Description);
        return;
    }
    // Normalizing may have changed what was typed, so the item is set to the text that is stored.
    m_pList->SetItemText(range->ListItem, text);
    range->Properties.Description = text;
    {
        LXScreenUpdatingOff quiet;
        // Unlike a move, a rename is written at once and does not wait for OK.
        LXRangeStore::WriteProperties(range->Properties);
    }
    if (m_pDirector)
        m_pDirector->SyncEntry(range, LX_QDIR_SOURCE_UPDATE);
}

void LXQDirTabUpdate::OnAction(unsigned short action) {
    // m_bChanged is set by Move alone. One move can change several numbers, so every range in the
    // order is written. An exception ends the loop, leaving the ranges after it unwritten, and is
    // reported to the user.
    if (action != MV_ID_OK || !m_bInitialized || !m_bChanged)
        return;
    try {
        LXScreenUpdatingOff quiet;
        for (POSITION pos = LXRangeStore::RangesByRefreshOrder.GetHeadPosition(); pos != nullptr;)
            LXRangeStore::WriteProperties(
                static_cast<DynamicRangeStruct*>(LXRangeStore::RangesByRefreshOrder.GetNext(pos))
                    ->Properties);
    } catch (CException* e) {
        ReportException(e);
    }
}
