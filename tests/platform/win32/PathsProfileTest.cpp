// The drive mapping, profile files, version information and date formatting.
#include "TempHome.h"

#include <win32/windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// Folders and files that exist are found whatever the case and come back in the spelling on disk;
// parts that do not exist keep the spelling given. So C:\windows\New\a.txt becomes
// drive_c/Windows/New/a.txt: Windows is there, New is not.
TEST(Paths, DrivePathsMapUnderTheHomeAndMatchCaseBlind) {
  TempHome home;
  std::filesystem::create_directories(home.path() + "/drive_c/Windows");
  std::ofstream(home.path() + "/drive_c/Windows/Excel5.ini") << "x";
  // A leading backslash without a drive means drive C, while a leading forward slash marks a
  // native path that passes through untouched. A relative path just has its separators turned.
  struct Case { const char* in; std::string out; } cases[] = {
      {"C:\\LX4.log", home.path() + "/drive_c/LX4.log"},
      {"c:\\WINDOWS\\EXCEL5.INI", home.path() + "/drive_c/Windows/Excel5.ini"},
      {"C:\\windows\\New\\a.txt", home.path() + "/drive_c/Windows/New/a.txt"},
      {"\\Windows", home.path() + "/drive_c/Windows"},
      {"D:/data", home.path() + "/drive_d/data"},
      {"/usr/lib", "/usr/lib"},
      {"relative\\file", "relative/file"},
  };
  for (const auto& c : cases) EXPECT_EQ(lx4::win32::NativePath(c.in), c.out) << c.in;
  EXPECT_EQ(_access("C:\\WINDOWS\\excel5.ini", 0), 0);
  EXPECT_EQ(_access("C:\\WINDOWS\\none.ini", 0), -1);
  // The first delete reaches Excel5.ini through another spelling. The second finds nothing, and
  // its error code has to be read before another call can replace it.
  EXPECT_TRUE(DeleteFileA("C:\\windows\\EXCEL5.ini"));
  EXPECT_FALSE(DeleteFileA("C:\\windows\\EXCEL5.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Paths, AnAtomicWriteClearsWhatAKilledWriteLeftBesideItsFile) {
  TempHome home;
  const std::string file = home.path() + "/registry/user.reg";
  ASSERT_TRUE(lx4::win32::CreateParentFolders(file));
  // A writer that has ended, and one still running (this test's parent).
  pid_t ended = fork();
  // _exit ends the child without running the destructor of the TempHome it inherited or flushing
  // the parent's buffered output a second time.
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  // Until it is waited for, an ended child remains a zombie whose process id still exists, so it
  // could pass for a running writer.
  waitpid(ended, nullptr, 0);
  const std::string stale = file + ".tmp" + std::to_string(ended) + "-12345";
  const std::string live = file + ".tmp" + std::to_string(getppid()) + "-678";
  const std::string notOurs = file + ".tmp-backup";
  for (const auto& p : {stale, live, notOurs}) std::ofstream(p) << "half written";
  ASSERT_TRUE(lx4::win32::WriteFileAtomically(file, "REGEDIT4\r\n", 0600));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(notOurs));
}

TEST(Paths, AnAtomicWriteLeavesFilesOfAnotherNamingAlone) {
  TempHome home;
  const std::string file = home.path() + "/registry/user.reg";
  ASSERT_TRUE(lx4::win32::CreateParentFolders(file));
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  waitpid(ended, nullptr, 0);
  // The process id in these names is that of an ended process, so a running owner cannot be what
  // spares the files. The rest of the name must do it: no digits after the dash, a second number,
  // or trailing dashes.
  const std::string dead = std::to_string(ended);
  // A write names its file "<file>.tmp<pid>-<number>": one dash, digits on both sides.
  const std::vector<std::string> notOurs = {
      file + ".tmp" + dead + "--",
      file + ".tmp" + dead + "-1-2",
      file + ".tmp" + dead + "-12--",
  };
  for (const auto& p : notOurs) std::ofstream(p) << "someone else's";
  ASSERT_TRUE(lx4::win32::WriteFileAtomically(file, "REGEDIT4\r\n", 0600));
  for (const auto& p : notOurs) EXPECT_TRUE(std::filesystem::exists(p)) << p;
}

TEST(Profile, ReadsValuesListsAndWritesBack) {
  TempHome home;
  // A bare file name lands in the windows folder of drive C, which the first write creates along
  // with the file.
  ASSERT_TRUE(WritePrivateProfileStringA("Paths", "Library", "C:\\LIB", "excel5.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("Paths", "Open", "\"quoted\"", "excel5.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("Other", "K", "v", "excel5.ini"));
  EXPECT_TRUE(std::filesystem::exists(home.path() + "/drive_c/windows/excel5.ini"));

  char buf[32];
  // Section, key and file name all match case-blind. The count leaves out the terminator: C:\LIB
  // gives 6.
  EXPECT_EQ(GetPrivateProfileStringA("paths", "LIBRARY", "", buf, sizeof buf, "EXCEL5.INI"), 6u);
  EXPECT_STREQ(buf, "C:\\LIB");
  // The value was written with its quotes, 8 characters; reading strips the enclosing pair and
  // returns 6.
  EXPECT_EQ(GetPrivateProfileStringA("Paths", "Open", "", buf, sizeof buf, "excel5.ini"), 6u);
  EXPECT_STREQ(buf, "quoted");
  // Trailing blanks of the default are dropped, so 6 characters come back as 4.
  EXPECT_EQ(GetPrivateProfileStringA("Paths", "Missing", "dflt  ", buf, sizeof buf, "excel5.ini"), 4u);
  EXPECT_STREQ(buf, "dflt");
  // A short buffer gets a cut text, still terminated: 4 bytes hold 3 characters.
  EXPECT_EQ(GetPrivateProfileStringA("Paths", "Library", "", buf, 4, "excel5.ini"), 3u);
  EXPECT_STREQ(buf, "C:\\");

  char list[64];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof list, "excel5.ini");
  // A null section lists the section names, each ended by a NUL that counts: 5+1+5+1 = 12. The
  // explicit lengths keep the comparison from stopping at the first NUL.
  EXPECT_EQ(std::string(list, n), std::string("Paths\0Other\0", 12));
  n = GetPrivateProfileStringA("Paths", nullptr, "", list, sizeof list, "excel5.ini");
  EXPECT_EQ(std::string(list, n), std::string("Library\0Open\0", 13));

  // A null value removes the key, and a null key removes the whole section. Paths stays listed
  // because Open is still in it.
  ASSERT_TRUE(WritePrivateProfileStringA("Paths", "Library", nullptr, "excel5.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("Other", nullptr, nullptr, "excel5.ini"));
  n = GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof list, "excel5.ini");
  EXPECT_EQ(std::string(list, n), std::string("Paths\0", 6));
  EXPECT_EQ(GetPrivateProfileStringA("Paths", "Open", "", buf, sizeof buf, "C:\\nowhere\\x.ini"), 0u);
}

TEST(System, VersionIsConfigurableAndNeedsTheRecordSize) {
  lx4::win32::SetVersion(3, 51, 1057, VER_PLATFORM_WIN32_NT);
  OSVERSIONINFOA info{};
  EXPECT_FALSE(GetVersionExA(&info));
  // The caller must state the record size first; with the zero left by the initializer the call
  // above fails.
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwMajorVersion, 3u);
  EXPECT_EQ(info.dwMinorVersion, 51u);
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  // The version belongs to the process, not to this test, so what is set here is what later tests
  // in the same run see.
  lx4::win32::SetVersion(4, 0, 1381, VER_PLATFORM_WIN32_NT);
}

TEST(System, DateAndTimeFormats) {
  // The third field, the weekday, says 0 for Sunday, yet the long date must read Thursday: the
  // weekday comes from the date itself.
  SYSTEMTIME t{1996, 7, 0, 4, 15, 5, 9, 0};
  char buf[40];
  struct Case { DWORD flags; const char* picture; bool time; const char* expected; } cases[] = {
      {LOCALE_NOUSEROVERRIDE, nullptr, false, "7/4/1996"},
      {DATE_LONGDATE, nullptr, false, "Thursday, July 04, 1996"},
      {0, "dd'.'MM'.'yy", false, "04.07.96"},
      {LOCALE_NOUSEROVERRIDE, nullptr, true, "3:05:09 PM"},
      {TIME_FORCE24HOURFORMAT, nullptr, true, "15:05:09"},
      {TIME_NOSECONDS, nullptr, true, "3:05 PM"},
  };
  for (const auto& c : cases) {
    int n = c.time ? GetTimeFormatA(LOCALE_SYSTEM_DEFAULT, c.flags, &t, c.picture, buf, sizeof buf)
                   : GetDateFormatA(LOCALE_SYSTEM_DEFAULT, c.flags, &t, c.picture, buf, sizeof buf);
    // The result counts the terminator, so 7/4/1996 with its 8 characters returns 9.
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)) + 1) << c.expected;
    EXPECT_STREQ(buf, c.expected);
  }
  // A null buffer of size 0 asks for the size needed. A buffer that is too small, as in the next
  // call, gives 0 and not a cut text.
  EXPECT_EQ(GetDateFormatA(LOCALE_SYSTEM_DEFAULT, 0, &t, nullptr, nullptr, 0), 9);
  EXPECT_EQ(GetDateFormatA(LOCALE_SYSTEM_DEFAULT, 0, &t, nullptr, buf, 5), 0);
  SYSTEMTIME bad{1996, 2, 0, 30, 0, 0, 0, 0};
  EXPECT_EQ(GetDateFormatA(LOCALE_SYSTEM_DEFAULT, 0, &bad, nullptr, buf, sizeof buf), 0);
}
