// The drive mapping onto the system home, case-insensitive file names, atomic
// file writes, and the file functions built on them.
#include "Internal.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using lx4::win32::detail::CompareNoCase;

namespace {

// The first entry of dir whose name equals name case-insensitively, or empty.
std::string MatchInFolder(const std::string& dir, const std::string& name) {
  // An unreadable or missing folder sets ec and gives an end iterator, so the loop body is skipped
  // and the result is empty, the same as for no match.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir.empty() ? "." : dir, ec)) {
    std::string candidate = entry.path().filename().string();
    if (CompareNoCase(candidate, name) == 0) return candidate;
  }
  return {};
}

// Appends each component of rest to base, taking the existing spelling of
// components that exist under another case.
std::string Resolve(std::string base, const std::string& rest) {
  // Turns false at the first component that has no match on disk. Nothing can exist below it, so
  // later components keep the caller's spelling and no more folders are scanned.
  bool existing = true;
  size_t i = 0;
  // The last component sets i to size + 1, which ends the loop. For "/Games/a.txt" the parts are
  // "" (skipped), "Games" and "a.txt".
  while (i <= rest.size()) {
    size_t j = rest.find('/', i);
    if (j == std::string::npos) j = rest.size();
    std::string part = rest.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;
    std::string dir = base;
    if (existing && part != "." && part != "..") {
      std::error_code ec;
      // The exact spelling wins over another case and spares the folder scan. This matters where
      // "Save" and "save" both exist.
      if (!fs::exists(fs::path(dir) / part, ec)) {
        std::string match = MatchInFolder(dir, part);
        if (match.empty()) existing = false; else part = match;
      }
    }
    if (!base.empty() && base.back() != '/') base += '/';
    base += part;
  }
  return base;
}

}  // namespace

namespace lx4::win32 {

// Reads the environment on every call, so a changed LX4_HOME takes effect at the next path lookup.
// An empty LX4_HOME counts as unset.
std::string HomeDirectory() {
  if (const char* home = std::getenv("LX4_HOME"); home && *home) return home;
  const char* user = std::getenv("HOME");
  return std::string(user ? user : ".") + "/.local/share/lx4";
}

std::string NativePath(std::string_view windowsPath) {
  std::string p(windowsPath);
  // Must be taken before the backslashes are converted. Afterwards "\temp\x", which belongs on
  // drive C, would look the same as the native path "/temp/x", which is returned without mapping.
  bool nativeAbsolute = !p.empty() && p[0] == '/';
  for (auto& c : p) if (c == '\\') c = '/';
  // "C:\Games\a.txt" becomes "/Games/a.txt" resolved under <home>/drive_c. "C:a.txt" lands in the
  // drive's root too, because Resolve ignores empty components and there is no current folder per
  // drive.
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    std::string drive = HomeDirectory() + "/drive_" +
                        static_cast<char>(std::tolower(static_cast<unsigned char>(p[0])));
    return Resolve(drive, p.substr(2));
  }
  if (p.rfind("//", 0) == 0) return p;  // a network path: not mapped
  if (!p.empty() && p[0] == '/' && !nativeAbsolute) return Resolve(HomeDirectory() + "/drive_c", p);
  // Native absolute and relative paths end here with only their slashes changed; their case is not
  // matched against the disk.
  return p;
}

bool SameFileName(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

bool CreateParentFolders(const std::string& nativePath) {
  fs::path parent = fs::path(nativePath).parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(parent, ec)) return true;
  // Create one level at a time so that every new folder is owner-only.
  fs::path built;
  for (const auto& part : parent) {
    built /= part;
    if (fs::is_directory(built, ec)) continue;
    // EEXIST is accepted because another process may create the folder between the check above and
    // this call.
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

namespace {
// Removes "<file>.tmp<pid>-<n>" beside the file when process <pid> has ended: what a
// write killed before its rename left. A live writer's file is left alone.
void RemoveStaleTemporaries(const std::string& nativePath) {
  const std::filesystem::path target(nativePath);
  const std::string prefix = target.filename().string() + ".tmp";
  std::error_code ec;
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // Iterates with an error code, so a folder that cannot be read just ends the cleanup; the write
  // that follows goes ahead regardless.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    // Our own names: "<pid>-<n>", digits on both sides of one dash.
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    // For target "user.reg", the name "user.reg.tmp123-45" leaves rest as "123-45", and "123" goes
    // to IsEndedWriter, which also rejects an empty or non-digit part before the dash.
    if (dash == std::string::npos || dash + 1 == rest.size() ||
        rest.find_first_not_of("0123456789", dash + 1) != std::string::npos ||
        !lx4::win32::IsEndedWriter(std::string_view(rest).substr(0, dash)))
      continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}
}  // namespace

// The content goes to a temporary file that is then renamed over the target, so a reader sees
// either the old file or the complete new one. On failure the target keeps its old content and the
// temporary is removed.
bool WriteFileAtomically(const std::string& nativePath, std::string_view content, unsigned mode) {
  if (!CreateParentFolders(nativePath)) return false;
  RemoveStaleTemporaries(nativePath);
  std::random_device rd;
  // The temporary sits in the target's own folder because rename cannot cross file systems. The
  // name's form must stay in step with what RemoveStaleTemporaries parses.
  std::string temp = nativePath + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(rd());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
  if (fd < 0) return false;
  // The umask may have removed bits from the mode given to open; this sets exactly the requested
  // ones.
  bool ok = ::fchmod(fd, mode) == 0;
  const char* data = content.data();
  size_t left = content.size();
  while (ok && left > 0) {
    // A write may take fewer bytes than asked, so data and left advance by n until nothing
    // remains.
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  // Flushes the data before the rename, so that a crash cannot leave the final name on a file
  // whose content had not reached the disk.
  ok = ok && ::fsync(fd) == 0;
  // close stands first so that it runs even when an earlier step failed; the other order would
  // leak the descriptor.
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), nativePath.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

}  // namespace lx4::win32

namespace {
// Returns the length without the terminator when the text fits, otherwise the size needed
// including it. "C:\windows" has 10 characters: size 11 copies and returns 10, size 10 copies
// nothing and returns 11.
UINT CopyOut(const std::string& text, LPSTR buffer, UINT size) {
  if (buffer == nullptr || size <= text.size()) return static_cast<UINT>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<UINT>(text.size());
}
DWORD ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    // Errors without a counterpart above, such as EXDEV from a rename across file systems, end up
    // here.
    default: return ERROR_INVALID_FUNCTION;
  }
}
}  // namespace

