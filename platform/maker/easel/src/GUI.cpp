// The framework's start and stop, its screen-update switch and the GUI object.
#include <easel/GUI.h>

namespace {
// Process-wide state of the framework: starts are counted, so the framework stays initialised
// until each successful start has had its own stop.
int g_starts = 0;
bool g_failNext = false;
bool g_screenUpdate = true;
MVGUIObject* g_current = nullptr;
} // namespace

MVSuccess MVGUIInitialize(long /*flags*/)
{
    // The forced failure is used up by one call and leaves the count and the update switch as they
    // were.
    if (g_failNext) {
        g_failNext = false;
        return MVSuccess::Failed();
    }
    ++g_starts;
    g_screenUpdate = true;
    return MVSuccess::Ok();
}

MVSuccess MVGUITerminate()
{
    if (g_starts == 0)
        return MVSuccess::Failed();
    --g_starts;
    return MVSuccess::Ok();
}

MVBool MVGUIIsInitialized() { return g_starts > 0; }

void MVGUIFailNextInitialize() { g_failNext = true; }

void MVEnableScreenUpdate(MVBool enable) { g_screenUpdate = enable != 0; }

MVBool MVIsScreenUpdateEnabled() { return g_screenUpdate; }

MVGUIObject::MVGUIObject() : MVBaseObject(0)
{
    g_current = this;
}

MVGUIObject::~MVGUIObject()
{
    // An older object destroyed late must not clear the pointer to a newer one.
    if (g_current == this)
        g_current = nullptr;
}

MVGUIObject* MVGUIObject::GetCurrent() { return g_current; }
