// CLXException: codes and texts through the one throwing function, its run-time
// class, and the message copy rules.
#include "lx4/excel/LXException.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks that the code, detail and text given to ThrowLXException can be read back unchanged from
// the exception a handler catches. CatchThrown makes the throw, catches it as CException* and
// passes the pointer on. MFC exceptions live on the heap until Delete is called, so the test that
// receives the pointer owns it and has to delete it.
struct ThrownCase {
    int code;
    const char* text;
};

// Catches what ThrowLXException throws the way every handler does: as CException*.
CLXException* CatchThrown(int code, const char* text)
{
    try {
        // The last argument is the detail, read back later through GetDetail.
        ThrowLXException(code, text, 0);
    } catch (CException* e) {
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CLXException)));
        return static_cast<CLXException*>(e);
    }
    ADD_FAILURE() << "nothing was thrown";
    return nullptr;
}

}  // namespace

TEST(LXException, EveryCodeAndTextArrivesAsThrown)
{
    const ThrownCase cases[] = {
        {0, LXExceptionText::NoActiveWorkbook},     {0, LXExceptionText::NoActiveSheet},
        {0, LXExceptionText::NoActiveCell},         {0, LXExceptionText::CannotReachWorkbook},
        {0, LXExceptionText::CannotReachWorksheet}, {0, LXExceptionText::ButtonNotFound},
        {1, LXExceptionText::NameExists},           {2, LXExceptionText::NameNoLongerValid},
        {2, LXExceptionText::NotLX4Format},         {3, LXExceptionText::SelectionNotRange},
        {5, LXExceptionText::RowBoundExceeded},     {6, LXExceptionText::ColumnBoundExceeded},
        {7, LXExceptionText::ColumnStrategyUndefined}, {7, LXExceptionText::RowStrategyUndefined},
        {9, LXExceptionText::ZeroColumns},          {10, LXExceptionText::HiddenSheetNotFound},
    };
    for (const ThrownCase& c : cases) {
        CLXException* e = CatchThrown(c.code, c.text);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetCode(), c.code) << c.text;
        EXPECT_EQ(e->GetDetail(), 0);
        char buffer[256] = {};
        // Starts at 99 so that the zero expected below must have been written by GetErrorMessage.
        UINT help = 99;
        EXPECT_TRUE(e->GetErrorMessage(buffer, sizeof buffer, &help));
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(help, 0u);
        e->Delete();
    }
    // The loop compares each constant with itself and would not notice a changed wording, so two
    // texts are also compared with literals.
    EXPECT_STREQ(LXExceptionText::RowBoundExceeded,
                 "The new range row bound exceeds Excel capacity (16384)");
    EXPECT_STREQ(LXExceptionText::SelectionNotRange, "the selection is not a range");
}

TEST(LXException, MessageCopyIsCutToTheBuffer)
{
    CLXException* e = CatchThrown(1, LXExceptionText::NameExists);
    ASSERT_NE(e, nullptr);
    char small[8];
    // With no zero byte in the fill, the terminator must come from the copy: eight bytes hold the
    // seven characters "The sam" and the zero.
    std::memset(small, 'x', sizeof small);
    EXPECT_TRUE(e->GetErrorMessage(small, sizeof small, nullptr));  // no help context asked
    EXPECT_STREQ(small, "The sam");
    e->Delete();
}

TEST(LXException, WithoutMessageTheTextIsEmpty)
{
    CLXException* e = CatchThrown(4, nullptr);
    ASSERT_NE(e, nullptr);
    // The old content shows that a null text overwrites the buffer with an empty string rather
    // than leaving it alone.
    char buffer[16] = "old";
    EXPECT_TRUE(e->GetErrorMessage(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
    e->Delete();
}

TEST(LXException, RegisteredRuntimeClass)
{
    const CRuntimeClass* cls = RUNTIME_CLASS(CLXException);
    EXPECT_STREQ(cls->m_lpszClassName, "CLXException");
    // 0xFFFF is MFC's schema number for a class without serialization. The class is not
    // dynamically creatable either, so CreateObject gives null.
    EXPECT_EQ(cls->m_wSchema, 0xFFFFu);
    EXPECT_EQ(cls->m_pBaseClass, RUNTIME_CLASS(CException));
    EXPECT_EQ(cls->CreateObject(), nullptr);
}
