// The Query Director's Definition tab: the tree of query ranges by sheet or by
// query, the state of its five action buttons, and the flows behind them
// (properties, remove, edit, output, refresh) and the rename of a description.
#include "lx4/dialogs/DefinitionTab.h"

#include "lx4/addin/Manager.h"
#include "lx4/addin/QueryDirector.h"
#include "lx4/dialogs/PropertiesDialog.h"
#include "lx4/dialogs/RemoveDialog.h"
#include "lx4/excel/Formatting.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeResize.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/excel/WorkbookStorage.h"

#include <easel/GUI.h>
#include <mfc/afx.h>
#include <wrench/MVTools.h>

namespace {

// Resource numbers: the template, the image strip, the control ids from kProperties to kByQuery,
// and string ids. Start binds the control ids and OnControlNotification switches on them, so a
// changed id must also change in the dialog template.
enum : unsigned short {
    kTemplate = 4511,
    kTreeImages = 4559,
    kProperties = 1165,
    kRemove = 1167,
    kEdit = 1168,
    kOutput = 1169,
    kRefresh = 1170,
    kTree = 1172,
    kBySheet = 1173,
    kByQuery = 1174,
    kPersonalDomain = 4687,
    kUnknownUniverse = 4853,
    kClearedText = 5095,
    kKeptText = 5096,
};

// Rights passed to HasRight. Removing needs 112, editing 105, refreshing 106 and renaming a
// description 113; the properties and output flows ask for none in this tab.
enum : long { kRightEdit = 105, kRightRefresh = 106, kRightRemove = 112, kRightChangeRange = 113 };
enum : unsigned long { kRenameRefused = 5131 };

// Result codes of the fills and flows, with 0 for success. kCodeCancelled is returned without a
// message. kCodeExcelFailed is negative so that the result > 0 test in RemoveCurrent does not show
// a second message after ReportException.
enum : int {
    kCodeCancelled = 5,
    kCodeNoRight = 14,
    kCodeNoTree = 306,
    kCodeNothingSelected = 307,
    kCodeItemRefused = 504,
    kCodeExcelFailed = -1,
};

// Indices into the image strip kTreeImages. FillByQuery uses the domain, universe and query
// images, FillBySheet the four sheet images, and both use kImageRange. The numbers depend on the
// order of the pictures in the bitmap.
enum : int {
    kImageDomain = 0,
    kImageUniverse = 3,
    kImageQuery = 4,
    kImageRange = 5,
    kImageHiddenSheet = 6,
    kImageSheet = 10,
    kImageHiddenProtectedSheet = 11,
    kImageProtectedSheet = 12,
};

// Button id, bitmap and tooltip, in the order of m_pButtons.
struct ButtonSlot {
    unsigned short id;
    unsigned short bitmap;
    unsigned short tooltip;
};
// UpdateButtons addresses the buttons by fixed index: 0 properties, 1 remove, 2 edit, 3 output, 4
// refresh. Reordering this table without changing that method would enable the wrong buttons.
const ButtonSlot kButtons[] = {
    {kProperties, 4552, 4844}, {kRemove, 4554, 4846},  {kEdit, 4555, 4847},
    {kOutput, 4556, 4848},     {kRefresh, 4557, 4849},
};

// False without a manager. A caller that got true may therefore use g_pLXManager without a null
// test of its own, as EditCurrent does.
bool HasRight(long right) {
    return g_pLXManager && g_pLXManager->HasRight(right);
}

// Excel's failure, told to the user; the action it interrupted did not happen.
void ReportException(CException* e) {
    // Starts empty so that the text shown is defined even when the exception supplies none. The
    // message is fetched before Delete, after which e must not be used.
    char message[512] = "";
    e->GetErrorMessage(message, sizeof message);
    e->Delete();
    if (g_pLXManager)
        g_pLXManager->ShowError(message);
}

// The pointer is only looked up in the list, not followed, so this can be asked of a record that a
// reload or a removal has already freed. Null gives false. Call it before reading anything through
// m_pCurrent.
bool IsStored(DynamicRangeStruct* range) {
    return range && LXRangeStore::AllRanges.Find(range) != nullptr;
}

// The name is the key by which FillBySheet assigns a record to a sheet of the workbook.
MVString SheetOf(DynamicRangeStruct* range) {
    return MVString(XlGetRangeSheetName(range->Range));
}

// Follows range without a test; ShowCurrentRange checks IsStored first.
bool IsSheetVisible(DynamicRangeStruct* range) {
    LXExcelWorksheet sheet(*XlGetRangeSheet(range->Range));
    return XlGetSheetVisible(sheet);
}

// The first other record that already carries the description.
bool IsDuplicate(const MVString& text, DynamicRangeStruct* range) {
    for (POSITION pos = LXRangeStore::AllRanges.GetHeadPosition(); pos != nullptr;) {
        auto* other = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetNext(pos));
        if (other->Properties.Description == text)
            return other != range;
    }
    return false;
}

} // namespace

