// Excel's international settings as an English Excel reports them by default.
#include "International.h"

namespace xlsim {

// Resets the state's international table to 45 entries and fills them through three small helpers,
// one per value type. The table must get its size first, because the helpers index it without a
// bounds check. Whatever it held before is discarded.
void DefaultInternational(State& s) {
  s.international.assign(45, IntlElement{});
  // Element numbers count from 1 and the vector from 0, so text(6, "R") fills index 5, where
  // RowLetter reads it.
  auto text = [&](int i, const char* t) { s.international[static_cast<size_t>(i - 1)] = {VT_BSTR, t, 0, false}; };
  auto num = [&](int i, double n) { s.international[static_cast<size_t>(i - 1)] = {VT_R8, {}, n, false}; };
  auto flag = [&](int i, bool b) { s.international[static_cast<size_t>(i - 1)] = {VT_BOOL, {}, 0, b}; };
  num(1, 1);
  num(2, 1);
  text(3, ".");
  text(4, ",");
  text(5, ",");
  text(6, "R");
  text(7, "C");
  text(8, "r");
  text(9, "c");
  text(10, "[");
  text(11, "]");
  text(12, "{");
  text(13, "}");
  text(14, ",");
  text(15, ";");
  text(16, "@");
  text(17, "/");
  text(18, ":");
  text(19, "y");
  text(20, "m");
  text(21, "d");
  text(22, "h");
  text(23, "m");
  text(24, "s");
  text(25, "$");
  text(26, "General");
  num(27, 2);
  num(28, 0);
  num(29, 2);
  num(30, 3);
  num(31, 3);
  num(32, 0);
  flag(33, false);
  flag(34, false);
  flag(35, false);
  flag(36, false);
  flag(37, true);
  flag(38, true);
  flag(39, true);
  flag(40, true);
  flag(41, false);
  flag(42, false);
  flag(43, true);
  flag(44, true);
  flag(45, false);
}

}  // namespace xlsim
