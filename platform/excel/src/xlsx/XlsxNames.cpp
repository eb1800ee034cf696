// The rule for the names a workbook file can hold.
#include "XlsxNames.h"

#include <cstring>

namespace xlsx {

namespace {

// XML carries no control character but tab and line breaks, and those do not come
// back as written from attributes; no name needs any of them.
bool HasControlChar(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20) return true;
  return false;
}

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
  if (HasControlChar(refersTo)) return "refers to a text holding a control character";
  return {};
}

std::string BinaryNameFault(const std::string& name) {
  if (name.empty()) return "is empty";
  if (HasControlChar(name)) return "holds a control character";
  return {};
}

}  // namespace xlsx
