// The system home's paths.
#include <server/Home.h>

#include <cstdlib>
#include <string>

namespace server {

// Derives each path from HomeDir, which takes a non-empty LX4_HOME unchanged and otherwise a
// folder below HOME; nothing here creates a directory.
std::filesystem::path HomeDir() {
    if (const char* h = std::getenv("LX4_HOME"); h && *h)
        return h;
    const char* home = std::getenv("HOME");
    // With HOME unset or empty, the path is relative to the current directory.
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "lx4";
}

std::filesystem::path SystemDbPath() { return HomeDir() / "system.db"; }
std::filesystem::path UniverseDataDir() { return HomeDir() / "universes"; }
std::filesystem::path UserDir(const std::string& userName) { return HomeDir() / "users" / userName; }

} // namespace server
