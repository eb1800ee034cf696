// A system home in a fresh temporary folder for the length of one test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class TempHome {
 public:
  TempHome() {
    char pattern[] = "/tmp/lx4-win32-XXXXXX";
    path_ = ::mkdtemp(pattern);
    ::setenv("LX4_HOME", path_.c_str(), 1);
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