// Sets only the resource numbers and the tree's images; no control exists yet. Binding and filling
// wait for Start.
LXQDirTabDefinition::LXQDirTabDefinition(MVSession* session, LXQueryDirector* director,
                                         MVCommandHandler* handler, MVTabDialog* dialog)
    : LXQDirTab(session, director, handler, dialog) {
    SetDialogTemplate(kTemplate);
    m_nPictureId = 1155;
    m_nBitmapId = 4548;
    m_nHelpId = 41009;
    m_pImages = new MVImageList(kTreeImages, 16);
}

// The tab owns the image list and the button images. They live past ForgetControls, and entries
// that Start never filled are null, which delete accepts.
LXQDirTabDefinition::~LXQDirTabDefinition() {
    delete m_pImages;
    for (MVImage* image : m_pButtonImages)
        delete image;
}

// Drops the pointers without deleting the controls. Afterwards a null m_pTree or m_pButtons[0]
// tells the other methods that there is nothing on screen to update. m_pCurrent stays, so the same
// range can be selected when the tab starts again.
void LXQDirTabDefinition::ForgetControls() {
    LXQDirTab::ForgetControls();
    m_pTitle = nullptr;
    m_pLabel = nullptr;
    m_pTree = nullptr;
    m_pBySheet = nullptr;
    m_pByQuery = nullptr;
    for (MVPushButton*& button : m_pButtons)
        button = nullptr;
}

// Binds every control before touching any of them, then sets texts, images and the view, fills the
// tree and shows the current range. A control that cannot be bound ends it with FALSE before
// screen updating is switched off.
MVBool LXQDirTabDefinition::Start() {
    SetHelpId(m_nHelpId);
    if (!BindStaticText(m_pTitle, 1156) || !BindStaticText(m_pLabel, 1171) || !BindTree(m_pTree, kTree) ||
        !BindRadioButton(m_pBySheet, kBySheet) || !BindRadioButton(m_pByQuery, kByQuery))
        return FALSE;
    for (int i = 0; i < 5; ++i)
        if (!BindPushButton(m_pButtons[i], kButtons[i].id))
            return FALSE;

    MVEnableScreenUpdate(FALSE);
    m_pTitle->SetText(MVLoadResourceString(4843));
    m_pLabel->SetText(MVLoadResourceString(4850));
    m_pBySheet->SetText(MVLoadResourceString(4851));
    m_pByQuery->SetText(MVLoadResourceString(4852));
    for (int i = 0; i < 5; ++i) {
        // Frees the image of an earlier Start, which ForgetControls leaves in place; on the first
        // run the pointer is null.
        delete m_pButtonImages[i];
        m_pButtonImages[i] = new MVImage(kButtons[i].bitmap, 1);
        m_pButtons[i]->SetImage(m_pButtonImages[i], MV_IMAGE_PLAIN);
        SetTooltipByCmd(kButtons[i].id, kButtons[i].tooltip);
    }
    // Without a director the tab opens by sheet. The two radio buttons are set as opposites from
    // this one value, which also picks the fill below.
    bool bySheet = !m_pDirector || m_pDirector->GetViewType() == 1;
    m_pBySheet->SetCheck(bySheet ? TRUE : FALSE);
    m_pByQuery->SetCheck(bySheet ? FALSE : TRUE);
    m_pTree->SetImageList(m_pImages);
    m_pButtons[4]->Enable(g_pLXManager && g_pLXManager->CanRefresh() ? TRUE : FALSE);

    try {
        // A record that SelectEntry made current before the tab was shown is kept. Only without
        // one does the range under Excel's active cell become current.
        if (!m_pCurrent)
            if (LXExcelRange* cell = XlGetActiveCell()) {
                LXExcelRange active(*cell);
                m_pCurrent = LXRangeStore::FindEntryContaining(active);
            }
        if (bySheet)
            FillBySheet();
        else
            FillByQuery();
        ShowCurrentRange(FALSE);
    } catch (CException* e) {
        ReportException(e);
    }
    // Reached after a failure too, because the exception is handled above; otherwise the screen
    // would stay frozen.
    MVEnableScreenUpdate(TRUE);
    return ShowHeader();
}

