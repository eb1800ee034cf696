// The Excel services of the query panel and its prompts, and the process-wide
// picking state they share with the workbook windows' message hook. Everything runs
// on Excel's user-interface thread.
#include "lx4/query/ExcelServices.h"

#include "lx4/addin/MessageBoxes.h"
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/WindowHooks.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/query/ExcelVariable.h"

#include <courier/MVDataProviderClient.h>
#include <tally/MVVariableServer.h>
#include <wrench/MVTools.h>

#include <vector>

namespace {

// The reference texts are handled in 1024-character buffers; longer ones are refused.
const int kMaxReferenceLength = 1023;
// A click this close to the bottom of the watched window lands on its sheet tabs and
// scroll bar, which the user needs while picking.
const int kBottomBandHeight = 17;

// A non-null callback is what marks picking as active; watched can be null even then, when no
// matching window was found. lastAdded and positioned outlive the end of a run.
struct PickingState {
    DWORD context = 0;
    LXPickCallback callback = nullptr;
    HWND watched = nullptr;
    MVString lastAdded;
    bool positioned = false;
};

PickingState& State()
{
    static PickingState state;
    return state;
}

// The child of Excel's main window titled like the active window's caption.
HWND FindWatchedWindow()
{
    LXExcelWindow* window = XlGetActiveWindow();
    if (!window) return nullptr;
    const char* caption = XlGetWindowCaption(*window);
    if (!caption) return nullptr;
    HWND found = nullptr;
    FindChildWindowByTitle(XlGetMainWindow(), caption, found);
    return found;
}

// The test is strict: a window is not its own descendant, and a null on either side gives false.
// GetParent also returns the owner of a popup, so dialogs owned by the ancestor count as well.
bool IsDescendant(HWND window, HWND ancestor)
{
    if (!window || !ancestor) return false;
    for (HWND w = GetParent(window); w; w = GetParent(w))
        if (w == ancestor) return true;
    return false;
}

// Covers down, up and double-click of the left and right buttons; mouse moves (0x200) and the
// middle button (0x207 on) fall outside.
bool IsButtonMessage(UINT message) { return message >= 0x201 && message <= 0x206; }

long ListNames(MVListMVString& list)
{
    try {
        LXExcelWorkbook* active = XlGetActiveWorkbook();
        if (!active) return 0;
        LXExcelWorkbook workbook(*active);
        std::vector<MVString> collected;
        LXScopedContext walk;
        for (LXExcelName* name = XlFirstName(walk.get(), workbook); name; name = XlNextName(walk.get()))
            if (XlIsNameVisible(*name)) collected.push_back(MVString(XlGetNameText(*name)));

        std::vector<MVString> merged;
        for (MVPosition p = list.GetHeadPosition(); p;) merged.push_back(list.GetNext(p));
        // Each name goes before the first entry that sorts after it, ignoring case: "beta" merged
        // into "Alpha", "Gamma" lands between them. Equal names are kept, the new one after the
        // old. The result is sorted only if the caller's list already was.
        for (const MVString& name : collected) {
            auto at = merged.begin();
            while (at != merged.end() && at->CompareNoCase(name) <= 0) ++at;
            merged.insert(at, name);
        }
        // The caller's list is first changed here, so an Excel error while the names are collected
        // leaves it as it was.
        list.RemoveAll();
        for (const MVString& name : merged) list.AddTail(name);
        return 1;
    } catch (CException* e) {
        e->Delete();
        return 0;
    }
}

// A pair starts a run, or replaces the one in progress; null ends it.
long PickCells(void* data)
{
    PickingState& state = State();
    if (data) {
        auto* pair = static_cast<LXPickingPair*>(data);
        state.context = pair->context;
        state.callback = pair->callback;
        state.lastAdded.Empty();
        state.watched = FindWatchedWindow();
        state.positioned = true;
    } else {
        state.context = 0;
        state.callback = nullptr;
        state.watched = nullptr;
    }
    return 1;
}

long MakeVariable(void* data)
{
    if (!data) return 0;
    auto* record = static_cast<LXExcelVariableRecord*>(data);
    if (!record->reference) return 0;
    short style = XlGetReferenceStyle();
    if (!record->client) return 0;
    MVVariableServer* server = record->client->GetVariableServer();
    if (!server) return 0;
    PickingState& state = State();
    // Within one picking run each picked reference replaces the one picked before.
    if (!state.lastAdded.IsEmpty()) server->RemoveVariable(state.lastAdded);
    LXExcelVariable* variable = new LXExcelVariable((MVVariableType)record->variableType, record->sourceKind,
                                                    *record->reference, style);
    if (!variable) return 0;
    variable->SetMultiValued(record->multiValued ? TRUE : FALSE);
    // The reference text doubles as the variable's name on the server. Picking A1 and then B2 adds
    // A1, then removes it, adds B2 and remembers B2 for the next pick.
    if (server->AddVariable(*record->reference, variable).Succeeded()) state.lastAdded = *record->reference;
    delete variable;
    return 1;
}

long GoToReference(void* data)
{
    PickingState& state = State();
    // Cleared before any check, so every early return leaves the position flag at 0.
    state.positioned = false;
    if (!data) return 0;
    auto* record = static_cast<LXExcelVariableRecord*>(data);
    if (!record->reference || record->reference->GetLength() > kMaxReferenceLength) return 0;
    MVString address = *record->reference;
    try {
        // "Sheet2!A1:B3" splits at index 6 into the sheet "Sheet2" and the address "A1:B3".
        // Without a "!" the active sheet stays as it is.
        int bang = address.Find('!');
        if (bang >= 0) {
            LXExcelWorkbook* workbook = XlGetActiveWorkbook();
            LXExcelWorksheet* sheet = workbook ? XlFindWorksheet(*workbook, address.Left(bang)) : nullptr;
            if (!sheet) return 0;
            XlActivateSheet(*sheet);
            address = address.Mid(bang + 1);
        }
        record->referenceStyle = XlGetReferenceStyle();
        // An exception here skips the next line, so the flag stays false and the user gets the
        // error box; a sheet activated above stays active.
        XlGetRangeByReference(address);
        state.positioned = true;
        return 1;
    } catch (CException* e) {
        e->Delete();
        LXMessageBox box(MV_BOX_ERROR);
        box.Popup(MVLoadResourceString(5059), MVLoadResourceString(MV_MESSAGE_CAPTION_STRING));
        return 0;
    }
}

// The watched window is looked up afresh for each message instead of being taken from the picking
// state, and the answer does not depend on whether a run is active.
long FilterMessage(void* data)
{
    if (!data) return 0;
    const MSG* message = static_cast<const MSG*>(data);
    if (!message->hwnd) return 0;
    HWND watched = FindWatchedWindow();
    if (watched && message->hwnd == watched) {
        switch (message->message) {
        case 0x201: case 0x202: case 0x204: case 0x205: {
            // The coordinate is signed: with the mouse captured above the window, 0xFFFB must read
            // as -5, not as 65531, which would count as the bottom band.
            int y = (short)HIWORD(message->lParam);
            RECT client{};
            if (!GetClientRect(watched, &client)) return 0;
            // With a client height of 400 the limit is 383, so y = 383 gives 0 and y = 384 gives
            // 1.
            return y > client.bottom - kBottomBandHeight ? 1 : 0;
        }
        case 0x203: case 0x206:
            return 1;
        default:
            return 0;
        }
    }
    HWND main = XlGetMainWindow();
    // Messages to the watched window itself have already returned above; this test also leaves out
    // its children. With no watched window, everything under the main window counts.
    bool inExcel = message->hwnd == main ||
                   (IsDescendant(message->hwnd, main) && !IsDescendant(message->hwnd, watched));
    if (!inExcel) return 0;
    UINT m = message->message;
    // 0xA1 to 0xA6 are the same button actions on the non-client area, and 0x86 is the non-client
    // activation message.
    return ((m >= 0xA1 && m <= 0xA6) || m == 0x86 || IsButtonMessage(m)) ? 1 : 0;
}

}  // namespace

