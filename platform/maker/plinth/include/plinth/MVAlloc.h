// The foundation heap: every object that crosses between the add-in and the maker's
// libraries is allocated and freed here, so both sides share one heap.
#pragma once

#include <cstddef>

// Returns null when the memory cannot be had (the caller gives up its step).
void* MVAlloc(size_t size);
void MVFree(void* p);

// Makes the n-th allocation from now fail (1 = the next one); 0 switches this off.
// Lets tests reach the paths where an object cannot be allocated.
void MVAllocFailAt(long n);
