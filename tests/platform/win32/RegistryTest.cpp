// The registry over the REGEDIT4 files: size rules, persistence, file safety.
#include "TempHome.h"

#include <win32/windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace {

// The path is relative to a root key. Tests use it under both roots, so it ends up in the machine
// file in one and in the user file in another.
const char* kGeneral = "SOFTWARE\\Morvane\\lx4 Appl Prefs\\Options\\General";

// Gives each test its own empty home and a registry reloaded from it. Keys held in memory would
// otherwise carry over from one test to the next, because the registry state belongs to the
// process.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { lx4::win32::ReloadRegistry(); }
  void TearDown() override { lx4::win32::ReloadRegistry(); }

  // Creates or opens a stored (non-volatile) key with full access; the root may itself be an open
  // key. A failure is recorded without stopping the test and the handle returned may then be null.
  // The caller closes the key.
  HKEY Create(HKEY root, const char* path) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition), ERROR_SUCCESS);
    return key;
  }
  // Returns the raw bytes of a registry file, line ends included. A file that cannot be opened
  // gives an empty string, not a failure.
  std::string FileText(const std::string& name) {
    std::ifstream in(home.path() + "/registry/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // As a member it exists before SetUp runs and is destroyed after TearDown, so both reloads
  // happen while the home is in place.
  TempHome home;
};

}  // namespace

TEST_F(Registry, QuerySizeRules) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, kGeneral);
  const char text[] = "Display";
  ASSERT_EQ(RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // With a null data pointer the call succeeds and just reports type and size: 7 letters plus the
  // terminator make 8.
  ASSERT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, 8u);  // the terminator counts

  char small[7];
  size = sizeof small;
  // The size goes in as the capacity and comes out as the need. With 7 bytes the call fails but
  // still reports 8, so a caller can allocate and retry. The changed case of the name also shows
  // that value names match case-blind.
  EXPECT_EQ(RegQueryValueExA(key, "name", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  char buf[8];
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(key, "NAME", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(buf, "Display");
  // A data buffer without a size is refused, since its capacity is unknown.
  EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, reinterpret_cast<BYTE*>(buf), nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

  // A text stored without its terminator still comes back terminated.
  ASSERT_EQ(RegSetValueExA(key, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);
  // The size must be set again before each read, because the previous call overwrote it. The 3
  // bytes stored come back as 4, terminator included.
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(key, "Bare", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(buf, "abc");
  RegCloseKey(key);
}

TEST_F(Registry, ValuesSurviveAReloadAndTheFileIsOwnerOnly) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Morvane\\lx4\\Options");
  // Five hex digits, so that the check on the file text below also proves the padding to eight:
  // dword:00012345.
  DWORD strategy = 0x12345;
  ASSERT_EQ(RegSetValueExA(key, "Predefined Strategy", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&strategy), 4), ERROR_SUCCESS);
  // Backslashes and quotes have a meaning of their own inside the file's quoted strings, so this
  // text proves that writing and reading escape them alike.
  const char quote[] = "C:\\dir \"x\"";
  ASSERT_EQ(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(quote), sizeof quote),
            ERROR_SUCCESS);
  RegCloseKey(key);

  // No reload or flush comes before this, so the values must be in the file once the calls have
  // returned.
  std::string text = FileText("user.reg");
  // Searching backwards from position 0 can match just at the very start, which makes this a test
  // for the header as prefix.
  EXPECT_EQ(text.rfind("REGEDIT4\r\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Morvane\\lx4\\Options]"), std::string::npos);
  EXPECT_NE(text.find("\"Predefined Strategy\"=dword:00012345"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(::stat((home.path() + "/registry/user.reg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // An atomic write goes through a name such as user.reg.tmp12-34, whose extension is .tmp12-34,
  // so a leftover shows up here.
  for (const auto& e : std::filesystem::directory_iterator(home.path() + "/registry"))
    EXPECT_EQ(e.path().extension(), ".reg") << "temporary file left behind";

  lx4::win32::ReloadRegistry();  // as a restarted host
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\MORVANE\\lx4\\options", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD value = 0, size = sizeof value, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "Predefined Strategy", nullptr, &type,
                             reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 0x12345u);
  char buf[32];
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, quote);
  // A key opened for reading cannot be written.
  EXPECT_EQ(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
}

TEST_F(Registry, AnUnreadableFileIsNeverWrittenOver) {
  std::filesystem::create_directories(home.path() + "/registry");
  std::ofstream(home.path() + "/registry/machine.reg") << "not a registry file\n";
  // The planted text counts only once the registry is read again from the files.
  lx4::win32::ReloadRegistry();
  HKEY key = nullptr;
  // Creating a key fails at once instead of starting from an empty hive, since saving that hive
  // would destroy whatever the file holds.
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr), ERROR_REGISTRY_CORRUPT);
  EXPECT_EQ(FileText("machine.reg"), "not a registry file\n");
  // The other hive is unaffected.
  HKEY user = Create(HKEY_CURRENT_USER, "Software\\Y");
  EXPECT_TRUE(user);
  RegCloseKey(user);
}

// A text value, value name or key name of the file holding a NUL is what comes
// before it, in memory as in the file written back, as a text set through the calls
// is: a name that no call could reach is never kept.
TEST_F(Registry, ANulInAFileIsCutAtItOnReading) {
  using namespace std::string_literals;
  std::filesystem::create_directories(home.path() + "/registry");
  // The s suffix keeps the whole literal with its embedded NULs; as a plain C string it would end
  // at the first one. The hex(1) line spells a text value in bytes, a NUL b NUL, so it must be cut
  // after the a.
  std::ofstream(home.path() + "/registry/user.reg", std::ios::binary)
      << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\X\0junk]\r\n\"Cut\"=\"before\0after\"\r\n"
         "\"Hex\"=hex(1):61,00,62,00\r\n\"Na\0me\"=\"v\"\r\n"s;
  lx4::win32::ReloadRegistry();
  auto read = [](const char* name) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\X", 0, KEY_READ, &key), ERROR_SUCCESS);
    char buf[32] = {};
    DWORD size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS)
        << name;
    RegCloseKey(key);
    // Built from the reported size, so the terminator is part of the result and any bytes kept
    // beyond the cut would show.
    return std::string(buf, size);
  };
  // Collects the names by index until the enumeration reports anything but success. The size is
  // set afresh in each round because the call replaces it with the length of the name, without
  // terminator.
  auto subkeys = [] {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    std::vector<std::string> names;
    char name[64];
    for (DWORD i = 0;; ++i) {
      DWORD size = sizeof name;
      if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      names.emplace_back(name, size);
    }
    RegCloseKey(key);
    return names;
  };
  // The first pass reads the planted file. Setting Other at its end makes the hive be written, and
  // the reload makes the second pass read that written form.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "as read" : "as written back and read again");
    EXPECT_EQ(read("Cut"), "before\0"s);
    EXPECT_EQ(read("Hex"), "a\0"s);
    EXPECT_EQ(read("Na"), "v\0"s);
    EXPECT_EQ(subkeys(), std::vector<std::string>{"X"});
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\X");
    ASSERT_EQ(RegSetValueExA(key, "Other", 0, REG_SZ, reinterpret_cast<const BYTE*>("o"), 2), ERROR_SUCCESS);
    RegCloseKey(key);
    lx4::win32::ReloadRegistry();
  }
}

