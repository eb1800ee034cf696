// Conversions between Excel's wide texts (UTF-16) and the add-in's ANSI texts.
// Each result lives in the function's own process-wide buffer and stays valid until
// the next call of the same function; the buffers grow with the text, so no text is
// ever too long and no call answers null.
#pragma once

#include <win32/windows.h>

// Wide text to ANSI. A null text gives the empty text. A text the code page cannot
// take raises the framework's OLE exception (E_INVALIDARG).
const char* WideToAnsi(const WCHAR* wide);

// ANSI text to wide. A null text gives the empty text; invalid ANSI input raises as above.
const WCHAR* AnsiToWide(const char* ansi);
