// A system home for one test: a temporary folder set as LX4_HOME with users and their
// passwords, rights, domains and universes, removed (and LX4_HOME restored) afterwards.
#pragma once

#include <server/Setup.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lx4test {

class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path systemDb() const { return m_path / "system.db"; }

    // A user with a password and rights (numbers; empty for none).
    void addUser(const std::string& name, const std::string& password, const std::vector<long>& rights = {});
    // A shared universe over the generated sales data, usable by the users named.
    std::int64_t addSalesUniverse(const std::string& domain, const std::string& name,
                                  const std::vector<std::string>& users, int state = 0,
                                  const std::string& longName = "");
    // A personal universe (domain ".") of its owner over the sales data.
    std::int64_t addPersonalUniverse(const std::string& owner, const std::string& name, int state = 0);

private:
    std::string dataFile();

    std::filesystem::path m_path;
    std::optional<std::string> m_previousHome;
    bool m_salesData = false;
};

} // namespace lx4test
