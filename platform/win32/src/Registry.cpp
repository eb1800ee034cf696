// The registry over two REGEDIT4 files of the system home. Each hive is read
// on first use (and again when the home changes) and written whole, atomically
// and owner-only, after every change; a file that cannot be read back is never
// written over. Several processes may share one home: a change takes the hive's
// file lock, reads the file back into memory (what the others wrote), makes the
// change there and writes the file before it lets the lock go; a read first
// takes in a file that changed since it was last read.
#include "Internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

using lx4::win32::detail::CompareNoCase;

namespace {

// Makes "Software" and "SOFTWARE" the same subkey, and sets the order in which RegEnumKeyExA lists
// keys.
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return CompareNoCase(a, b) < 0; }
};

struct Value {
  std::string name;  // empty: the default value
  DWORD type;
  std::string data;  // REG_SZ/REG_EXPAND_SZ: the text without terminator; others: raw bytes
};

// Keys are shared between the tree and the open handles. A key taken out of the tree lives on
// while a handle refers to it, and its deleted flag then tells Resolve to turn the handle away.
struct Key {
  std::string name;
  std::map<std::string, std::shared_ptr<Key>, NoCaseLess> subkeys;
  // Kept in the order they were added, which is the order of RegEnumValueA. Names are unique
  // without regard to case, because a value is looked up before a new one is appended.
  std::vector<Value> values;
  // WriteKey skips such a key with everything below it, so it lasts only as long as the loaded
  // tree.
  bool isVolatile = false;
  bool deleted = false;
};

// What identifies one version of a hive file: a rename gives it a new inode.
struct FileStamp {
  bool exists = false;
  ino_t inode = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};

struct Hive {
  std::string rootName;  // "HKEY_LOCAL_MACHINE"
  std::string file;
  std::shared_ptr<Key> root;
  bool corrupt = false;
  FileStamp stamp;  // the file as it was last read or written
};

FileStamp StampOf(const std::string& file) {
  FileStamp f;
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return f;
  f.exists = true;
  f.inode = st.st_ino;
  f.size = st.st_size;
  f.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return f;
}

// The hive file's exclusive lock, held from reading the file back to writing it. The
// file itself is replaced at every write, so the lock is taken on its folder.
class HiveFileLock {
 public:
  explicit HiveFileLock(const std::string& file) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::filesystem::create_directories(folder, ec);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~HiveFileLock() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }
  HiveFileLock(const HiveFileLock&) = delete;
  HiveFileLock& operator=(const HiveFileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct Handle {
  int hive;
  std::shared_ptr<Key> key;
  REGSAM access;
};

// Guards the hives, the loaded home and the handle table. The helpers below take no lock
// themselves; the Reg functions and ReloadRegistry hold it around them.
std::recursive_mutex g_mutex;
Hive g_hives[2];  // 0 machine, 1 user
std::string g_loadedHome;
std::map<HKEY, Handle> g_handles;
// Grows by 4 with each handle and does not go back on close, so a stale handle is not mistaken for
// a newer one.
uintptr_t g_nextHandle = 0x5000;

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

void MarkDeleted(const std::shared_ptr<Key>& k) {
  k->deleted = true;
  // Handles may be open on keys further down, so the whole subtree has to be marked.
  for (auto& [n, c] : k->subkeys) MarkDeleted(c);
}

// ---- the file format ----

// A line break is escaped: written as it is, it would split the line and make the
// whole file unreadable at the next load.
std::string Escape(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\n') { r += "\\n"; continue; }
    if (c == '\r') { r += "\\r"; continue; }
    if (c == '\\' || c == '"') r += '\\';
    r += c;
  }
  return r;
}

bool Printable(const std::string& s) {
  // The file is read line by line, so text holding a line break or a zero byte cannot be stored
  // between quotes; FormatValue writes it as hex instead.
  return std::none_of(s.begin(), s.end(), [](char c) { return c == '\n' || c == '\r' || c == 0; });
}

std::string Hex(const std::string& bytes) {
  std::string r;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Without the unsigned cast a byte such as 0x80 would be sign-extended and print as more than
    // two digits.
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
    if (i) r += ',';
    r += buf;
  }
  return r;
}

