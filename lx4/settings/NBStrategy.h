// NB_Strategy: how a query range grows or shrinks when a refresh brings more or fewer
// rows or columns (1 overwrite, 2 cells at the far edge, 3 cells inside the range with
// the neighbouring line copied, 4 entire rows or columns at the far edge, 5 entire
// rows or columns inside the range with copying), and the predefined choices.
#pragma once

#include <win32/types.h>

// A 32-bit value, as the registry and the hidden properties sheet keep it.
typedef LONG NB_Strategy;

// The predefined choice: 2 (rows 2, columns 4), 4 (rows 4, columns 2) or 8 (the
// custom values), plus NB_ASK_USER when the user is asked each time.
enum {
    NB_PREDEFINED_CELLS = 2,
    NB_PREDEFINED_ENTIRE = 4,
    NB_PREDEFINED_CUSTOM = 8,
    NB_ASK_USER = 0x10,
    NB_PREDEFINED_DEFAULT = NB_ASK_USER | NB_PREDEFINED_CELLS,
};
