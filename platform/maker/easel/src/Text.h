// Small text helpers shared by the framework's sources: resource strings and UTF-8
// character counts.
#pragma once

#include <plinth/MVString.h>

#include <string>

namespace easel {

// The resource string of that number; false (and an empty text) when no loaded
// module has it.
bool FindString(unsigned long id, std::string& text);
// The resource string, or an empty text reported to the driver as a failure.
std::string ResourceText(unsigned long id, const char* purpose);

inline std::string ToStd(const MVString& s) { return s.str(); }
inline MVString ToMV(const std::string& s) { return MVString(s); }

// The text cut to at most limit characters, never inside a character.
std::string TruncateChars(const std::string& text, int limit);
std::string Trim(const std::string& text);
bool EqualsNoCase(const std::string& a, const std::string& b);

} // namespace easel
