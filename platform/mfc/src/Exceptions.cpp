// The framework's exception family, its throw helpers, and message boxes.
#include <mfc/afxdisp.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
// Defines exceptions that are thrown by pointer, the helpers that throw them, and their conversion
// to message text or to an SCODE. A catcher ends its use of an exception with Delete, which frees
// it or leaves it according to its auto-delete flag. GetErrorMessage supplies the text,
// ReportError shows it through AfxMessageBox, and COleException::Process reduces an exception to a
// code that can cross a COM boundary. Message boxes go to one replaceable handler shared by the
// whole process.
std::atomic<lx4::mfc::MessageBoxHandler> g_messageBox{nullptr};

// Returns null for a code without fixed text, which makes COleException::GetErrorMessage print the
// number instead.
const char* KnownText(SCODE sc) {
  switch (sc) {
    case E_OUTOFMEMORY: return "Out of memory.";
    case E_INVALIDARG: return "One or more arguments are invalid.";
    case E_NOINTERFACE: return "No such interface supported.";
    case E_NOTIMPL: return "Not implemented.";
    case E_POINTER: return "Invalid pointer.";
    case E_UNEXPECTED: return "Catastrophic failure.";
    case E_FAIL: return "Unspecified error.";
    case CO_E_CLASSSTRING: return "Invalid class string.";
    case REGDB_E_CLASSNOTREG: return "Class not registered.";
    case MK_E_UNAVAILABLE: return "Operation unavailable.";
    case DISP_E_MEMBERNOTFOUND: return "Member not found.";
    case DISP_E_PARAMNOTFOUND: return "Parameter not found.";
    case DISP_E_TYPEMISMATCH: return "Type mismatch.";
    case DISP_E_UNKNOWNNAME: return "Unknown name.";
    case DISP_E_BADVARTYPE: return "Bad variable type.";
    case DISP_E_OVERFLOW: return "Out of present range.";
    case DISP_E_BADINDEX: return "Invalid index.";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters.";
    case DISP_E_PARAMNOTOPTIONAL: return "Parameter not optional.";
    case DISP_E_EXCEPTION: return "Exception occurred.";
    default: return nullptr;
  }
}
}  // namespace

namespace lx4::mfc {
void SetMessageBoxHandler(MessageBoxHandler handler) { g_messageBox = handler; }
}  // namespace lx4::mfc

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
  // Read once into a local, so the handler that was tested is the one called, even if another
  // thread replaces it meanwhile.
  lx4::mfc::MessageBoxHandler handler = g_messageBox;
  // With no handler installed, nothing is shown and 0 comes back, which is no button's id.
  if (!handler) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  return handler(text ? text : "", type);
}

// Cuts at a character boundary: a UTF-8 sequence is never split.
void AfxCopyErrorMessage(LPCSTR text, LPSTR buffer, UINT maxChars, PUINT helpContext) {
  // Reset before the early return, so the caller gets a defined value even without a buffer.
  if (helpContext) *helpContext = 0;
  if (!buffer || maxChars == 0) return;
  size_t len = text ? std::strlen(text) : 0;
  // One byte is kept for the terminator. Take the bytes 61 C3 A9 with maxChars 3: n starts at 2,
  // byte 2 is a continuation byte, so n drops to 1 and just 61 is copied.
  size_t n = len < maxChars - 1 ? len : maxChars - 1;
  while (n > 0 && n < len && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  if (n) std::memcpy(buffer, text, n);
  buffer[n] = 0;
}

// ---- CException and its plain kinds ----

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)

CException::CException() : m_bAutoDelete(TRUE) {}
CException::CException(BOOL autoDelete) : m_bAutoDelete(autoDelete) {}

// Catchers call this instead of delete, since the object may be static. After the call the
// exception must not be used.
void CException::Delete() {
  if (m_bAutoDelete > 0) delete this;
}

// FALSE tells the caller that there is no text; the buffer still receives an empty string.
BOOL CException::GetErrorMessage(LPSTR buffer, UINT maxChars, PUINT helpContext) {
  AfxCopyErrorMessage("", buffer, maxChars, helpContext);
  return FALSE;
}

