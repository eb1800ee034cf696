// The macro and event commands: each is a thin frame around one worker that decides
// when the command may run, logs its start, turns failures into a code and refreshes
// the menu states; and the application object's sheet-activation and -deactivation
// passes, which track the active workbook and the commands-disabled flag.
#include "lx4/addin/Commands.h"

#include "lx4/addin/AddinApp.h"
#include "lx4/addin/Manager.h"
#include "lx4/addin/MenuState.h"
#include "lx4/addin/MessageBoxes.h"
#include "lx4/addin/QueryDirector.h"
#include "lx4/convert/WorkbookConverter.h"
#include "lx4/dialogs/PropertiesDialog.h"
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/CApi.h"
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/MenusToolbars.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/WindowHooks.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/excel/WorkbookStorage.h"

#include <conduit/Session.h>
#include <excel/xlcall.h>
#include <mfc/afx.h>
#include <plinth/MVModule.h>
#include <wrench/MVTools.h>
#include <win32/windows.h>

#include <cstring>
#include <string>

namespace {

const UINT kToolbarName = 4625;
const UINT kNoQueryRange = 5057;
const UINT kMessageTitle = 5050;
const UINT kNoHelpFile = 4951;
// A code for a framework exception no worker handled: it must not reach Excel.
const int kUnhandled = -5;
const int kNoManager = -6;
const int kNoWorksheet = 2;
const int kUniverseNotHeld = 3;
const int kNoExchange = 101;
// Menu items named by the refusal of their command.
const UINT kLoginAsItem = 4612;
const UINT kNewQueryItem = 4605;
const UINT kEditQueryItem = 4606;
const UINT kInsertQueryItem = 4611;
const UINT kRefreshAllItem = 4608;
const UINT kUpdateWorkbookItem = 4610;
const UINT kConvertItem = 4615;
const UINT kExportItem = 4623;
const UINT kImportItem = 4621;
const UINT kSendItem = 4624;
const UINT kRetrieveItem = 4622;
const long kEditRight = 105;
const long kLoginAsRight = 78;
// The workbook name is kept as a 1024-byte buffer would keep it.
const size_t kWorkbookNameLimit = 1023;

// Starts at 0, so commands are not held back before the first activation pass has looked at the
// active sheet.
int g_commandsDisabled = 0;
// Both sheet passes compare against this name and store a new one together with clearing the range
// store, so the store is not used for a workbook it was not loaded from. Update the two together.
std::string g_lastWorkbookName;

MVString Text(UINT id) { return MVLoadResourceString(id); }

// The limit counts characters, not bytes, so a multi-byte character is kept whole or dropped
// whole. With limit 2, "aéb" gives "aé": a makes the count 1, the lead byte of é makes it 2, its
// continuation byte is copied uncounted, and b finds the count at the limit and ends the loop.
// Null text gives an empty string.
std::string CutToCharacters(const char* text, size_t limit)
{
    std::string cut;
    size_t count = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        // A UTF-8 lead byte starts a character; continuation bytes follow it.
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80 && count++ == limit)
            break;
        cut += *p;
    }
    return cut;
}

// A log line of the Query Director; none exists before the first login.
void Log(LXManager* manager, const MVString& text, int level)
{
    // Without a manager or a Query Director the line is dropped silently, so commands may log
    // before they log in.
    if (manager && manager->GetQueryDirector())
        manager->GetQueryDirector()->Log(text, nullptr, level);
}

void Log(LXManager* manager, UINT id, int level) { Log(manager, Text(id), level); }

// The resource string is the format, so its placeholder has to suit the type passed as arg. The
// check for a Query Director comes first to spare loading and formatting a text that would be
// dropped.
template <typename Arg>
void LogFormatted(LXManager* manager, UINT id, const Arg& arg, int level)
{
    if (!manager || !manager->GetQueryDirector())
        return;
    MVString text;
    text.SPrintf(Text(id), arg);
    Log(manager, text, level);
}

// Gives an empty name when the manager has no session. The manager itself is dereferenced, so it
// must not be null.
MVString SessionUserName(LXManager* manager)
{
    MVSession* session = manager->GetSession();
    return session ? session->GetUserName() : MVString();
}

// A worksheet is active.
bool WorksheetActive()
{
    LXExcelWorksheet* sheet = XlGetActiveSheet();
    return sheet && XlIsWorksheet(*sheet);
}

