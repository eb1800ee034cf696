// Conversions between Excel's wide texts (UTF-16) and the add-in's ANSI texts.
// Each result lives in the function's own process-wide buffer and stays valid only
// until the next call of the same function, directly or through an Excel operation
// that answers a text: the buffers grow with the text, so no text is ever too long
// and no call answers null, but a longer text may move the buffer, and even a short
// one overwrites it. A caller that needs a result after its next call copies it first
// (into a std::string or MVString); no pointer to a result is ever kept.
#pragma once

#include <win32/windows.h>

// Wide text to ANSI. A null text gives the empty text. A text the code page cannot
// take raises the framework's OLE exception (E_INVALIDARG).
const char* WideToAnsi(const WCHAR* wide);

// ANSI text to wide. A null text gives the empty text; invalid ANSI input raises as above.
const WCHAR* AnsiToWide(const char* ansi);
