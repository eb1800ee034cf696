// The entry through which Excel4 and Excel4v reach the running simulated Excel.
#pragma once

#include <excel/xlcall.h>

namespace xlsim {
int CallEntry(int xlfn, LPXLOPER pxRes, int count, LPXLOPER opers[]);
}