// The query range under the active cell, or null; cell receives the active cell.
DynamicRangeStruct* RangeUnderActiveCell(LXExcelRange& cell)
{
    // The result is the store's own entry, not a copy. Anything that may clear or reload the store
    // can end it, which is why the commands that open a query copy Properties first. Without an
    // active cell, the caller's cell is left untouched.
    LXExcelRange* active = XlGetActiveCell();
    if (!active)
        return nullptr;
    cell = *active;
    return LXRangeStore::FindEntryContaining(cell);
}

void ShowNoQueryRange()
{
    LXMessageBox box;
    box.Popup(Text(kNoQueryRange), Text(kMessageTitle));
}

// Logs the description of the query range now under the active cell.
void LogNewRange(LXManager* manager)
{
    // The active cell is read again here, after the command has done its work, because the range
    // did not exist when the command began. If no range lies under it, nothing is logged.
    LXExcelRange cell;
    if (DynamicRangeStruct* range = RangeUnderActiveCell(cell))
        LogFormatted(manager, 5083, range->Properties.Description, 2);
}

// Closes the current query when one is open; its code becomes the result when
// everything before succeeded.
int CloseIfOpen(LXManager* manager, int result, int keep)
{
    // The close runs after a failed step too, so a command does not leave its query open. The
    // first failure wins: result 5 with a close code of 7 returns 5, while result 0 with a close
    // code of 7 returns 7.
    if (!manager->IsQueryOpen())
        return result;
    const int closed = manager->CloseCurrentQuery(keep);
    return result == 0 ? closed : result;
}

// A null instance selects a cursor predefined by Windows. It is shared, so it must not be
// destroyed.
void ArrowCursor() { SetCursor(LoadCursorA(nullptr, IDC_ARROW)); }

// Logs in when no user is: 0 when a user is logged in afterwards.
int LoginIfNeeded(LXManager* manager)
{
    return manager->IsLoggedIn() ? 0 : manager->Login(0);
}

