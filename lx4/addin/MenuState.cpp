// The menu and toolbar state refresher and the workbook window's callback. The
// refresher caches its inputs and the enabled state of every item and button, skips
// a group whose inputs did not change and sets only the states that did, since each
// change is one automation call.
#include "lx4/addin/MenuState.h"

#include "lx4/addin/AddinApp.h"
#include "lx4/addin/Commands.h"
#include "lx4/addin/HookCallbacks.h"
#include "lx4/addin/Manager.h"
#include "lx4/addin/Runtime.h"
#include "lx4/convert/WorkbookConverter.h"
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/MenusToolbars.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/query/ExcelServices.h"

#include <conduit/BusClient.h>
#include <conduit/Session.h>
#include <mfc/afx.h>
#include <plinth/MVModule.h>
#include <wrench/MVTools.h>

namespace {

// The states A to Q, in that order.
enum State { A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, StateCount };

const UINT kMenuCaption = 4602;
const UINT kToolbarName = 4625;
const UINT kRepositorySubmenu = 4619;
const UINT kUsersSubmenu = 4620;
// The session mode in which the repository, the other users' documents and the
// conversion apply.
const LONG kRepositoryMode = 1;
// This user never converts workbooks of the previous version.
const char kSpecialUser[] = "TARN";

// Pairs a state with the string resource of a caption, since Excel's items and buttons are found
// by their caption text. One state may serve both a menu item and a button: F drives item 4609 and
// button 4631.
struct Item {
    State state;
    UINT caption;
};
// Group 1 holds what depends on the active cell and its sheet. Group 2 and the submenus depend
// only on the session, its rights and the number of query ranges, so moving the cell never makes
// them run.
const Item kGroup1Items[] = {{A, 4605}, {B, 4611}, {C, 4606}, {D, 4607}};
const Item kGroup2Items[] = {{J, 4612}, {K, 4613}, {H, 4614}, {I, 4616}, {F, 4609}, {G, 4610}, {E, 4608}};
const Item kRepositoryItems[] = {{L, 4623}, {M, 4621}};
const Item kUsersItems[] = {{N, 4624}, {O, 4622}};
const Item kGroup1Buttons[] = {{A, 4626}, {B, 4627}, {C, 4628}, {D, 4629}, {P, 4634}};
const Item kGroup2Buttons[] = {{G, 4632}, {F, 4631}, {E, 4630}};

// The inputs and states of the last completed refresh. UpdateMenuStates compares against them and
// overwrites them only after its Excel calls.
struct Cache {
    bool firstRefresh = true;
    bool toolbarSet = false;
    int commandsDisabled = 0;
    int loggedIn = 0;
    int inRange = 0;
    int count = 0;
    MVSession* session = nullptr;
    int isProtected = -1;  // never a computed value, so the first comparison differs
    int states[StateCount];

