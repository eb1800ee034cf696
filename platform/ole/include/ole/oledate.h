// OLE dates: days since 30 December 1899 with the time as the fraction (for
// dates before it the fraction still counts forward from midnight).
#pragma once

#include <ole/variant.h>

extern "C" {
// Rounds to the nearest second. FALSE outside 1 January 100 .. 31 December 9999.
INT VariantTimeToSystemTime(DOUBLE variantTime, LPSYSTEMTIME systemTime);
// FALSE for a month, day, hour, minute or second out of range.
INT SystemTimeToVariantTime(LPSYSTEMTIME systemTime, DOUBLE* variantTime);
}
