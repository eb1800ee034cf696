// Shared between the Windows subset's own files: window records, observer
// notification and the keyboard-hook entry of the message code.
#pragma once

#include <win32/windows.h>

#include <string>

namespace lx4::win32::detail {

// Window procedure, owning thread and class name of a live window; false when
// the handle is not a window.
struct WindowInfo {
  WNDPROC proc = nullptr;
  DWORD thread = 0;
  std::string className;
};
bool GetWindowInfo(HWND window, WindowInfo& info);

void Notify(WindowEvent event, HWND window);

// Stores text on the window without sending messages (DefWindowProc's WM_SETTEXT).
void StoreWindowText(HWND window, const char* text);
std::string WindowText(HWND window);

// Wakes the thread's GetMessage when something was posted.
void WakeThread(DWORD thread);

// Case-insensitive ASCII comparison.
int CompareNoCase(std::string_view a, std::string_view b);
std::string Lower(std::string_view s);

// The clipboard's hold on bitmaps: a held bitmap cannot be deleted by the
// program; releasing it deletes it (at once, or when it leaves its DC).
bool HoldBitmap(HBITMAP bitmap);
void ReleaseHeldBitmap(HBITMAP bitmap);

LRESULT CALLBACK ProgressWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DialogWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace lx4::win32::detail
