// The COM and OLE Automation subset of this platform: include this one header.
#pragma once

#include <win32/windows.h>
#include <ole/guid.h>
#include <ole/bstr.h>
#include <ole/unknown.h>
#include <ole/variant.h>
#include <ole/safearray.h>
#include <ole/oledate.h>
#include <ole/com.h>
