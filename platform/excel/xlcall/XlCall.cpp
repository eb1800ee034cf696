// The add-in's side of the C API: Excel4 and Excel4v forward to the entry the running
// simulated Excel registered, as an add-in's call library finds its host.
#include <excel/xlcall.h>

#include <atomic>
#include <cstdarg>
#include <vector>

namespace {
std::atomic<XlCallEntry> g_entry{nullptr};

// Past this Excel refuses the call; the limit of the published API.
constexpr int kMaxOperands = 30;
}  // namespace

extern "C" {

void XlRegisterCallEntry(XlCallEntry entry) { g_entry.store(entry); }

int Excel4v(int xlfn, LPXLOPER pxRes, int count, LPXLOPER opers[]) {
  XlCallEntry entry = g_entry.load();
  if (entry == nullptr) return xlretFailed;
  if (count < 0 || count > kMaxOperands || (count > 0 && opers == nullptr)) return xlretInvCount;
  return entry(xlfn, pxRes, count, opers);
}

int Excel4(int xlfn, LPXLOPER pxRes, int count, ...) {
  if (count < 0 || count > kMaxOperands) return xlretInvCount;
  std::vector<LPXLOPER> opers(static_cast<size_t>(count));
  va_list args;
  va_start(args, count);
  for (int i = 0; i < count; ++i) opers[static_cast<size_t>(i)] = va_arg(args, LPXLOPER);
  va_end(args);
  return Excel4v(xlfn, pxRes, count, opers.data());
}

}  // extern "C"
