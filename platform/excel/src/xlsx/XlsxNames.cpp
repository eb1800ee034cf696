// The rule for the names a workbook file can hold.
#include "XlsxNames.h"

#include <cstring>

namespace xlsx {

namespace {

// XML carries no control character but tab and line breaks. Names and sheet names
// need none of them, so they keep the strict rule; `allowed` lists the ones a given
// place brings back exactly as written.
bool HasControlChar(const std::string& s, const char* allowed = "") {
  for (unsigned char c : s)
    if (c < 0x20 && (c == 0 || !std::strchr(allowed, c))) return true;
  return false;
}

// Element text keeps tab and line feed; a carriage return is read back as a line feed.
constexpr const char* kElementTextControls = "\t\n";
// Attributes are written with tab and line breaks escaped, and those read back as written.
constexpr const char* kAttributeControls = "\t\n\r";

}  // namespace

std::string SheetNameFault(const std::string& name) {
  if (name.empty()) return "is empty";
  if (HasControlChar(name)) return "holds a control character";
  size_t chars = 0;
  for (unsigned char c : name) {
    if (std::strchr("[]:*?/\\", c)) return "holds one of : \\ / ? * [ ]";
    if ((c & 0xC0) != 0x80) ++chars;
  }
  if (chars > kMaxSheetNameChars) return "is longer than 31 characters";
  if (name.front() == '\'' || name.back() == '\'') return "begins or ends with an apostrophe";
  return {};
}

std::string DefinedNameFault(const std::string& name, const std::string& refersTo) {
  if (name.empty()) return "is empty";
  if (HasControlChar(name)) return "holds a control character";
  if (HasControlChar(refersTo, kElementTextControls))
    return "refers to a text holding a control character other than a tab or line feed";
  return {};
}

std::string BinaryNameFault(const std::string& name) {
  if (name.empty()) return "is empty";
  if (HasControlChar(name, kAttributeControls)) return "holds a control character other than a tab or line break";
  return {};
}

}  // namespace xlsx