std::string FormatValue(const Value& v) {
  std::string line = v.name.empty() ? "@" : "\"" + Escape(v.name) + "\"";
  line += '=';
  char buf[32];
  if (v.type == REG_SZ && Printable(v.data)) {
    line += "\"" + Escape(v.data) + "\"";
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    DWORD d;
    std::memcpy(&d, v.data.data(), 4);
    std::snprintf(buf, sizeof buf, "dword:%08x", d);
    line += buf;
  } else {
    std::string bytes = v.data;
    // Text is held without its terminator, but the hex form carries it; ParseValue cuts it off
    // again.
    if (IsText(v.type)) bytes += '\0';
    if (v.type == REG_BINARY) line += "hex:";
    else { std::snprintf(buf, sizeof buf, "hex(%x):", v.type); line += buf; }
    line += Hex(bytes);
  }
  return line;
}

void WriteKey(const Key& k, const std::string& path, std::string& out) {
  // Returning here leaves out the children too. Nothing stable is lost, because RegCreateKeyExA
  // refuses stable keys below a volatile one.
  if (k.isVolatile) return;
  out += "[" + path + "]\r\n";
  for (const auto& v : k.values) out += FormatValue(v) + "\r\n";
  out += "\r\n";
  for (const auto& [n, c] : k.subkeys) WriteKey(*c, path + "\\" + c->name, out);
}

bool ParseQuoted(const std::string& s, size_t& i, std::string& out) {
  if (i >= s.size() || s[i] != '"') return false;
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    else if (s[i] == '"') { ++i; return true; }
    else out += s[i];
  }
  return false;
}

bool ParseHexBytes(const std::string& s, std::string& out) {
  std::string digits;
  for (char c : s) {
    if (c == ',' || c == ' ' || c == '\t') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  // Separators are gone by now, so "01,ff" is "01ff" and gives two bytes. An odd count means an
  // incomplete byte, and the line is refused.
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2)
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return true;
}

// A text or name is what comes before a NUL, as a text set and a name given through
// the calls are: memory then holds what the file will hold once written back, and no
// name is kept that no call could reach.
void CutAtNul(std::string& s) {
  if (size_t nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
}

bool ParseValue(const std::string& line, Value& v) {
  size_t i = 0;
  if (line[0] == '@') { i = 1; }
  else if (!ParseQuoted(line, i, v.name)) return false;
  CutAtNul(v.name);
  if (i >= line.size() || line[i] != '=') return false;
  std::string rest = line.substr(i + 1);
  if (!rest.empty() && rest[0] == '"') {
    size_t j = 0;
    v.type = REG_SZ;
    if (!ParseQuoted(rest, j, v.data) || j != rest.size()) return false;
    CutAtNul(v.data);
    return true;
  }
  if (rest.rfind("dword:", 0) == 0) {
    std::string digits = rest.substr(6);
    if (digits.empty() || digits.size() > 8 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      return false;
    DWORD d = static_cast<DWORD>(std::stoul(digits, nullptr, 16));
    v.type = REG_DWORD;
    v.data.assign(reinterpret_cast<const char*>(&d), 4);
    return true;
  }
  std::string bytes;
  if (rest.rfind("hex:", 0) == 0) {
    v.type = REG_BINARY;
    if (!ParseHexBytes(rest.substr(4), bytes)) return false;
  } else if (rest.rfind("hex(", 0) == 0) {
    size_t close = rest.find("):");
    if (close == std::string::npos) return false;
    try {
      v.type = static_cast<DWORD>(std::stoul(rest.substr(4, close - 4), nullptr, 16));
    } catch (...) {
      return false;
    }
    if (!ParseHexBytes(rest.substr(close + 2), bytes)) return false;
  } else {
    return false;
  }
  if (IsText(v.type)) {
    size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
  }
  v.data = bytes;
  return true;
}

// Follows the parts down from a key; with no parts the result is the key itself. Without create,
// the first missing part gives null. With create, missing keys are added as stable ones in the
// spelling given, and marking them volatile is left to the caller.
std::shared_ptr<Key> Walk(const std::shared_ptr<Key>& from, const std::vector<std::string>& parts,
                          bool create) {
  std::shared_ptr<Key> k = from;
  for (const auto& p : parts) {
    auto it = k->subkeys.find(p);
    if (it == k->subkeys.end()) {
      if (!create) return nullptr;
      auto child = std::make_shared<Key>();
      child->name = p;
      it = k->subkeys.emplace(p, child).first;
    }
    k = it->second;
  }
  return k;
}

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '\\') {
      // Empty parts are dropped, so "\a\\b\" gives "a" and "b".
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

bool LoadHive(Hive& h) {
  h.root = std::make_shared<Key>();
  h.root->name = h.rootName;
  h.corrupt = false;
  h.stamp = StampOf(h.file);
  std::ifstream in(h.file, std::ios::binary);
  if (!in) return true;  // no file yet: an empty hive
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line ending in a backslash continues on the next (long hex lists).
    while (!line.empty() && line.back() == '\\' && line.find("hex") != std::string::npos) {
      std::string next;
      if (!std::getline(in, next)) break;
      if (!next.empty() && next.back() == '\r') next.pop_back();
      line.pop_back();
      size_t b = next.find_first_not_of(" \t");
      line += b == std::string::npos ? "" : next.substr(b);
    }
    lines.push_back(line);
  }
  if (lines.empty() || lines[0] != "REGEDIT4") {
    h.corrupt = true;
    return false;
  }
  std::shared_ptr<Key> current;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.empty() || l[0] == ';') continue;
    if (l[0] == '[') {
      if (l.back() != ']') { h.corrupt = true; return false; }
      std::string path = l.substr(1, l.size() - 2);
      CutAtNul(path);
      auto parts = Split(path);
      if (parts.empty() || CompareNoCase(parts[0], h.rootName) != 0) { h.corrupt = true; return false; }
      parts.erase(parts.begin());
      current = Walk(h.root, parts, true);
      continue;
    }
    Value v;
    if (!current || !ParseValue(l, v)) { h.corrupt = true; return false; }
    auto it = std::find_if(current->values.begin(), current->values.end(),
                           [&](const Value& o) { return CompareNoCase(o.name, v.name) == 0; });
    if (it != current->values.end()) *it = v; else current->values.push_back(v);
  }
  return true;
}

