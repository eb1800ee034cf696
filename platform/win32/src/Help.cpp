// Help requests (WinHelpA) and the system cursors.
#include "Internal.h"

#include <filesystem>
#include <mutex>

namespace {
// Answers WinHelpA by passing the request to an observer and then reporting whether the named help
// file exists; it opens no help itself. It also hands out system cursor ids as handles and
// remembers one current cursor for the whole process. The observer and the cursor share g_mutex.
std::mutex g_mutex;
std::function<void(const lx4::win32::HelpRequest&)> g_observer;
HCURSOR g_cursor = nullptr;

bool HelpFileExists(std::string file) {
  namespace fs = std::filesystem;
  std::string name = file;
  size_t slash = name.find_last_of("\\/:");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  // Only the last path part is searched for a dot, so C:\my.dir\guide still becomes guide.hlp in
  // that folder.
  if (base.find('.') == std::string::npos) file += ".hlp";
  std::error_code ec;
  if (fs::is_regular_file(lx4::win32::NativePath(file), ec)) return true;
  // A name without a path gets a second try in the Windows directory.
  if (slash == std::string::npos)
    return fs::is_regular_file(lx4::win32::NativePath("C:\\windows\\" + file), ec);
  return false;
}
}  // namespace

namespace lx4::win32 {
void SetHelpObserver(std::function<void(const HelpRequest&)> observer) {
  std::lock_guard lock(g_mutex);
  g_observer = std::move(observer);
}
}  // namespace lx4::win32

extern "C" {

BOOL WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data) {
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  lx4::win32::HelpRequest request{window, helpFile ? helpFile : "", command, data};
  std::function<void(const lx4::win32::HelpRequest&)> observer;
  {
    // The observer is copied and runs without the lock, because g_mutex is not recursive: an
    // observer that called SetCursor or SetHelpObserver would otherwise deadlock.
    std::lock_guard lock(g_mutex);
    observer = g_observer;
  }
  if (observer) observer(request);
  // Quitting needs no file. The observer has already been told, as it also is of requests that
  // fail below.
  if (command == HELP_QUIT) return TRUE;
  if (request.file.empty() || !HelpFileExists(request.file)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // Only the system cursors exist; their handles are their ids.
  if (instance || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  auto id = reinterpret_cast<uintptr_t>(name);
  if (id < 32512 || id > 32650) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard lock(g_mutex);
  HCURSOR old = g_cursor;
  g_cursor = cursor;
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard lock(g_mutex);
  return g_cursor;
}

}  // extern "C"
