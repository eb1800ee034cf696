// The common progress control: window class "msctls_progress32" and its messages.
#pragma once

#include <win32/winuser.h>

#define PROGRESS_CLASSA "msctls_progress32"
#define PROGRESS_CLASS PROGRESS_CLASSA

#define PBM_SETRANGE (WM_USER + 1)    // lParam: MAKELPARAM(low, high), 16 bits each
#define PBM_SETPOS (WM_USER + 2)      // returns the previous position
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)  // wParam low, lParam high
#define PBM_GETRANGE (WM_USER + 7)    // wParam TRUE: low, FALSE: high; lParam PBRANGE* or 0
#define PBM_GETPOS (WM_USER + 8)

typedef struct {
  int iLow;
  int iHigh;
} PBRANGE, *PPBRANGE;

extern "C" void InitCommonControls();
