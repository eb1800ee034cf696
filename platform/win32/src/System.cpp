// Last error, thread and process ids, ticks, local time, the version record and
// global memory blocks.
#include "Internal.h"

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unistd.h>

namespace {

// Backs a set of Win32 system calls with standard C++ and POSIX services. The last error and the
// thread id are thread-local, so threads can't overwrite each other's values, while the version
// record and the table of global blocks are shared, each behind its own mutex. GlobalAlloc enters
// a block in the table, GlobalSize reads it there and GlobalFree takes it out, so a pointer from
// elsewhere is refused.
thread_local DWORD t_lastError = 0;
std::atomic<DWORD> g_nextThreadId{0x104};
thread_local DWORD t_threadId = 0;

struct Version {
  DWORD major = 4, minor = 0, build = 1381, platform = VER_PLATFORM_WIN32_NT;
  std::string csd;
};
std::mutex g_versionMutex;
Version g_version;

std::mutex g_globalMutex;
std::unordered_map<void*, SIZE_T> g_globalBlocks;

// Seconds and milliseconds both come from one clock reading, so they can't straddle a tick. tm
// counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
void FillTime(LPSYSTEMTIME out, bool local) {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  if (local) localtime_r(&t, &tm); else gmtime_r(&t, &tm);
  out->wYear = static_cast<WORD>(tm.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  out->wDay = static_cast<WORD>(tm.tm_mday);
  out->wHour = static_cast<WORD>(tm.tm_hour);
  out->wMinute = static_cast<WORD>(tm.tm_min);
  out->wSecond = static_cast<WORD>(tm.tm_sec);
  out->wMilliseconds =
      static_cast<WORD>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
}

}  // namespace

namespace lx4::win32 {
void SetVersion(DWORD major, DWORD minor, DWORD build, DWORD platformId, const char* csd) {
  std::lock_guard lock(g_versionMutex);
  g_version = Version{major, minor, build, platformId, csd ? csd : ""};
}
}  // namespace lx4::win32

extern "C" {

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

DWORD GetCurrentThreadId() {
  // Zero means no id yet. Ids follow the order of first calls: 0x104, then 0x108.
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(4);
  return t_threadId;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetTickCount() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; compare ticks by
  // unsigned subtraction.
  return static_cast<DWORD>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void GetLocalTime(LPSYSTEMTIME time) { if (time) FillTime(time, true); }
void GetSystemTime(LPSYSTEMTIME time) { if (time) FillTime(time, false); }

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  // The caller must fill in the size field first; a larger structure passes, and its extra fields
  // stay untouched.
  if (info == nullptr || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::lock_guard lock(g_versionMutex);
  info->dwMajorVersion = g_version.major;
  info->dwMinorVersion = g_version.minor;
  info->dwBuildNumber = g_version.build;
  info->dwPlatformId = g_version.platform;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  // Copying one byte less than the array holds keeps the last zero from memset as terminator.
  std::strncpy(info->szCSDVersion, g_version.csd.c_str(), sizeof info->szCSDVersion - 1);
  return TRUE;
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  // A request for 0 bytes allocates 1, because malloc(0) may return null, yet the table records 0.
  // The handle is the block's own address.
  void* block = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_globalMutex);
  g_globalBlocks[block] = bytes;
  return block;
}

LPVOID GlobalLock(HGLOBAL memory) {
  if (!memory) SetLastError(ERROR_INVALID_HANDLE);
  return memory;
}

BOOL GlobalUnlock(HGLOBAL memory) {
  // A fixed block has no lock count: unlocking reports "not locked", as Windows does.
  if (!memory) SetLastError(ERROR_INVALID_HANDLE);
  else SetLastError(NO_ERROR);
  return FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(g_globalMutex);
  auto it = g_globalBlocks.find(memory);
  // An empty block also yields 0; only the last error tells the two apart.
  if (it == g_globalBlocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return it->second;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  if (!memory) return nullptr;
  // Lookup and release share one lock, so of two racing frees the second finds no entry.
  std::lock_guard<std::mutex> lock(g_globalMutex);
  auto it = g_globalBlocks.find(memory);
  if (it == g_globalBlocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  g_globalBlocks.erase(it);
  std::free(memory);
  return nullptr;
}

}  // extern "C"
