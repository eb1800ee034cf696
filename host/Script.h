// The host's script form: a plain text file of one action per line, so that a user's
// session can be replayed.
#pragma once

#include "Session.h"

#include <istream>
#include <string>

namespace host {

// Runs every action of the script on the session. Stops at the first failing action
// and returns false with "line N: reason" in error.
bool RunScript(Session& session, std::istream& script, std::string& error);
// One action; false with a reason when it fails or is not known.
bool RunAction(Session& session, const std::string& line, std::string& error);
// Says what the workbooks opened since the last call could not keep, one line each.
void TellFileNotices(Session& session);
// The actions and their arguments, for --help.
const char* ScriptHelp();

} // namespace host
