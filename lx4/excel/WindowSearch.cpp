// The main and desk window searches. Class names are compared case-blind over
// their first 256 characters, as Windows class names are.
#include "lx4/excel/WindowSearch.h"

#include "lx4/excel/CApi.h"

#include <cstdint>

namespace {

// Travels to the enumeration callback through its LPARAM: lowHandle goes in, found comes back.
struct MainWindowSearch {
    WORD lowHandle;
    HWND found;
};

BOOL CALLBACK FindMainWindowProc(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<MainWindowSearch*>(lParam);
    char className[256] = {};
    GetClassNameA(window, className, sizeof className);
    // The class alone is not enough, since each running Excel has its own XLMAIN window; the low
    // half of the handle picks the one sought.
    if (lstrcmpiA(className, "XLMAIN") == 0 &&
        static_cast<WORD>(reinterpret_cast<std::uintptr_t>(window) & 0xFFFF) == search->lowHandle) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

struct ChildClassSearch {
    const char* className;
    HWND found;
};

BOOL CALLBACK FindChildByClassProc(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<ChildClassSearch*>(lParam);
    char className[256] = {};
    GetClassNameA(window, className, sizeof className);
    if (lstrcmpiA(className, search->className) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int XlFindMainWindow(HWND& window)
{
    window = nullptr;
    XLOPER handle = {};
    // Excel gives only the low 16 bits of its window handle through the C API.
    if (XlCall(xlGetHwnd, &handle, 0) != xlretSuccess)
        return 0;
    WORD low = 0;
    // The two flag bits only say who frees the memory, so they are masked off before the types are
    // compared.
    WORD type = handle.xltype & ~(xlbitXLFree | xlbitDLLFree);
    if (type == xltypeInt)
        low = static_cast<WORD>(handle.val.w);
    else if (type == xltypeNum)
        low = static_cast<WORD>(static_cast<long>(handle.val.num) & 0xFFFF);
    else
        return 0;
    MainWindowSearch search{low, nullptr};
    EnumWindows(FindMainWindowProc, reinterpret_cast<LPARAM>(&search));
    // The result of EnumWindows is not used, because a match stops it with FALSE; found alone
    // tells the outcome.
    window = search.found;
    return window != nullptr ? 1 : 0;
}

BOOL XlFindDeskWindow(HWND parent, HWND& window)
{
    window = nullptr;
    ChildClassSearch search{"XLDESK", nullptr};
    BOOL result = EnumChildWindows(parent, FindChildByClassProc, reinterpret_cast<LPARAM>(&search));
    // As in the main window search, the window and not the enumeration's result tells whether
    // there was a match.
    window = search.found;
    return result;
}
