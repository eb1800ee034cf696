// The default elements of Application.International.
#pragma once

#include "State.h"

namespace xlsim {
// Fills the 45 elements an English Excel reports (row and column letters R and C,
// "/" and ":" separators, month-day-year order...).
void DefaultInternational(State& s);
}  // namespace xlsim
