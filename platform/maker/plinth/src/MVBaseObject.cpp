// The root class's default operations and the registry of run-time classes.
#include <plinth/MVArchive.h>
#include <plinth/MVBaseObject.h>

#include <cstring>
#include <mutex>

namespace {

// Classes registered at load, newest first, linked through m_pNextClass.
MVRuntimeClass* g_firstClass = nullptr;

// The lock is built on first use, because classes register during static initialization, when
// another source file may run before this one.
std::mutex& RegistryLock()
{
    static std::mutex m;
    return m;
}

void Register(MVRuntimeClass* cls)
{
    std::lock_guard<std::mutex> lock(RegistryLock());
    // Linking a record again would overwrite its m_pNextClass, which could drop later entries or
    // close the list into a loop.
    for (MVRuntimeClass* c = g_firstClass; c; c = c->m_pNextClass)
        if (c == cls) return;  // a record registers once
    cls->m_pNextClass = g_firstClass;
    g_firstClass = cls;
}

MVBaseObject* CreateBase()
{
    return new MVBaseObject(0);
}

}  // namespace

MVRuntimeClass MVBaseObject::classMVBaseObject = {"MVBaseObject", (long)sizeof(MVBaseObject),
                                                  &CreateBase, nullptr, nullptr};
static MVClassInit s_initBase(&MVBaseObject::classMVBaseObject);

MVClassInit::MVClassInit(MVRuntimeClass* cls)
{
    if (cls) Register(cls);
}

MVClassInit::MVClassInit(MVRuntimeClass* cls, MVRuntimeClass* base)
{
    if (!cls) return;
    // The base is set before the record becomes visible in the registry. A class named as its own
    // base is ignored, and a null base leaves the record's existing link alone.
    if (base && base != cls) cls->m_pBaseClass = base;
    Register(cls);
}

MVBaseObject* MVRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

MVBool MVRuntimeClass::IsDerivedFrom(const MVRuntimeClass* cls) const
{
    if (!cls) return FALSE;
    // Bounded walk: a record set up as its own ancestor must not hang the caller.
    int steps = 0;
    for (const MVRuntimeClass* c = this; c && steps < 1000; c = c->m_pBaseClass, ++steps) {
        if (c == cls) return TRUE;
        // Names are compared as well as addresses, so two records of the same name count as one
        // class. The walk starts at this record, so a class is derived from itself.
        if (c->m_lpszClassName && cls->m_lpszClassName &&
            std::strcmp(c->m_lpszClassName, cls->m_lpszClassName) == 0)
            return TRUE;
    }
    return FALSE;
}

MVRuntimeClass* MVRuntimeClass::FromName(const char* name)
{
    if (!name) return nullptr;
    std::lock_guard<std::mutex> lock(RegistryLock());
    // The list is newest first, so when two records share a name the later registration is the one
    // found.
    for (MVRuntimeClass* c = g_firstClass; c; c = c->m_pNextClass)
        if (c->m_lpszClassName && std::strcmp(c->m_lpszClassName, name) == 0) return c;
    return nullptr;
}

MVBaseObject* MVRuntimeClass::CreateObject(const char* name)
{
    MVRuntimeClass* cls = FromName(name);
    return cls ? cls->CreateObject() : nullptr;
}

MVBaseObject::~MVBaseObject() = default;

const char* MVBaseObject::GetRuntimeClassName() const
{
    return GetRuntimeClass()->m_lpszClassName;
}

MVBool MVBaseObject::IsKindOf(const MVRuntimeClass* cls) const
{
    return GetRuntimeClass()->IsDerivedFrom(cls);
}

MVBool MVBaseObject::IsSerializable() const
{
    // A class without a create function can still be written, but ReadObject could not build it
    // again and would fail the archive.
    return GetRuntimeClass()->m_pfnCreateObject != nullptr;
}

MVRuntimeClass* MVBaseObject::GetRuntimeClass() const
{
    return &classMVBaseObject;
}

long MVBaseObject::GetObjectSize() const
{
    return GetRuntimeClass()->m_nObjectSize;
}

void MVBaseObject::ReadFromArchive(MVArchiveIn&) {}

void MVBaseObject::WriteToArchive(MVArchiveOut&) {}

MVSuccess MVBaseObject::Validate()
{
    return MVSuccess(1);
}