// After an exception a query the worker left open is closed without its changes, so
// that the next command can open one.
void CloseLeftOpen()
{
    LXManager* manager = g_pLXManager;
    if (!manager || !manager->GetCurrentQuery())
        return;
    try {
        manager->CloseCurrentQuery(0);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}

// The frame of a command: its worker runs with the manager; a framework exception
// that the worker let through is deleted.
template <typename Worker>
int RunCommand(Worker worker)
{
    try {
        LXManager* manager = g_pLXManager;
        // Excel can run a command while the add-in is not open.
        if (!manager || !XlGetContext())
            return kNoManager;
        return worker(manager);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    CloseLeftOpen();
    return kUnhandled;
}

// The four document-exchange commands: a user's session is refused where the menu
// item is disabled, before the exchange is connected or any of its dialogs shown;
// without a session the worker answers 302 itself, showing nothing.
int RunExchange(int (LXManager::*worker)(), bool (*allowed)(), UINT item)
{
    return RunCommand([worker, allowed, item](LXManager* manager) {
        if (manager->IsLoggedIn() && !allowed())
            return manager->RefuseCommand(item);
        if (manager->ConnectExchange() != 1)
            return kNoExchange;
        return (manager->*worker)();
    });
}

// A menu refresh at the end of a command; a menu item that cannot be set has
// already been reported by Excel and must not change the command's result.
void RefreshMenus()
{
    // Without this handler, an exception from the refresh would reach RunCommand and replace the
    // code of a command that had already finished with kUnhandled.
    try {
        UpdateMenuStates();
    } catch (CException* e) {
        e->Delete();
    }
}

} // namespace

int LXGetCommandsDisabled() { return g_commandsDisabled; }

// Brings the store, the toolbar, the disabled flag and the window hook into line with the sheet
// now active. The menu refresh follows on both the normal and the failed path. It stands outside
// the try, so what it throws goes on to LX_OnSheetActivate.
int CLXAddinApp::HandleSheetActivate()
{
    try {
        if (LXExcelWorkbook* workbook = XlGetActiveWorkbook()) {
            // The name is cut before it is compared and stored. Comparing a full long name with
            // its stored cut form would show a change of workbook on every activation.
            const std::string name = CutToCharacters(XlGetWorkbookName(*workbook), kWorkbookNameLimit);
            // The deactivation pass may already have stored the new name, which makes the two
            // names equal here. The flag it sets is then the only sign of the change.
            if (name != g_lastWorkbookName || m_bWorkbookChanged) {
                g_lastWorkbookName = name;
                // The store is loaded afresh from the new workbook when next used.
                LXRangeStore::Clear();
                m_bWorkbookChanged = 0;
                LogFormatted(g_pLXManager, 5097, name.c_str(), 1);
            }
        }

        const int count = XlGetWorkbookCount();
        LXExcelWorksheet* sheet = XlGetActiveSheet();
        const bool worksheet = sheet && XlIsWorksheet(*sheet);
        // The toolbar is shown with a worksheet and hidden otherwise. Excel is asked to change it
        // only when its present state differs.
        if (LXExcelToolbar* found = XlGetToolbar(Text(kToolbarName))) {
            LXExcelToolbar toolbar = *found;
            if (XlIsToolbarVisible(toolbar) != worksheet)
                XlSetToolbarVisible(toolbar, worksheet);
        }
        // No active sheet counts the same as a sheet of another kind, such as a chart: both give
        // 1.
        g_commandsDisabled = worksheet ? 0 : 1;

        // Stays null when there is no active window or it has no caption. The caption is copied
        // into a string of its own before the search uses it.
        HWND window = nullptr;
        if (LXExcelWindow* active = XlGetActiveWindow()) {
            LXExcelWindow held = *active;
            if (const char* caption = XlGetWindowCaption(held)) {
                const std::string title = caption;
                FindChildWindowByTitle(XlGetMainWindow(), title.c_str(), window);
            }
        }
        // Without the workbook's window only the message hook is made sure of.
        SetWindowMessageCallback(window, WorkbookWindowCallback);

        // Stored as the last step, so a pass interrupted by an exception leaves the earlier count
        // for the next deactivation to compare with.
        m_nLastWorkbookCount = count;
    } catch (CException* e) {
        e->Delete();
        UpdateMenuStates();
        return -5;
    }
    UpdateMenuStates();
    return 0;
}

// Notes a workbook that has just been opened or closed and starts a delayed check for the last one
// closing. It catches nothing itself; LX_OnSheetDeactivate does.
int CLXAddinApp::HandleSheetDeactivate()
{
    const int count = XlGetWorkbookCount();
    if (LXExcelWorkbook* workbook = XlGetActiveWorkbook()) {
        const std::string name = CutToCharacters(XlGetWorkbookName(*workbook), kWorkbookNameLimit);
        // Both the name and the count must differ. Going from 2 open workbooks to 3 with a new
        // name active clears the store here. Switching between two open workbooks leaves the count
        // alone and is left to the next activation pass, which sees the new name.
        if (name != g_lastWorkbookName && count != m_nLastWorkbookCount) {
            g_lastWorkbookName = name;
            LXRangeStore::Clear();
            // The next activation pass logs the change.
            m_bWorkbookChanged = 1;
        }
    }

    XLOPER now;
    std::memset(&now, 0, sizeof now);
    const int called = XlCall(xlfNow, &now, 0);
    // If the time cannot be had, the pass ends here: no timer is set, and the stored count and the
    // menus stay as they were.
    if (called != xlretSuccess || now.xltype == xltypeErr)
        return called;
    if (now.xltype == xltypeNum) {
        XLOPER when;
        std::memset(&when, 0, sizeof when);
        when.xltype = xltypeNum;
        // Excel counts time in days and a day has 86400 seconds, so this is two seconds from now.
        // By then a closing workbook can be gone from the count that LX_WorkbookTimerProc reads.
        when.val.num = now.val.num + 2.0 / 86400.0;
        // An XLOPER string starts with its length in one byte: hex 14 is 20, the number of
        // characters in LX_WorkbookTimerProc. Renaming the macro means changing this byte too. A
        // name starting with a hex digit would also be read as part of the escape.
        static char macro[] = "\x14LX_WorkbookTimerProc";
        XLOPER name;
        std::memset(&name, 0, sizeof name);
        name.xltype = xltypeStr;
        name.val.str = macro;
        // The outcome is ignored: without the timer only the clean-up after the last workbook is
        // missed.
        XlCall(xlcOnTime, nullptr, 2, &when, &name);
    }

    m_nLastWorkbookCount = count;
    UpdateMenuStates();
    return 0;
}

LX_COMMAND int LX_LoginAs()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunCommand([](LXManager* manager) {
        // Logging in as another user ends the session of the one logged in.
        if (manager->IsLoggedIn() && !manager->HasRight(kLoginAsRight))
            return manager->RefuseCommand(kLoginAsItem);
        const int result = manager->Login(0);
        if (result == 0)
            LogFormatted(manager, 5080, SessionUserName(manager), 1);
        RefreshMenus();
        return result;
    });
}

