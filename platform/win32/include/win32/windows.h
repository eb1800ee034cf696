// The Windows subset of this platform: include this one header.
#pragma once

#include <win32/types.h>
#include <win32/winerror.h>
#include <win32/winbase.h>
#include <win32/winuser.h>
#include <win32/wingdi.h>
#include <win32/winreg.h>
#include <win32/commctrl.h>
#include <win32/platform.h>
