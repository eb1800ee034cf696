// Object factories and the framework side of a library's COM entry points.
#include <mfc/afxdisp.h>

#include <algorithm>
#include <atomic>

// Connects framework classes to COM class objects. Construct adds a factory to its module state's
// list, and the static functions and AfxDllGetClassObject work through the list of the current
// state, so the right module state must be active. COM calls the inner Factory, whose
// CreateInstance has the owner make the object and then asks that object for the interface. The
// lock count kept by LockServer and the object count decide whether the library may unload.
IMPLEMENT_DYNAMIC(COleObjectFactory, CCmdTarget)

// The class object COM sees. Its life is the factory's; counts only track use.
class COleObjectFactory::Factory final : public IClassFactory {
 public:
  explicit Factory(COleObjectFactory* owner) : owner_(owner) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // Reaching zero deletes nothing; the owner's destructor does that.
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    CCmdTarget* target = nullptr;
    try {
      target = owner_->OnCreateObject();
    } catch (CException* e) {
      SCODE sc = COleException::Process(e);
      // The exception must not leave a COM method, so it is reduced to its code and then disposed
      // of.
      e->Delete();
      return sc;
    }
    // A null target also arises when the class has no creator or is no CCmdTarget, and is reported
    // with the same code.
    if (!target) return E_OUTOFMEMORY;
    // The base GetInterface returns null, so a class without its own version ends in E_NOINTERFACE
    // and the new object is deleted.
    LPUNKNOWN unknown = target->GetInterface(riid);
    if (!unknown) {
      delete target;
      return E_NOINTERFACE;
    }
    *object = unknown;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    LONG& locks = owner_->m_pModuleState->m_nLockCount;
    if (lock) ++locks;
    else if (locks > 0) --locks;
    return S_OK;
  }

 private:
  COleObjectFactory* owner_;
  std::atomic<ULONG> refs_{1};
};

void COleObjectFactory::Construct(AFX_MODULE_STATE* state, REFCLSID clsid, CRuntimeClass* runtimeClass,
                                  BOOL multiInstance, LPCSTR progId) {
  m_pModuleState = state;
  m_clsid = clsid;
  m_pRuntimeClass = runtimeClass;
  m_bMultiInstance = multiInstance;
  m_lpszProgID = progId;
  factory_ = new Factory(this);
  state->m_factories.push_back(this);
}

COleObjectFactory::~COleObjectFactory() {
  // COM must drop its registration before factory_ is deleted. The module state must still exist,
  // as its list is edited next.
  Revoke();
  auto& list = m_pModuleState->m_factories;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  delete factory_;
}

BOOL COleObjectFactory::Register() {
  // A nonzero cookie means already registered, so repeated calls are harmless and Revoke has one
  // registration to undo.
  if (m_dwRegister) return TRUE;
  return SUCCEEDED(CoRegisterClassObject(m_clsid, factory_, CLSCTX_INPROC_SERVER,
                                         m_bMultiInstance ? REGCLS_MULTIPLEUSE : REGCLS_SINGLEUSE, &m_dwRegister));
}

void COleObjectFactory::Revoke() {
  if (!m_dwRegister) return;
  CoRevokeClassObject(m_dwRegister);
  m_dwRegister = 0;
}

BOOL COleObjectFactory::UpdateRegistry(BOOL registerIt) {
  // A factory without a ProgID has nothing to write, which counts as success.
  if (!m_lpszProgID) return TRUE;
  if (registerIt) lx4::ole::RegisterProgID(m_lpszProgID, m_clsid);
  else lx4::ole::UnregisterProgID(m_lpszProgID);
  return TRUE;
}

BOOL PASCAL COleObjectFactory::RegisterAll() {
  BOOL ok = TRUE;
  // Register stands before ok, so the remaining factories are still tried after one has failed.
  for (auto* f : AfxGetModuleState()->m_factories) ok = f->Register() && ok;
  return ok;
}

void PASCAL COleObjectFactory::RevokeAll() {
  for (auto* f : AfxGetModuleState()->m_factories) f->Revoke();
}

BOOL PASCAL COleObjectFactory::UpdateRegistryAll(BOOL registerIt) {
  for (auto* f : AfxGetModuleState()->m_factories)
    if (!f->UpdateRegistry(registerIt)) return FALSE;
  return TRUE;
}

CCmdTarget* COleObjectFactory::OnCreateObject() {
  if (!m_pRuntimeClass) return nullptr;
  CObject* made = m_pRuntimeClass->CreateObject();
  // Checked before the static_cast below, which cannot detect a wrong class itself.
  if (made && !made->IsKindOf(RUNTIME_CLASS(CCmdTarget))) {
    delete made;
    return nullptr;
  }
  return static_cast<CCmdTarget*>(made);
}

IClassFactory* COleObjectFactory::GetClassFactory() { return factory_; }

HRESULT AfxDllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (auto* f : AfxGetModuleState()->m_factories)
    if (IsEqualCLSID(f->GetClassID(), clsid)) return f->GetClassFactory()->QueryInterface(riid, object);
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT AfxDllCanUnloadNow() {
  AFX_MODULE_STATE* state = AfxGetModuleState();
  // S_OK needs both counts at zero; one live object or one server lock gives S_FALSE.
  return state->m_nObjectCount == 0 && state->m_nLockCount == 0 ? S_OK : S_FALSE;
}

BOOL AfxOleInit() { return SUCCEEDED(OleInitialize(nullptr)); }
