// The XLL entry points Excel calls when it opens and closes the add-in. Each runs
// under the add-in's module state and lets nothing escape into Excel.
#include "lx4/addin/AddinApp.h"
#include "lx4/addin/AddinOpenClose.h"

#include <mfc/afx.h>

#define LX_XLL_EXPORT extern "C" __attribute__((visibility("default")))

LX_XLL_EXPORT int xlAutoOpen()
{
    LX_ENTRY_GUARD();
    try {
        return LXAddinOpen() == 0 ? 1 : 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return 0;
}

LX_XLL_EXPORT int xlAutoClose()
{
    LX_ENTRY_GUARD();
    try {
        return LXAddinClose() == 0 ? 1 : 0;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return 0;
}