LX_COMMAND int LX_ChangePassword()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunCommand([](LXManager* manager) {
        const int result = manager->ChangePassword();
        if (result == 0)
            LogFormatted(manager, 5081, SessionUserName(manager), 1);
        RefreshMenus();
        return result;
    });
}

LX_COMMAND int LX_NewQuery()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunCommand([](LXManager* manager) {
        if (!WorksheetActive())
            return 0;
        // The item's condition needs a user: the login comes first, the start line only
        // once the command may run.
        int result = LoginIfNeeded(manager);
        if (result != 0) {
            RefreshMenus();
            ArrowCursor();
            return result;
        }
        if (!LXNewQueryAllowed())
            return manager->RefuseCommand(kNewQueryItem);
        Log(manager, 5082, 1);
        LXExcelRange held;
        if (LXExcelRange* cell = XlGetActiveCell())
            held = *cell;
        int keep = 0;
        result = manager->NewQuery();
        if (result == 0)
            result = manager->EditCurrentQuery();
        if (result == 0)
            result = manager->SaveCurrentQuery();
        if (result == 0) {
            keep = 1;
            if (!held.IsEmpty())
                XlActivateRange(held);
            result = manager->OutputCurrentQuery(1);
        }
        result = CloseIfOpen(manager, result, keep);
        if (result == 0)
            LogNewRange(manager);
        RefreshMenus();
        ArrowCursor();
        return result;
    });
}

LX_COMMAND int LX_EditQuery()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunCommand([](LXManager* manager) {
        if (!WorksheetActive())
            return kNoWorksheet;
        LXExcelRange held;
        int result = 0;
        int keep = 0;
        DynamicRangeStruct* range = RangeUnderActiveCell(held);
        // Outside every query range the command says so (below); inside one, the item's
        // whole condition must hold.
        if (!manager->HasRight(kEditRight) || (range && !LXEditQueryAllowed()))
            return manager->RefuseCommand(kEditQueryItem);
        if (range) {
            // The entry may not outlive the query's own use of the store.
            const QueryPropertiesStruct properties = range->Properties;
            LogFormatted(manager, 5087, properties.Description, 1);
            result = manager->OpenQuery(properties.Domain, properties.Universe, properties.QueryName, 0, TRUE);
            if (result == 0)
                result = manager->EditCurrentQuery();
            if (result == 0)
                result = manager->SaveCurrentQuery();
            if (result == 0) {
                keep = 1;
                XlActivateRange(held);
                result = manager->OutputCurrentQuery(0);
            }
        } else {
            ShowNoQueryRange();
        }
        result = CloseIfOpen(manager, result, keep);
        RefreshMenus();
        ArrowCursor();
        return result;
    });
}

LX_COMMAND int LX_QueryRangeProperties()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunCommand([](LXManager* manager) {
        if (!WorksheetActive())
            return kNoWorksheet;
        LXExcelRange cell;
        int result = 0;
        if (DynamicRangeStruct* range = RangeUnderActiveCell(cell)) {
            const QueryPropertiesStruct properties = range->Properties;
            // Without the query the dialog still shows the range's own properties.
            manager->OpenQuery(properties.Domain, properties.Universe, properties.QueryName, 1, TRUE);
            LXPropertyDialog dialog(manager->GetCurrentQuery(), properties.QueryRef);
            if (dialog.RunModal() == 1) {
                {
                    // Excel updates its screen again however the write ends.
                    LXScreenUpdatingOff quiet;
                    // The dialog changed the store's record of the range.
                    QueryPropertiesStruct changed = properties;
                    LXRangeStore::GetPropertiesById(properties.QueryRef, changed);
                    LXRangeStore::WriteProperties(changed);
                }
                manager->SaveCurrentQuery();
            }
            if (manager->IsQueryOpen())
                result = manager->CloseCurrentQuery(0);
        } else {
            ShowNoQueryRange();
            if (manager->IsQueryOpen())
                result = manager->CloseCurrentQuery(0);
        }
        RefreshMenus();
        return result;
    });
}

