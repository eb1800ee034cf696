// Reference counts, the class registry, class objects and the running-object table.
#include "Counted.h"

#include <gtest/gtest.h>

namespace {
// Checks who holds a reference at each step, on objects whose destructor clears a flag the test
// can read. One class id is the key for the program name, the running object and the class object.
// These registrations go into tables that outlive a test, so the tests take out what they put in,
// and the first lookups rely on finding nothing. CoCreateInstance reaches Factory, which makes the
// object, asks it for the interface and gives up its own reference.
const CLSID kApp = {0x00024500, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Lives on the test's stack, so Release only counts and deletes nothing. The count starts at 1 for
// the test itself.
class Factory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** p) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *p = this;
      AddRef();
      return S_OK;
    }
    *p = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** p) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* obj = new Counted(&alive);
    HRESULT hr = obj->QueryInterface(riid, p);
    // Drops the reference from creation. After a successful QueryInterface the caller's reference
    // keeps the object; after a failed one this was the last and the object is destroyed here.
    obj->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
  ULONG refs = 1;
  bool alive = false;
};
}  // namespace

TEST(Com, ReferenceCountsDecideTheObjectsLife) {
  bool alive = false;
  auto* obj = new Counted(&alive);
  IDispatch* second = nullptr;
  ASSERT_EQ(obj->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_EQ(obj->RefCount(), 2u);
  // Starts non-null, so the check below proves that a refused request writes null.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(obj->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // Both pointers share one count, so 2 falls to 1 and the object stays.
  EXPECT_EQ(second->Release(), 1u);
  EXPECT_TRUE(alive);
  EXPECT_EQ(obj->Release(), 0u);
  EXPECT_FALSE(alive);
}

TEST(Com, ProgIdsAndRunningObjects) {
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"Excel.Application", &clsid), CO_E_CLASSSTRING);
  lx4::ole::RegisterProgID("Excel.Application", kApp);
  // The name was registered with capitals, so the lookup must ignore letter case.
  ASSERT_EQ(CLSIDFromProgID(u"excel.application", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, kApp));

  IUnknown* found = nullptr;
  EXPECT_EQ(GetActiveObject(kApp, nullptr, &found), MK_E_UNAVAILABLE);
  bool alive = false;
  auto* app = new Counted(&alive);
  DWORD reg = 0;
  ASSERT_EQ(RegisterActiveObject(app, kApp, ACTIVEOBJECT_STRONG, &reg), S_OK);
  EXPECT_EQ(app->RefCount(), 2u);  // the table holds one
  ASSERT_EQ(GetActiveObject(kApp, nullptr, &found), S_OK);
  EXPECT_EQ(found, static_cast<IUnknown*>(app));
  EXPECT_EQ(app->RefCount(), 3u);
  found->Release();
  ASSERT_EQ(RevokeActiveObject(reg, nullptr), S_OK);
  EXPECT_EQ(RevokeActiveObject(reg, nullptr), E_INVALIDARG);
  EXPECT_EQ(GetActiveObject(kApp, nullptr, &found), MK_E_UNAVAILABLE);
  app->Release();
  EXPECT_FALSE(alive);

  auto* weak = new Counted(&alive);
  ASSERT_EQ(RegisterActiveObject(weak, kApp, ACTIVEOBJECT_WEAK, &reg), S_OK);
  EXPECT_EQ(weak->RefCount(), 1u);
  // A weak entry does not keep the object alive, so it is revoked before the last Release;
  // otherwise the table would point at freed memory.
  RevokeActiveObject(reg, nullptr);
  weak->Release();
  lx4::ole::UnregisterProgID("Excel.Application");
}

TEST(Com, CreateInstanceGoesThroughTheRegisteredClassObject) {
  Factory factory;
  IDispatch* made = nullptr;
  EXPECT_EQ(CoCreateInstance(kApp, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&made)),
            REGDB_E_CLASSNOTREG);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kApp, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  ASSERT_EQ(CoCreateInstance(kApp, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&made)), S_OK);
  EXPECT_TRUE(factory.alive);
  made->Release();
  EXPECT_FALSE(factory.alive);
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  // Back at 1, so registering and creating left no reference to the factory behind.
  EXPECT_EQ(factory.refs, 1u);
}

TEST(Com, InitialisationIsCountedPerThread) {
  // The thread may already have been initialised by other tests, so the checks are relative to
  // this count.
  int before = lx4::ole::InitializeCount();
  EXPECT_EQ(OleInitialize(nullptr), before == 0 ? S_OK : S_FALSE);
  // S_FALSE means that the thread was already initialised. The call still counts and needs its own
  // CoUninitialize.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(lx4::ole::InitializeCount(), before + 2);
  CoUninitialize();
  OleUninitialize();
  EXPECT_EQ(lx4::ole::InitializeCount(), before);
}
