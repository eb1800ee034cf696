// The add-in's open and close. The menu items are found by caption and only enabled
// or disabled (the set-up owns the menu); the toolbar is built once and kept by Excel
// between sessions, with its placement stored in the machine registry at each close.
#include "lx4/addin/AddinOpenClose.h"

#include "lx4/addin/AddinApp.h"
#include "lx4/addin/HookCallbacks.h"
#include "lx4/addin/MenuState.h"
#include "lx4/addin/Manager.h"
#include "lx4/addin/Runtime.h"
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/MenusToolbars.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/WindowHooks.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/settings/LXOptions.h"

#include <mfc/afx.h>
#include <plinth/MVModule.h>
#include <win32/windows.h>
#include <wrench/MVTools.h>

#include <cstring>

namespace {

const char kToolbarKey[] = "SOFTWARE\\Morvane\\lx4 Appl Prefs\\Options\\Toolbar";
const UINT kMenuCaption = 4602;
const UINT kToolbarName = 4625;
const UINT kFaceStrip = 4560;
const short kFaceCount = 11;
const short xlTop = -4160;

// The add-in's menu items as open and close set them, in the order they are set;
// submenu 0 is the menu itself.
struct MenuItemState {
    UINT item;
    UINT submenu;
    int open;
    int close;
};
const MenuItemState kMenuItems[] = {
    {4603, 0, 0, 1},    {4604, 0, 1, 0},    {4605, 0, 1, 0},    {4611, 0, 1, 0},
    {4606, 0, 1, 0},    {4607, 0, 1, 0},    {4608, 0, 1, 0},    {4609, 0, 1, 0},
    {4623, 4619, 1, 0}, {4621, 4619, 1, 0}, {4624, 4620, 1, 0}, {4622, 4620, 1, 0},
    {4610, 0, 1, 0},    {4612, 0, 1, 0},    {4613, 0, 1, 0},    {4614, 0, 1, 0},
    {4615, 0, 1, 0},    {4616, 0, 1, 0},    {4618, 0, 1, 0},    {4617, 0, 1, 1},
};

struct ToolbarButton {
    const char* macro;
    UINT buttonId;
    short face;
    UINT name;
    UINT status;
    LONG helpId;
    bool enabled;
};
// Only Help starts enabled: the menu-state refresher enables the others.
const ToolbarButton kButtons[] = {
    {"LX_NewQuery", 211, 0, 4626, 4642, 41217, false},
    {"LX_InsertQuery", 211, 1, 4627, 4643, 41217, false},
    {"LX_EditQuery", 211, 2, 4628, 4644, 41219, false},
    {"LX_RefreshQuery", 211, 3, 4629, 4645, 41220, false},
    {"LX_RefreshAll", 211, 4, 4630, 4646, 41221, false},
    {"LX_QueryDirector", 211, 5, 4631, 4647, 41221, false},
    {"LX_UpdateWorkbook", 211, 6, 4632, 4648, 41221, false},
    {"LX_QueryRangeProperties", 211, 7, 4634, 4649, 40967, false},
    {"LX_Help", 212, 10, 4637, 4656, 41238, true},
};
// Inserted after the buttons, in this order, which gives the final layout.
const short kGapPositions[] = {3, 7, 10, 12};

MVString Text(UINT id) { return MVLoadResourceString(id); }

LXOptions* ManagerOptions() { return g_pLXManager ? g_pLXManager->GetOptions() : nullptr; }

// The options item is disabled on Windows NT before 4.0.
int OptionsItemState()
{
    OSVERSIONINFOA version;
    std::memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    return (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion < 4) ? 0 : 1;
}

// Sets the menu's items as the open or the close leaves them. A missing submenu skips
// its items. At open a missing item raises Excel's error to the caller; at close every
// item is tried, and false tells that one could not be set.
bool SetMenuItems(bool opening)
{
    MVString caption = Text(kMenuCaption);
    LXExcelMenu* found = XlGetWorksheetMenu(caption);
    if (!found)
        return true;
    LXExcelMenu menu = *found;
    UINT currentSubmenu = 0;
    LXExcelMenuItem submenu;
    bool haveSubmenu = false;
    bool allSet = true;
    for (const MenuItemState& entry : kMenuItems) {
        try {
            int state = opening ? entry.open : entry.close;
            if (opening && entry.item == 4604)
                state = OptionsItemState();
            if (entry.submenu == 0) {
                XlEnableMenuItem(menu, Text(entry.item), state);
                continue;
            }
            if (entry.submenu != currentSubmenu) {
                currentSubmenu = entry.submenu;
                LXExcelMenuItem* item = nullptr;
                try {
                    item = XlGetMenuItem(menu, Text(entry.submenu));
                } catch (CException* e) {
                    // Excel's error for a caption it does not have: the submenu is missing.
                    e->Delete();
                }
                haveSubmenu = item != nullptr;
                if (item)
                    submenu = *item;
            }
            if (haveSubmenu)
                XlEnableMenuItem(submenu, Text(entry.item), state);
        } catch (CException* e) {
            if (opening)
                throw;
            e->Delete();
            allSet = false;
        }
    }
    return allSet;
}

// The stored placement, each value keeping its default when it cannot be read.
void ReadToolbarPlacement(LONG& top, LONG& left, LONG& width, short& position)
{
    DWORD values[4] = {0, 0, 700, 5};
    const char* const names[4] = {"tbTop", "tbLeft", "tbWidth", "tbPos"};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kToolbarKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (int i = 0; i < 4; ++i) {
            DWORD value = 0;
            DWORD size = sizeof value;
            DWORD type = 0;
            if (RegQueryValueExA(key, names[i], nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) ==
                    ERROR_SUCCESS &&
                size == sizeof value)
                values[i] = value;
        }
        RegCloseKey(key);
    }
    top = static_cast<LONG>(values[0]);
    left = static_cast<LONG>(values[1]);
    width = static_cast<LONG>(values[2]);
    // The position is kept as a 16-bit pattern: xlTop (-4160) is stored as 61376.
    position = static_cast<short>(static_cast<WORD>(values[3] & 0xFFFF));
}

