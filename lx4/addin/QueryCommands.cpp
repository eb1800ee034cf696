// The manager's current query (opened or created, used and closed within one command)
// and the bodies of the query commands: new query, edit, insert, refresh one, refresh
// all, update the workbook, the insert-query flow, options, about, password, universe
// list and Query Director.
#include "lx4/addin/QueryCommands.h"

#include "lx4/addin/AddinApp.h"
#include "lx4/addin/Manager.h"
#include "lx4/addin/QueryDirector.h"
#include "lx4/addin/StatusBar.h"
#include "lx4/dialogs/InsertQueryDialog.h"
#include "lx4/dialogs/OptionsDialog.h"
#include "lx4/dialogs/QueryDirectorDialog.h"
#include "lx4/dialogs/UniverseSelectionDialog.h"
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/WindowHooks.h"
#include "lx4/excel/WindowSearch.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/query/Query.h"

#include <atlas/MVUniverseListDialog.h>
#include <conduit/BusClient.h>
#include <conduit/Session.h>
#include <easel/GUI.h>
#include <easel/MessageBox.h>
#include <gantry/AboutBox.h>
#include <lathe/MVUserUniverseManager.h>
#include <mfc/afx.h>
#include <wrench/MVTools.h>

#include <vector>

namespace {

// The strings whose names end in LogString are formats that take one text argument; the others are
// shown as they stand.
enum : unsigned long {
    kPersonalDomainString = 4687,
    kTargetNotEmptyString = 5056,
    kTargetInRangeString = 5058,
    kOverwriteQueryString = 5060,
    kOutputQueryLogString = 5085,
    kRefreshQueryLogString = 5086,
    kRefreshRangeLogString = 5092,
    kOutputRangeLogString = 5093,
    kSkipRangeLogString = 5094,
    kRefusedLogString = 5130,
};

// The menu items whose captions name a refused command.
enum : unsigned long {
    kNewQueryItem = 4605,
    kEditQueryItem = 4606,
    kRefreshAllItem = 4608,
    kUpdateWorkbookItem = 4610,
    kInsertQueryItem = 4611,
    kChangePasswordItem = 4613,
    kUniverseListItem = 4614,
};

// The same numbers decide the menu states in MenuState.cpp. A change must be made in both places,
// or an enabled item would be refused by its command.
enum : long {
    kChangePasswordRight = 73,
    kNewQueryRight = 103,
    kInsertQueryRight = 104,
    kEditRight = 105,
    kRefreshRight = 106,
    kUniverseListRight = 115,
};
// The code of a command that the user may not run.
const int kNoRight = 14;
// The session mode in which the repository, and the password kept there, are reached.
const long kRepositoryMode = 1;
// The first set is the button chosen in the query list dialog and steers InsertQuery; the second
// is the action stored with a query range and steers UpdateWorkbook.
enum : unsigned short { kEditAction = 1014, kRefreshAction = 1015, kOutputAction = 1016 };
enum : LONG { kActionSkip = 1, kActionOutput = 2, kActionRefresh = 3 };

// Asks the question of the resource string; TRUE for acceptance.
bool Confirm(unsigned long textId)
{
    MVConfirmBox box;
    // Every answer but acceptance, a closed box included, counts as a refusal.
    return box.Popup(MVLoadResourceString(textId), MVLoadResourceString(MV_MESSAGE_CAPTION_STRING)) ==
           MV_ANSWER_ACCEPT;
}

void ShowInformation(unsigned long textId)
{
    MVMessageBox box;
    box.Popup(MVLoadResourceString(textId), MVLoadResourceString(MV_MESSAGE_CAPTION_STRING));
}

// Activity-log lines exist only after a login, when the Query Director does.
void LogLine(LXManager& manager, unsigned long formatId, const MVString& argument)
{
    LXQueryDirector* director = manager.GetQueryDirector();
    if (director == nullptr)
        return;
    MVString line;
    MVString format = MVLoadResourceString(formatId);
    // When formatting fails, the bare format is logged, so the event still leaves a line.
    if (line.SPrintf(format.GetBuffer(), argument.GetBuffer()) < 0)
        line = format;
    director->Log(line, nullptr, 2);
}

MVString RangeDescription(DynamicRangeStruct* range)
{
    // RememberCurrentRange leaves null when the cell is in no query range; the log line then has
    // an empty description.
    return range ? range->Properties.Description : MVString();
}

// Excel's calculation mode and status bar, given back at the end of a command.
class LXCalculationKeeper {
public:
    // When the mode cannot be read, m_kept stays false and the destructor leaves the calculation
    // mode alone instead of setting the default 0.
    LXCalculationKeeper()
    {
        try {
            m_mode = XlGetCalculation();
            m_kept = true;
        } catch (CException* e) {
            e->Delete();
        }
    }
    ~LXCalculationKeeper()
    {
        // An Excel exception must not leave the destructor, since it may run while another
        // exception unwinds the stack.
        try {
            if (m_kept)
                XlSetCalculation(m_mode);
            XlResetStatusBar();
        } catch (CException* e) {
            e->Delete();
        }
    }
    // A copy would give the mode back a second time, possibly after a later command had changed
    // it.
    LXCalculationKeeper(const LXCalculationKeeper&) = delete;
    LXCalculationKeeper& operator=(const LXCalculationKeeper&) = delete;

private:
    short m_mode = 0;
    bool m_kept = false;
};

bool IsWorksheetActive()
{
    try {
        LXExcelWorksheet* sheet = XlGetActiveSheet();
        return sheet != nullptr && XlIsWorksheet(*sheet);
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// The QueryRefs of the workbook's query ranges in refresh order. The walks look each
// entry up again, since a refresh re-attaches (and may replace) the entries.
std::vector<DWORD> RefreshOrder()
{
    // Values are collected, not pointers, so the list stays usable while the entries are replaced.
    // A store that cannot be loaded gives an empty list, and the walk then does nothing.
    std::vector<DWORD> refs;
    try {
        if (!LXRangeStore::IsLoaded())
            LXRangeStore::Load();
    } catch (CException* e) {
        e->Delete();
        return refs;
    }
    for (POSITION pos = LXRangeStore::RangesByRefreshOrder.GetHeadPosition(); pos;) {
        auto* entry = static_cast<DynamicRangeStruct*>(LXRangeStore::RangesByRefreshOrder.GetNext(pos));
        refs.push_back(entry->Properties.QueryRef);
    }
    return refs;
}

// Searches the current entries on each call. Null means that the range has left the store since
// RefreshOrder ran; the walks pass over it.
DynamicRangeStruct* EntryOf(DWORD queryRef)
{
    for (POSITION pos = LXRangeStore::RangesByRefreshOrder.GetHeadPosition(); pos;) {
        auto* entry = static_cast<DynamicRangeStruct*>(LXRangeStore::RangesByRefreshOrder.GetNext(pos));
        if (entry->Properties.QueryRef == queryRef)
            return entry;
    }
    return nullptr;
}

}  // namespace

// Turns the display name of the personal domain into the folder name "."; other domains are
// unchanged. The commands apply it to a copy and keep the original name for universe lookups and
// log lines.
void LXPersonalDomainToFolder(MVString& domain)
{
    if (domain == MVLoadResourceString(kPersonalDomainString))
        domain = ".";
}

// Domain HQ, universe Sales and query Totals give HQ\Sales\Totals.lxy. The parts are joined as
// given, without any check or translation of the personal domain.
MVString LXQueryFilePath(const MVString& domain, const MVString& universe, const MVString& name)
{
    MVString path;
    path.SPrintf("%s\\%s\\%s.lxy", domain.GetBuffer(), universe.GetBuffer(), name.GetBuffer());
    return path;
}

// ---- the current query ----

void LXManager::RememberCurrentRange()
{
    // Cleared first, so that a missing cell or an Excel error cannot leave the range of an earlier
    // command behind.
    m_pCurrentRange = nullptr;
    try {
        LXExcelRange* cell = XlGetActiveCell();
        if (cell == nullptr)
            return;
        LXExcelRange active = *cell;
        m_pCurrentRange = LXRangeStore::FindEntryContaining(active);
    } catch (CException* e) {
        e->Delete();
        m_pCurrentRange = nullptr;
    }
}

// Makes the query the current one. On 0 the manager owns it until CloseCurrentQuery; on a failure
// there is no new current query to close.
int LXManager::OpenQuery(const MVString& domain, const MVString& universe, const MVString& name,
                         long providerKind, MVBool mustExist)
{
    if (m_pCurrentQuery != nullptr)
        return 401;
    RememberCurrentRange();
    m_bQueryOpen = 0;
    m_pCurrentQuery = new LXQuery(m_pBusClient, m_pOptions);
    if (m_pCurrentQuery == nullptr)
        return -2;
    int code = m_pCurrentQuery->Open(m_pDirectoryLXY, domain, universe, name, providerKind, mustExist);
    if (code != 0) {
        // A query that failed to open is closed without being kept and deleted here. Were the
        // pointer left set, every later open would return 401.
        m_pCurrentQuery->Close(1, 0);
        delete m_pCurrentQuery;
        m_pCurrentQuery = nullptr;
        return code;
    }
    m_bQueryOpen = 1;
    return 0;
}

// Works like OpenQuery but takes a directory and a file name. The current range is remembered
// before the test for an open query, so it is renewed even when the call returns 401.
int LXManager::OpenQueryFile(MVDirectory* directory, const MVString& name)
{
    RememberCurrentRange();
    if (m_pCurrentQuery != nullptr)
        return 401;
    m_bQueryOpen = 0;
    m_pCurrentQuery = new LXQuery(m_pBusClient, m_pOptions);
    if (m_pCurrentQuery == nullptr)
        return -2;
    int code = m_pCurrentQuery->Open(directory, name);
    if (code != 0) {
        m_pCurrentQuery->Close(1, 0);
        delete m_pCurrentQuery;
        m_pCurrentQuery = nullptr;
        return code;
    }
    m_bQueryOpen = 1;
    return 0;
}

// A return of 0 does not prove that a query is open: when the user refuses to overwrite an
// existing one, the result is also 0 but there is no current query. The caller has to look at
// IsQueryOpen.
int LXManager::CreateQueryWithParameter(MVDirectory* directory, const MVString& name, long providerKind,
                                        const MVString& parameter, MVUniqueUniverseID universeId,
                                        long number)
{
    // A second current query would be lost with the first one's pointer.
    if (m_pCurrentQuery != nullptr)
        return 401;
    m_bQueryOpen = 0;
    RememberCurrentRange();
    m_pCurrentQuery = new LXQuery(m_pBusClient, m_pOptions);
    if (m_pCurrentQuery == nullptr)
        return -2;
    if (m_pCurrentQuery->CreateWithParameter(directory, name, providerKind, parameter, universeId, number) != 0) {
        m_pCurrentQuery->Close(1, 0);
        delete m_pCurrentQuery;
        m_pCurrentQuery = nullptr;
        // Whatever code the creation gave, the caller gets 109.
        return 109;
    }
    m_bQueryOpen = 1;
    if (!m_pCurrentQuery->IsNew() && !Confirm(kOverwriteQueryString)) {
        m_bQueryOpen = 0;
        // The query existed before this call, so it is closed with keep set, unlike one whose
        // creation failed.
        m_pCurrentQuery->Close(1, 1);
        delete m_pCurrentQuery;
        m_pCurrentQuery = nullptr;
    }
    return 0;
}

int LXManager::SaveCurrentQuery(bool commitMeanwhile)
{
    if (m_pCurrentQuery == nullptr)
        return 304;
    // An unmodified query counts as saved: the result is 0 and nothing is written.
    return m_pCurrentQuery->IsModified() ? m_pCurrentQuery->Save(commitMeanwhile) : 0;
}

// Ends the life of the current query: close, clear the flag, delete, clear the pointer. keep tells
// the query whether its file stays as it now is; the commands pass 0 when the work was not saved.
int LXManager::CloseCurrentQuery(int keep)
{
    if (m_pCurrentQuery == nullptr)
        return 304;
    m_pCurrentQuery->Close(1, keep);
    m_bQueryOpen = 0;
    delete m_pCurrentQuery;
    m_pCurrentQuery = nullptr;
    return 0;
}

int LXManager::EditCurrentQuery()
{
    if (m_pCurrentQuery == nullptr)
        return 304;
    return m_pCurrentQuery->Edit();
}

int LXManager::RefreshCurrentQuery()
{
    if (m_pCurrentQuery == nullptr)
        return 304;
    // The quiet switch and the screen are set back in reverse order, whatever code the refresh
    // returns. RefreshQuery holds a pair of its own around this call, so the pairs nest.
    BeginQueryUpdate();
    MVEnableScreenUpdate(FALSE);
    int code = m_pCurrentQuery->Refresh();
    MVEnableScreenUpdate(TRUE);
    EndQueryUpdate();
    return code;
}

int LXManager::OutputCurrentQuery(int newRange)
{
    if (m_pCurrentQuery == nullptr)
        return 304;
    MVEnableScreenUpdate(FALSE);
    int code = m_pCurrentQuery->OutputToExcel(newRange);
    MVEnableScreenUpdate(TRUE);
    return code;
}

int LXManager::ShowCurrentQueryProperties(unsigned long rangeId)
{
    if (m_pCurrentQuery == nullptr)
        return 304;
    return m_pCurrentQuery->ShowProperties(rangeId);
}

MVUniverseInfo* LXManager::ResolveCurrentQueryUniverse()
{
    return m_pCurrentQuery ? m_pCurrentQuery->ResolveUniverse() : nullptr;
}

// Showing a bar that already exists returns 0 and keeps the old label. The bar is a child of
// Excel's window, so without that window the result is -1.
int LXManager::ShowProgressBar(int show, const MVString& label)
{
    if (!show) {
        SetProgressBar(nullptr);
        return 0;
    }
    if (m_pProgressBar != nullptr)
        return 0;
    HWND main = nullptr;
    HWND child = nullptr;
    if (!XlFindMainWindow(main) || !XlFindExcel8Child(main, child) || child == nullptr)
        return -1;
    auto* bar = new LXProgressStatusBar(child, 100, label);
    if (bar == nullptr)
        return -2;
    // The manager takes the bar over only once it has opened; until then a failure has to delete
    // it here.
    if (!bar->Open()) {
        delete bar;
        return -1;
    }
    SetProgressBar(bar);
    return 0;
}

// ---- command bodies ----

int LXManager::RefuseCommand(unsigned long captionId)
{
    // Without a login there is no Query Director and so no log line, but the code is still 14.
    if (m_pQueryDirector != nullptr) {
        MVString line;
        MVString format = MVLoadResourceString(kRefusedLogString);
        MVString caption = MVLoadResourceString(captionId);
        if (line.SPrintf(format.GetBuffer(), caption.GetBuffer()) < 0)
            line = format;
        m_pQueryDirector->Log(line, nullptr, 4);
    }
    return kNoRight;
}

int LXManager::CheckTargetCell()
{
    try {
        LXExcelWorksheet* sheet = XlGetActiveSheet();
        if (sheet == nullptr || !XlIsWorksheet(*sheet))
            return 2;
        LXExcelRange* cell = XlGetActiveCell();
        if (cell == nullptr)
            return 2;
        LXExcelRange active = *cell;
        // This test comes before the one for emptiness because an empty cell inside a query range
        // still belongs to that query and must be refused.
        if (LXRangeStore::FindRangeContaining(active) != nullptr) {
            ShowInformation(kTargetInRangeString);
            return -1;
        }
        if (XlIsRangeEmpty(active))
            return 0;
    } catch (CException* e) {
        e->Delete();
        return 11;
    }
    // Reached only for a filled cell outside every query range; the user decides whether it may be
    // overwritten.
    return Confirm(kTargetNotEmptyString) ? 0 : -1;
}

// Leaves the new query open as the current query when it returns 0; editing, output and closing
// are left to the caller. Every other code leaves no query of its own behind.
int LXManager::NewQuery()
{
    if (m_pUniverseManager == nullptr)
        return 301;
    if (m_pBusClient == nullptr)
        return 303;
    if (!HasRight(kNewQueryRight))
        return RefuseCommand(kNewQueryItem);
    if (m_pCurrentQuery != nullptr)
        return 401;
    m_bQueryOpen = 0;
    // The target is checked before the dialog, so the user does not choose a universe and a name
    // for a cell that cannot take the query.
    int code = CheckTargetCell();
    if (code != 0)
        return code;

    // The loop comes round only when the chosen name exists and the user refuses to overwrite it;
    // the selection dialog then opens again for another name. Everything else returns.
    for (;;) {
        auto* dialog = new LXUniverseSelectionDialog(m_pOptions, m_pUniverseManager, m_pBusClient);
        if (dialog == nullptr)
            return -2;
        int answer = dialog->RunModal();
        if (answer != 1) {
            delete dialog;
            // Answer 2 is a cancel and becomes 5; any other answer but 1 means that the dialog
            // failed and becomes -2.
            return answer == 2 ? 5 : -2;
        }
        MVUniqueUniverseID universeId;
        MVString name, comment;
        // Each value is asked for only while code is 0, so the first failure is the one returned.
        code = dialog->GetUniverseID(universeId);
        if (code == 0)
            code = dialog->GetQueryName(name);
        if (code == 0)
            code = dialog->GetQueryComment(comment);
        if (code != 0) {
            delete dialog;
            return code;
        }

        m_pCurrentQuery = new LXQuery(m_pBusClient, universeId, m_pOptions);
        if (m_pCurrentQuery == nullptr) {
            delete dialog;
            return -2;
        }
        code = m_pCurrentQuery->Create(m_pDirectoryLXY, name, comment);
        if (code != 0) {
            m_pCurrentQuery->Close(1, 0);
            delete m_pCurrentQuery;
            m_pCurrentQuery = nullptr;
            delete dialog;
            return code;
        }
        m_bQueryOpen = 1;
        bool refused = false;
        if (!m_pCurrentQuery->IsNew() && !Confirm(kOverwriteQueryString)) {
            m_bQueryOpen = 0;
            m_pCurrentQuery->Close(1, 1);
            delete m_pCurrentQuery;
            m_pCurrentQuery = nullptr;
            refused = true;
        }
        // The dialog of this round goes before the next one is made, whether the query was kept or
        // refused.
        delete dialog;
        if (!refused)
            return 0;
    }
}

// Opens an existing query, lets the user edit it, saves it and, with outputFlag, writes it to the
// sheet. Each step runs only if the one before returned 0, and the query is closed at the end in
// every case that opened it.
int LXManager::EditQuery(const MVString& domain, const MVString& universe, const MVString& name,
                         int outputFlag, int outputArgument)
{
    LX_ENTRY_GUARD();
    if (!IsWorksheetActive())
        return 2;
    if (!HasRight(kEditRight))
        return RefuseCommand(kEditQueryItem);
    LXCalculationKeeper calculation;
    LXExcelRange activeCell;
    // Editing may move the active cell, so it is noted now and activated again before the output,
    // which goes by the active cell. If it cannot be read, the object stays empty and the
    // activation is skipped.
    try {
        if (LXExcelRange* cell = XlGetActiveCell())
            activeCell = *cell;
    } catch (CException* e) {
        e->Delete();
    }
    RememberCurrentRange();
    MVString folder = domain;
    LXPersonalDomainToFolder(folder);

    int saved = 0;
    int code = OpenQuery(folder, universe, name, 0, TRUE);
    if (code == 0)
        code = EditCurrentQuery();
    if (code == 0)
        code = SaveCurrentQuery();
    if (code == 0) {
        // Set before the output, so that a later failure to activate the cell or to write the
        // sheet does not discard the edit already saved.
        saved = 1;
        try {
            if (!activeCell.IsEmpty())
                XlActivateRange(activeCell);
        } catch (CException* e) {
            e->Delete();
            code = 11;
        }
    }
    if (code == 0 && outputFlag)
        code = OutputCurrentQuery(outputArgument);
    if (m_bQueryOpen) {
        int closed = CloseCurrentQuery(saved);
        // An earlier failure takes precedence; the result of closing is returned only when all
        // else went well.
        if (code == 0)
            code = closed;
    }
    return code;
}

// Writes the stored result without refreshing it. With flag set it makes a new range and logs the
// query's path; with 0 it rewrites the range under the active cell and logs that range's
// description.
int LXManager::OutputQuery(const MVString& domain, const MVString& universe, const MVString& name, int flag)
{
    LX_ENTRY_GUARD();
    LXCalculationKeeper calculation;
    // Has to come before the log line, which reads the description from the remembered range.
    RememberCurrentRange();
    if (flag)
        LogLine(*this, kOutputQueryLogString, LXQueryFilePath(domain, universe, name));
    else
        LogLine(*this, kOutputRangeLogString, RangeDescription(m_pCurrentRange));

    MVString folder = domain;
    LXPersonalDomainToFolder(folder);
    try {
        // A failure to switch the screen off is ignored, since the output can go on without it.
        XlSetScreenUpdating(false);
    } catch (CException* e) {
        e->Delete();
    }
    int code = OpenQuery(folder, universe, name, 1, TRUE);
    if (code == 0)
        code = OutputCurrentQuery(flag);
    if (m_bQueryOpen) {
        // The query was opened only to be written out, so its file is kept even when the output
        // failed.
        int closed = CloseCurrentQuery(1);
        if (code == 0)
            code = closed;
    }
    try {
        XlSetScreenUpdating(true);
    } catch (CException* e) {
        e->Delete();
    }
    return code;
}

// Opens the query, refreshes it, saves it and writes the sheet, in that order. flag means the same
// as in OutputQuery: a new range, or the range under the active cell.
int LXManager::RefreshQuery(const MVString& domain, const MVString& universe, const MVString& name, int flag)
{
    LX_ENTRY_GUARD();
    // The universe is looked up under the domain as given, before anything is logged, opened or
    // switched.
    if (FindUniverse(domain, universe, 0) == nullptr)
        return 3;
    RememberCurrentRange();
    if (flag)
        LogLine(*this, kRefreshQueryLogString, LXQueryFilePath(domain, universe, name));
    else
        LogLine(*this, kRefreshRangeLogString, RangeDescription(m_pCurrentRange));

    int code = 0;
    {
        // Lives only in this block, so the calculation mode and the status bar are given back
        // before EndQueryUpdate lifts the quiet switch.
        LXCalculationKeeper calculation;
        BeginQueryUpdate();
        MVString folder = domain;
        LXPersonalDomainToFolder(folder);
        int saved = 0;
        code = OpenQuery(folder, universe, name, 1, TRUE);
        if (code == 0)
            code = RefreshCurrentQuery();
        // The query file's durable commit, mostly a wait for the disk, runs while the
        // range is rewritten, which never touches the file. The sheet is written only for
        // a saved query: a commit that failed fails the writing, which puts the range
        // back, and the refresh, as a failed save would. A new range has nothing to put
        // back: its commit is over before it is written.
        if (code == 0)
            code = SaveCurrentQuery(flag == 0);
        if (code == 0) {
            saved = 1;
            code = OutputCurrentQuery(flag);
            // FinishSave is called even when the output failed, because the commit may still be
            // running and has to end before the query closes. If the output gave 11 and the commit
            // gives its own error, the commit's code is returned and the query is closed as not
            // saved.
            if (const int committed = m_pCurrentQuery != nullptr ? m_pCurrentQuery->FinishSave() : 0) {
                code = committed;
                saved = 0;
            }
        }
        if (m_bQueryOpen) {
            int closed = CloseCurrentQuery(saved);
            if (code == 0)
                code = closed;
        }
    }
    EndQueryUpdate();
    return code;
}

namespace {

// A range is refreshed or rewritten only when its universe is the user's, its sheet
// is not protected and the user may refresh; otherwise it is left alone, silently.
// 0 when it may be, -1 when it is left alone, 11 when Excel could not tell (a range
// that cannot be checked is not refreshed, and that is a failure, not a skip).
int MayUpdateRange(LXManager& manager, DynamicRangeStruct* range)
{
    if (range == nullptr)
        return -1;
    const QueryPropertiesStruct& p = range->Properties;
    // The range's domain and universe were stored with the workbook, which may come from another
    // user, so they are checked against this user's cache.
    if (!manager.UniverseExists(p.Domain, p.Universe, 1))
        return -1;
    try {
        LXExcelWorksheet sheet = *XlGetRangeSheet(range->Range);
        if (XlIsSheetProtected(sheet))
            return -1;
    } catch (CException* e) {
        e->Delete();
        return 11;
    }
    // A missing right is a skip here, not a refusal with code 14, so a walk over many ranges does
    // not report each of them.
    return manager.HasRight(kRefreshRight) != 0 ? 0 : -1;
}

}  // namespace

int LXManager::OutputRange(DynamicRangeStruct* range)
{
    int may = MayUpdateRange(*this, range);
    // A range left alone counts as success for the caller; code 11 is passed on.
    if (may != 0)
        return may == -1 ? 0 : may;
    // The properties are copied because the command takes its names by reference, and the store's
    // entry may be replaced while the command runs.
    QueryPropertiesStruct p = range->Properties;
    return OutputQuery(p.Domain, p.Universe, p.QueryName, 0);
}

int LXManager::RefreshRange(DynamicRangeStruct* range)
{
    int may = MayUpdateRange(*this, range);
    if (may != 0)
        return may == -1 ? 0 : may;
    QueryPropertiesStruct p = range->Properties;
    return RefreshQuery(p.Domain, p.Universe, p.QueryName, 0);
}

// Refreshes the ranges one after another and goes on after a failure. Each failure is shown at
// once and the first is returned: ranges ending in 0, 3 and 11 show two messages and give 3.
int LXManager::RefreshAll()
{
    if (!m_bLoggedIn || !CanRefresh())
        return RefuseCommand(kRefreshAllItem);
    int result = 0;
    for (DWORD queryRef : RefreshOrder()) {
        DynamicRangeStruct* range = EntryOf(queryRef);
        if (range == nullptr)
            continue;
        int code = 0;
        try {
            // The refresh finds its target through the active cell, so the range must be activated
            // first, or another range would be rewritten.
            XlActivateRange(range->Range);
            code = RefreshRange(range);
        } catch (CException* e) {
            e->Delete();
            code = 11;
        }
        if (code != 0) {
            ShowErrorCode(code);
            if (result == 0)
                result = code;
        }
    }
    return result;
}

// Does for each range what its stored action says. Failures are shown as they occur, but unlike
// RefreshAll the result is 0 once the walk has started.
int LXManager::UpdateWorkbook()
{
    if (!m_bLoggedIn || !CanRefresh())
        return RefuseCommand(kUpdateWorkbookItem);
    for (DWORD queryRef : RefreshOrder()) {
        DynamicRangeStruct* range = EntryOf(queryRef);
        if (range == nullptr)
            continue;
        int code = 0;
        try {
            switch (range->Properties.Action) {
            case kActionSkip:
                LogLine(*this, kSkipRangeLogString, range->Properties.Description);
                break;
            case kActionOutput:
                // The range under the active cell is the one written again.
                XlActivateRange(range->Range);
                code = OutputRange(range);
                break;
            case kActionRefresh:
                XlActivateRange(range->Range);
                code = RefreshRange(range);
                break;
            // A range with any other action value is left untouched, without a log line.
            default:
                break;
            }
        } catch (CException* e) {
            e->Delete();
            code = 11;
        }
        if (code != 0)
            ShowErrorCode(code);
    }
    return 0;
}

// Lets the user pick a stored query and then edits, refreshes or outputs it as a new range at the
// active cell. Returns 5 for a cancelled dialog and 6 when nothing was selected.
int LXManager::InsertQuery()
{
    if (m_pBusClient == nullptr)
        return 303;
    if (!HasRight(kInsertQueryRight))
        return RefuseCommand(kInsertQueryItem);
    // A query written at a cell of another query's range would write into that range.
    try {
        if (LXExcelRange* cell = XlGetActiveCell()) {
            LXExcelRange active = *cell;
            if (LXRangeStore::FindRangeContaining(active) != nullptr) {
                ShowInformation(kTargetInRangeString);
                return -1;
            }
        }
    } catch (CException* e) {
        e->Delete();
        return 11;
    }
    auto* dialog = new LXQueryListDialog(this, m_pDirectoryLXY);
    if (dialog == nullptr)
        return -2;
    int answer = dialog->RunModal();
    if (answer != 1) {
        delete dialog;
        return answer == 2 ? 5 : -2;
    }
    long item = dialog->GetSelectedItem();
    if (item == -1) {
        delete dialog;
        return 6;
    }
    MVString name, universe, domain;
    int code = dialog->GetQueryName(item, name);
    if (code == 0)
        code = dialog->GetUniverseFolder(item, universe);
    if (code == 0)
        code = dialog->GetDomainFolder(item, domain);
    // The action, like the names above, has to be read before the dialog is deleted.
    unsigned short action = dialog->GetAction();
    delete dialog;
    if (code != 0)
        return code;
    switch (action) {
    case kEditAction:
        // The first 1 asks for output after the edit, the second for a new range, as the flag does
        // in the two cases below.
        return EditQuery(domain, universe, name, 1, 1);
    case kRefreshAction:
        return RefreshQuery(domain, universe, name, 1);
    case kOutputAction:
        return OutputQuery(domain, universe, name, 1);
    default:
        return 0;
    }
}

int LXManager::ShowOptions()
{
    if (m_pBusClient == nullptr)
        return 303;
    if (m_pOptions == nullptr)
        return -6;
    auto* dialog = new LXOptionDialog(m_pBusClient, m_pOptions, FALSE);
    if (dialog == nullptr)
        return -2;
    int answer = dialog->RunModal();
    delete dialog;
    if (answer == 2)
        return 5;
    if (answer != 1)
        return -2;
    // Runs only after the options were accepted; a cancel leaves the directories as they are. Any
    // failure to set them up is reported as 108.
    return SetupDirectories() != 0 ? 108 : 0;
}

int LXManager::ShowAbout()
{
    MVAboutBox box;
    box.RunModal();
    return 0;
}

int LXManager::ChangePassword()
{
    if (m_pSession == nullptr)
        return 302;
    if (m_pBusClient == nullptr)
        return 303;
    // The right alone is not enough: the password is kept in the repository, so other session
    // modes are refused too.
    if (!HasRight(kChangePasswordRight) || m_pSession->GetMode() != kRepositoryMode)
        return RefuseCommand(kChangePasswordItem);
    // On failure the published variables stay as they were, matching the unchanged password.
    if (!m_pSession->ChangePassword(m_pBusClient))
        return -1;
    // The password variables follow the session's password.
    PublishUserVariables();
    return 0;
}

int LXManager::ShowUniverseList()
{
    if (m_pUniverseManager == nullptr)
        return 301;
    if (!HasRight(kUniverseListRight))
        return RefuseCommand(kUniverseListItem);
    // The result is kept because EndUse may be called only for a use that began; the dialog is
    // shown in either case.
    bool inUse = m_pUniverseManager->BeginUse(m_pBusClient) ? true : false;
    auto* dialog = new MVUniverseListDialog(m_pUniverseManager, m_pBusClient);
    if (dialog != nullptr) {
        dialog->RunModal();
        delete dialog;
    }
    if (inUse)
        m_pUniverseManager->EndUse();
    // The cache is filled again after the dialog, so that FindUniverse and the menu states follow
    // the universe manager. Positions taken from the cache earlier must not be used after this.
    RefreshUniverseCache();
    return 0;
}

int LXManager::ShowQueryDirector()
{
    // While the dialog is up the command can arrive again; the second call then returns 0 instead
    // of opening another one.
    if (m_pQueryDirector == nullptr || m_pQueryDirectorDialog != nullptr)
        return 0;
    auto* dialog = new LXQueryDirectorDialog(m_pSession, m_pQueryDirector, nullptr);
    if (dialog == nullptr)
        return -2;
    m_pQueryDirectorDialog = dialog;
    dialog->RunModal();
    // Cleared before the delete, so that GetQueryDirectorDialog cannot hand out a dialog that is
    // gone.
    m_pQueryDirectorDialog = nullptr;
    delete dialog;
    return 0;
}
