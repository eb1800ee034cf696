// The Excel C API call and its scratch memory.
#include "lx4/excel/CApi.h"

#include <cstdarg>

namespace {

constexpr size_t kScratchSize = 4096;
// The C API takes at most 30 operands per call.
constexpr int kMaxOperands = 30;

alignas(8) unsigned char g_scratch[kScratchSize];
size_t g_scratchUsed = 0;

}  // namespace

void* XlTempMemory(size_t size)
{
    // Compared before rounding: rounding the largest sizes up would wrap to 0.
    const size_t free = kScratchSize - g_scratchUsed;
    if (size > free)
        return nullptr;
    size_t even = (size + 1) & ~static_cast<size_t>(1);
    if (even > free)
        return nullptr;
    void* p = g_scratch + g_scratchUsed;
    g_scratchUsed += even;
    return p;
}

size_t XlTempMemoryUsed()
{
    return g_scratchUsed;
}

int XlCall(int xlfn, LPXLOPER result, int count, ...)
{
    if (count < 0 || count > kMaxOperands) {
        g_scratchUsed = 0;
        return xlretInvCount;
    }
    // Gather the operands into an array: Excel4v takes them that way, and nothing
    // here relies on how variadic arguments are laid out in memory.
    LPXLOPER operands[kMaxOperands + 1] = {};
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i)
        operands[i] = va_arg(args, LPXLOPER);
    va_end(args);
    int rc = Excel4v(xlfn, result, count, operands);
    g_scratchUsed = 0;
    return rc;
}
