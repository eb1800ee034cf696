// The C API call: operands gathered into an array for Excel4v, the scratch block,
// and the main window handle asked of the running Excel.
#include "lx4/excel/CApi.h"

#include "support/ExcelFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// What the last call passed on. A count of -1 means no call has arrived, since 0 is a valid count.
// Operands are kept as addresses only.
struct RecordedCall {
    int xlfn = 0;
    LPXLOPER result = nullptr;
    int count = -1;
    std::vector<LPXLOPER> operands;
};
// Global because the registered entry is a plain function with no object to write to.
RecordedCall g_recorded;

int RecordingEntry(int xlfn, LPXLOPER result, int count, LPXLOPER opers[])
{
    // Replacing the whole record drops the operands of an earlier call.
    g_recorded = {xlfn, result, count, {}};
    for (int i = 0; i < count; ++i)
        g_recorded.operands.push_back(opers[i]);
    return xlretAbort;  // a code that tells it came back unchanged
}

class CApiCall : public ::testing::Test {
protected:
    // The registration outlasts a test, so TearDown takes it back before other fixtures make their
    // calls.
    void SetUp() override { XlRegisterCallEntry(RecordingEntry); }
    void TearDown() override { XlRegisterCallEntry(nullptr); }
};

}  // namespace

TEST_F(CApiCall, NoOperandsPassesCountZeroAndEmptiesScratch)
{
    // The scratch block is filled first so that the drop from 10 to 0 shows the call emptied it.
    ASSERT_NE(XlTempMemory(10), nullptr);
    EXPECT_EQ(XlTempMemoryUsed(), 10u);
    XLOPER result{};
    EXPECT_EQ(XlCall(xlfNow, &result, 0), xlretAbort);
    EXPECT_EQ(g_recorded.xlfn, xlfNow);
    EXPECT_EQ(g_recorded.result, &result);
    EXPECT_EQ(g_recorded.count, 0);
    EXPECT_EQ(XlTempMemoryUsed(), 0u);
}

TEST_F(CApiCall, OperandsArriveInOrder)
{
    XLOPER time{}, macro{};
    time.xltype = xltypeNum;
    macro.xltype = xltypeStr;
    EXPECT_EQ(XlCall(xlcOnTime, nullptr, 2, &time, &macro), xlretAbort);
    ASSERT_EQ(g_recorded.count, 2);
    // Comparing addresses shows that the caller's own operands are handed on, in the order given.
    EXPECT_EQ(g_recorded.operands[0], &time);
    EXPECT_EQ(g_recorded.operands[1], &macro);
    EXPECT_EQ(g_recorded.result, nullptr);
}

TEST_F(CApiCall, CountOutsideTheApiIsRefusedWithoutACall)
{
    g_recorded = {};
    // The API takes at most 30 operands. None follow the count here, so the check has to come
    // before any operand is read.
    EXPECT_EQ(XlCall(xlfNow, nullptr, 31), xlretInvCount);
    EXPECT_EQ(XlCall(xlfNow, nullptr, -1), xlretInvCount);
    EXPECT_EQ(g_recorded.count, -1);
}

TEST(CApiScratch, RequestsAreEvenAndBounded)
{
    XlRegisterCallEntry(RecordingEntry);
    XlCall(xlfNow, nullptr, 0);  // starts from an empty block
    unsigned char* a = static_cast<unsigned char*>(XlTempMemory(3));
    unsigned char* b = static_cast<unsigned char*>(XlTempMemory(1));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b - a, 4);
    EXPECT_EQ(XlTempMemoryUsed(), 6u);
    EXPECT_EQ(XlTempMemory(4096), nullptr);  // would pass the end
    EXPECT_NE(XlTempMemory(4090), nullptr);  // exactly fills it
    EXPECT_EQ(XlTempMemory(1), nullptr);
    XlCall(xlfNow, nullptr, 0);
    EXPECT_EQ(XlTempMemoryUsed(), 0u);

    // Sizes whose rounding would wrap past the largest size reserve nothing and get
    // nothing, however much of the block is free.
    for (size_t huge : {SIZE_MAX, SIZE_MAX - 1, SIZE_MAX / 2 + 1, (size_t)4097}) {
        EXPECT_EQ(XlTempMemory(huge), nullptr) << huge;
        EXPECT_EQ(XlTempMemoryUsed(), 0u) << huge;
    }
    XlTempMemory(2);
    EXPECT_EQ(XlTempMemory(SIZE_MAX), nullptr);
    EXPECT_EQ(XlTempMemoryUsed(), 2u);
    XlCall(xlfNow, nullptr, 0);
    XlRegisterCallEntry(nullptr);
}

using CApiExcel = ExcelFixture;

TEST_F(CApiExcel, MainWindowHandleIsTheLow16Bits)
{
    XLOPER handle{};
    ASSERT_EQ(XlCall(xlGetHwnd, &handle, 0), xlretSuccess);
    // The two free bits only say who releases the memory, so they are masked off before the type
    // is compared.
    ASSERT_EQ(handle.xltype & ~(xlbitXLFree | xlbitDLLFree), xltypeInt);
    // An integer operand has room for 16 bits. Both sides are cut to an unsigned 16-bit value, so
    // neither the sign nor the upper half of the handle matters.
    EXPECT_EQ(static_cast<std::uint16_t>(handle.val.w),
              static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(excel().MainWindow())));
}
