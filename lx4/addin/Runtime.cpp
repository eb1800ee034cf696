// Runtime start and stop, in the fixed order the maker's libraries need: the bus client
// first (its start callback loads the resource modules every later step draws texts
// from), then the GUI, tools, variables and foundation libraries, then the manager.
#include "lx4/addin/Runtime.h"

#include "lx4/addin/Manager.h"
#include "lx4/addin/StatusBar.h"
#include "lx4/query/ExcelServices.h"

#include <conduit/BusClient.h>
#include <easel/GUI.h>
#include <gantry/StartupWindow.h>
#include <plinth/MVModule.h>
#include <tally/MVVariableServer.h>
#include <wrench/MVTools.h>

namespace {

int g_started = 0;
int g_stopped = 0;
MVBusClient* g_pBusClient = nullptr;
MVStartupWindow* g_pStartupWindow = nullptr;
LXToolsInitProc g_toolsInit = MVToolsInit;
// Set by a stop that got as far as the tools library and could not stop it: the manager,
// the modules and the other libraries are gone already, so the next stop resumes there.
bool g_toolsStopPending = false;

// The resource modules in slot order; "lx4res" holds the add-in's own strings.
const char* const kModules[6] = {"tessel", "cobalt", "marrow", "pyx", "sqlmv", "lx4res"};
void* g_moduleSlots[6][2] = {};

// Ends the start-up window when there is one. A start that fails ends it too: the
// window would otherwise stay on the screen with nothing left to close it.
int EndStartupWindow(int result)
{
    if (g_pStartupWindow) {
        g_pStartupWindow->Close();
        delete g_pStartupWindow;
        g_pStartupWindow = nullptr;
    }
    return result;
}

// The libraries a start has brought up so far; a start that fails gives them back in
// reverse order, so that every library's starts and stops stay paired and the next
// start begins from a clean state.
struct StartedLibraries {
    bool gui = false;
    bool tools = false;
    bool variables = false;

    int Fail(int result)
    {
        if (variables)
            MVVariablesTerm();
        if (tools)
            MVToolsTerm();
        if (gui)
            MVGUITerminate();
        return EndStartupWindow(result);
    }
};

int StopFromTools();

} // namespace

MVBusClient* LXRuntimeGetBusClient() { return g_pBusClient; }
int LXRuntimeIsStarted() { return g_started; }
int LXRuntimeIsStopped() { return g_stopped; }

void LXRuntimeSetToolsInit(LXToolsInitProc proc) { g_toolsInit = proc ? proc : MVToolsInit; }

int LXRuntimeStartProc()
{
    // A load that failed before left the modules it had loaded: give them back first,
    // or those stale copies would keep first place in every look-up.
    for (auto& slot : g_moduleSlots) {
        if (slot[0] || slot[1])
            MVUnloadModule(slot[0], slot[1]);
        slot[0] = slot[1] = nullptr;
    }
    for (int i = 0; i < 6; ++i) {
        if (FALSE == MVLoadModule(kModules[i], &g_moduleSlots[i][0], &g_moduleSlots[i][1]))
            return 0;
    }
    // The foundation heap may refuse the window; the start goes on without one.
    g_pStartupWindow = new MVStartupWindow(0, 132, 272);
    if (g_pStartupWindow)
        g_pStartupWindow->Open();
    return 1;
}

int LXRuntimeStart()
{
    if (g_started)
        return 400;
    if (!g_pBusClient)
        g_pBusClient = MVBusCreateClient(6, 1, LXRuntimeStartProc, 1);
    if (!g_pBusClient)
        return 103;
    StartedLibraries started;
    if (FALSE == MVGUIInitialize(0))
        return started.Fail(104);
    started.gui = true;
    if (FALSE == g_toolsInit())
        return started.Fail(105);
    started.tools = true;
    if (FALSE == MVVariablesInit())
        return started.Fail(106);
    started.variables = true;
    MVFoundationInit();

    // The manager comes from the foundation heap, which answers null when exhausted.
    LXManager* manager = new LXManager(g_pBusClient);
    if (!manager)
        return started.Fail(-2);
    g_pLXManager = manager;
    if (manager->Start() != 0) {
        // A manager that did not start must not stay behind as the process-wide one:
        // the next start would make another and lose this one.
        g_pLXManager = nullptr;
        delete manager;
        return started.Fail(107);
    }
    manager->SetDAStatusFactory(LX4CreateDAStatusbar);
    g_pLXManager->SetExcelServices(ExcelServicesProc);

    EndStartupWindow(0);
    g_started = 1;
    g_stopped = 0;
    return 0;
}

int LXRuntimeStop()
{
    if (!g_started)
        return 102;
    if (g_toolsStopPending)
        return StopFromTools();
    if (!g_pLXManager)
        return 107;
    if (g_pLXManager->Stop() != 0)
        return 201;
    delete g_pLXManager;
    g_pLXManager = nullptr;

    for (auto& slot : g_moduleSlots) {
        MVUnloadModule(slot[0], slot[1]);
        slot[0] = slot[1] = nullptr;
    }
    MVVariablesTerm();
    MVGUITerminate();
    return StopFromTools();
}

namespace {

int StopFromTools()
{
    if (FALSE == MVToolsTerm()) {
        g_toolsStopPending = true;
        return 202;
    }
    g_toolsStopPending = false;
    MVBusDeleteClient(g_pBusClient, 0);
    g_pBusClient = nullptr;
    g_started = 0;
    g_stopped = 1;
    return 0;
}

} // namespace
