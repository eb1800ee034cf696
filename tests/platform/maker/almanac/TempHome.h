// A system home in a temporary folder for one test, with the registry read afresh.
#pragma once

#include <win32/platform.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

class TempHome {
public:
    TempHome()
    {
        char pattern[] = "/tmp/lx4-almanac-XXXXXX";
        m_dir = mkdtemp(pattern);
        const char* old = getenv("LX4_HOME");
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        setenv("LX4_HOME", m_dir.c_str(), 1);
        lx4::win32::ReloadRegistry();
    }
    ~TempHome()
    {
        if (m_hadOld)
            setenv("LX4_HOME", m_old.c_str(), 1);
        else
            unsetenv("LX4_HOME");
        lx4::win32::ReloadRegistry();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::string& Dir() const { return m_dir; }
    std::string Path(const std::string& relative) const { return m_dir + "/" + relative; }

    // The permission bits of a file, or -1 when it does not exist.
    static int Mode(const std::string& path)
    {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 0777) : -1;
    }

private:
    std::string m_dir;
    std::string m_old;
    bool m_hadOld = false;
};
