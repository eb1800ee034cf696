// Paths as the add-in writes them (drive letters, backslashes) turned into native
// paths under the system home, with each existing component matched without regard
// to case, as Windows names files.
#include <plinth/MVFileManager.h>

#if __has_include(<win32/platform.h>)
#include <win32/platform.h>
#define PLINTH_HAS_WIN32 1
#endif

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

MVString MVGetSystemHome()
{
#ifdef PLINTH_HAS_WIN32
    return MVString(lx4::win32::HomeDirectory());
#else
    const char* home = std::getenv("LX4_HOME");
    if (home && *home) return MVString(home);
    const char* user = std::getenv("HOME");
    return MVString(std::string(user && *user ? user : ".") + "/.local/share/lx4");
#endif
}


namespace {

bool Exists(const std::string& p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The entry of dir whose name matches name without regard to case, or name itself.
std::string MatchEntry(const std::string& dir, const std::string& name)
{
    std::string exact = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
    if (Exists(exact)) return name;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return name;
    std::string found = name;
    while (dirent* e = ::readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

}  // namespace

MVString MVResolvePath(const MVString& path)
{
#ifdef PLINTH_HAS_WIN32
    // One drive mapping for the whole system: the Windows layer's. Native paths
    // come back as they are and are matched without regard to case below.
    std::string p = lx4::win32::NativePath(path.str());
#else
    std::string p = path.str();
    // A path from one backslash lies on drive C, as on Windows.
    if (p.size() >= 1 && p[0] == '\\' && (p.size() == 1 || p[1] != '\\')) p = "C:" + p;
    for (char& c : p)
        if (c == '\\') c = '/';
    // A drive path maps to the drive's folder under the system home.
    if (p.size() >= 2 && std::isalpha((unsigned char)p[0]) && p[1] == ':') {
        std::string drive = std::string("drive_") + (char)std::tolower((unsigned char)p[0]);
        std::string rest = p.substr(2);
        while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        p = MVGetSystemHome().str() + "/" + drive + (rest.empty() ? "" : "/" + rest);
    }
#endif
    bool absolute = !p.empty() && p[0] == '/';
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string part = p.substr(i, j - i);
        if (!part.empty() && part != ".") parts.push_back(part);
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    bool resolving = true;
    for (const std::string& part : parts) {
        std::string name = part;
        if (part != ".." && resolving) {
            name = MatchEntry(out, part);
            std::string next = out.empty() ? name : (out == "/" ? "/" + name : out + "/" + name);
            if (!Exists(next)) resolving = false;  // nothing below a missing folder exists
        }
        if (out.empty() || out == "/") out += name;
        else out += "/" + name;
    }
    if (out.empty()) out = ".";
    return MVString(out);
}
