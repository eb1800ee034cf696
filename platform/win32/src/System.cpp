// Last error, thread and process ids, ticks, local time and the version record.
#include "Internal.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

thread_local DWORD t_lastError = 0;
std::atomic<DWORD> g_nextThreadId{0x104};
thread_local DWORD t_threadId = 0;

struct Version {
  DWORD major = 4, minor = 0, build = 1381, platform = VER_PLATFORM_WIN32_NT;
  std::string csd;
};
std::mutex g_versionMutex;
Version g_version;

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
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(4);
  return t_threadId;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetTickCount() {
  using namespace std::chrono;
  return static_cast<DWORD>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void GetLocalTime(LPSYSTEMTIME time) { if (time) FillTime(time, true); }
void GetSystemTime(LPSYSTEMTIME time) { if (time) FillTime(time, false); }

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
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
  std::strncpy(info->szCSDVersion, g_version.csd.c_str(), sizeof info->szCSDVersion - 1);
  return TRUE;
}

}  // extern "C"