// Rebuilds the tree in the view it last showed; does nothing while the tab has no tree. As in
// Start, an Excel failure is reported and screen updating comes back on either way.
void LXQDirTabDefinition::Refill() {
    if (!m_pTree)
        return;
    MVEnableScreenUpdate(FALSE);
    try {
        if (m_nView == 1)
            FillBySheet();
        else
            FillByQuery();
    } catch (CException* e) {
        ReportException(e);
    }
    MVEnableScreenUpdate(TRUE);
}

// The range must have an item in the tree; callers test TreeItem against -1 first.
void LXQDirTabDefinition::SelectRecordItem(DynamicRangeStruct* range) {
    // Its ancestors (three by query, one by sheet) open from the outermost inwards.
    long ancestors[3];
    int count = 0;
    // Walks upwards, so the array holds the nearest parent first. By query it becomes query,
    // universe, domain; the limit of 3 keeps the index inside the array.
    for (long parent = m_pTree->GetParentItem(range->TreeItem); parent != -1 && count < 3;
         parent = m_pTree->GetParentItem(parent))
        ancestors[count++] = parent;
    // Counts down to reverse that order: with three ancestors it expands index 2 (domain), then 1
    // (universe), then 0 (query).
    while (count > 0)
        m_pTree->Expand(ancestors[--count]);
    m_pTree->SelectItem(range->TreeItem);
}

// Walks the workbook's sheets and, for each, the whole range store. With ranges A and C on Sheet1
// and B on Sheet2, stored as A, B, C, the tree shows Sheet1 with A and C, then Sheet2 with B. The
// caller switches screen updating off beforehand.
int LXQDirTabDefinition::FillBySheet() {
    if (!m_pTree)
        return kCodeNoTree;
    LXExcelWorkbook* active = XlGetActiveWorkbook();
    if (!active)
        return 1;
    LXExcelWorkbook workbook(*active);
    m_pTree->Clear();
    // The cleared tree has invalidated the old item handles. Records that get no new item must
    // read -1, or GetSelectedEntry could match a stale handle against a new item.
    for (POSITION pos = LXRangeStore::AllRanges.GetHeadPosition(); pos != nullptr;)
        static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetNext(pos))->TreeItem = -1;

    LXScopedContext walk;
    for (LXExcelWorksheet* sheet = XlFirstWorksheet(walk.get(), workbook); sheet;
         sheet = XlNextWorksheet(walk.get())) {
        MVString sheetName = XlGetSheetName(*sheet);
        bool visible = XlGetSheetVisible(*sheet);
        bool protectedSheet = XlIsSheetProtected(*sheet);
        int image = visible ? (protectedSheet ? kImageProtectedSheet : kImageSheet)
                            : (protectedSheet ? kImageHiddenProtectedSheet : kImageHiddenSheet);
        // The sheet's own item is inserted when its first range turns up, so a sheet without query
        // ranges does not appear.
        long sheetItem = -1;
        for (POSITION pos = LXRangeStore::AllRanges.GetHeadPosition(); pos != nullptr;) {
            auto* range = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetNext(pos));
            if (SheetOf(range) != sheetName)
                continue;
            if (sheetItem == -1) {
                sheetItem = m_pTree->InsertRootItem(sheetName, image, image);
                if (sheetItem == -1) {
                    // Switches the screen back on before leaving early. The records not reached
                    // yet keep TreeItem -1, and m_nView keeps the earlier view.
                    MVEnableScreenUpdate(TRUE);
                    return kCodeItemRefused;
                }
            }
            range->TreeItem = m_pTree->InsertItem(sheetItem, range->Properties.Description, kImageRange);
            if (range->TreeItem == -1) {
                MVEnableScreenUpdate(TRUE);
                return kCodeItemRefused;
            }
        }
    }

    // IsStored comes first because the record may have gone since it became current; only then may
    // its TreeItem be read. A stored record that found no place in this tree falls through to the
    // active cell.
    if (IsStored(m_pCurrent) && m_pCurrent->TreeItem != -1) {
        SelectRecordItem(m_pCurrent);
        UpdateButtons(TRUE);
    } else if (LXExcelRange* cell = XlGetActiveCell()) {
        LXExcelRange activeCell(*cell);
        if (DynamicRangeStruct* found = LXRangeStore::FindEntryContaining(activeCell)) {
            m_pCurrent = found;
            if (found->TreeItem != -1)
                SelectRecordItem(found);
        }
    }
    m_nView = 1;
    return 0;
}

