// The host for a person at a terminal: actions typed one per line, every dialog and
// box asked at the terminal; and what the person should know at start.
#pragma once

#include "Session.h"

#include <istream>
#include <ostream>

namespace host {

// Opens the add-in and runs the actions the person types (the script actions, plus
// "help" and "quit"), until "quit" or the end of the input; a failing action is said
// and the session goes on. Dialogs go to the terminal driver on the same input.
int RunInteractive(SessionOptions options, std::istream& in, std::ostream& out);

// Says once, naming each file, that a registry file of the home is damaged and left
// alone (its settings then cannot be read or changed).
void TellDamagedRegistry(std::ostream& out);

} // namespace host
