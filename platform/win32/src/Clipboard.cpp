// The process-wide clipboard, holding bitmaps (CF_BITMAP).
#include "Internal.h"

#include <map>
#include <mutex>

namespace {
// Guards all the state below. It is not recursive, so OpenedHere and ReleaseAll do not lock and
// must be called with it held.
std::mutex g_mutex;
bool g_open = false;
// Meaningful only while g_open is true; closing leaves the old value behind.
DWORD g_openThread = 0;
HWND g_openWindow = nullptr;
// Changes only in EmptyClipboard, so it outlives the closing of the clipboard.
HWND g_owner = nullptr;
std::map<UINT, HANDLE> g_data;

// Access belongs to the thread that opened the clipboard, not to the window it named.
bool OpenedHere() {
  if (g_open && g_openThread == GetCurrentThreadId()) return true;
  SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
  return false;
}

void ReleaseAll() {
  for (auto& [format, handle] : g_data)
    if (format == CF_BITMAP) lx4::win32::detail::ReleaseHeldBitmap(static_cast<HBITMAP>(handle));
  g_data.clear();
}
}  // namespace

extern "C" {

BOOL OpenClipboard(HWND owner) {
  std::lock_guard lock(g_mutex);
  // A second open is refused even for the thread that already has it open.
  if (g_open) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  g_open = true;
  g_openThread = GetCurrentThreadId();
  g_openWindow = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  std::lock_guard lock(g_mutex);
  if (!OpenedHere()) return FALSE;
  g_open = false;
  g_openWindow = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  std::lock_guard lock(g_mutex);
  if (!OpenedHere()) return FALSE;
  ReleaseAll();
  // Becomes null when the clipboard was opened without a window.
  g_owner = g_openWindow;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  std::lock_guard lock(g_mutex);
  if (!OpenedHere()) return nullptr;
  if (format != CF_BITMAP || data == nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);  // delayed rendering and other formats are not modelled
    return nullptr;
  }
  auto bitmap = static_cast<HBITMAP>(data);
  auto it = g_data.find(format);
  // Setting the same bitmap again succeeds without taking a second hold.
  if (it != g_data.end() && it->second == data) return data;
  // The new bitmap is held before the old one is released, so a failure leaves the previous
  // contents in place.
  if (!lx4::win32::detail::HoldBitmap(bitmap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (it != g_data.end()) lx4::win32::detail::ReleaseHeldBitmap(static_cast<HBITMAP>(it->second));
  g_data[format] = data;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  std::lock_guard lock(g_mutex);
  if (!OpenedHere()) return nullptr;
  auto it = g_data.find(format);
  if (it == g_data.end()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // The clipboard keeps its hold on the returned handle.
  return it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  std::lock_guard lock(g_mutex);
  return g_data.count(format) ? TRUE : FALSE;
}

HWND GetClipboardOwner() {
  std::lock_guard lock(g_mutex);
  return g_owner;
}

HWND GetOpenClipboardWindow() {
  std::lock_guard lock(g_mutex);
  return g_open ? g_openWindow : nullptr;
}

}  // extern "C"
