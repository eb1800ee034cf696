// A system home in a temporary folder for one test, with the registry read afresh.
#pragma once

#include "support/RegistryHome.h"

#include <string>
#include <sys/stat.h>

class TempHome : public lx4test::RegistryHome {
public:
    TempHome() : RegistryHome("almanac") {}

    std::string Path(const std::string& relative) const { return Dir() + "/" + relative; }

    // The permission bits of a file, or -1 when it does not exist.
    static int Mode(const std::string& path)
    {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 0777) : -1;
    }
};
