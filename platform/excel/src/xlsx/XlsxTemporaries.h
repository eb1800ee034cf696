// The temporary files a save writes beside its target before renaming it over, and
// the clearing of those a killed save left behind.
#pragma once

#include <string>

namespace xlsx::detail {

// A mkstemp template beside `base` in `dir` that names the writing process:
// "<dir>/.<base>.<pid>.XXXXXX".
std::string TemporaryTemplate(const std::string& dir, const std::string& base);

// Removes the temporary files of `base` in `dir` whose writing process has ended;
// those of a process still running (this one, or another host saving the same file)
// are left alone.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base);

}  // namespace xlsx::detail
