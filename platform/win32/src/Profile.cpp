// Profile (.ini) files: reading values, section and key lists, and writing
// values back with the rest of the file kept as it was.
#include "Internal.h"

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <vector>

using lx4::win32::detail::CompareNoCase;

namespace {

// Held by a writer from reading the file until it is replaced, and by a reader only while it loads
// its own copy of the lines. Nothing is cached between calls, so each call sees the file as it is
// on disk.
std::mutex g_mutex;

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string FilePath(LPCSTR fileName) {
  std::string name = fileName;
  // A bare name such as "game.ini" belongs to the windows folder. A name with a slash, backslash
  // or colon is passed on as given, so "sub\game.ini" stays relative to the current folder.
  if (name.find_first_of("\\/:") == std::string::npos) name = "C:\\windows\\" + name;
  return lx4::win32::NativePath(name);
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // The carriage return is dropped so that CRLF and LF files give the same lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return true;
}

bool SectionName(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  // Text after the closing bracket is ignored: "[ Main ] x" gives "Main". A line without the
  // bracket is no header and leaves the current section open.
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  name = Trim(t.substr(1, close - 1));
  return true;
}

bool KeyLine(const std::string& line, std::string& key, std::string& value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  // The first equals sign splits the line, so a value may contain more of them: "a = b=c" gives
  // "a" and "b=c". Quotes stay in the value until Unquote.
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}

// Copies a list of names, each terminated, with a final extra terminator; a
// list that does not fit is cut and the result is size - 2, as on Windows.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
  if (size == 0) return 0;
  if (size == 1) { buffer[0] = 0; return 0; }
  std::string all;
  for (const auto& n : names) { all += n; all += '\0'; }
  // The names "a" and "bc" make 5 bytes with their terminators and need a buffer of 6. The
  // returned length leaves out the final extra terminator.
  if (all.size() + 1 <= size) {
    std::memcpy(buffer, all.data(), all.size());
    buffer[all.size()] = 0;
    // An empty list still ends in two terminators; the size is at least 2 here.
    if (all.empty()) buffer[1] = 0;
    return static_cast<DWORD>(all.size());
  }
  // With those 5 bytes and a size of 4, two bytes are copied, two terminators follow and the
  // result is 2.
  std::memcpy(buffer, all.data(), size - 2);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

DWORD CopyValue(const std::string& value, LPSTR buffer, DWORD size) {
  // Must come first: size - 1 would wrap round for a zero size. Otherwise the value is cut to fit,
  // so "hello" in a buffer of 4 becomes "hel" and returns 3.
  if (size == 0) return 0;
  size_t n = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(buffer, value.data(), n);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

std::string Unquote(const std::string& v) {
  // Removes one matching pair of quotes. The size check keeps a lone quote from counting as both
  // ends.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

extern "C" {

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) {
  if (!buffer || !fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<std::string> lines;
  {
    std::lock_guard lock(g_mutex);
    // A file that cannot be read is not the end: lines stays empty, and the caller gets the
    // default or an empty list with the last error set.
    if (!ReadLines(FilePath(fileName), lines)) SetLastError(ERROR_FILE_NOT_FOUND);
  }
  std::vector<std::string> names;
  std::string current;
  bool inSection = false;
  for (const auto& line : lines) {
    std::string name, k, v;
    if (SectionName(line, name)) {
      current = name;
      // With a null section this stays false, so key lines are skipped and only section names are
      // collected. A section that appears twice is entered both times.
      inSection = section && CompareNoCase(name, section) == 0;
      if (!section) {
        bool seen = false;
        for (auto& n : names) seen = seen || CompareNoCase(n, name) == 0;
        if (!seen) names.push_back(name);
      }
      continue;
    }
    if (!inSection || !KeyLine(line, k, v)) continue;
    if (!key) {
      names.push_back(k);
    } else if (CompareNoCase(k, key) == 0) {
      // The first matching key wins; later duplicates are not looked at.
      return CopyValue(Unquote(v), buffer, size);
    }
  }
  if (!section || !key) return CopyList(names, buffer, size);
  // The default loses its trailing blanks, as on Windows.
  std::string def = defaultValue ? defaultValue : "";
  while (!def.empty() && def.back() == ' ') def.pop_back();
  return CopyValue(def, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
  char buf[64];
  // A zero length stands for a missing key, an empty value or an error; all of them give the
  // default.
  if (!GetPrivateProfileStringA(section, key, "", buf, sizeof buf, fileName)) return static_cast<UINT>(defaultValue);
  char* end;
  long v = std::strtol(buf, &end, 10);
  // "12abc" gives 12, and "abc" gives the default because no digit was read. A negative number
  // wraps, so "-1" comes back as 0xFFFFFFFF.
  return end == buf ? static_cast<UINT>(defaultValue) : static_cast<UINT>(v);
}

// A null key removes the section, a null value removes the key.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section || !fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Held until the file is replaced. Two writers working from the same old lines would otherwise
  // lose one of the changes.
  std::lock_guard lock(g_mutex);
  std::string path = FilePath(fileName);
  std::vector<std::string> lines;
  bool existed = ReadLines(path, lines);
  std::vector<std::string> out;
  bool inSection = false, sectionSeen = false, done = false;
  size_t sectionEnd = 0;  // where a new key of the section goes
  for (const auto& line : lines) {
    std::string name, k, v;
    if (SectionName(line, name)) {
      inSection = CompareNoCase(name, section) == 0;
      if (inSection) {
        sectionSeen = true;
        if (!key) continue;  // the section goes
      }
      out.push_back(line);
      if (inSection) sectionEnd = out.size();
      continue;
    }
    if (inSection) {
      if (!key) continue;
      // Only the first match is replaced or dropped, and it keeps the key spelling found in the
      // file.
      if (!done && KeyLine(line, k, v) && CompareNoCase(k, key) == 0) {
        if (value) out.push_back(k + "=" + value);
        done = true;
        sectionEnd = out.size();
        continue;
      }
      out.push_back(line);
      // Blank lines do not move the insertion point. For "[A]", "x=1", "", "[B]" it stays at 2, so
      // a new key lands below "x=1" and above the blank line.
      if (!Trim(line).empty()) sectionEnd = out.size();
      continue;
    }
    out.push_back(line);
  }
  if (key && value && !done) {
    if (sectionSeen) {
      out.insert(out.begin() + static_cast<long>(sectionEnd), std::string(key) + "=" + value);
    } else {
      out.push_back(std::string("[") + section + "]");
      out.push_back(std::string(key) + "=" + value);
    }
  }
  // Returning here keeps a removal from creating an empty file.
  if (!existed && (!key || !value)) return TRUE;  // nothing to remove
  std::string text;
  for (const auto& l : out) text += l + "\r\n";
  mode_t mode = 0644;
  struct stat st{};
  // The rename in WriteFileAtomically puts a new file in place of the old, so the old permissions
  // have to be carried over by hand.
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 0777;
  if (!lx4::win32::WriteFileAtomically(path, text, mode)) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
