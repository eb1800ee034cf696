// Two processes writing the registry of one home at once: each change is merged into
// what the other wrote, so that no value is lost.
#include "TempHome.h"

#include <win32/windows.h>

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* kKey = "Software\\Morvane\\lx4\\Shared";
constexpr int kValuesEach = 150;

// Writes the values "<who>-<n>", each through its own open, set and close, as the
// add-in's settings do; the child's exit status tells how many writes failed.
int WriteValues(const std::string& who) {
  int failed = 0;
  for (int n = 0; n < kValuesEach; ++n) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
      ++failed;
      continue;
    }
    DWORD value = static_cast<DWORD>(n);
    std::string name = who + "-" + std::to_string(n);
    if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) !=
        ERROR_SUCCESS)
      ++failed;
    RegCloseKey(key);
  }
  return failed;
}

}  // namespace

TEST(RegistrySharedHome, TwoProcessesKeepEachOthersValues) {
  TempHome home;
  lx4::win32::ReloadRegistry();
  std::vector<pid_t> children;
  for (const char* who : {"first", "second"}) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      lx4::win32::ReloadRegistry();
      ::_exit(std::min(WriteValues(who), 100));
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "writes failed in a child";
  }

  // What a later host reads: every value of both.
  lx4::win32::ReloadRegistry();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  int missing = 0;
  for (const char* who : {"first", "second"})
    for (int n = 0; n < kValuesEach; ++n) {
      DWORD value = 0, size = sizeof value;
      std::string name = std::string(who) + "-" + std::to_string(n);
      if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) !=
              ERROR_SUCCESS ||
          value != static_cast<DWORD>(n))
        ++missing;
    }
  RegCloseKey(key);
  EXPECT_EQ(missing, 0) << "of " << 2 * kValuesEach;
  lx4::win32::ReloadRegistry();
}

// A process that has read the hive sees a value another process wrote since.
TEST(RegistrySharedHome, AReadTakesInWhatAnotherProcessWrote) {
  TempHome home;
  lx4::win32::ReloadRegistry();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    lx4::win32::ReloadRegistry();
    ::_exit(WriteValues("other") == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExA(key, "other-7", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
  RegCloseKey(key);
  lx4::win32::ReloadRegistry();
}
