// Process-wide COM services: per-thread initialisation counts, program ids,
// registered class objects, object creation and the running-object table.
#include <ole/ole.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Keeps the tables behind COM activation: names lead to class ids, and class ids to factories or
// running objects. One mutex guards the three maps and the cookie counter, while the
// initialisation count belongs to its thread and needs no lock. A program id becomes a CLSID in
// CLSIDFromProgID; CoCreateInstance then gets the factory from CoGetClassObject and asks it for
// the object.
thread_local int t_initCount = 0;

std::mutex g_mutex;
std::map<std::string, CLSID> g_progIds;  // key: lower-case program id

struct ClassObject {
  CLSID clsid;
  IUnknown* object;
};
// Keyed by cookie. Cookies rise with each registration, so a walk from the back meets the newest
// entry first.
std::map<DWORD, ClassObject> g_classObjects;

struct Running {
  CLSID clsid;
  IUnknown* object;
  // True when the table holds its own reference, which RevokeActiveObject then releases.
  bool strong;
};
std::map<DWORD, Running> g_running;
// Class objects and running objects draw their cookies from this one sequence.
DWORD g_nextCookie = 1;

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The first call on a thread gives S_OK and a nested one S_FALSE, which is still a success and
// needs its own matching uninitialise call.
HRESULT Init() { return t_initCount++ == 0 ? S_OK : S_FALSE; }
// Surplus calls are ignored, so the count stays at zero or above.
void Uninit() {
  if (t_initCount > 0) --t_initCount;
}

}  // namespace

namespace lx4::ole {
void RegisterProgID(std::string_view progId, REFCLSID clsid) {
  std::lock_guard lock(g_mutex);
  g_progIds[Lower(std::string(progId))] = clsid;
}
void UnregisterProgID(std::string_view progId) {
  std::lock_guard lock(g_mutex);
  g_progIds.erase(Lower(std::string(progId)));
}
int InitializeCount() { return t_initCount; }
}  // namespace lx4::ole

extern "C" {

HRESULT CoInitialize(LPVOID) { return Init(); }
HRESULT CoInitializeEx(LPVOID, DWORD) { return Init(); }
void CoUninitialize() { Uninit(); }
HRESULT OleInitialize(LPVOID) { return Init(); }
void OleUninitialize() { Uninit(); }

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  std::lock_guard lock(g_mutex);
  auto it = g_progIds.find(Lower(lx4::ole::Utf16ToUtf8(progId)));
  if (it == g_progIds.end()) {
    *clsid = CLSID_NULL;
    return CO_E_CLASSSTRING;
  }
  *clsid = it->second;
  return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  // An opening brace marks GUID text; other text is looked up as a program id.
  if (text[0] == u'{') return IIDFromString(text, clsid);
  return CLSIDFromProgID(text, clsid);
}

// Searches in name order, so if several program ids share the class, the alphabetically first is
// returned, in its stored lower-case form. The caller frees the string with CoTaskMemFree.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
  if (!progId) return E_INVALIDARG;
  *progId = nullptr;
  std::lock_guard lock(g_mutex);
  for (const auto& [name, id] : g_progIds) {
    if (!IsEqualCLSID(id, clsid)) continue;
    std::u16string wide = lx4::ole::Utf8ToUtf16(name);
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (!out) return E_OUTOFMEMORY;
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
    *progId = out;
    return S_OK;
  }
  return REGDB_E_CLASSNOTREG;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD, DWORD, LPDWORD cookie) {
  if (!factory || !cookie) return E_INVALIDARG;
  std::lock_guard lock(g_mutex);
  factory->AddRef();
  *cookie = g_nextCookie++;
  g_classObjects[*cookie] = ClassObject{clsid, factory};
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  IUnknown* object = nullptr;
  {
    std::lock_guard lock(g_mutex);
    auto it = g_classObjects.find(cookie);
    if (it == g_classObjects.end()) return CO_E_OBJNOTREG;
    object = it->second.object;
    g_classObjects.erase(it);
  }
  // Released after the lock is gone: the last release may run a destructor that calls back into
  // these functions, and a thread cannot lock a std::mutex twice.
  object->Release();
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, LPVOID, REFIID riid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IUnknown* found = nullptr;
  {
    std::lock_guard lock(g_mutex);
    for (auto it = g_classObjects.rbegin(); it != g_classObjects.rend(); ++it)
      if (IsEqualCLSID(it->second.clsid, clsid)) {
        found = it->second.object;
        // Taken under the lock, this reference keeps the factory alive if another thread revokes
        // it before QueryInterface runs.
        found->AddRef();
        break;
      }
  }
  if (!found) return REGDB_E_CLASSNOTREG;
  HRESULT hr = found->QueryInterface(riid, object);
  found->Release();
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, object);
  // The factory is needed just for this call; the reference to the new object belongs to the
  // caller.
  factory->Release();
  return hr;
}

HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, DWORD* registration) {
  if (!object || !registration) return E_INVALIDARG;
  bool strong = (flags & ACTIVEOBJECT_WEAK) == 0;
  std::lock_guard lock(g_mutex);
  // A weak entry is a bare pointer, so its owner must revoke it before the object goes away.
  if (strong) object->AddRef();
  *registration = g_nextCookie++;
  g_running[*registration] = Running{clsid, object, strong};
  return S_OK;
}

HRESULT RevokeActiveObject(DWORD registration, void*) {
  Running entry;
  {
    std::lock_guard lock(g_mutex);
    auto it = g_running.find(registration);
    if (it == g_running.end()) return E_INVALIDARG;
    entry = it->second;
    g_running.erase(it);
  }
  if (entry.strong) entry.object->Release();
  return S_OK;
}

// The latest registration of the class wins.
HRESULT GetActiveObject(REFCLSID clsid, void*, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  std::lock_guard lock(g_mutex);
  for (auto it = g_running.rbegin(); it != g_running.rend(); ++it)
    if (IsEqualCLSID(it->second.clsid, clsid)) {
      *object = it->second.object;
      (*object)->AddRef();
      return S_OK;
    }
  return MK_E_UNAVAILABLE;
}

// A request for zero bytes still yields a block, so null means failure.
LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(LPVOID block) { std::free(block); }

}  // extern "C"