// Refreshes the range under the active cell without opening its query here. The universe is looked
// up first, and if it is not found the refresh is not tried.
LX_COMMAND int LX_RefreshQuery()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunCommand([](LXManager* manager) {
        if (!WorksheetActive())
            return kNoWorksheet;
        LXExcelRange cell;
        int result = 0;
        if (DynamicRangeStruct* range = RangeUnderActiveCell(cell)) {
            LogFormatted(manager, 5088, range->Properties.Description, 1);
            if (!manager->FindUniverse(range->Properties.Domain, range->Properties.Universe, 0))
                return kUniverseNotHeld;
            // Takes the store's entry itself, not a copy of its properties, so nothing that clears
            // the store may come between the lookup and this call.
            result = manager->RefreshRange(range);
        } else {
            ShowNoQueryRange();
        }
        RefreshMenus();
        // Called with 0 as well, after a successful refresh or when no range was found.
        manager->ShowErrorCode(result);
        return result;
    });
}

LX_COMMAND int LX_RefreshAll()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunCommand([](LXManager* manager) {
        if (!LXRefreshAllAllowed())
            return manager->RefuseCommand(kRefreshAllItem);
        Log(manager, 5089, 1);
        return manager->RefreshAll();
    });
}

LX_COMMAND int LX_UpdateWorkbook()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunCommand([](LXManager* manager) {
        if (!LXRefreshAllAllowed())
            return manager->RefuseCommand(kUpdateWorkbookItem);
        Log(manager, 5090, 1);
        return manager->UpdateWorkbook();
    });
}

// Opens the query only to show its properties. Nothing is saved here, and the close always passes
// 1 for keep.
LX_COMMAND int LX_QueryProperties()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunCommand([](LXManager* manager) {
        if (!WorksheetActive())
            return kNoWorksheet;
        LXExcelRange cell;
        int result = 0;
        if (DynamicRangeStruct* range = RangeUnderActiveCell(cell)) {
            const QueryPropertiesStruct properties = range->Properties;
            result = manager->OpenQuery(properties.Domain, properties.Universe, properties.QueryName, 0, TRUE);
            if (result == 0)
                result = manager->ShowCurrentQueryProperties(properties.QueryRef);
        } else {
            ShowNoQueryRange();
        }
        result = CloseIfOpen(manager, result, 1);
        RefreshMenus();
        return result;
    });
}

LX_COMMAND int LX_InsertQuery()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunCommand([](LXManager* manager) {
        if (!WorksheetActive())
            return kNoWorksheet;
        // As for a new query: the login, the item's condition, then the start line.
        int result = LoginIfNeeded(manager);
        if (result != 0) {
            RefreshMenus();
            return result;
        }
        if (!LXInsertQueryAllowedAnywhere())
            return manager->RefuseCommand(kInsertQueryItem);
        Log(manager, 5084, 1);
        result = manager->InsertQuery();
        if (result == 0)
            LogNewRange(manager);
        RefreshMenus();
        return result;
    });
}

// Needs neither a login nor a range of its own accord; the disabled flag is the only condition on
// the sheet.
LX_COMMAND int LX_QueryDirector()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunCommand([](LXManager* manager) {
        const int result = manager->ShowQueryDirector();
        RefreshMenus();
        return result;
    });
}

LX_COMMAND int LX_ExportToRepository()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunExchange(&LXManager::ExportToRepository, LXRepositoryExchangeAllowed, kExportItem);
}

LX_COMMAND int LX_ImportFromRepository()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunExchange(&LXManager::ImportFromRepository, LXRepositoryExchangeAllowed, kImportItem);
}

LX_COMMAND int LX_SendToUsers()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunExchange(&LXManager::SendToUsers, LXUsersExchangeAllowed, kSendItem);
}

LX_COMMAND int LX_RetrieveFromUsers()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunExchange(&LXManager::RetrieveFromUsers, LXUsersExchangeAllowed, kRetrieveItem);
}

// A failed login ends the command with the login's code, before the options are shown.
LX_COMMAND int LX_Options()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunCommand([](LXManager* manager) {
        int result = LoginIfNeeded(manager);
        if (result != 0)
            return result;
        result = manager->ShowOptions();
        RefreshMenus();
        return result;
    });
}