void WriteToolbarPlacement(LONG top, LONG left, LONG width, short position)
{
    const char* const path[3] = {"SOFTWARE\\Morvane\\lx4 Appl Prefs", "Options", "Toolbar"};
    HKEY parent = HKEY_LOCAL_MACHINE;
    HKEY keys[3] = {nullptr, nullptr, nullptr};
    int opened = 0;
    for (; opened < 3; ++opened) {
        DWORD disposition = 0;
        if (RegCreateKeyExA(parent, path[opened], 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                            nullptr, &keys[opened], &disposition) != ERROR_SUCCESS)
            break;
        parent = keys[opened];
    }
    if (opened == 3) {
        const DWORD values[4] = {static_cast<DWORD>(top), static_cast<DWORD>(left), static_cast<DWORD>(width),
                                 static_cast<DWORD>(static_cast<WORD>(position))};
        const char* const names[4] = {"tbTop", "tbLeft", "tbWidth", "tbPos"};
        for (int i = 0; i < 4; ++i)
            RegSetValueExA(keys[2], names[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]),
                           sizeof values[i]);
    }
    while (opened > 0)
        RegCloseKey(keys[--opened]);
}

void BuildToolbar(const MVString& helpFile)
{
    MVString name = Text(kToolbarName);
    LXExcelToolbar toolbar = *XlAddToolbar(name, xlTop);
    for (const ToolbarButton& button : kButtons)
        XlAddToolbarButton(toolbar, button.buttonId, kFaceStrip, kFaceCount, button.face, button.macro, false,
                           button.enabled, Text(button.status), Text(button.name), helpFile, button.helpId, -1);
    for (short position : kGapPositions)
        XlAddToolbarButton(toolbar, 0, 0, 0, 0, nullptr, false, false, nullptr, nullptr, nullptr, 0, position);
    // The first sheet-activation pass shows it when a worksheet is active.
    XlSetToolbarVisible(toolbar, false);

    LONG top = 0, left = 0, width = 0;
    short position = 0;
    ReadToolbarPlacement(top, left, width, position);
    // A stored placement of nothing but zeros keeps Excel's own placement.
    if (top != 0 || left != 0 || width != 0)
        XlSetToolbarPlacement(toolbar, top, left, width, position);
}