    Cache()
    {
        // The open has just enabled the items.
        for (int& state : states)
            state = 1;
    }
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

MVString Text(UINT id) { return MVLoadResourceString(id); }

// Sets a group of menu items, each only when its state changed.
void SetItems(LXExcelObject& menu, const Item* items, size_t count, const int* states, const Cache& cache)
{
    // The caption is loaded and Excel called only on a difference: with a cached state 1 and a new
    // state 0 there is one call, with 1 and 1 none. An Excel error here is not caught and ends the
    // refresh.
    for (size_t i = 0; i < count; ++i)
        if (states[items[i].state] != cache.states[items[i].state])
            XlEnableMenuItem(menu, Text(items[i].caption), states[items[i].state]);
}

// The submenu of that caption, or false when the menu has none.
bool FindSubmenu(LXExcelMenu& menu, UINT caption, LXExcelMenuItem& submenu)
{
    LXExcelMenuItem* found = nullptr;
    // Excel may raise an error or give null for a missing submenu. Both become false, so the
    // caller skips that submenu and goes on with the rest.
    try {
        found = XlGetMenuItem(menu, Text(caption));
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    if (!found)
        return false;
    submenu = *found;
    return true;
}

// Sets a group of buttons; a button that cannot be set (the user removed it, say)
// does not stop the others.
void SetButtons(LXExcelToolbar& toolbar, const Item* items, size_t count, const int* states, const Cache& cache)
{
    for (size_t i = 0; i < count; ++i) {
        const int state = states[items[i].state];
        // Until the toolbar has been set once, the cached states say nothing about its buttons, so
        // each button is set whatever the cache holds.
        if (cache.toolbarSet && state == cache.states[items[i].state])
            continue;
        try {
            XlEnableToolbarButton(toolbar, Text(items[i].caption), state);
        } catch (CException* e) {
            e->Delete();
        }
    }
}

// A workbook whose names cannot be read offers nothing to convert.
bool HoldsOldQueryNames(LXExcelWorkbook& workbook)
{
    try {
        return HasOldQueryNames(workbook);
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// What the states are computed from: the session, the rights, the active workbook,
// sheet and cell.
struct Inputs {
    // One snapshot taken by GatherInputs, so that the menu refresh and the checks of the commands
    // apply the same rules to the same kind of data. The defaults describe a logged-out user
    // without a workbook.
    LXManager* manager = nullptr;
    int commandsDisabled = 0;
    int loggedIn = 0;
    MVSession* session = nullptr;
    bool specialUser = false;
    LONG mode = 0;
    LXExcelWorkbook workbook;
    bool haveWorkbook = false;
    DynamicRangeStruct* range = nullptr;
    int isProtected = 0;
    int inRange = 0;
    int count = 0;
    bool universeKnown = false;
    bool canRefresh = false;

    // False for every right while commands are disabled or no manager exists, so a rule built on a
    // right needs no test of its own for either.
    bool Right(long n) const { return commandsDisabled == 0 && manager && manager->HasRight(n); }
};

Inputs GatherInputs()
{
    Inputs in;
    in.manager = g_pLXManager;
    LXManager* manager = in.manager;
    in.commandsDisabled = LXGetCommandsDisabled();
    in.loggedIn = manager && manager->IsLoggedIn() ? 1 : 0;
    MVBusClient* client = LXRuntimeGetBusClient();
    // Without a login the session stays null, which in turn leaves the mode 0 and specialUser
    // false, so the repository rules fail.
    in.session = in.loggedIn && client ? client->GetSession() : nullptr;
    in.specialUser = in.session && in.session->GetUserName() == MVString(kSpecialUser);

    if (LXExcelWorkbook* found = XlGetActiveWorkbook()) {
        in.workbook = *found;
        in.haveWorkbook = true;
    }
    LXExcelRange cell;
    LXExcelWorksheet sheet;
    bool haveCell = false, haveSheet = false;
    // The cell and sheet are asked for only while a user is logged in and a workbook is open.
    // Otherwise range stays null, and inRange and isProtected stay 0.
    if (in.loggedIn && in.haveWorkbook) {
        if (LXExcelRange* found = XlGetActiveCell()) {
            cell = *found;
            haveCell = true;
        }
        if (LXExcelWorksheet* found = XlGetActiveSheet()) {
            sheet = *found;
            haveSheet = true;
        }
    }
    // The store is searched only for a cell of a worksheet; on another kind of sheet, such as a
    // chart sheet, the cell counts as outside every query range.
    if (haveSheet && haveCell && XlIsWorksheet(sheet))
        in.range = LXRangeStore::FindEntryContaining(cell);
    in.isProtected = haveSheet && XlIsSheetProtected(sheet) ? 1 : 0;
    in.inRange = in.range ? 1 : 0;
    in.mode = in.session ? in.session->GetMode() : 0;
    in.count = LXRangeStore::AllRanges.GetCount();
    // A query range can belong to a universe that is not in this user's cache. Such a range still
    // counts as inRange, but items C and D stay disabled for it.
    in.universeKnown = in.range && manager &&
                       manager->FindUniverse(in.range->Properties.Domain, in.range->Properties.Universe, 0);
    in.canRefresh = manager && manager->CanRefresh();
    return in;
}

// The rules of the items that their commands check again where they act.
bool NewQueryState(const Inputs& in) { return !in.isProtected && in.Right(103) && in.loggedIn && !in.inRange; }
bool InsertQueryStateAnywhere(const Inputs& in) { return !in.isProtected && in.Right(104) && in.loggedIn; }
bool EditQueryState(const Inputs& in)
{
    return !in.isProtected && in.Right(105) && in.loggedIn && in.inRange && in.universeKnown;
}
// Both the session's refresh condition and right 106 are needed. The number of query ranges is
// left to the caller: states E and G add count > 0.
bool RefreshAllState(const Inputs& in) { return in.canRefresh && in.Right(106) && in.loggedIn; }
bool RepositoryState(const Inputs& in) { return in.Right(109) && in.loggedIn && in.mode == kRepositoryMode; }
bool UsersState(const Inputs& in) { return in.Right(108) && in.loggedIn && in.mode == kRepositoryMode; }
bool ConversionSessionState(const Inputs& in)
{
    return in.loggedIn && in.mode == kRepositoryMode && !in.specialUser;
}

} // namespace

// A fresh Cache has every state at 1, firstRefresh on and toolbarSet off, so the next refresh runs
// both menu groups and sets every button.
void LXResetMenuStates() { TheCache() = Cache(); }

// These checks gather the inputs anew instead of reading the cached states, which may date from
// before the last move of the cell or change of sheet.
bool LXNewQueryAllowed() { return NewQueryState(GatherInputs()); }
bool LXInsertQueryAllowedAnywhere() { return InsertQueryStateAnywhere(GatherInputs()); }
bool LXEditQueryAllowed() { return EditQueryState(GatherInputs()); }
bool LXRefreshAllAllowed() { return RefreshAllState(GatherInputs()); }
bool LXRepositoryExchangeAllowed() { return RepositoryState(GatherInputs()); }
bool LXUsersExchangeAllowed() { return UsersState(GatherInputs()); }
bool LXConversionAllowedInSession() { return ConversionSessionState(GatherInputs()); }

// Validates the range store, computes all states from one snapshot, passes the differences to the
// menu and the toolbar, and then stores the snapshot in the cache. The order matters: the groups
// compare new with cached states, so the cache may change only after them.
int UpdateMenuStates()
{
    Cache& cache = TheCache();

    LXExcelObject selection;
    bool restoreSelection = false;
    try {
        // A selection that is not a range is remembered before the store is validated and selected
        // again as the last step.
        if (LXExcelObject* found = XlGetNonRangeSelection()) {
            selection = *found;
            restoreSelection = true;
        }
        if (LXRangeStore::AllRanges.GetCount() > 0)
            LXRangeStore::Validate();
    } catch (CException* e) {
        e->Delete();
        // Neither the cache nor the dirty flag has been touched yet, so the next system key or
        // command tries again.
        return -1;
    }

    const Inputs in = GatherInputs();
    const int commandsDisabled = in.commandsDisabled;
    const int loggedIn = in.loggedIn;
    MVSession* session = in.session;
    const int isProtected = in.isProtected;
    const int inRange = in.inRange;
    const int count = in.count;
    auto right = [&](long n) { return in.Right(n); };

    // The array starts uninitialised, so every value of State needs an assignment below before the
    // comparisons read it.
    int states[StateCount];
    states[A] = NewQueryState(in);
    states[B] = InsertQueryStateAnywhere(in) && !inRange;
    states[C] = EditQueryState(in);
    states[D] = right(106) && loggedIn && inRange && !isProtected && in.universeKnown;
    states[E] = RefreshAllState(in) && count > 0;
    states[F] = commandsDisabled == 0 && loggedIn && count > 0;
    states[G] = RefreshAllState(in) && count > 0;
    states[H] = loggedIn && right(115);
    states[I] = commandsDisabled == 0 && loggedIn;
    // Without a login J is on even while commands are disabled; with one it needs right 78.
    states[J] = !loggedIn || right(78);
    states[K] = right(73);
    states[L] = RepositoryState(in);
    states[M] = states[L];
    states[N] = UsersState(in);
    states[O] = states[N];
    states[P] = commandsDisabled == 0 && loggedIn && inRange;
    LXExcelWorkbook workbook = in.workbook;
    // The name search stands last so that it runs only when the cheap tests hold: a repository
    // session, an open workbook and no query range in the store.
    states[Q] = ConversionSessionState(in) && in.haveWorkbook && count == 0 && HoldsOldQueryNames(workbook);

    // Inverting the cached login makes group2Changed true, and that makes group1Changed true as
    // well. The items themselves are still set only where their state differs from the 1 that the
    // open left.
    if (cache.firstRefresh) {
        // Both groups run on the first refresh, whatever the cache holds.
        cache.inRange = !inRange;
        cache.loggedIn = !loggedIn;
        cache.firstRefresh = false;
    }

    // The session pointer is compared too, because another session can bring other rights while
    // the login flag and the count stay the same.
    const bool group2Changed = commandsDisabled != cache.commandsDisabled || loggedIn != cache.loggedIn ||
                               count != cache.count || session != cache.session;
    // D is compared by itself because it can change while inRange does not: moving from a range of
    // a cached universe to one of an unknown universe keeps inRange at 1 but can take D from 1 to
    // 0.
    const bool group1Changed = group2Changed || inRange != cache.inRange || states[D] != cache.states[D] ||
                               isProtected != cache.isProtected;

    if (LXExcelMenu* found = XlGetWorksheetMenu(Text(kMenuCaption))) {
        LXExcelMenu menu = *found;
        // Q depends on the names in the active workbook, which neither group test watches, so it
        // is compared on every refresh.
        if (states[Q] != cache.states[Q])
            XlEnableMenuItem(menu, Text(4615), states[Q]);
        if (group1Changed)
            SetItems(menu, kGroup1Items, std::size(kGroup1Items), states, cache);
        if (group2Changed) {
            SetItems(menu, kGroup2Items, std::size(kGroup2Items), states, cache);
            LXExcelMenuItem submenu;
            if (FindSubmenu(menu, kRepositorySubmenu, submenu))
                SetItems(submenu, kRepositoryItems, std::size(kRepositoryItems), states, cache);
            if (FindSubmenu(menu, kUsersSubmenu, submenu))
                SetItems(submenu, kUsersItems, std::size(kUsersItems), states, cache);
        }
    }

    if (LXExcelToolbar* found = XlGetToolbar(Text(kToolbarName))) {
        LXExcelToolbar toolbar = *found;
        // The toolbar may be absent for several refreshes while the states are cached all the
        // same. toolbarSet stays false until the toolbar is found, and then both groups of buttons
        // are set in full.
        if (!cache.toolbarSet || group1Changed)
            SetButtons(toolbar, kGroup1Buttons, std::size(kGroup1Buttons), states, cache);
        if (!cache.toolbarSet || group2Changed)
            SetButtons(toolbar, kGroup2Buttons, std::size(kGroup2Buttons), states, cache);
        cache.toolbarSet = true;
    }

    // An Excel error raised above leaves this part undone, so the next refresh still sees the
    // differences and sets the items again.
    for (int i = 0; i < StateCount; ++i)
        cache.states[i] = states[i];
    cache.commandsDisabled = commandsDisabled;
    cache.loggedIn = loggedIn;
    cache.inRange = inRange;
    cache.count = count;
    cache.session = session;
    cache.isProtected = isProtected;

    LXSetMenuStateDirty(0);

    if (restoreSelection)
        XlSelectObject(selection);
    return 0;
}

// Handles the messages of the workbook window and returns 0 for each of them; the code and wParam
// are not used.
LRESULT CALLBACK WorkbookWindowCallback(int, WPARAM, LPARAM lParam)
{
    LX_ENTRY_GUARD();
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (!msg)
        return 0;
    try {
        switch (msg->message) {
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            // A press only sets a flag, which keeps typing and clicking free of Excel calls. The
            // refresh waits until a menu may be about to open.
            LXSetMenuStateDirty(1);
            break;
        case WM_SYSKEYDOWN:
        case WM_SYSCOMMAND:
            // The system key or command comes before the menu is used, so the items are brought up
            // to date in time. With a clean flag no macro is run.
            if (LXGetMenuStateDirty())
                XlRunMacro("LX_UpdateMenus");
            break;
        case WM_KEYUP:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: {
            HWND watched = nullptr;
            // Releases matter only while a cell pick is running, and only in the window that the
            // pick watches.
            if (!ExcelServicesIsPicking(watched) || !watched || msg->hwnd != watched)
                break;
            LXExcelWorksheet* found = XlGetActiveSheet();
            if (!found || !XlIsWorksheet(*found))
                break;
            LXExcelWorksheet sheet = *found;
            // The reference is the sheet name, an exclamation mark and the address in Excel's
            // current reference style. The style goes to the pick as well, because the same cell
            // reads B2 in one style and R2C2 in the other.
            MVString reference = XlGetSheetName(sheet);
            reference += "!";
            LXExcelWindow* window = XlGetActiveWindow();
            if (!window)
                break;
            LXExcelWindow active = *window;
            LXExcelRange* selected = XlGetSelectedRange(active);
            if (!selected)
                break;
            const short style = XlGetReferenceStyle();
            reference += XlGetRangeAddress(*selected, style);
            ExcelServicesReportSelection(reference, style);
            break;
        }
        default:
            break;
        }
    } catch (CException* e) {
        // The callback runs inside the message hook: nothing may reach the hook chain.
        e->Delete();
    }
    return 0;
}