int CException::ReportError(UINT type, UINT) {
  char text[512];
  // FALSE, as from the base class, selects the general text. Longer messages are cut to fit the
  // 512-byte buffer.
  if (!GetErrorMessage(text, sizeof text)) std::strcpy(text, "An unknown error has occurred.");
  return AfxMessageBox(text, type);
}

CMemoryException::CMemoryException() = default;
CMemoryException::CMemoryException(BOOL autoDelete) : CException(autoDelete) {}

BOOL CMemoryException::GetErrorMessage(LPSTR buffer, UINT maxChars, PUINT helpContext) {
  AfxCopyErrorMessage("Out of memory.", buffer, maxChars, helpContext);
  return TRUE;
}

CNotSupportedException::CNotSupportedException() = default;

BOOL CNotSupportedException::GetErrorMessage(LPSTR buffer, UINT maxChars, PUINT helpContext) {
  AfxCopyErrorMessage("An unsupported operation was attempted.", buffer, maxChars, helpContext);
  return TRUE;
}

// The out-of-memory exception cannot itself need memory: one static object.
void AfxThrowMemoryException() {
  // Built with FALSE, so Delete leaves it alone and the same object can be thrown again.
  static CMemoryException instance(FALSE);
  throw &instance;
}

void AfxThrowNotSupportedException() { throw new CNotSupportedException; }

// ---- the automation exceptions ----

IMPLEMENT_DYNAMIC(COleException, CException)
IMPLEMENT_DYNAMIC(COleDispatchException, CException)

COleException::COleException() : m_sc(S_OK) {}

BOOL COleException::GetErrorMessage(LPSTR buffer, UINT maxChars, PUINT helpContext) {
  char text[64];
  const char* known = KnownText(m_sc);
  if (!known) {
    // A code such as 0x80030002 yields "OLE error 0x80030002."; the cast prints the negative value
    // as unsigned hex.
    std::snprintf(text, sizeof text, "OLE error 0x%08X.", static_cast<unsigned>(m_sc));
    known = text;
  }
  AfxCopyErrorMessage(known, buffer, maxChars, helpContext);
  return TRUE;
}

// Both automation classes derive directly from CException, so each needs its own test. A null
// pointer or an unlisted kind gives E_UNEXPECTED.
SCODE PASCAL COleException::Process(const CException* e) {
  if (!e) return E_UNEXPECTED;
  if (e->IsKindOf(RUNTIME_CLASS(COleException))) return static_cast<const COleException*>(e)->m_sc;
  if (e->IsKindOf(RUNTIME_CLASS(COleDispatchException))) {
    SCODE sc = static_cast<const COleDispatchException*>(e)->m_scError;
    // An exception carrying just a wCode has a zero m_scError; returning that would read as
    // success.
    return sc ? sc : DISP_E_EXCEPTION;
  }
  if (e->IsKindOf(RUNTIME_CLASS(CMemoryException))) return E_OUTOFMEMORY;
  if (e->IsKindOf(RUNTIME_CLASS(CNotSupportedException))) return E_NOTIMPL;
  return E_UNEXPECTED;
}

COleDispatchException::COleDispatchException(LPCSTR description, UINT helpId, WORD code)
    : m_wCode(code),
      m_scError(code ? S_OK : DISP_E_EXCEPTION),
      m_dwHelpContext(helpId),
      m_strDescription(description) {}

BOOL COleDispatchException::GetErrorMessage(LPSTR buffer, UINT maxChars, PUINT helpContext) {
  AfxCopyErrorMessage(m_strDescription, buffer, maxChars, nullptr);
  // The help context is this object's own, and is delivered even if there is no buffer for the
  // text.
  if (helpContext) *helpContext = m_dwHelpContext;
  return TRUE;
}

void AfxThrowOleException(SCODE sc) {
  auto* e = new COleException;
  e->m_sc = sc;
  throw e;
}

void AfxThrowOleDispatchException(WORD code, LPCSTR description, UINT helpId) {
  throw new COleDispatchException(description, helpId, code);
}