// The code decides what data must point to, and the casts are unchecked: an LXPickingPair or null
// for picking, an LXExcelVariableRecord for making a variable or going to a reference, a MSG for
// filtering. Only the name listing touches list.
long ExcelServicesProc(unsigned long code, MVListMVString& list, void* data)
{
    switch (code) {
    case LX_SERVICE_LIST_NAMES: return ListNames(list);
    case LX_SERVICE_PICK_CELLS: return PickCells(data);
    case LX_SERVICE_MAKE_VARIABLE: return MakeVariable(data);
    case LX_SERVICE_GO_TO_REFERENCE: return GoToReference(data);
    case LX_SERVICE_POSITION_FLAG: return State().positioned ? 1 : 0;
    case LX_SERVICE_FILTER_MESSAGE: return FilterMessage(data);
    default: return 0;
    }
}

bool ExcelServicesIsPicking(HWND& watched)
{
    const PickingState& state = State();
    watched = state.watched;
    return state.callback != nullptr;
}

// Does nothing outside a run. Reporting does not end the run, so the callback can be called for
// one selection after another; a null reference reaches it as an empty text.
void ExcelServicesReportSelection(const char* reference, short referenceStyle)
{
    const PickingState& state = State();
    if (state.callback) state.callback(state.context, reference ? reference : "", referenceStyle);
}

// After this the next MakeVariable removes nothing, so the variable added last stays on the
// server.
void ExcelServicesForgetLastAdded() { State().lastAdded.Empty(); }