extern "C" {

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) { return CopyOut("C:\\windows", buffer, size); }
UINT GetSystemDirectoryA(LPSTR buffer, UINT size) { return CopyOut("C:\\windows\\system", buffer, size); }

DWORD GetFileAttributesA(LPCSTR path) {
  if (!path) { SetLastError(ERROR_INVALID_PARAMETER); return INVALID_FILE_ATTRIBUTES; }
  struct stat st{};
  if (::stat(lx4::win32::NativePath(path).c_str(), &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  // Looks only at the owner's write bit, not at whether this process may write the file.
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL is returned only when no other attribute applies.
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

BOOL DeleteFileA(LPCSTR path) {
  if (!path) { SetLastError(ERROR_INVALID_PARAMETER); return FALSE; }
  std::string native = lx4::win32::NativePath(path);
  struct stat st{};
  // Folders are refused up front because the errno of unlink on a folder differs between systems.
  // If stat fails, unlink below reports the reason.
  if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::unlink(native.c_str()) != 0) { SetLastError(ErrorFromErrno(errno)); return FALSE; }
  return TRUE;
}

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  if (!from || !to) { SetLastError(ERROR_INVALID_PARAMETER); return FALSE; }
  std::error_code ec;
  auto opts = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
  std::string dst = lx4::win32::NativePath(to);
  // Checked here to report ERROR_FILE_EXISTS; an EEXIST from copy_file would be mapped to
  // ERROR_ALREADY_EXISTS.
  if (failIfExists && fs::exists(dst, ec)) { SetLastError(ERROR_FILE_EXISTS); return FALSE; }
  if (!fs::copy_file(lx4::win32::NativePath(from), dst, opts, ec)) {
    SetLastError(ErrorFromErrno(ec.value()));
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) {
  if (!from || !to) { SetLastError(ERROR_INVALID_PARAMETER); return FALSE; }
  std::string dst = lx4::win32::NativePath(to);
  std::error_code ec;
  // rename would silently replace an existing file, so an existing target is refused first.
  if (fs::exists(dst, ec)) { SetLastError(ERROR_ALREADY_EXISTS); return FALSE; }
  if (::rename(lx4::win32::NativePath(from).c_str(), dst.c_str()) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, LPVOID) {
  if (!path) { SetLastError(ERROR_INVALID_PARAMETER); return FALSE; }
  // Creates the last level only; a missing parent gives ENOENT and so ERROR_FILE_NOT_FOUND.
  if (::mkdir(lx4::win32::NativePath(path).c_str(), 0700) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
  if (!path) { SetLastError(ERROR_INVALID_PARAMETER); return FALSE; }
  if (::rmdir(lx4::win32::NativePath(path).c_str()) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

int _access(const char* path, int mode) {
  // Accepts 0 (exists), 2 (write), 4 (read) and 6 (both). Failures are reported through errno, not
  // SetLastError.
  if (!path || (mode & ~6) != 0) { errno = EINVAL; return -1; }
  int m = F_OK;
  if (mode & 2) m |= W_OK;
  if (mode & 4) m |= R_OK;
  return ::access(lx4::win32::NativePath(path).c_str(), m) == 0 ? 0 : -1;
}

}  // extern "C"

namespace lx4::win32 {
bool IsEndedWriter(std::string_view processNumber) {
  // At most nine digits: 999999999 still fits a 32-bit pid_t, so neither the sum nor the cast
  // below can overflow.
  if (processNumber.empty() || processNumber.size() > 9 ||
      processNumber.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  long pid = 0;
  for (char c : processNumber) pid = pid * 10 + (c - '0');
  // kill with pid 0 would address the caller's whole process group, and this process is plainly
  // still running.
  if (pid <= 0 || pid == ::getpid()) return false;
  // Signal 0 only tests whether the process exists. EPERM means it exists under another user, so
  // only ESRCH counts as ended.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}
}  // namespace lx4::win32
