// CObject, run-time classes and the framework's class-level allocation.
#include <mfc/afx.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
// Every block starts with the function that frees it.
constexpr size_t kHeader = 16;
std::atomic<lx4::mfc::AllocFunction> g_alloc{&std::malloc};
std::atomic<lx4::mfc::FreeFunction> g_free{&std::free};
}  // namespace

namespace lx4::mfc {
void SetObjectAllocator(AllocFunction alloc, FreeFunction free) {
  // The two functions are replaced as a pair: a null alloc restores malloc and free, whatever was
  // passed as free.
  g_alloc = alloc ? alloc : &std::malloc;
  g_free = alloc ? free : &std::free;
}
}  // namespace lx4::mfc

const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

void* PASCAL CObject::operator new(size_t size) {
  lx4::mfc::FreeFunction free = g_free;
  // A 24-byte object asks for 40 bytes and is returned 16 bytes past the start. The free function
  // goes into that header, so a block is released correctly even if the allocator has been changed
  // since.
  void* block = g_alloc.load()(size + kHeader);
  if (!block) AfxThrowMemoryException();
  std::memcpy(block, &free, sizeof free);
  return static_cast<char*>(block) + kHeader;
}

// Steps back over the header, so it must be given a pointer that the matching operator new
// returned.
void PASCAL CObject::operator delete(void* block) {
  if (!block) return;
  char* start = static_cast<char*>(block) - kHeader;
  lx4::mfc::FreeFunction free;
  std::memcpy(&free, start, sizeof free);
  free(start);
}

void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext&) const {}

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

// Schema 0xFFFF marks a class without serialization, as classCObject does.
BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // Descriptors are compared by address, and a class counts as derived from itself.
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}
