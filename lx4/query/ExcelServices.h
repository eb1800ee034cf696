// ExcelServicesProc, the add-in's one callback for the maker's query panel and
// prompts: list the workbook's defined names, start and stop cell picking, make an
// Excel-cell variable, go to a reference, report the position flag and judge window
// messages while picking. The picking state is shared with the workbook windows'
// message hook, which reports each selection the user makes while picking.
#pragma once

#include <plinth/MVCollections.h>
#include <plinth/MVString.h>
#include <win32/windows.h>

class MVDataProviderClient;

enum LXExcelService : unsigned long {
    LX_SERVICE_LIST_NAMES = 1,
    LX_SERVICE_PICK_CELLS = 2,
    LX_SERVICE_MAKE_VARIABLE = 3,
    LX_SERVICE_GO_TO_REFERENCE = 4,
    LX_SERVICE_POSITION_FLAG = 5,
    LX_SERVICE_FILTER_MESSAGE = 6,
};

// The framework's record for codes 3 and 4.
struct LXExcelVariableRecord {
    DWORD reserved[2];
    MVString* reference;         // the reference text
    SHORT referenceStyle;        // written by code 4
    SHORT sourceKind;            // 1 a cell reference, 2 a defined name
    DWORD multiValued;
    DWORD variableType;          // an MVVariableType
    MVDataProviderClient* client;  // whose variable server receives the variable
};

// The framework's callback that receives each picked selection: its context word,
// the text (sheet name, "!", address) and Excel's reference style.
typedef void (*LXPickCallback)(DWORD context, const char* reference, short referenceStyle);

// The data of code 2: the picking pair.
struct LXPickingPair {
    DWORD context;
    LXPickCallback callback;
};

// Code 6 takes a window message record (MSG*: window, message, wParam, lParam).
long ExcelServicesProc(unsigned long code, MVListMVString& list, void* data);

// For the workbook windows' message hook: true while a picking run is on, with the
// window the user picks in (null when it was not found).
bool ExcelServicesIsPicking(HWND& watched);
// Hands a selection to the picking pair's callback; nothing when no picking runs.
void ExcelServicesReportSelection(const char* reference, short referenceStyle);
// Forgets the variable code 3 made last, so that the next one is added beside it
// instead of replacing it (the answer-file reader keeps every answer).
void ExcelServicesForgetLastAdded();