TEST_F(Registry, DeleteAndEnumerate) {
  HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Morvane\\lx4");
  // The parent handle serves as root here, so the path is relative to an open key.
  HKEY child = Create(parent, "QueryDirector");
  HKEY other = Create(parent, "conversion");
  RegSetValueExA(parent, "B", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
  RegSetValueExA(parent, "A", 0, REG_SZ, reinterpret_cast<const BYTE*>("2"), 2);

  char name[32];
  DWORD size = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(parent, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "conversion");  // sub-keys case-blind alphabetical
  EXPECT_EQ(size, 10u);
  // Four bytes cannot take QueryDirector, which needs 13 and a terminator. The call reports this
  // as more data, distinct from the end of the list at index 2.
  size = 4;
  EXPECT_EQ(RegEnumKeyExA(parent, 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(parent, 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  size = sizeof name;
  ASSERT_EQ(RegEnumValueA(parent, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "B");  // values in creation order

  // Deletion does not descend: a key that still has sub-keys is refused and stays whole.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Morvane"), ERROR_ACCESS_DENIED);  // has sub-keys
  ASSERT_EQ(RegDeleteKeyA(parent, "QueryDirector"), ERROR_SUCCESS);
  // A handle to a deleted key stays a handle: writing through it reports the deletion, and it
  // still has to be closed below.
  EXPECT_EQ(RegSetValueExA(child, "X", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteValueA(parent, "A"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(parent, "A"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(child);
  RegCloseKey(other);
  RegCloseKey(parent);
  // A second close of the same handle is reported as invalid.
  EXPECT_EQ(RegCloseKey(parent), ERROR_INVALID_HANDLE);

  // After the reload the answers come from the file, which proves that the deletion was saved. The
  // key created as conversion also opens as Conversion.
  lx4::win32::ReloadRegistry();
  HKEY key;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Morvane\\lx4\\QueryDirector", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Morvane\\lx4\\Conversion", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// A value or key name given through the calls with a line break in it is written so
// that the file still loads: the other values survive a reload.
TEST_F(Registry, ALineBreakInANameKeepsTheFileLoadable) {
  const char* names[] = {"line\nbreak", "carriage\rreturn"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Morvane\\lx4\\Options");
    DWORD kept = 7;
    ASSERT_EQ(RegSetValueExA(key, "Kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kept), 4), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_SUCCESS);
    HKEY sub = nullptr;
    DWORD disposition = 0;
    // Either outcome is accepted here, as long as the file loads afterwards. The next test settles
    // that such a key is refused.
    if (RegCreateKeyExA(key, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &sub,
                        &disposition) == ERROR_SUCCESS)
      RegCloseKey(sub);
    RegCloseKey(key);

    lx4::win32::ReloadRegistry();
    // Opening the key would fail if the file could no longer be parsed. The second round loads a
    // file that also holds the value name from the first.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Morvane\\lx4\\Options", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "Kept", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    RegCloseKey(key);
  }
}

// A value name with a line break reads back as given after a reload; a new key
// cannot be named with one.
TEST_F(Registry, AValueNameWithALineBreakReadsBackAndANewKeyIsRefusedOne) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Morvane\\lx4\\Breaks");
  // The last name has a real line break followed by a literal backslash and n. It reads back right
  // only if an escaped break and an escaped backslash stay distinct in the file.
  const char* names[] = {"line\nbreak", "carriage\rreturn", "both\r\n\\n"};
  // The name is stored as its own data, so a single read later checks the break in both places.
  for (const char* name : names)
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(name), static_cast<DWORD>(std::strlen(name) + 1)),
              ERROR_SUCCESS);
  HKEY sub = nullptr;
  // The refusal must also leave the handle null, so that a caller has nothing to close.
  EXPECT_EQ(RegCreateKeyExA(key, "new\nkey", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(sub, nullptr);
  RegCloseKey(key);

  lx4::win32::ReloadRegistry();
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Morvane\\lx4\\Breaks", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (const char* name : names) {
    SCOPED_TRACE(name);
    char data[64] = {};
    DWORD size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    EXPECT_STREQ(data, name);
  }
  RegCloseKey(key);
}

// A write the disk refuses (here: a file size limit, which holds even for root, as a
// read-only folder does not) is reported and costs nothing else: the keys already
// open stay usable, what the file held stays readable, and the volatile keys, which
// only memory holds, are still there.
TEST_F(Registry, AWriteTheDiskRefusesLosesNothingElse) {
  HKEY kept = Create(HKEY_CURRENT_USER, kGeneral);
  ASSERT_NE(kept, nullptr);
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(kept, "Kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
            ERROR_SUCCESS);
  // A volatile key is not written to the file, so a recovery that simply reread the file would
  // lose it.
  HKEY fleeting = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Volatile Environment", 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &fleeting, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(fleeting, "Session", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
            ERROR_SUCCESS);

  struct rlimit was {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error the registry can report.
  void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = was;
  // Lowering just the soft limit allows it to be raised again without privileges. The header alone
  // takes 10 bytes, so no key section fits in 16.
  tiny.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  DWORD two = 2;
  LONG refused = RegSetValueExA(kept, "Refused", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof two);
  // The limit holds for every file the process writes, so it is lifted before any check runs; the
  // writes further down need it gone too.
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, handler);
  EXPECT_NE(refused, ERROR_SUCCESS);

  struct Case {
    HKEY key;
    const char* name;
  };
  // Both handles were opened before the failed write and are used again without reopening, one for
  // a key kept in the file and one for a key kept in memory.
  const Case cases[] = {{kept, "Kept"}, {fleeting, "Session"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(c.key, c.name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    DWORD three = 3;
    // Writing must work again through the same handles once the disk accepts data, so the failure
    // may not leave the hive locked out.
    EXPECT_EQ(RegSetValueExA(c.key, "After", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&three), sizeof three),
              ERROR_SUCCESS);
  }
  RegCloseKey(fleeting);
  RegCloseKey(kept);
}
