// The root class of the maker's object model, MVBaseObject, and its run-time classes:
// a record per class (name, size, creator, base, link) registered at load, so that
// archives can rebuild objects by class name and check what they read.
#pragma once

#include <plinth/MVAlloc.h>
#include <plinth/MVTypes.h>

#include <new>

class MVBaseObject;
class MVArchiveIn;
class MVArchiveOut;

struct MVRuntimeClass {
    const char* m_lpszClassName;
    long m_nObjectSize;
    MVBaseObject* (*m_pfnCreateObject)();
    MVRuntimeClass* m_pBaseClass;
    MVRuntimeClass* m_pNextClass;

    // Makes an object of this class through its creator; null without one or when
    // the allocation fails.
    MVBaseObject* CreateObject() const;
    // True when this class is cls or derives from it through the base records.
    MVBool IsDerivedFrom(const MVRuntimeClass* cls) const;

    // The registered class of that name, or null.
    static MVRuntimeClass* FromName(const char* name);
    static MVBaseObject* CreateObject(const char* name);
};

// A static MVClassInit registers a record at load. The two-argument form also sets
// the base record, which may live in another library and is known only at load.
class MVClassInit {
public:
    explicit MVClassInit(MVRuntimeClass* cls);
    MVClassInit(MVRuntimeClass* cls, MVRuntimeClass* base);
};

class MVBaseObject {
public:
    // flags is kept for the derived classes' use (the maker passes 0 or 1).
    explicit MVBaseObject(int flags = 0) : m_nFlags(flags) {}
    MVBaseObject(const MVBaseObject&) = default;
    MVBaseObject& operator=(const MVBaseObject&) = default;

    // The nine virtual operations of the root, in table order.
    virtual ~MVBaseObject();
    virtual const char* GetRuntimeClassName() const;
    virtual MVBool IsKindOf(const MVRuntimeClass* cls) const;
    virtual MVBool IsSerializable() const;
    virtual MVRuntimeClass* GetRuntimeClass() const;
    virtual long GetObjectSize() const;
    virtual void ReadFromArchive(MVArchiveIn& ar);
    virtual void WriteToArchive(MVArchiveOut& ar);
    virtual MVSuccess Validate();

    int GetFlags() const { return m_nFlags; }

    // Objects of the maker's classes live on the foundation heap. A failed allocation
    // yields null (no exception), and the new-expression then constructs nothing.
    static void* operator new(size_t size) noexcept { return MVAlloc(size); }
    static void operator delete(void* p) noexcept { MVFree(p); }
    static void* operator new[](size_t size) noexcept { return MVAlloc(size); }
    static void operator delete[](void* p) noexcept { MVFree(p); }
    static void* operator new(size_t size, const std::nothrow_t&) noexcept { return MVAlloc(size); }
    static void operator delete(void* p, const std::nothrow_t&) noexcept { MVFree(p); }
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    static MVRuntimeClass classMVBaseObject;

private:
    int m_nFlags;
};

// Declares and defines the run-time class of a class derived from MVBaseObject.
#define MV_DECLARE_RUNTIME(cls)                                   \
public:                                                           \
    static MVRuntimeClass class##cls;                             \
    static MVBaseObject* CreateObject##cls();                     \
    MVRuntimeClass* GetRuntimeClass() const override { return &class##cls; }

#define MV_IMPLEMENT_RUNTIME(cls, base)                                            \
    MVBaseObject* cls::CreateObject##cls() { return new cls; }                    \
    MVRuntimeClass cls::class##cls = {#cls, (long)sizeof(cls),                     \
                                      &cls::CreateObject##cls, nullptr, nullptr}; \
    static MVClassInit s_init##cls(&cls::class##cls, &base::class##base);

#define MV_RUNTIME_CLASS(cls) (&cls::class##cls)
