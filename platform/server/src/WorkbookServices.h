// The host's services that the query panel's prompt and the data provider reach
// through the client's query-panel callback, with the records they take.
#pragma once

#include <courier/MVDataProviderClient.h>
#include <plinth/MVString.h>
#include <win32/types.h>

#include <cstdint>

class MVStdVariable;

namespace server {

// The host's services the prompt uses: 1 lists the workbook's defined names, 2 starts
// and stops picking cells in the sheet, 3 makes a variable that reads its values from
// the workbook, 4 goes to a reference, 5 tells whether it got there, 6 judges a window
// message while the user picks.
enum : unsigned long {
    kServiceListNames = 1,
    kServicePickCells = 2,
    kServiceMakeVariable = 3,
    kServiceGoTo = 4,
    kServicePositioned = 5,
    kServiceFilterMessage = 6,
};

// The source kinds of service 3.
enum : std::int16_t { kSourceCells = 1, kSourceName = 2 };

// The pair service 2 starts with: a context word and the function that receives each
// selection the user makes (context, reference text, reference style).
struct PickingPair {
    DWORD context;
    void (*callback)(DWORD context, const char* reference, short referenceStyle);
};

// The record the host's service 3 reads, laid out as the host expects.
struct WorkbookVariableRecord {
    std::uint32_t reserved[2];
    MVString* reference;
    std::int16_t referenceStyle;
    std::int16_t sourceKind;  // 2: the reference is a defined name
    std::uint32_t multiValued;
    std::uint32_t variableType;
    MVDataProviderClient* client;
};

// Asks the host for the workbook variable of a reference (service 3) in the client's
// variable server; the variable made, owned by the server, or null when the host did
// not make one.
MVStdVariable* MakeWorkbookVariable(MVQueryPanelProc services, MVDataProviderClient* client,
                                    const MVString& reference, std::int16_t sourceKind, bool multiValued);

} // namespace server