void EnsureLoaded() {
  std::string home = lx4::win32::HomeDirectory();
  // Comparing the home on every call is what makes a changed LX4_HOME take effect. The root is
  // null before the first load.
  if (home == g_loadedHome && g_hives[0].root) return;
  // Open handles belong to the old trees. Marking their keys makes later calls return
  // ERROR_KEY_DELETED instead of changing a tree that is no longer saved.
  for (auto& [h, handle] : g_handles) MarkDeleted(handle.key);
  for (auto& h : g_hives)
    if (h.root) MarkDeleted(h.root);
  g_hives[0].rootName = "HKEY_LOCAL_MACHINE";
  g_hives[0].file = home + "/registry/machine.reg";
  g_hives[1].rootName = "HKEY_CURRENT_USER";
  g_hives[1].file = home + "/registry/user.reg";
  // The result is not needed here: a failure is kept in the hive's corrupt flag, so one bad file
  // does not block the other hive.
  for (auto& h : g_hives) LoadHive(h);
  g_loadedHome = home;
}

bool ReadBack(int hive);

// Writes the hive; on failure memory takes the file's content back in place, so that
// it never claims what the disk does not hold, while open handles stay valid and
// volatile keys (memory's own) are kept.
LONG Save(int hive) {
  Hive& h = g_hives[hive];
  std::string out = "REGEDIT4\r\n\r\n";
  if (!h.root->values.empty()) WriteKey(*h.root, h.rootName, out);
  for (const auto& [n, c] : h.root->subkeys) WriteKey(*c, h.rootName + "\\" + c->name, out);
  if (lx4::win32::WriteFileAtomically(h.file, out, 0600)) {
    h.stamp = StampOf(h.file);
    return ERROR_SUCCESS;
  }
  ReadBack(hive);
  return ERROR_CANTWRITE;
}

std::shared_ptr<Key> Clone(const Key& from) {
  auto k = std::make_shared<Key>();
  k->name = from.name;
  k->values = from.values;
  for (const auto& [n, c] : from.subkeys) k->subkeys.emplace(n, Clone(*c));
  return k;
}

