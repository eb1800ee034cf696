// The one rule for the names a workbook file can hold: sheet names, defined names and
// their RefersTo text, and binary names. The reader refuses a file holding a name
// against it, the writer refuses to write one, and the workbook model refuses to
// give one, so that every workbook that opens can be saved again.
#pragma once

#include <string>

namespace xlsx {

inline constexpr size_t kMaxSheetNameChars = 31;

// Each answers why the name cannot stand in a workbook file ("holds a control
// character"), or an empty text when it can.

// 1 to 31 characters, none of them a control character or one of : \ / ? * [ ],
// not beginning or ending with an apostrophe.
std::string SheetNameFault(const std::string& name);

// Not empty, and neither the name nor its RefersTo text holds a control character.
std::string DefinedNameFault(const std::string& name, const std::string& refersTo);

// Not empty, and no control character.
std::string BinaryNameFault(const std::string& name);

}  // namespace xlsx
