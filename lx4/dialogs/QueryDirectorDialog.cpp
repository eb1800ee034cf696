// The Query Director dialog: the tabs' common base, the Output tab with the activity
// log, and the tab dialog that keeps its tabs in step while it is open.
#include "lx4/dialogs/QueryDirectorDialog.h"

#include "lx4/addin/Manager.h"
#include "lx4/addin/QueryDirector.h"
#include "lx4/dialogs/DefinitionTab.h"
#include "lx4/dialogs/UpdateTab.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/WorkbookOps.h"

#include <easel/GUI.h>
#include <mfc/afx.h>
#include <win32/windows.h>
#include <wrench/MVTools.h>

namespace {

// Runs a tab dialog over the stored ranges. OnInit builds three tabs, inserts them and selects a
// starting range in them. After that the dialog is the hub between the tabs: a range change enters
// SyncEntry with its source and goes to the tabs other than that source, a removal goes through
// RemoveEntry, and a log entry goes to the Output tab. The dialog owns the tabs, and its
// forwarding methods test each tab pointer, so they may be called before the tabs exist.
enum : unsigned short {
    kTemplate = 4513,
    kTitle = 4841,
    kDefinitionTitle = 4842,
    kUpdateTemplate = 4512,
    kUpdateTitle = 4854,
    kOutputTemplate = 4510,
    kOutputTitle = 4864,
    kTextOK = 4880,
    kTextCancel = 4881,
    kTextHelp = 4882,
    kLogBox = 1162,
    kClearButton = 1163,
    kStopButton = 1164,
};

// A tab whose controls are gone answers as one without them.
enum : int { kCodeTabNotStarted = 306 };

// The indent of a log line by its level. The lines of the log as it stood when the
// tab opened and those added while it is open differ for the deepest levels.
const char* Prefix(int level, bool live) {
    // A level 3 entry with text "x" reads "\t x" when it comes from the stored log and "\t\tx"
    // when it arrives live. Levels 0 to 2 look the same both ways, and a level outside 0 to 5 gets
    // no indent.
    switch (level) {
    case 0:
        return "> ";
    case 1:
        return "";
    case 2:
        return "\t";
    case 3:
    case 4:
    case 5:
        return live ? "\t\t" : "\t ";
    default:
        return "";
    }
}

// The record that holds Excel's active cell, else the first on the active sheet.
DynamicRangeStruct* InitialEntry() {
    try {
        // The active cell is tried first because it names one range exactly; the sheet walk below
        // only takes the first record whose sheet name matches, in list order.
        if (LXExcelRange* cell = XlGetActiveCell()) {
            LXExcelRange active(*cell);
            if (DynamicRangeStruct* found = LXRangeStore::FindEntryContaining(active))
                return found;
        }
        LXExcelWorksheet* sheet = XlGetActiveSheet();
        if (!sheet)
            return nullptr;
        MVString sheetName = XlGetSheetName(*sheet);
        for (POSITION pos = LXRangeStore::AllRanges.GetHeadPosition(); pos != nullptr;) {
            auto* range = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetNext(pos));
            if (sheetName == MVString(XlGetRangeSheetName(range->Range)))
                return range;
        }
    } catch (CException* e) {
        // Nothing to start from: the dialog opens with nothing selected.
        e->Delete();
    }
    return nullptr;
}

} // namespace

// ---- LXQDirTab ----

LXQDirTab::LXQDirTab(MVSession* session, LXQueryDirector* director, MVCommandHandler* handler,
                     MVTabDialog* dialog)
    : MVTab(handler, dialog), m_pSession(session), m_pDirector(director) {}

LXQDirTab::~LXQDirTab() {
    // The tab owns the bitmap even after the picture control has been given it. Deleting null is
    // harmless for a tab that never reached ShowHeader.
    delete m_pHeaderImage;
}

MVBool LXQDirTab::OnInit() {
    if (Start())
        return TRUE;
    // ShowHeader sets m_bInitialized before it tries the bitmap, so a start that fails there has
    // already counted as shown; the flag is therefore taken back here as well as the pointers.
    ForgetControls();
    m_bInitialized = FALSE;
    if (g_pLXManager)
        g_pLXManager->ShowErrorCode(kCodeTabNotStarted);
    return FALSE;
}