LX_COMMAND int LX_UniverseList()
{
    if (g_commandsDisabled)
        return -1;
    LX_ENTRY_GUARD();
    return RunCommand([](LXManager* manager) {
        int result = LoginIfNeeded(manager);
        if (result != 0)
            return result;
        result = manager->ShowUniverseList();
        RefreshMenus();
        return result;
    });
}

// Does not use RunCommand, because help needs no manager and should open even while the add-in is
// closed. The result is nonzero when help was shown, and 0 when it was not or an exception came
// up.
LX_COMMAND int LX_Help()
{
    LX_ENTRY_GUARD();
    try {
        // The language part is appended to the base name, so each language has its own help file.
        MVString file = "lx4";
        file += MVGetCurrentLanguage().Part;
        const BOOL shown = WinHelpA(nullptr, file, HELP_FINDER, 0);
        if (!shown) {
            LXMessageBox box;
            box.Popup(Text(kNoHelpFile), Text(kMessageTitle));
        }
        return shown;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return 0;
}

LX_COMMAND int LX_About()
{
    LX_ENTRY_GUARD();
    return RunCommand([](LXManager* manager) { return manager->ShowAbout(); });
}

LX_COMMAND int LX_ConvertOldBook()
{
    LX_ENTRY_GUARD();
    return RunCommand([](LXManager* manager) {
        LXExcelWorkbook* active = XlGetActiveWorkbook();
        if (!active)
            return 0;
        const LXExcelWorkbook workbook = *active;
        // Nothing is saved or shown where the item is disabled.
        if (!LXConversionAllowedInSession())
            return manager->RefuseCommand(kConvertItem);
        Log(manager, 5091, 1);
        LXWorkbookConverter* converter = new LXWorkbookConverter(workbook);
        int code = converter->Init();
        if (code == 0) {
            code = converter->Convert();
            // A failed conversion stays reported even when the clean-up succeeds.
            const int terminated = converter->Term();
            if (code == 0)
                code = terminated;
        }
        manager->ShowErrorCode(code);
        delete converter;
        RefreshMenus();
        return 1;
    });
}

// Must not test the disabled flag: this pass is what clears it, so a test here would leave the
// commands disabled once another kind of sheet had been active.
LX_COMMAND int LX_OnSheetActivate()
{
    LX_ENTRY_GUARD();
    try {
        if (XlGetContext())
            theApp.HandleSheetActivate();
    } catch (CException* e) {
        // The pass's own refresh can meet a missing menu item.
        e->Delete();
    } catch (...) {
    }
    return 0;
}

LX_COMMAND int LX_OnSheetDeactivate()
{
    LX_ENTRY_GUARD();
    try {
        if (XlGetContext())
            theApp.HandleSheetDeactivate();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return 0;
}

// Runs about two seconds after a sheet was deactivated and acts only if no workbook is open. No
// sheet is then left whose activation would hide the toolbar or clear the store.
LX_COMMAND int LX_WorkbookTimerProc()
{
    LX_ENTRY_GUARD();
    try {
        if (!XlGetContext() || XlGetWorkbookCount() != 0)
            return 0;
        if (LXExcelToolbar* found = XlGetToolbar(Text(kToolbarName))) {
            LXExcelToolbar toolbar = *found;
            if (XlIsToolbarVisible(toolbar))
                XlSetToolbarVisible(toolbar, false);
        }
        LXRangeStore::Clear();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return 0;
}

// Returns 1 even when the refresh failed or the add-in has no Excel context.
LX_COMMAND int LX_UpdateMenus()
{
    LX_ENTRY_GUARD();
    try {
        if (XlGetContext())
            UpdateMenuStates();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return 1;
}

// An exception while writing the rows ends here, so Excel gets 0 whether or not they were written.
LX_COMMAND int fOnSave()
{
    LX_ENTRY_GUARD();
    try {
        if (XlGetContext())
            LXRangeStore::Save();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return 0;
}

// With a null window the message goes to the calling thread's own queue and belongs to no window,
// so it takes a loop that looks through that queue to find it.
LX_COMMAND int LX_OnCancel()
{
    // Runs under Excel's module state while another command waits: it only posts.
    PostMessageA(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
    return 0;
}
