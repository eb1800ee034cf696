// The add-in's menu as the set-up installs it on the host's worksheet menu bar.
#pragma once

#include <string>

namespace host {

// Turns the set-up description (captions as resource string numbers) into the host's
// menu file, with the captions of the loaded resource modules. False with a reason
// when the description cannot be read or names a string no module has.
bool WriteMenuSetup(const std::string& description, const std::string& menuFile, std::string& error);

} // namespace host
