// The tools library's start and stop, its mode, and resource strings by number.
#include <wrench/MVTools.h>

#include <plinth/MVModule.h>

namespace {
int g_starts = 0;
long g_mode = 0;
}

MVSuccess MVToolsInit()
{
    ++g_starts;
    return MVSuccess(1);
}

MVSuccess MVToolsTerm()
{
    // A stop without a matching start is a caller's error, not a silent success.
    if (g_starts <= 0) return MVSuccess(0);
    --g_starts;
    return MVSuccess(1);
}

MVBool MVToolsIsStarted()
{
    return g_starts > 0;
}

long MVToolsGetMode()
{
    return g_mode;
}

void MVToolsSetMode(long mode)
{
    g_mode = mode;
}

MVString MVLoadResourceString(unsigned long id)
{
    MVString text;
    if (!MVFindResourceString(id, text)) text.Empty();
    return text;
}