// Memory takes what the file holds, in place, so that open handles stay valid:
// values and keys of the file are taken, stable keys the file no longer has are
// gone (another process deleted them); volatile keys are memory's own.
void MergeFromFile(Key& memory, const Key& file) {
  if (!memory.isVolatile) memory.values = file.values;
  for (auto it = memory.subkeys.begin(); it != memory.subkeys.end();) {
    if (!it->second->isVolatile && file.subkeys.find(it->first) == file.subkeys.end()) {
      MarkDeleted(it->second);
      it = memory.subkeys.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [n, c] : file.subkeys) {
    auto it = memory.subkeys.find(n);
    if (it == memory.subkeys.end())
      memory.subkeys.emplace(n, Clone(*c));
    else if (!it->second->isVolatile)
      MergeFromFile(*it->second, *c);
  }
}

// Reads the hive's file back into memory; false when the file cannot be read (it is
// then never written over).
bool ReadBack(int hive) {
  Hive& h = g_hives[hive];
  Hive file;
  file.rootName = h.rootName;
  file.file = h.file;
  if (!LoadHive(file)) {
    h.corrupt = true;
    return false;
  }
  h.corrupt = false;
  MergeFromFile(*h.root, *file.root);
  h.stamp = file.stamp;
  return true;
}

// Before a read: takes in the file when another process wrote it since.
void ReadBackIfChanged(int hive) {
  Hive& h = g_hives[hive];
  if (StampOf(h.file) != h.stamp) ReadBack(hive);
}

// A change of one hive: holds the file lock and has memory read the file back
// first, so that what another process wrote is kept when this one writes.
class HiveChange {
 public:
  explicit HiveChange(int hive) : lock_(g_hives[hive].file) {
    ok_ = lock_.held() && ReadBack(hive);
  }
  // ERROR_SUCCESS when the change may go on.
  LONG status() const { return ok_ ? ERROR_SUCCESS : (lock_.held() ? ERROR_REGISTRY_CORRUPT : ERROR_CANTWRITE); }

 private:
  HiveFileLock lock_;
  bool ok_ = false;
};

// A handle resolved to its hive, key and access; the rest is meaningful only when
// result is ERROR_SUCCESS.
struct Resolved {
  // The Reg functions unpack this struct by position as [resolved, hive, k, access], so the order
  // of the fields matters.
  LONG result = ERROR_SUCCESS;
  int hive = 0;
  std::shared_ptr<Key> k;
  REGSAM access = 0;
};

Resolved Unresolved(LONG why) {
  Resolved r;
  r.result = why;
  return r;
}

// Resolves a handle (predefined or opened) to its hive and key.
Resolved Resolve(HKEY key) {
  // Must run before the handle lookup, since a reload marks the keys of open handles as deleted.
  EnsureLoaded();
  Resolved r;
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT) {
    r.hive = key == HKEY_CURRENT_USER ? 1 : 0;
    if (g_hives[r.hive].corrupt) return Unresolved(ERROR_REGISTRY_CORRUPT);
    r.k = g_hives[r.hive].root;
    // HKEY_CLASSES_ROOT is a branch of the machine hive. It is created in memory if absent, so the
    // key is not null, and reaches the disk with the next Save.
    if (key == HKEY_CLASSES_ROOT) r.k = Walk(r.k, {"SOFTWARE", "Classes"}, true);
    // Predefined keys pass every access check; opened handles carry the access asked for when they
    // were made.
    r.access = KEY_ALL_ACCESS;
    return r;
  }
  auto it = g_handles.find(key);
  if (it == g_handles.end()) return Unresolved(ERROR_INVALID_HANDLE);
  r.hive = it->second.hive;
  r.k = it->second.key;
  r.access = it->second.access;
  // The handle itself stays in the table after its key is deleted, until RegCloseKey removes it.
  if (r.k->deleted) return Unresolved(ERROR_KEY_DELETED);
  if (g_hives[r.hive].corrupt) return Unresolved(ERROR_REGISTRY_CORRUPT);
  return r;
}

// Resolves a handle for a read, taking in first what another process wrote.
Resolved ResolveForRead(HKEY key) {
  Resolved first = Resolve(key);
  if (first.result) return first;
  ReadBackIfChanged(first.hive);
  return Resolve(key);
}

