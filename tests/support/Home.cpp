// The temporary system home.
#include "support/Home.h"

#include <server/Server.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace lx4test {

// Makes a uniquely named temporary folder, points LX4_HOME at it and has the server code set up a
// home there. The add methods then fill it through server calls, with all universes sharing one
// sales data file. LX4_HOME belongs to the whole process, so homes that overlap must be destroyed
// in reverse order.
TestHome::TestHome() {
    if (const char* h = std::getenv("LX4_HOME"))
        m_previousHome = h;
    std::random_device rd;
    for (int tries = 0; tries < 8 && m_path.empty(); ++tries) {
        auto candidate = std::filesystem::temp_directory_path() / ("lx4home-" + std::to_string(rd()));
        // The result is false when the folder already exists, so a name clash leads to another
        // try, up to eight.
        if (std::filesystem::create_directory(candidate))
            m_path = candidate;
    }
    if (m_path.empty())
        throw std::runtime_error("cannot make a temporary system home");
    ::setenv("LX4_HOME", m_path.c_str(), 1);
    // This call takes no path, so LX4_HOME is set before it.
    server::CreateHome();
    server::InstallHandlers();
}

TestHome::~TestHome() {
    if (m_previousHome)
        ::setenv("LX4_HOME", m_previousHome->c_str(), 1);
    else
        ::unsetenv("LX4_HOME");
    // With an error code remove_all reports failure without throwing, which would end the process
    // from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void TestHome::addUser(const std::string& name, const std::string& password, const std::vector<long>& rights) {
    server::AddUser(name, password);
    if (!rights.empty())
        server::GrantRights(name, rights);
}

std::string TestHome::dataFile() {
    // The data file is made on first use, and later universes reuse it.
    if (!m_salesData) {
        server::CreateSalesData("sales.db");
        m_salesData = true;
    }
    return "sales.db";
}

std::int64_t TestHome::addSalesUniverse(const std::string& domain, const std::string& name,
                                        const std::vector<std::string>& users, int state,
                                        const std::string& longName) {
    server::UniverseSpec spec;
    spec.domain = domain;
    spec.name = name;
    // An empty long name falls back to the short one.
    spec.longName = longName.empty() ? name : longName;
    spec.description = name + " of " + domain;
    spec.state = state;
    spec.dataFile = dataFile();
    spec.items = server::SalesUniverseItems();
    std::int64_t id = server::AddUniverse(spec);
    for (const std::string& u : users)
        server::AllowUniverse(id, u);
    return id;
}

std::int64_t TestHome::addPersonalUniverse(const std::string& owner, const std::string& name, int state) {
    server::UniverseSpec spec;
    spec.domain = ".";
    spec.owner = owner;
    spec.name = name;
    spec.longName = name;
    spec.state = state;
    spec.dataFile = dataFile();
    spec.items = server::SalesUniverseItems();
    return server::AddUniverse(spec);
}

} // namespace lx4test
