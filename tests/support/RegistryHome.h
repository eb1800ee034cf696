// A system home in a fresh temporary folder set as LX4_HOME for one test, with the
// registry read afresh on the way in and on the way out. Header-only, so tests of the
// stand-ins can use it without linking the add-in.
#pragma once

#include <win32/platform.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace lx4test {

class RegistryHome {
public:
    // The folder is named /tmp/lx4-<tag>-XXXXXX.
    explicit RegistryHome(const std::string& tag)
    {
        std::string pattern = "/tmp/lx4-" + tag + "-XXXXXX";
        m_dir = mkdtemp(pattern.data());
        const char* old = getenv("LX4_HOME");
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        setenv("LX4_HOME", m_dir.c_str(), 1);
        lx4::win32::ReloadRegistry();
    }
    ~RegistryHome()
    {
        if (m_hadOld)
            setenv("LX4_HOME", m_old.c_str(), 1);
        else
            unsetenv("LX4_HOME");
        lx4::win32::ReloadRegistry();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    RegistryHome(const RegistryHome&) = delete;
    RegistryHome& operator=(const RegistryHome&) = delete;

    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
    std::string m_old;
    bool m_hadOld = false;
};

} // namespace lx4test