// Builds four levels: domain, universe, query, range. Each level asks the store for the names
// under the one above, so the lists hold only what the stored ranges use. Like FillBySheet it
// expects screen updating to be off already.
int LXQDirTabDefinition::FillByQuery() {
    if (!m_pTree)
        return kCodeNoTree;
    m_pTree->Clear();
    for (POSITION pos = LXRangeStore::AllRanges.GetHeadPosition(); pos != nullptr;)
        static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetNext(pos))->TreeItem = -1;

    // Shared exit for an item the tree refuses at one of the levels: the screen is switched on
    // again before the code goes back.
    auto refused = [] {
        MVEnableScreenUpdate(TRUE);
        return kCodeItemRefused;
    };
    MVListMVString domains;
    LXRangeStore::GetDomains(domains);
    for (MVPosition d = domains.GetHeadPosition(); d != nullptr;) {
        MVString domain = domains.GetNext(d);
        // The domain "." is only displayed under the personal text. The variable keeps ".", which
        // the store and manager lookups below need.
        long domainItem = m_pTree->InsertRootItem(
            domain == "." ? MVLoadResourceString(kPersonalDomain) : domain, kImageDomain, kImageDomain);
        if (domainItem == -1)
            return refused();
        if (domain == ".")
            m_pTree->SetItemState(domainItem, 2);
        MVListMVString universes;
        LXRangeStore::GetUniverses(domain, universes);
        for (MVPosition u = universes.GetHeadPosition(); u != nullptr;) {
            MVString universe = universes.GetNext(u);
            MVString longName =
                g_pLXManager ? g_pLXManager->FindUniverseLongName(domain, universe) : MVString();
            // A universe the manager cannot name, or a missing manager, still gets an item. The
            // resource text stands in for the long name, and the universe name in brackets keeps
            // two such items apart.
            if (longName.IsEmpty())
                longName = MVLoadResourceString(kUnknownUniverse);
            MVString text;
            // For example, the long name Sales and the universe SLS give "Sales [SLS]".
            text.SPrintf("%s [%s]", longName, universe);
            long universeItem = m_pTree->InsertItem(domainItem, text, kImageUniverse, kImageUniverse);
            if (universeItem == -1)
                return refused();
            MVListMVString queries;
            LXRangeStore::GetQueryNames(domain, universe, queries);
            for (MVPosition q = queries.GetHeadPosition(); q != nullptr;) {
                MVString query = queries.GetNext(q);
                long queryItem = m_pTree->InsertItem(universeItem, query, kImageQuery, kImageQuery);
                if (queryItem == -1)
                    return refused();
                LXRangeList ranges;
                LXRangeStore::GetRangesOfQuery(domain, universe, query, ranges);
                for (POSITION r = ranges.GetHeadPosition(); r != nullptr;) {
                    auto* range = static_cast<DynamicRangeStruct*>(ranges.GetNext(r));
                    range->TreeItem =
                        m_pTree->InsertItem(queryItem, range->Properties.Description, kImageRange);
                    if (range->TreeItem == -1)
                        return refused();
                }
            }
        }
    }

    // Keeps the selection across a change of view: the same record is selected again through the
    // new item just stored in its TreeItem.
    if (IsStored(m_pCurrent) && m_pCurrent->TreeItem != -1) {
        SelectRecordItem(m_pCurrent);
        UpdateButtons(TRUE);
    } else if (!LXRangeStore::AllRanges.IsEmpty()) {
        auto* first = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetHead());
        if (first->TreeItem != -1) {
            SelectRecordItem(first);
            UpdateButtons(TRUE);
        }
        m_pCurrent = first;
        ShowCurrentRange(FALSE);
    }
    // Set only once the fill is complete, so after a refused item or an exception Refill still
    // repeats the previous view.
    m_nView = 0;
    return 0;
}

