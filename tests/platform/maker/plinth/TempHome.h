// A system home in a fresh temporary folder for the length of one test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Makes a unique folder, points LX4_HOME at it, and on destruction puts the variable back and
// deletes the folder with its contents. The variable belongs to the whole process, so nested
// instances must end in reverse order.
class TempHome {
public:
    TempHome()
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char tmpl[] = "/tmp/lx4-plinth-XXXXXX";
        m_path = ::mkdtemp(tmpl);
        const char* old = std::getenv("LX4_HOME");
        // Kept apart from the value, so that an unset variable is unset again and not left empty.
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        ::setenv("LX4_HOME", m_path.c_str(), 1);
    }
    ~TempHome()
    {
        if (m_hadOld) ::setenv("LX4_HOME", m_old.c_str(), 1);
        else ::unsetenv("LX4_HOME");
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

    static void Write(const std::string& path, const std::string& text)
    {
        // Missing parent folders are made first, because opening an output stream does not create
        // them.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path, m_old;
    bool m_hadOld = false;
};