// Resolves a handle for a change: the hive's file lock is taken (held by change until
// the caller returns) and the file read back before the key is looked up again.
Resolved ResolveForChange(HKEY key, std::optional<HiveChange>& change) {
  Resolved first = Resolve(key);
  if (first.result) return first;
  change.emplace(first.hive);
  if (LONG r = change->status()) return Unresolved(r);
  return Resolve(key);
}

HKEY NewHandle(int hive, const std::shared_ptr<Key>& k, REGSAM access) {
  auto h = reinterpret_cast<HKEY>(g_nextHandle);
  g_nextHandle += 4;
  g_handles[h] = Handle{hive, k, access};
  return h;
}

bool ValidSubKey(LPCSTR subKey) {
  if (!subKey) return true;
  for (const auto& p : Split(subKey))
    if (p.size() > 255) return false;
  return true;
}

// A key's path line in the file has no escapes, so a new key's name cannot hold a
// line break; keys already stored with one are still opened.
bool HasLineBreak(const std::string& name) { return name.find_first_of("\r\n") != std::string::npos; }

Value* FindValue(Key& k, LPCSTR name) {
  // A null name and an empty one both mean the default value. The pointer returned is into the
  // vector, so it is good only until values are added or removed.
  std::string n = name ? name : "";
  auto it = std::find_if(k.values.begin(), k.values.end(),
                         [&](const Value& v) { return CompareNoCase(v.name, n) == 0; });
  return it == k.values.end() ? nullptr : &*it;
}

// The value's bytes as a caller receives them: text gets its terminator.
std::string Bytes(const Value& v) { return IsText(v.type) ? v.data + '\0' : v.data; }