// The record becomes current even without a tree, so that a later Start selects it. Null is
// allowed: it clears the selection and disables the buttons.
int LXQDirTabDefinition::SelectEntry(DynamicRangeStruct* range) {
    m_pCurrent = range;
    if (!m_pTree)
        return kCodeNoTree;
    try {
        if (range && range->TreeItem != -1) {
            // Brings the label up to date first, since the description may have changed outside
            // this tab.
            m_pTree->SetItemText(range->TreeItem, range->Properties.Description);
            SelectRecordItem(range);
            ShowCurrentRange(FALSE);
        } else {
            m_pTree->ClearSelection();
        }
        UpdateButtons(range ? TRUE : FALSE);
    } catch (CException* e) {
        ReportException(e);
    }
    return 0;
}

// Finds the record by comparing item handles; a selected domain, universe, query or sheet item
// matches no record and gives null. Each call also re-evaluates the buttons.
DynamicRangeStruct* LXQDirTabDefinition::GetSelectedEntry() {
    DynamicRangeStruct* found = nullptr;
    long selected = m_pTree ? m_pTree->GetSelectedItem() : -1;
    // Without this test a missing selection, -1, would match the first record that has no item, as
    // those also hold -1.
    if (selected != -1)
        for (POSITION pos = LXRangeStore::AllRanges.GetHeadPosition(); pos != nullptr;) {
            auto* range = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetNext(pos));
            if (range->TreeItem == selected) {
                found = range;
                break;
            }
        }
    UpdateButtons(found ? TRUE : FALSE);
    return found;
}

// The parameter says whether a range is selected; the finer conditions come from m_pCurrent, so
// set that first when both change. Does nothing before the buttons are bound.
void LXQDirTabDefinition::UpdateButtons(MVBool selected) {
    if (!m_pButtons[0])
        return;
    // Without a current record the rule sees a protected sheet and an unknown universe.
    bool universeKnown = false, rangeProtected = false, sheetHidden = false, sheetProtected = true;
    if (IsStored(m_pCurrent)) {
        try {
            const QueryPropertiesStruct& p = m_pCurrent->Properties;
            universeKnown = g_pLXManager && g_pLXManager->FindUniverse(p.Domain, p.Universe, 0) != nullptr;
            rangeProtected = XlIsRangeProtected(m_pCurrent->Range);
            LXExcelWorksheet sheet(*XlGetRangeSheet(m_pCurrent->Range));
            sheetHidden = !XlGetSheetVisible(sheet);
            sheetProtected = XlIsSheetProtected(sheet);
        } catch (CException* e) {
            // A failed query of Excel is not shown, as this runs on every notification. The values
            // set here leave only the properties button available.
            e->Delete();
            universeKnown = false;
            sheetProtected = true;
        }
    }
    bool on = selected != 0;
    // The common condition of the four buttons other than properties. Example: with all rights and
    // a known universe, an unprotected range on a hidden, unprotected sheet leaves properties,
    // output and refresh on, while remove and edit go off.
    bool usable = on && universeKnown && !rangeProtected;
    m_pButtons[0]->Enable(on);
    m_pButtons[1]->Enable(usable && HasRight(kRightRemove) && !sheetHidden && !sheetProtected);
    m_pButtons[2]->Enable(usable && HasRight(kRightEdit) && !sheetHidden);
    m_pButtons[3]->Enable(usable);
    m_pButtons[4]->Enable(usable && HasRight(kRightRefresh));
}

// Does nothing for a record that is null or no longer stored, so callers need not check.
void LXQDirTabDefinition::ShowCurrentRange(MVBool force) {
    if (!IsStored(m_pCurrent))
        return;
    if (force || IsSheetVisible(m_pCurrent)) {
        // Activation comes first because Excel selects cells only on the active sheet.
        XlActivateRange(m_pCurrent->Range);
        XlSelectRange(m_pCurrent->Range);
    }
}

