// The framework's core: CObject with run-time classes, CString, the exception
// family, the pointer map, and the module state with its guard.
#pragma once

#include <win32/windows.h>
#include <ole/ole.h>

#include <cstdarg>
#include <map>
#include <string>
#include <vector>

class CObject;
class CArchive;
class CDumpContext;
class CWinApp;
class COleObjectFactory;

// ---- run-time classes -------------------------------------------------------

struct CRuntimeClass {
  LPCSTR m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF for classes that are not serialisable
  CObject*(PASCAL* m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;

  CObject* CreateObject() const;  // null when the class has no dynamic creation
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

#define RUNTIME_CLASS(class_name) ((CRuntimeClass*)(&class_name::class##class_name))

#define DECLARE_DYNAMIC(class_name)                   \
 public:                                              \
  static const CRuntimeClass class##class_name;       \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* PASCAL CreateObject();

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                    \
  const CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class class_name),  \
                                                       wSchema, pfnNew,                        \
                                                       RUNTIME_CLASS(base_class_name)};        \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                 \
  CObject* PASCAL class_name::CreateObject() { return new class_name; } \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

// ---- CObject ----------------------------------------------------------------

class CObject {
 public:
  static const CRuntimeClass classCObject;
  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;

  // Class-level allocation through the allocator installed with
  // lx4::mfc::SetObjectAllocator (the C heap until one is installed). Each block
  // remembers how to free itself, so changing the allocator is always safe.
  static void* PASCAL operator new(size_t size);
  static void PASCAL operator delete(void* block);
  static void* PASCAL operator new(size_t, void* place) { return place; }
  static void PASCAL operator delete(void*, void*) {}

  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const;
  virtual void Dump(CDumpContext& dc) const;

  BOOL IsKindOf(const CRuntimeClass* cls) const;
  BOOL IsSerializable() const;

 protected:
  CObject() = default;

 private:
  CObject(const CObject&) = delete;
  void operator=(const CObject&) = delete;
};

namespace lx4::mfc {
using AllocFunction = void* (*)(size_t);
using FreeFunction = void (*)(void*);
void SetObjectAllocator(AllocFunction alloc, FreeFunction free);
}  // namespace lx4::mfc

// ---- CString ----------------------------------------------------------------

// ANSI (UTF-8) text, as in a non-Unicode build of the framework.
class CString {
 public:
  CString() = default;
  CString(const CString& other) = default;
  CString(LPCSTR text) : s_(text ? text : "") {}
  CString(LPCSTR text, int length) : s_(text ? std::string(text, length) : std::string()) {}
  CString(const OLECHAR* wide);  // converted from UTF-16
  CString(char ch, int repeat = 1) : s_(repeat > 0 ? repeat : 0, ch) {}
  CString(const std::string& text) : s_(text) {}

  CString& operator=(const CString& other) = default;
  CString& operator=(LPCSTR text) { s_ = text ? text : ""; return *this; }
  CString& operator=(const OLECHAR* wide) { return *this = CString(wide); }
  CString& operator=(char ch) { s_.assign(1, ch); return *this; }
  CString& operator+=(const CString& other) { s_ += other.s_; return *this; }
  CString& operator+=(LPCSTR text) { if (text) s_ += text; return *this; }
  CString& operator+=(char ch) { s_ += ch; return *this; }

  operator LPCSTR() const { return s_.c_str(); }
  const std::string& str() const { return s_; }

  int GetLength() const { return static_cast<int>(s_.size()); }
  BOOL IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  char GetAt(int index) const { return s_.at(static_cast<size_t>(index)); }
  char operator[](int index) const { return GetAt(index); }
  void SetAt(int index, char ch) { s_.at(static_cast<size_t>(index)) = ch; }

  int Compare(LPCSTR other) const;
  int CompareNoCase(LPCSTR other) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  int Find(char ch) const;
  int Find(LPCSTR sub) const;
  int ReverseFind(char ch) const;
  void MakeUpper();
  void MakeLower();
  void TrimLeft();
  void TrimRight();
  int Replace(LPCSTR from, LPCSTR to);
  void Format(LPCSTR format, ...);
  void FormatV(LPCSTR format, va_list args);

  // A writable buffer of at least minLength characters (plus terminator);
  // ReleaseBuffer(-1) takes the length from the terminator.
  LPSTR GetBuffer(int minLength);
  void ReleaseBuffer(int newLength = -1);
  LPSTR GetBufferSetLength(int length);

  BSTR AllocSysString() const;
  BSTR SetSysString(BSTR* target) const;

  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, LPCSTR b) { CString r(a); r += b; return r; }
  friend CString operator+(LPCSTR a, const CString& b) { CString r(a); r += b; return r; }
  friend CString operator+(const CString& a, char b) { CString r(a); r += b; return r; }
  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, LPCSTR b) { return a.s_ == (b ? b : ""); }
  friend bool operator==(LPCSTR a, const CString& b) { return b == a; }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, LPCSTR b) { return !(a == b); }
  friend bool operator!=(LPCSTR a, const CString& b) { return !(b == a); }
  friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }

 private:
  std::string s_;
};

// ---- exceptions -------------------------------------------------------------