LONG CopyData(const Value& v, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (type) *type = v.type;
  std::string bytes = Bytes(v);
  if (!dataSize) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  // The room has to be read before the needed size overwrites it. For the text "abc" the caller
  // gets 4 in dataSize even if the room was 3 and the result is ERROR_MORE_DATA.
  DWORD room = *dataSize;
  *dataSize = static_cast<DWORD>(bytes.size());
  // Null data with a size pointer is a query for the size alone.
  if (!data) return ERROR_SUCCESS;
  if (room < bytes.size()) return ERROR_MORE_DATA;
  std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD size) {
  if (!buffer || !size) return ERROR_INVALID_PARAMETER;
  // The size counts the terminator on the way in but not on the way out: "Run" needs 4 and reports
  // 3. If the name does not fit, the size is left unchanged.
  if (*size < name.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

namespace lx4::win32 {
void ReloadRegistry() {
  std::lock_guard lock(g_mutex);
  g_loadedHome.clear();
  EnsureLoaded();
}

std::vector<std::string> DamagedRegistryFiles() {
  std::lock_guard lock(g_mutex);
  EnsureLoaded();
  std::vector<std::string> files;
  for (const auto& h : g_hives)
    if (h.corrupt) files.push_back(h.file);
  return files;
}
}  // namespace lx4::win32

extern "C" {

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  std::lock_guard lock(g_mutex);
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  auto [resolved, hive, k, access] = ResolveForRead(key);
  if (resolved) return resolved;
  if (!ValidSubKey(subKey)) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<Key> target = subKey ? Walk(k, Split(subKey), false) : k;
  if (!target) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(hive, target, desired);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD options, REGSAM desired,
                     LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
  std::lock_guard lock(g_mutex);
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::optional<HiveChange> change;
  auto [resolved, hive, k, access] = ResolveForChange(key, change);
  if (resolved) return resolved;
  if (!ValidSubKey(subKey)) return ERROR_INVALID_PARAMETER;
  auto parts = subKey ? Split(subKey) : std::vector<std::string>();
  std::shared_ptr<Key> existing = Walk(k, parts, false);
  if (existing) {
    if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
    *result = NewHandle(hive, existing, desired);
    return ERROR_SUCCESS;
  }
  if (!(access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  // Find the deepest existing key: a volatile key cannot get stable children.
  std::shared_ptr<Key> at = k;
  size_t i = 0;
  for (; i < parts.size(); ++i) {
    auto it = at->subkeys.find(parts[i]);
    if (it == at->subkeys.end()) break;
    at = it->second;
  }
  for (size_t j = i; j < parts.size(); ++j)
    if (HasLineBreak(parts[j])) return ERROR_INVALID_PARAMETER;
  if (at->isVolatile && !(options & REG_OPTION_VOLATILE)) return ERROR_ACCESS_DENIED;
  std::shared_ptr<Key> created = Walk(k, parts, true);
  if (options & REG_OPTION_VOLATILE) {
    for (std::shared_ptr<Key> p = at; i < parts.size(); ++i) {
      p = p->subkeys.at(parts[i]);
      p->isVolatile = true;
    }
  }
  if (LONG r = Save(hive)) return r;
  if (disposition) *disposition = REG_CREATED_NEW_KEY;
  *result = NewHandle(hive, created, desired);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  std::lock_guard lock(g_mutex);
  // Predefined keys are not in the handle table; closing one succeeds and changes nothing.
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT)
    return ERROR_SUCCESS;
  return g_handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
  std::lock_guard lock(g_mutex);
  auto [resolved, hive, k, access] = ResolveForRead(key);
  if (resolved) return resolved;
  if (reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  Value* v = FindValue(*k, valueName);
  if (!v) return ERROR_FILE_NOT_FOUND;
  return CopyData(*v, type, data, dataSize);
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  std::lock_guard lock(g_mutex);
  std::optional<HiveChange> change;
  auto [resolved, hive, k, access] = ResolveForChange(key, change);
  if (resolved) return resolved;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  Value v{valueName ? valueName : "", type,
          data ? std::string(reinterpret_cast<const char*>(data), dataSize) : std::string()};
  if (IsText(type)) {
    // A text value is the text up to its terminator.
    size_t nul = v.data.find('\0');
    if (nul != std::string::npos) v.data.resize(nul);
  }
  if (Value* old = FindValue(*k, valueName)) {
    v.name = old->name;
    *old = v;
  } else {
    k->values.push_back(v);
  }
  return k->isVolatile ? ERROR_SUCCESS : Save(hive);
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
  std::lock_guard lock(g_mutex);
  std::optional<HiveChange> change;
  auto [resolved, hive, k, access] = ResolveForChange(key, change);
  if (resolved) return resolved;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  Value* v = FindValue(*k, valueName);
  if (!v) return ERROR_FILE_NOT_FOUND;
  k->values.erase(k->values.begin() + (v - k->values.data()));
  return k->isVolatile ? ERROR_SUCCESS : Save(hive);
}

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  std::lock_guard lock(g_mutex);
  std::optional<HiveChange> change;
  auto [resolved, hive, k, access] = ResolveForChange(key, change);
  if (resolved) return resolved;
  if (!subKey || !*subKey) return ERROR_INVALID_PARAMETER;
  auto parts = Split(subKey);
  if (parts.empty()) return ERROR_INVALID_PARAMETER;
  std::string last = parts.back();
  parts.pop_back();
  std::shared_ptr<Key> parent = Walk(k, parts, false);
  if (!parent) return ERROR_FILE_NOT_FOUND;
  auto it = parent->subkeys.find(last);
  if (it == parent->subkeys.end()) return ERROR_FILE_NOT_FOUND;
  if (!it->second->subkeys.empty()) return ERROR_ACCESS_DENIED;
  bool wasVolatile = it->second->isVolatile;
  MarkDeleted(it->second);
  parent->subkeys.erase(it);
  return wasVolatile ? ERROR_SUCCESS : Save(hive);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPSTR keyClass, LPDWORD classSize, PFILETIME lastWrite) {
  std::lock_guard lock(g_mutex);
  auto [resolved, hive, k, access] = ResolveForRead(key);
  if (resolved) return resolved;
  if (reserved) return ERROR_INVALID_PARAMETER;
  if (!(access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  auto it = k->subkeys.begin();
  std::advance(it, index);
  if (LONG r = CopyName(it->second->name, name, nameSize)) return r;
  if (keyClass && classSize && *classSize) keyClass[0] = 0;
  if (classSize) *classSize = 0;
  if (lastWrite) *lastWrite = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  std::lock_guard lock(g_mutex);
  auto [resolved, hive, k, access] = ResolveForRead(key);
  if (resolved) return resolved;
  if (reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = k->values[index];
  if (LONG r = CopyName(v.name, name, nameSize)) return r;
  return CopyData(v, type, data, dataSize);
}

LONG RegFlushKey(HKEY key) {
  std::lock_guard lock(g_mutex);
  return Resolve(key).result;  // every change is on disk already
}

}  // extern "C"
