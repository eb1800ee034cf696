// The runtime: everything the add-in needs from the maker's libraries before a command
// can run (the bus client with the resource modules, the GUI, tools, variables and
// foundation libraries) and the manager. Each failure has its own result code.
#pragma once

#include <plinth/MVTypes.h>

class MVBusClient;

// 0 started; 400 already started; 103 no bus client; 104 GUI, 105 tools, 106 variables
// library did not start; -2 the manager cannot be allocated; 107 it did not start.
int LXRuntimeStart();
// 0 stopped; 102 not started; 107 no manager; 201 the manager did not stop; 202 the
// tools library did not stop (the next stop tries the tools again). A start that
// fails gives back the libraries it started; the bus client is kept.
int LXRuntimeStop();
// The bus client's start callback: loads the six resource modules and shows the
// start-up window. 1 when every module loaded.
int LXRuntimeStartProc();

// The runtime's process-wide state, for the hooks' refresher and for tests.
MVBusClient* LXRuntimeGetBusClient();
int LXRuntimeIsStarted();
int LXRuntimeIsStopped();

// The tools library's start as the runtime calls it. The library itself never
// refuses to start, so tests put a refusing one here; null puts MVToolsInit back.
typedef MVSuccess (*LXToolsInitProc)();
void LXRuntimeSetToolsInit(LXToolsInitProc proc);
