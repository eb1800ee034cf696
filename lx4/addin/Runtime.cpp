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

} // namespace

MVBusClient* LXRuntimeGetBusClient() { return g_pBusClient; }
int LXRuntimeIsStarted() { return g_started; }
int LXRuntimeIsStopped() { return g_stopped; }

void LXRuntimeSetToolsInit(LXToolsInitProc proc) { g_toolsInit = proc ? proc : MVToolsInit; }

int LXRuntimeStartProc()
{
    for (auto& slot : g_moduleSlots)
        slot[0] = slot[1] = nullptr;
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
    if (FALSE == MVGUIInitialize(0))
        return EndStartupWindow(104);
    if (FALSE == g_toolsInit())
        return EndStartupWindow(105);
    if (FALSE == MVVariablesInit())
        return EndStartupWindow(106);
    MVFoundationInit();

    // The manager comes from the foundation heap, which answers null when exhausted.
    LXManager* manager = new LXManager(g_pBusClient);
    if (!manager)
        return EndStartupWindow(-2);
    g_pLXManager = manager;
    if (manager->Start() != 0) {
        // A manager that did not start must not stay behind as the process-wide one:
        // the next start would make another and lose this one.
        g_pLXManager = nullptr;
        delete manager;
        return EndStartupWindow(107);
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
    if (!g_pLXManager)
        return 107;
    if (g_pLXManager->Stop() != 0)
        return 201;
    delete g_pLXManager;
    g_pLXManager = nullptr;

    for (auto& slot : g_moduleSlots)
        MVUnloadModule(slot[0], slot[1]);
    MVVariablesTerm();
    MVGUITerminate();
    if (FALSE == MVToolsTerm())
        return 202;
    MVBusDeleteClient(g_pBusClient, 0);
    g_pBusClient = nullptr;
    g_started = 0;
    g_stopped = 1;
    return 0;
}
