// Reading and writing the command bars' files.
#pragma once

#include "State.h"

#include <string>

namespace xlsim {
// The toolbars kept in the toolbar file of the options (none when it is empty or
// missing); a damaged line is skipped.
void LoadToolbarFile(State& s);
// Writes every toolbar to the toolbar file, atomically and readable by its owner only.
bool SaveToolbarFile(State& s, std::string* error);
// Adds the menus of a set-up file to the worksheet menu bar. Lines: "menu <caption>",
// "item <caption>|<macro>", "submenu <caption>", "subitem <caption>|<macro>", "end".
bool LoadMenuSetupFile(State& s, const std::string& path, std::string* error);
}  // namespace xlsim