// The open once attached; any framework exception goes to the caller.
int OpenAttached()
{
    XlIncrementConnectionCount();

    if (LXRuntimeStart() != 0) {
        // Nothing was set up: the hold and the attach are given back at once, so that
        // the count is what it was before (a second open of an open add-in also ends
        // here) and the close finds nothing of this open to undo.
        XlDecrementConnectionCount();
        XlDisconnect();
        return 102;
    }

    // Whether a user is logged in or not, the open goes on.
    g_pLXManager->Login(1);

    LXOptions* options = ManagerOptions();
    if (options && (options->GetDataFirstUse() || options->GetDataForceToolbarDeletion())) {
        MVString name = Text(kToolbarName);
        if (XlGetToolbar(name))
            XlDeleteToolbar(name);
    }

    LXSetKeyboardHookHandle(InstallKeyboardHook(KeyboardHookProc));

    MVString helpFile = "lx4";
    helpFile += MVGetCurrentLanguage().Part;
    helpFile += ".hlp";

    XlGetActiveSheet();
    SetMenuItems(true);

    if (!XlGetToolbar(Text(kToolbarName)))
        BuildToolbar(helpFile);

    SetWindowMessageCallback(XlGetMainWindow(), MainWindowCallback);
    XlHookChildWindows(XlGetMainWindow(), ChildWindowCallback);

    XlSetOnSheetActivate("LX_OnSheetActivate");
    XlSetOnSheetDeactivate("LX_OnSheetDeactivate");

    // The items were just enabled: the refresh starts afresh, also when the add-in is
    // opened again in the same process.
    LXResetMenuStates();
    theApp.HandleSheetActivate();
    UpdateMenuStates();

    XlDisconnect();
    return 0;
}

// Runs one step of the close, once more when it fails (a passing error of Excel must
// not leave the add-in's macros set in it); false when it failed both times. The
// close goes on with its other steps whatever one of them did.
template <class Step>
bool CloseStep(Step step)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            step();
            return true;
        } catch (CException* e) {
            e->Delete();
        }
    }
    return false;
}

// The close's work on Excel, with the add-in attached: every step is tried, in order,
// so that one failing call leaves neither the sheet-event macros set nor the range
// store's objects alive. False when a step failed.
bool CloseAttached()
{
    bool allDone = true;
    allDone &= CloseStep([] {
        if (!SetMenuItems(false))
            AfxThrowOleException(E_FAIL);
    });

    MVString name = Text(kToolbarName);
    LXExcelToolbar toolbar;
    bool haveToolbar = false;
    allDone &= CloseStep([&] {
        if (LXExcelToolbar* found = XlGetToolbar(name)) {
            toolbar = *found;
            haveToolbar = true;
        }
    });
    if (haveToolbar) {
        allDone &= CloseStep([&] {
            LONG top = 0, left = 0, width = 0;
            short position = 0;
            XlGetToolbarPlacement(toolbar, top, left, width, position);
            WriteToolbarPlacement(top, left, width, position);
        });
        allDone &= CloseStep([&] { XlSetToolbarVisible(toolbar, false); });
        // First use alone deletes the toolbar only at open.
        LXOptions* options = ManagerOptions();
        if (options && options->GetDataForceToolbarDeletion())
            allDone &= CloseStep([&] {
                toolbar.Release();
                if (XlGetToolbar(name))
                    XlDeleteToolbar(name);
            });
    }

    LXRangeStore::Clear();

    allDone &= CloseStep([] { XlSetOnSheetActivate(""); });
    allDone &= CloseStep([] { XlSetOnSheetDeactivate(""); });
    return allDone;
}

} // namespace

int LXAddinOpen()
{
    // Nothing is set up without Excel: that is a failed open, not an open.
    if (XlConnect() != 0)
        return 100;
    try {
        return OpenAttached();
    } catch (CException* e) {
        e->Delete();
    }
    LXAddinClose();
    // The close gave back the hold; what is left is the open's own attach.
    XlDisconnect();
    return -4;
}

int LXAddinClose()
{
    // Only an open that attached has a workbook to track; an Excel error of the pass
    // must not stop the close.
    if (XlGetConnectionCount() > 0) {
        try {
            theApp.HandleSheetDeactivate();
        } catch (CException* e) {
            e->Delete();
        }
    }

    RemoveKeyboardHook();
    LXSetKeyboardHookHandle(nullptr);
    RemoveWindowHooks();

    // Without the open's hold there is nothing of Excel to undo: the open never
    // attached, or a close already ran.
    bool allDone = true;
    if (XlGetConnectionCount() > 0 && XlConnect() == 0) {
        allDone = CloseAttached();
        // The open's hold is given back whatever failed above, so that the release
        // below really destroys the context.
        XlDecrementConnectionCount();
        XlDisconnect();
    }

    if (LXRuntimeStop() != 0)
        return 203;
    return allDone ? 0 : 204;
}