MVBool LXQDirTab::ShowHeader() {
    m_bInitialized = TRUE;
    SetHelpId(m_nHelpId);
    MVEnableScreenUpdate(FALSE);
    // A second start would otherwise leak the first image. The picture control is bound and given
    // the new image only after this.
    delete m_pHeaderImage;
    m_pHeaderImage = new MVImage(m_nBitmapId, 1);
    MVBool ok = m_pHeaderImage->IsValid() && BindPicture(m_pHeaderPicture, m_nPictureId) &&
                m_pHeaderPicture->SetImage(m_pHeaderImage, MV_IMAGE_CENTER);
    MVEnableScreenUpdate(TRUE);
    return ok;
}

// ---- LXQDirTabOutput ----

LXQDirTabOutput::LXQDirTabOutput(MVSession* session, LXQueryDirector* director, MVCommandHandler* handler,
                                 MVTabDialog* dialog)
    : LXQDirTab(session, director, handler, dialog) {
    m_nPictureId = 1157;
    m_nBitmapId = 113;
    m_nHelpId = 41008;
}

void LXQDirTabOutput::ForgetControls() {
    LXQDirTab::ForgetControls();
    m_pTitle = nullptr;
    m_pLabel = nullptr;
    m_pLog = nullptr;
    m_pClear = nullptr;
}

MVBool LXQDirTabOutput::Start() {
    SetHelpId(m_nHelpId);
    // The chain stops at the first control that cannot be bound, leaving the earlier ones set;
    // OnInit clears those through ForgetControls.
    if (!BindStaticText(m_pTitle, 1158, 4865) || !BindStaticText(m_pLabel, 1159, 4866) ||
        !BindEditBox(m_pLog, kLogBox) || !BindPushButton(m_pClear, kClearButton, 4867))
        return FALSE;
    MVEnableScreenUpdate(FALSE);
    m_pLog->SetText("");
    // Clear is enabled only while the log has something in it: off here, on with the first stored
    // entry or live line, off again after clearing.
    m_pClear->Enable(FALSE);
    if (m_pDirector) {
        const MVObList& log = m_pDirector->GetLog();
        for (MVPosition pos = log.GetHeadPosition(); pos != nullptr;) {
            const auto* entry = static_cast<const LXLogEntry*>(log.GetNext(pos));
            MVString line = Prefix(entry->GetLevel(), false);
            line += entry->GetText();
            m_pLog->AppendLine(line);
            m_pClear->Enable(TRUE);
        }
    }
    MVEnableScreenUpdate(TRUE);
    // The header comes last, so the tab is marked as shown only once its controls are bound and
    // the log is filled.
    return ShowHeader();
}

void LXQDirTabOutput::AddLine(const LXLogEntry& entry) {
    // m_pLog is null before the tab has started and after a failed start, so a live entry is then
    // left out of the box. Start reads the director's log itself when it runs.
    if (!m_pLog || entry.GetText().IsEmpty())
        return;
    MVString line = Prefix(entry.GetLevel(), true);
    line += entry.GetText();
    m_pLog->AppendLine(line);
    m_pClear->Enable(TRUE);
}

