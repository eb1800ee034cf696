// What the Windows subset offers beyond the Windows API itself: the drive
// mapping and system home, settings for what the system reports, the host's
// ways to feed input and observe windows, and hooks for the resource side.
#pragma once

#include <win32/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lx4::win32 {

// The system home: $LX4_HOME, or ~/.local/share/lx4.
std::string HomeDirectory();

// Maps a Windows path onto this machine: "C:\x\y" becomes <home>/drive_c/x/y
// (any drive letter d gives drive_d), a path starting with one backslash lies
// on drive C, backslashes become slashes, native absolute paths pass through,
// relative paths stay relative. Each existing component is matched
// case-insensitively, so the result names an existing file whatever the case
// the caller used; components that do not exist keep the caller's spelling.
std::string NativePath(std::string_view windowsPath);

// Case-insensitive file-name comparison, as on Windows.
bool SameFileName(std::string_view a, std::string_view b);

// The text (UTF-8, the ANSI code page) with the capitals of the Latin, Greek and
// Cyrillic alphabets made small, for comparisons that ignore case as Windows and
// Excel do. Bytes that are not UTF-8 stay as they are.
std::string FoldCase(std::string_view text);

// Creates the folders of a native path's parent (mode 0700 for new folders).
bool CreateParentFolders(const std::string& nativePath);

// Writes a file atomically (temporary file beside it, then rename) with the
// given mode. False on any failure; the old file is then untouched.
bool WriteFileAtomically(const std::string& nativePath, std::string_view content, unsigned mode);

// For the clean-up of temporary files named after their writer's process: true when
// the text is that process's number alone (plain digits, a number a process can have),
// not this process, and that process has ended.
bool IsEndedWriter(std::string_view processNumber);

// What GetVersionExA reports.
void SetVersion(DWORD major, DWORD minor, DWORD build, DWORD platformId, const char* csd = "");

// Key input from the host: posts WM_KEYDOWN (and WM_KEYUP when up is true) for
// the virtual key to the window's thread; the keyboard hooks run when the
// messages are retrieved.
bool DeliverKey(HWND window, UINT virtualKey, bool alsoKeyUp = true);

// Window events for the host (a terminal drawing visible progress dialogs,
// a test waiting for a window). Called on the thread that caused the event.
enum class WindowEvent { Created, Destroyed, Shown, Hidden, TextChanged, ProgressChanged };
using WindowObserver = std::function<void(WindowEvent, HWND)>;
int AddWindowObserver(WindowObserver observer);  // returns an id for RemoveWindowObserver
void RemoveWindowObserver(int id);

// Help requests, as WinHelpA received them.
struct HelpRequest {
  HWND window;
  std::string file;
  UINT command;
  ULONG_PTR data;
};
void SetHelpObserver(std::function<void(const HelpRequest&)> observer);

// LoadBitmapA asks this resolver for the .bmp file of a resource (an integer id
// when IS_INTRESOURCE(name)); an empty answer means "not found".
using BitmapResourceResolver = std::function<std::string(HINSTANCE instance, LPCSTR name)>;
void SetBitmapResourceResolver(BitmapResourceResolver resolver);

// A bitmap's pixels as 0x00BBGGRR values, row by row from the top. False for a
// handle that is not a bitmap.
bool GetBitmapPixels(HBITMAP bitmap, int& width, int& height, std::vector<COLORREF>& pixels);
// A new bitmap from such pixels (width*height values).
HBITMAP CreateBitmapFromPixels(int width, int height, const std::vector<COLORREF>& pixels);

// Forgets the registry held in memory so that the next call reads the files
// again, as a restarted host would.
void ReloadRegistry();

// The registry files of the home that cannot be read back: the registry refuses
// them (every call on their keys fails) and never writes over them, so a person can
// mend or remove them. Empty when both read well or do not exist yet.
std::vector<std::string> DamagedRegistryFiles();

}  // namespace lx4::win32