// Hands the code back so that a flow can report and return in one statement; 0 shows nothing.
int LXQDirTabDefinition::Report(int code) {
    if (code != 0 && g_pLXManager)
        g_pLXManager->ShowErrorCode(code);
    return code;
}

// TRUE means the notification was dealt with, including clicks that find no range selected; ids
// that are not listed give FALSE. Excel exceptions from all the actions end here and do not reach
// the framework.
MVBool LXQDirTabDefinition::OnControlNotification(MVControlNotification& notification) {
    const unsigned short id = notification.GetControlID();
    const int code = notification.GetCode();
    try {
        // Looked up once for every notification, before the id is known, so the buttons follow the
        // selection even when the case below does nothing.
        DynamicRangeStruct* selected = GetSelectedEntry();
        switch (id) {
        case kProperties:
            if (code == MV_NOTIFY_CLICKED && selected)
                ShowProperties();
            return TRUE;
        case kRemove:
        case kEdit:
        case kOutput:
        case kRefresh:
            if (code != MV_NOTIFY_CLICKED || !selected)
                return TRUE;
            // The manager's query operations act on the range under Excel's active cell.
            m_pCurrent = selected;
            // Forced, so that the active cell moves even to a range on a hidden sheet; otherwise
            // the operation could meet whichever range was active before.
            ShowCurrentRange(TRUE);
            if (id == kRemove) {
                if (m_pDirector) {
                    m_pDirector->RemoveEntry(selected);
                    // Passes m_pCurrent and not selected, because the record behind selected may
                    // no longer exist after the removal. After a cancelled removal m_pCurrent
                    // still names it.
                    m_pDirector->SyncEntry(m_pCurrent, LX_QDIR_SOURCE_DEFINITION);
                }
            } else if (id == kEdit) {
                EditCurrent();
            } else if (id == kOutput) {
                OutputCurrent();
            } else {
                RefreshCurrent();
            }
            return TRUE;
        case kTree:
            if (code == MV_NOTIFY_SELECTION_CHANGED) {
                if (selected) {
                    m_pCurrent = selected;
                    ShowCurrentRange(FALSE);
                }
                UpdateButtons(selected ? TRUE : FALSE);
                // Labels can be edited only on items that stand for a range, because Rename needs
                // a record to write to.
                m_pTree->EnableLabelEdit(selected ? TRUE : FALSE, 255);
                if (m_pDirector)
                    m_pDirector->SyncEntry(selected, LX_QDIR_SOURCE_DEFINITION);
            } else if (code == MV_NOTIFY_LABEL_EDIT_ENDED && selected) {
                // The tree already shows the typed text at this point; Rename either accepts it or
                // puts the old description back.
                Rename(selected);
            } else if (code == MV_NOTIFY_ITEM_ACTIVATED && selected) {
                ShowProperties();
            }
            return TRUE;
        case kBySheet:
        case kByQuery:
            if (code == MV_NOTIFY_RADIO_CLICKED) {
                MVEnableScreenUpdate(FALSE);
                if (id == kBySheet)
                    FillBySheet();
                else
                    FillByQuery();
                MVEnableScreenUpdate(TRUE);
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

// Accepts or undoes a label edit. An accepted text goes to the tree, the record and the workbook,
// and then to the director; a refused one is replaced by the stored description.
void LXQDirTabDefinition::Rename(DynamicRangeStruct* range) {
    // The description is changed only with the right that every change of a range needs.
    if (!HasRight(kRightChangeRange)) {
        m_pTree->SetItemText(range->TreeItem, range->Properties.Description);
        if (m_pDirector) {
            MVString line;
            line.SPrintf(MVLoadResourceString(kRenameRefused), range->Properties.Description.GetBuffer());
            m_pDirector->Log(line, nullptr, 4);
        }
        return;
    }
    MVString text = m_pTree->GetItemText(range->TreeItem);
    // Tested on the text as typed and again after NormalizeName, since normalizing can change
    // which descriptions it equals.
    bool duplicate = IsDuplicate(text, range);
    LXManager::NormalizeName(text, 1);
    // The trimmed text may meet another range's description too; a text of blanks
    // alone is no description.
    duplicate = duplicate || IsDuplicate(text, range);
    // Trimmed copy for the blank test only: a label of three spaces becomes empty and is refused.
    // What gets stored is text, as NormalizeName left it.
    MVString trimmed = text;
    trimmed.Trim();
    if (duplicate || trimmed.IsEmpty()) {
        m_pTree->SetItemText(range->TreeItem, range->Properties.Description);
        return;
    }
    m_pTree->SetItemText(range->TreeItem, text);
    m_pCurrent = range;
    range->Properties.Description = text;
    {
        // The guard ends with this block, before ShowCurrentRange selects the range in Excel.
        LXScreenUpdatingOff quiet;
        LXRangeStore::WriteProperties(range->Properties);
    }
    ShowCurrentRange(FALSE);
    if (m_pDirector)
        m_pDirector->SyncEntry(range, LX_QDIR_SOURCE_DEFINITION);
}

// Opens the current range's query, runs the modal dialog on it, writes and saves after OK, and
// closes the query in either case. Only the result of closing is reported; cancelling the dialog
// is no error.
int LXQDirTabDefinition::ShowProperties() {
    if (!IsStored(m_pCurrent))
        return Report(kCodeNothingSelected);
    if (!g_pLXManager)
        return 0;
    // Opening the query may load the store again: the record is found anew by number.
    const QueryPropertiesStruct p = m_pCurrent->Properties;
    MVEnableScreenUpdate(FALSE);
    g_pLXManager->OpenQuery(p.Domain, p.Universe, p.QueryName, 1, 1);
    LXPropertyDialog dialog(g_pLXManager->GetCurrentQuery(), p.QueryRef);
    // Switched on again before RunModal so that the user does not work in front of a frozen
    // screen.
    MVEnableScreenUpdate(TRUE);
    int result = 0;
    if (dialog.RunModal() == MV_ID_OK) {
        // Searches by QueryRef instead of using m_pCurrent, whose address may be stale by now. The
        // first match is written and ends the loop; if none is left, nothing is written.
        for (POSITION pos = LXRangeStore::AllRanges.GetHeadPosition(); pos != nullptr;) {
            auto* range = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetNext(pos));
            if (range->Properties.QueryRef != p.QueryRef)
                continue;
            try {
                LXScreenUpdatingOff quiet;
                LXRangeStore::WriteProperties(range->Properties);
            } catch (CException* e) {
                ReportException(e);
            }
            break;
        }
        g_pLXManager->SaveCurrentQuery();
    }
    if (g_pLXManager->IsQueryOpen())
        result = g_pLXManager->CloseCurrentQuery(0);
    // Must come after the close and before ShowCurrentRange: if the store was loaded again, the
    // old pointer is dropped here.
    if (!IsStored(m_pCurrent))
        m_pCurrent = nullptr;
    ShowCurrentRange(FALSE);
    return Report(result);
}

// Checks the right again, although the button already depends on it. Passing that check also
// proves that g_pLXManager is not null.
int LXQDirTabDefinition::EditCurrent() {
    if (!HasRight(kRightEdit))
        return Report(kCodeNoRight);
    if (!IsStored(m_pCurrent))
        return Report(kCodeNothingSelected);
    // A copy, so that the names passed on stay valid even if the operation replaces the record.
    // OutputCurrent and RefreshCurrent do the same.
    const QueryPropertiesStruct p = m_pCurrent->Properties;
    return Report(g_pLXManager->EditQuery(p.Domain, p.Universe, p.QueryName, 1, 0));
}

int LXQDirTabDefinition::OutputCurrent() {
    if (!IsStored(m_pCurrent))
        return Report(kCodeNothingSelected);
    if (!g_pLXManager)
        return 0;
    const QueryPropertiesStruct p = m_pCurrent->Properties;
    return Report(g_pLXManager->OutputQuery(p.Domain, p.Universe, p.QueryName, 0));
}

int LXQDirTabDefinition::RefreshCurrent() {
    if (!IsStored(m_pCurrent))
        return Report(kCodeNothingSelected);
    if (!g_pLXManager)
        return 0;
    const QueryPropertiesStruct p = m_pCurrent->Properties;
    return Report(g_pLXManager->RefreshQuery(p.Domain, p.Universe, p.QueryName, 0));
}

int LXQDirTabDefinition::RemoveEntry(DynamicRangeStruct* range) {
    m_pCurrent = range;
    return RemoveCurrent();
}

// Asks first, then takes the item out of the tree and the record out of the store, with or without
// clearing the cells. Choice 1 of the dialog clears; every other choice keeps the cells.
// m_pCurrent is null after a successful removal.
int LXQDirTabDefinition::RemoveCurrent() {
    if (!HasRight(kRightRemove))
        return Report(kCodeNoRight);
    if (!IsStored(m_pCurrent))
        return Report(kCodeNothingSelected);

    LXQueryDirectorRemoveDialog ask(m_pCurrent->Properties.Description);
    // Nothing has been changed yet, so cancelling needs no undoing and no message.
    if (ask.RunModal() != MV_ID_OK)
        return kCodeCancelled;

    int result = 0;
    try {
        LXScreenUpdatingOff quiet;
        if (m_pTree && m_pCurrent->TreeItem != -1) {
            // The parent is read before the item is deleted, as the handle is of no use
            // afterwards. If a sheet held only this range, its item goes too.
            long parent = m_pTree->GetParentItem(m_pCurrent->TreeItem);
            m_pTree->DeleteItem(m_pCurrent->TreeItem);
            if (parent != -1 && m_pTree->GetChildCount(parent) == 0)
                m_pTree->DeleteItem(parent);
        }
        result = ask.GetChoice() == 1 ? ClearAndRemove(m_pCurrent) : 0;
        if (ask.GetChoice() != 1) {
            // Description, range and properties are copied because the record they belong to is
            // about to leave the store; the log line still needs the description.
            MVString description = m_pCurrent->Properties.Description;
            LXExcelRange range(m_pCurrent->Range);
            QueryPropertiesStruct properties = m_pCurrent->Properties;
            m_pCurrent = nullptr;
            LXRangeStore::RemoveRange(range, properties);
            if (m_pDirector) {
                MVString line;
                line.SPrintf(MVLoadResourceString(kKeptText), description);
                m_pDirector->Log(line, nullptr, 1);
            }
        }
    } catch (CException* e) {
        ReportException(e);
        result = kCodeExcelFailed;
    }
    if (!IsStored(m_pCurrent))
        m_pCurrent = nullptr;
    // Skips 0 and kCodeExcelFailed, whose message ReportException has already shown.
    if (result > 0)
        Report(result);

    // Runs after a failed removal as well. A failure here is dropped silently, since the result of
    // the removal is already settled.
    if (!LXRangeStore::AllRanges.IsEmpty()) {
        try {
            LXRangeStore::Validate();
        } catch (CException* e) {
            e->Delete();
        }
    }
    return result;
}

// Resets the formatting while the record is still stored, then removes the record, then shrinks
// the range to nothing. An exception during the formatting therefore leaves the record in the
// store.
int LXQDirTabDefinition::ClearAndRemove(DynamicRangeStruct* record) {
    LXExcelRange range(record->Range);
    XlActivateRange(range);
    for (SHORT border : {(SHORT)-4160, (SHORT)-4107, (SHORT)-4152, (SHORT)-4131})
        XlSetBorder(range, border, -4142, 2);
    XlSetInteriorColor(range, -4142);
    XlSetFontBold(range, false);
    XlSetFontColor(range, 1);

    // The resize needs the range's own layout after its record is gone.
    QueryPropertiesStruct layout;
    layout.Header = record->Properties.Header;
    layout.RowStrategy = record->Properties.RowStrategy;
    layout.ColumnStrategy = record->Properties.ColumnStrategy;
    MVString description = record->Properties.Description;
    QueryPropertiesStruct properties = record->Properties;
    // Cleared before RemoveRange so that the tab does not hold a record that is being removed.
    // From here on, only the local copies may be used.
    m_pCurrent = nullptr;
    LXRangeStore::RemoveRange(range, properties);
    // Zero rows and zero columns: the range is resized to an empty result under the header and
    // strategy settings saved above.
    ResizeResultRange(range, 0, 0, layout);
    if (m_pDirector) {
        MVString line;
        line.SPrintf(MVLoadResourceString(kClearedText), description);
        m_pDirector->Log(line, nullptr, 1);
    }
    return 0;
}
