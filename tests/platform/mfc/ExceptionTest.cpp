// The exception family: messages, kinds, deletion.
#include <mfc/afxdisp.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {
// Checks exceptions that are thrown as pointers, caught as CException* and ended with Delete, with
// their class identity read from runtime class data. A small class derived from CException
// supplies a fixed text, so copying into a caller's buffer can be checked apart from the built-in
// messages. The catch blocks take the base pointer and call Delete themselves, since catching a
// pointer destroys nothing.
class CTestException : public CException {
  DECLARE_DYNAMIC(CTestException)
 public:
  explicit CTestException(const char* text) : text_(text) {}
  BOOL GetErrorMessage(LPSTR buffer, UINT maxChars, PUINT helpContext = nullptr) override {
    AfxCopyErrorMessage(text_, buffer, maxChars, helpContext);
    return TRUE;
  }

 private:
  CString text_;
};
IMPLEMENT_DYNAMIC(CTestException, CException)
}  // namespace

TEST(Exceptions, MessagesAreCutToTheBufferWithoutSplittingACharacter) {
  CTestException e("There is no active workbook");
  // Seven characters and the terminating null fit, so the text is cut after "There i".
  char buf[8];
  // Starts at a value other than 0, so the check below proves that the call wrote it.
  UINT help = 99;
  ASSERT_TRUE(e.GetErrorMessage(buf, sizeof buf, &help));
  EXPECT_STREQ(buf, "There i");
  EXPECT_EQ(help, 0u);
  ASSERT_TRUE(e.GetErrorMessage(buf, sizeof buf, nullptr));
  EXPECT_STREQ(buf, "There i");

  CTestException accented("caf\xC3\xA9s");  // 'é' is two bytes at positions 3 and 4
  // Four bytes of text would end between 0xC3 and 0xA9, so the whole character is dropped and
  // "caf" remains.
  char four[5];
  accented.GetErrorMessage(four, sizeof four);
  EXPECT_STREQ(four, "caf");
}

TEST(Exceptions, KindsAndTheStaticMemoryException) {
  try {
    AfxThrowMemoryException();
  } catch (CException* e) {
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
    EXPECT_FALSE(e->IsKindOf(RUNTIME_CLASS(COleException)));
    EXPECT_EQ(COleException::Process(e), E_OUTOFMEMORY);
    e->Delete();  // the static object survives
  }
  try {
    // Thrown again after the Delete above, which shows that the object is still usable.
    AfxThrowMemoryException();
  } catch (CException* e) {
    char buf[32];
    EXPECT_TRUE(e->GetErrorMessage(buf, sizeof buf));
    e->Delete();
  }
  try {
    AfxThrowOleException(DISP_E_TYPEMISMATCH);
  } catch (CException* e) {
    ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(COleException)));
    EXPECT_EQ(static_cast<COleException*>(e)->m_sc, DISP_E_TYPEMISMATCH);
    char buf[64];
    e->GetErrorMessage(buf, sizeof buf);
    EXPECT_STREQ(buf, "Type mismatch.");
    e->Delete();
  }
  EXPECT_STREQ(RUNTIME_CLASS(CTestException)->m_lpszClassName, "CTestException");
  // IMPLEMENT_DYNAMIC gives the schema 0xFFFF, which marks a class without serialization.
  EXPECT_EQ(RUNTIME_CLASS(CTestException)->m_wSchema, 0xFFFFu);
  EXPECT_EQ(RUNTIME_CLASS(CTestException)->m_pBaseClass, RUNTIME_CLASS(CException));
}

TEST(Exceptions, ObjectsUseTheInstalledAllocator) {
  static int allocations = 0, frees = 0;
  lx4::mfc::SetObjectAllocator([](size_t n) { ++allocations; return std::malloc(n); },
                               [](void* p) { ++frees; std::free(p); });
  auto* e = new CTestException("x");
  // The pair is replaced before Delete, so the object must remember which functions it came from.
  lx4::mfc::SetObjectAllocator(nullptr, nullptr);
  e->Delete();  // freed by the allocator it came from
  EXPECT_EQ(allocations, 1);
  EXPECT_EQ(frees, 1);
}
