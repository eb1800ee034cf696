// The regular files the process holds open, to check what a piece of work leaves open
// and how the files it made are kept (their modes, whether they still have a name).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace lx4test {

struct OpenFile {
    std::string target; // where the descriptor leads; " (deleted)" follows a removed name
    struct stat st;
};

inline std::map<int, OpenFile> OpenFiles()
{
    std::map<int, OpenFile> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const int fd = std::stoi(entry.path().filename().string());
        OpenFile f{};
        if (fstat(fd, &f.st) != 0 || !S_ISREG(f.st.st_mode))
            continue;
        f.target = std::filesystem::read_symlink(entry.path(), ec).string();
        files[fd] = f;
    }
    return files;
}

// The files open now that were not open before (or are other files on the same
// descriptors).
inline std::vector<OpenFile> FilesOpenedSince(const std::map<int, OpenFile>& before)
{
    std::vector<OpenFile> opened;
    for (const auto& [fd, f] : OpenFiles()) {
        auto was = before.find(fd);
        if (was == before.end() || was->second.st.st_ino != f.st.st_ino || was->second.st.st_dev != f.st.st_dev)
            opened.push_back(f);
    }
    return opened;
}

} // namespace lx4test
