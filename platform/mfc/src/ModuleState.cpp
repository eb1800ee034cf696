// Module states: the program's own, the current one per thread, the states of
// modules with an application object, and loading such modules.
#include "Internal.h"

#include <algorithm>
#include <dlfcn.h>
#include <link.h>
#include <mutex>

namespace {
// Keeps track of which module's state is current on each thread and starts and stops the
// application objects of loaded modules. The state scopes switch the current state through
// AfxSetModuleState and put the former one back when they end. Modules with an application are
// listed under a mutex; AfxLoadLibrary runs InitInstance for those still waiting, and
// AfxFreeLibrary runs ExitInstance before unloading.
AFX_MODULE_STATE g_appState;
// Null means that the thread has chosen no state, and AfxGetModuleState then answers with
// g_appState.
thread_local AFX_MODULE_STATE* t_current = nullptr;

std::mutex g_mutex;
std::vector<AFX_MODULE_STATE*> g_appModules;  // states whose module defines an application

// Returns a copy, so InitInstance runs without the lock held and may itself register modules or
// load libraries.
std::vector<AFX_MODULE_STATE*> PendingApps() {
  std::lock_guard lock(g_mutex);
  std::vector<AFX_MODULE_STATE*> out;
  for (auto* s : g_appModules)
    if (s->m_pCurrentWinApp && !s->m_bInitInstanceRun) out.push_back(s);
  return out;
}
}  // namespace

namespace lx4::mfc::detail {
void RegisterAppModule(AFX_MODULE_STATE* state) {
  std::lock_guard lock(g_mutex);
  // Registering a state twice keeps one entry.
  if (std::find(g_appModules.begin(), g_appModules.end(), state) == g_appModules.end())
    g_appModules.push_back(state);
}
void UnregisterAppModule(AFX_MODULE_STATE* state) {
  std::lock_guard lock(g_mutex);
  g_appModules.erase(std::remove(g_appModules.begin(), g_appModules.end(), state), g_appModules.end());
}
}  // namespace lx4::mfc::detail

AFX_MODULE_STATE* AfxGetAppModuleState() { return &g_appState; }

AFX_MODULE_STATE* AfxGetModuleState() { return t_current ? t_current : &g_appState; }

AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state) {
  // The returned state is never null: on a thread without a choice it is g_appState, so restoring
  // it has the same effect.
  AFX_MODULE_STATE* previous = AfxGetModuleState();
  t_current = state;
  return previous;
}

void AfxInitModuleState(AFX_MODULE_STATE* state, const void* addressInModule) {
  Dl_info info{};
  // dladdr finds the loaded image that contains the address. If it fails, the state stays as it
  // was.
  if (dladdr(addressInModule, &info) && info.dli_fbase) {
    state->m_hCurrentInstanceHandle = static_cast<HINSTANCE>(info.dli_fbase);
    state->m_hCurrentResourceHandle = state->m_hCurrentInstanceHandle;
    state->m_strModulePath = info.dli_fname ? info.dli_fname : "";
    state->m_bDLL = state->m_strModulePath.find(".so") != std::string::npos;
  }
}

// Runs InitInstance at most once per state; later calls return the stored outcome, including a
// failure.
BOOL AfxRunInitInstance(AFX_MODULE_STATE* state) {
  if (!state || !state->m_pCurrentWinApp) return FALSE;
  if (state->m_bInitInstanceRun) return state->m_bInitInstanceOk;
  // Set before the call, because entering the module's state during InitInstance would otherwise
  // start it again.
  state->m_bInitInstanceRun = TRUE;
  AFX_MANAGE_STATE(state)
  try {
    state->m_bInitInstanceOk = state->m_pCurrentWinApp->InitInstance();
  } catch (CException* e) {
    // A framework exception counts as a failed start; other exceptions pass through to the caller.
    e->Delete();
    state->m_bInitInstanceOk = FALSE;
  }
  return state->m_bInitInstanceOk;
}

// The first entry into a module whose application has not started yet starts
// it, as the loader would have when the library was loaded.
AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state)
    : m_pPrevModuleState(AfxSetModuleState(state)) {
  if (state && state->m_pCurrentWinApp && !state->m_bInitInstanceRun) AfxRunInitInstance(state);
}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { AfxSetModuleState(m_pPrevModuleState); }

// The handles come from the current state, so the answer depends on which module's state scope is
// active on this thread.
HINSTANCE AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }
HINSTANCE AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }
void AfxSetResourceHandle(HINSTANCE instance) { AfxGetModuleState()->m_hCurrentResourceHandle = instance; }

CWinApp* AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

HINSTANCE AfxLoadLibrary(LPCSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* handle = dlopen(lx4::win32::NativePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // Takes in any registered application still waiting, not just one from this library. A failed
  // InitInstance does not undo the load.
  for (auto* state : PendingApps()) AfxRunInitInstance(state);
  return static_cast<HINSTANCE>(handle);
}

BOOL AfxFreeLibrary(HINSTANCE library) {
  if (!library) return FALSE;
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map) {
    std::vector<AFX_MODULE_STATE*> states;
    {
      std::lock_guard lock(g_mutex);
      // Copied for the same reason as in PendingApps: ExitInstance runs without the lock held.
      states = g_appModules;
    }
    for (auto* s : states) {
      // Matches states to the library by load address, comparing the base recorded by
      // AfxInitModuleState with the one in the link map.
      if (reinterpret_cast<ElfW(Addr)>(s->m_hCurrentInstanceHandle) != map->l_addr) continue;
      // Applications that never started, or whose start failed, get no ExitInstance. The call must
      // come before dlclose, while the code is still mapped.
      if (s->m_pCurrentWinApp && s->m_bInitInstanceRun && s->m_bInitInstanceOk) {
        AFX_MANAGE_STATE(s)
        s->m_pCurrentWinApp->ExitInstance();
      }
    }
  }
  return dlclose(library) == 0;
}