MVBool LXQDirTabOutput::OnControlNotification(MVControlNotification& notification) {
    switch (notification.GetControlID()) {
    case kLogBox:
        return TRUE;
    case kClearButton:
        // The director's log is emptied along with the box, since Start would fill the box from it
        // again.
        if (m_pDirector)
            m_pDirector->ClearLog();
        if (m_pLog)
            m_pLog->SetText("");
        if (m_pClear)
            m_pClear->Enable(FALSE);
        return TRUE;
    case kStopButton:
        // A running refresh's status object reads Escape as the user's cancel.
        PostMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- LXQueryDirectorDialog ----

LXQueryDirectorDialog::LXQueryDirectorDialog(MVSession* session, LXQueryDirector* director, MVWindow* owner)
    : MVTabDialog(nullptr, owner, TRUE, 0), m_pSession(session), m_pDirector(director) {
    SetDialogTemplate(kTemplate);
    if (m_pDirector)
        m_pDirector->SetDialog(this);
}

LXQueryDirectorDialog::~LXQueryDirectorDialog() {
    DeleteTabs();
    // Unregisters only if the director still points to this dialog, so that another one registered
    // in the meantime keeps its place.
    if (m_pDirector && m_pDirector->GetDialog() == this)
        m_pDirector->SetDialog(nullptr);
}

void LXQueryDirectorDialog::DeleteTabs() {
    delete m_pDefinitionTab;
    delete m_pUpdateTab;
    delete m_pOutputTab;
    // OnInit also calls this before building new tabs, and the other methods take a non-null
    // pointer as a living tab, so the pointers must not outlast the objects.
    m_pDefinitionTab = nullptr;
    m_pUpdateTab = nullptr;
    m_pOutputTab = nullptr;
}

MVBool LXQueryDirectorDialog::OnInit() {
    if (!BindPushButton(m_pOK, MV_ID_OK, kTextOK) || !BindPushButton(m_pCancel, MV_ID_CANCEL, kTextCancel) ||
        !BindPushButton(m_pHelp, MV_ID_HELP, kTextHelp))
        return FALSE;

    // Every return after this point has to switch screen updating on again, including the one for
    // a tab that cannot be inserted.
    MVEnableScreenUpdate(FALSE);
    // The tabs judge each range's universe against the current list.
    if (g_pLXManager)
        g_pLXManager->RefreshUniverses();
    SetCaption(MVLoadResourceString(kTitle));

    DeleteTabs();
    // The dialog passes itself twice, as the command handler and as the tab dialog the tab belongs
    // to.
    m_pDefinitionTab = new LXQDirTabDefinition(m_pSession, m_pDirector, this, this);
    m_pDefinitionTab->SetTitle(MVLoadResourceString(kDefinitionTitle));
    m_pUpdateTab = new LXQDirTabUpdate(m_pSession, m_pDirector, this, this);
    m_pUpdateTab->SetDialogTemplate(kUpdateTemplate);
    m_pUpdateTab->SetTitle(MVLoadResourceString(kUpdateTitle));
    m_pOutputTab = new LXQDirTabOutput(m_pSession, m_pDirector, this, this);
    m_pOutputTab->SetDialogTemplate(kOutputTemplate);
    m_pOutputTab->SetTitle(MVLoadResourceString(kOutputTitle));
    // Insertion stops at the first failure. The tabs stay owned by the dialog and are deleted by
    // its destructor or by the next OnInit.
    if (!m_pDefinitionTab->Insert() || !m_pUpdateTab->Insert() || !m_pOutputTab->Insert()) {
        MVEnableScreenUpdate(TRUE);
        return FALSE;
    }

    // No tab made this choice, so the source is OTHER and both the Definition and the Update tab
    // select the range.
    if (DynamicRangeStruct* initial = InitialEntry())
        SyncEntry(initial, LX_QDIR_SOURCE_OTHER);

    SetCurrentTab(m_pDefinitionTab);
    MVEnableScreenUpdate(TRUE);
    return TRUE;
}

MVBool LXQueryDirectorDialog::OnControlNotification(MVControlNotification& notification) {
    unsigned short id = notification.GetControlID();
    if (id != MV_ID_OK && id != MV_ID_CANCEL)
        return FALSE;
    // Other notifications from OK and Cancel are reported as handled without any action; only a
    // click closes the dialog. The tabs are ended first, with the same id, while the dialog is
    // still open.
    if (notification.GetCode() == MV_NOTIFY_CLICKED) {
        EndTabs(id);
        EndDialog(id);
    }
    return TRUE;
}

void LXQueryDirectorDialog::AddLogEntry(const LXLogEntry& entry) {
    if (m_pOutputTab)
        m_pOutputTab->AddLine(entry);
}

void LXQueryDirectorDialog::RefreshTabs() {
    if (m_pDefinitionTab)
        m_pDefinitionTab->Refill();
    if (m_pUpdateTab)
        m_pUpdateTab->Refill();
}

int LXQueryDirectorDialog::SyncEntry(DynamicRangeStruct* range, int source) {
    // The tab that reports a change is skipped, so it is not made to select again what it has just
    // selected. With source UPDATE, for example, only the Definition tab is called.
    if (m_pDefinitionTab && source != LX_QDIR_SOURCE_DEFINITION)
        m_pDefinitionTab->SelectEntry(range);
    if (m_pUpdateTab && source != LX_QDIR_SOURCE_UPDATE)
        m_pUpdateTab->SelectEntry(range);
    return 0;
}

int LXQueryDirectorDialog::RemoveEntry(DynamicRangeStruct* range) {
    if (m_pUpdateTab)
        m_pUpdateTab->RemoveItem(range);
    // Without a Definition tab the result is 306, which takes the failure branch: only the Update
    // list is filled again, which brings back a range that is still stored. The code steers the
    // refill only; the caller gets 0 either way.
    int result = m_pDefinitionTab ? m_pDefinitionTab->RemoveEntry(range) : 306;
    if (result == 0)
        RefreshTabs();
    else if (m_pUpdateTab)
        m_pUpdateTab->Refill();
    return 0;
}
