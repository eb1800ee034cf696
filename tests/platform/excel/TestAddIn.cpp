// A tiny add-in for the loader tests: its entry points count their calls, and its
// commands reach Excel back through the C API.
#include <excel/xlcall.h>

#include <string>

namespace {
int g_opens = 0, g_closes = 0, g_commands = 0, g_timers = 0;
double g_now = 0;
}  // namespace

extern "C" {
__attribute__((visibility("default"))) int xlAutoOpen() { return ++g_opens, 1; }
__attribute__((visibility("default"))) int xlAutoClose() { return ++g_closes, 1; }

// Reads the clock and asks for TestTimer two seconds later.
__attribute__((visibility("default"))) int TestCommand() {
  ++g_commands;
  XLOPER now{};
  if (Excel4(xlfNow, &now, 0) != xlretSuccess) return -1;
  g_now = now.val.num;
  XLOPER when{}, macro{};
  when.xltype = xltypeNum;
  when.val.num = g_now + 2.0 / 86400;
  static char name[] = "\x09TestTimer";
  macro.xltype = xltypeStr;
  macro.val.str = name;
  return Excel4(xlcOnTime, nullptr, 2, &when, &macro) == xlretSuccess ? 7 : -2;
}
__attribute__((visibility("default"))) int TestTimer() { return ++g_timers; }

// The on-save command: leaves a binary name in the active workbook, so that a file
// saved after it holds the name.
__attribute__((visibility("default"))) int fOnSave() {
  static char name[] = "\x07SavedBy";
  static unsigned char bytes[] = {'o', 'k'};
  XLOPER n{}, data{};
  n.xltype = xltypeStr;
  n.val.str = name;
  data.xltype = xltypeBigData;
  data.val.bigdata.h.lpbData = bytes;
  data.val.bigdata.cbData = sizeof bytes;
  return Excel4(xlDefineBinaryName, nullptr, 2, &n, &data) == xlretSuccess ? 0 : -1;
}

__attribute__((visibility("default"))) int TestCounts(int which) {
  switch (which) {
    case 0: return g_opens;
    case 1: return g_closes;
    case 2: return g_commands;
    default: return g_timers;
  }
}
}
