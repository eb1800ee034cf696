// A .reg hive: whatever loads is written back by the next change and loads again
// into the same keys and values.
#include "FuzzSupport.h"

#include <win32/platform.h>
#include <win32/windows.h>

#include <vector>

namespace {

// Must name the same file that LLVMFuzzerTestOneInput writes as "registry/machine.reg" and that
// the registry finds through LX4_HOME.
std::string Hive() { return fuzz::ScratchDir() + "/registry/machine.reg"; }

// Every key under key, with its values, as one text.
void Snapshot(HKEY key, const std::string& path, std::string& out) {
  // Each level of the recursion has its own buffers, 64 KiB for names and 1 MiB for data. They
  // stay allocated while the child keys are visited.
  std::vector<char> name(1 << 16);
  std::vector<BYTE> value(1 << 20);
  for (DWORD i = 0;; ++i) {
    // The sizes go in as capacity and come back as the length used, so they are set again on each
    // turn; otherwise a short entry would shrink the room for the next one.
    DWORD nameSize = static_cast<DWORD>(name.size()), valueSize = static_cast<DWORD>(value.size()), type = 0;
    LONG r = RegEnumValueA(key, i, name.data(), &nameSize, nullptr, &type, value.data(), &valueSize);
    if (r == ERROR_NO_MORE_ITEMS) break;
    // Corruption is an accepted answer just at the root, whose path has no backslash yet. Further
    // down it fails the check below, since the hive has by then been loaded.
    if (r == ERROR_REGISTRY_CORRUPT && path == "HKLM") {
      out = "corrupt";
      return;
    }
    fuzz::Check(r == ERROR_SUCCESS, "a value cannot be enumerated under " + path + ": " + std::to_string(r));
    // Name and data are copied by length, so zero bytes inside them take part in the comparison.
    out += path + " value " + std::string(name.data(), nameSize) + " type " + std::to_string(type) + " [" +
           std::string(reinterpret_cast<char*>(value.data()), valueSize) + "]\n";
  }
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    LONG r = RegEnumKeyExA(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    fuzz::Check(r == ERROR_SUCCESS, "a key cannot be enumerated under " + path);
    std::string sub(name.data(), nameSize);
    HKEY child = nullptr;
    fuzz::Check(RegOpenKeyExA(key, sub.c_str(), 0, KEY_READ, &child) == ERROR_SUCCESS,
                "an enumerated key does not open: " + path + "\\" + sub);
    out += path + "\\" + sub + "\n";
    // The walk is depth first and in enumeration order, so two snapshots are equal only if keys
    // and values also come in the same order.
    Snapshot(child, path + "\\" + sub, out);
    RegCloseKey(child);
  }
}

std::string Snapshot() {
  std::string out;
  Snapshot(HKEY_LOCAL_MACHINE, "HKLM", out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("LX4_HOME", fuzz::ScratchDir().c_str(), 1);
  std::filesystem::create_directories(fuzz::ScratchDir() + "/registry");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteScratch("registry/machine.reg", data, size);
  // The registry lives on in the process between inputs, so it has to be told to read the new file
  // before anything is looked at.
  lx4::win32::ReloadRegistry();
  const std::string loaded = Snapshot();
  // A change writes the hive; a key made and deleted leaves it as it was loaded.
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "LX4 fuzz change", 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &key, &disposition);
  // A corrupt hive must refuse the change and leave the file byte for byte as the input was.
  if (r == ERROR_REGISTRY_CORRUPT) {
    std::ifstream in(Hive(), std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fuzz::Check(kept == fuzz::Text(data, size), "a hive that does not load was written over");
    return 0;
  }
  fuzz::Check(r == ERROR_SUCCESS, "a key cannot be made in a loaded hive");
  RegCloseKey(key);
  // The input itself held a key of this name. Deleting it would remove loaded content and the
  // comparison below would no longer be fair, so the input ends here.
  if (disposition == REG_OPENED_EXISTING_KEY) return 0;
  fuzz::Check(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "LX4 fuzz change") == ERROR_SUCCESS, "the key made cannot be deleted");
  // Loading again makes the second snapshot come from the written file instead of the state in
  // memory.
  lx4::win32::ReloadRegistry();
  fuzz::Check(Snapshot() == loaded, "the hive written back loads differently");
  return 0;
}