// Thrown by pointer, caught as CException*, released with Delete().
class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  CException();
  explicit CException(BOOL autoDelete);
  ~CException() override = default;

  void Delete();  // frees the object unless it is a static one

  // Copies the message (at most maxChars - 1 characters and a terminator);
  // sets *helpContext to 0 when given. FALSE when there is no message.
  virtual BOOL GetErrorMessage(LPSTR buffer, UINT maxChars, PUINT helpContext = nullptr);
  // Shows the message through AfxMessageBox.
  virtual int ReportError(UINT type = MB_OK, UINT messageId = 0);

  BOOL m_bAutoDelete;
};

class CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
 public:
  CMemoryException();
  explicit CMemoryException(BOOL autoDelete);
  BOOL GetErrorMessage(LPSTR buffer, UINT maxChars, PUINT helpContext = nullptr) override;
};

class CNotSupportedException : public CException {
  DECLARE_DYNAMIC(CNotSupportedException)
 public:
  CNotSupportedException();
  BOOL GetErrorMessage(LPSTR buffer, UINT maxChars, PUINT helpContext = nullptr) override;
};

// Throws the framework's one static out-of-memory exception (Delete does nothing).
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();

// Copies text into a message buffer as GetErrorMessage does; shared by the
// exception classes of this framework and their derived classes.
void AfxCopyErrorMessage(LPCSTR text, LPSTR buffer, UINT maxChars, PUINT helpContext);

// Message boxes go to the handler the host installs (a terminal, a scripted
// driver). With none installed the box cannot be shown: the result is 0.
namespace lx4::mfc {
using MessageBoxHandler = int (*)(LPCSTR text, UINT type);
void SetMessageBoxHandler(MessageBoxHandler handler);
}  // namespace lx4::mfc
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);

// ---- collections ------------------------------------------------------------

struct __POSITION {};
typedef __POSITION* POSITION;
#define BEFORE_START_POSITION ((POSITION)-1L)

// A map from pointers to pointers. Iteration order is by key value.
class CMapPtrToPtr : public CObject {
  DECLARE_DYNAMIC(CMapPtrToPtr)
 public:
  explicit CMapPtrToPtr(int blockSize = 10);
  ~CMapPtrToPtr() override = default;

  int GetCount() const { return static_cast<int>(map_.size()); }
  int GetSize() const { return GetCount(); }
  BOOL IsEmpty() const { return map_.empty(); }
  BOOL Lookup(void* key, void*& value) const;
  void*& operator[](void* key) { return map_[key]; }
  void SetAt(void* key, void* value) { map_[key] = value; }
  BOOL RemoveKey(void* key) { return map_.erase(key) != 0; }
  void RemoveAll() { map_.clear(); }
  POSITION GetStartPosition() const;
  void GetNextAssoc(POSITION& next, void*& key, void*& value) const;
  UINT GetHashTableSize() const { return hashSize_; }
  void InitHashTable(UINT size, BOOL = TRUE) { hashSize_ = size; }
  int GetBlockSize() const { return blockSize_; }

 private:
  std::map<void*, void*> map_;
  int blockSize_;
  UINT hashSize_ = 17;
};

// ---- module state -----------------------------------------------------------

// One per module (the program and each library built on the framework); the
// current one is per thread. Entry points of a library switch to its own with
// AFX_MANAGE_STATE(AfxGetStaticModuleState()).
struct AFX_MODULE_STATE {
  BOOL m_bDLL = FALSE;
  HINSTANCE m_hCurrentInstanceHandle = nullptr;
  HINSTANCE m_hCurrentResourceHandle = nullptr;
  LPCSTR m_lpszCurrentAppName = nullptr;
  CWinApp* m_pCurrentWinApp = nullptr;
  BOOL m_bInitInstanceRun = FALSE;   // InitInstance has been called
  BOOL m_bInitInstanceOk = FALSE;    // and returned TRUE
  std::vector<COleObjectFactory*> m_factories;
  LONG m_nObjectCount = 0;  // framework objects alive that keep the module loaded
  LONG m_nLockCount = 0;    // LockServer locks
  std::string m_strModulePath;  // the module's file
};

AFX_MODULE_STATE* AfxGetModuleState();     // the current one on this thread
AFX_MODULE_STATE* AfxGetAppModuleState();  // the program's own
AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state);  // returns the previous one
// Fills a module's state once: its instance handle from an address inside it.
void AfxInitModuleState(AFX_MODULE_STATE* state, const void* addressInModule);
// Runs the module application's InitInstance once (called by the guard and by
// AfxLoadLibrary). Returns what InitInstance returned.
BOOL AfxRunInitInstance(AFX_MODULE_STATE* state);

// The calling module's own state: the function is hidden, so every shared
// library and program gets its own copy and its own state.
#pragma GCC visibility push(hidden)
inline AFX_MODULE_STATE* AfxGetStaticModuleState() {
  static AFX_MODULE_STATE state;
  static const bool filled = (AfxInitModuleState(&state, (const void*)&AfxGetStaticModuleState), true);
  (void)filled;
  return &state;
}
#pragma GCC visibility pop

struct AFX_MAINTAIN_STATE2 {
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state);
  ~AFX_MAINTAIN_STATE2();
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MODULE_STATE* m_pPrevModuleState;
};
typedef AFX_MAINTAIN_STATE2 AFX_MAINTAIN_STATE;
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p);

HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
