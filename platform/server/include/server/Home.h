// Where the query system keeps its files: the system home ($LX4_HOME, by default
// ~/.local/share/lx4) with system.db, the universes' databases and the users' folders.
#pragma once

#include <filesystem>

namespace server {

// The system home, read from LX4_HOME at every call so that tests may switch homes.
std::filesystem::path HomeDir();
std::filesystem::path SystemDbPath();
std::filesystem::path UniverseDataDir();
std::filesystem::path UserDir(const std::string& userName);

} // namespace server
