// The foundation heap, with the fault hook that lets tests make one allocation fail.
#include <plinth/MVAlloc.h>

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<long> g_failAt{0};
}

void* MVAlloc(size_t size)
{
    long n = g_failAt.load();
    if (n > 0) {
        g_failAt.store(n - 1);
        if (n == 1) return nullptr;
    }
    return std::malloc(size ? size : 1);
}

void MVFree(void* p)
{
    std::free(p);
}

void MVAllocFailAt(long n)
{
    g_failAt.store(n > 0 ? n : 0);
}
