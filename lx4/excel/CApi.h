// The add-in's one way into the Excel C API, and the scratch memory from which the
// operands of one call are taken.
#pragma once

#include <excel/xlcall.h>

#include <cstddef>

// Calls Excel4v with the function number, the result operand (may be null) and the
// count operands that follow, gathered into an array; then empties the scratch
// memory. Answers Excel's return code unchanged, or xlretInvCount for a count
// outside 0..30 (no call is made).
int XlCall(int xlfn, LPXLOPER result, int count, ...);

// Takes size bytes (rounded up to an even size) from the 4096-byte scratch block for
// an operand of the next call; null when the block cannot hold them.
void* XlTempMemory(size_t size);

// Bytes of the scratch block in use (0 after every XlCall).
size_t XlTempMemoryUsed();
