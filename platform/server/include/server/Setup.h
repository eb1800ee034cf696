// Setting up a system home: the home itself, users with their passwords and rights,
// domains and universes, and the demo home. The host's `lx4 setup` and `lx4 user`
// commands and the tests' home fixture call these; each works on the current home
// (server::HomeDir()) and throws SetupError with a message for the user on bad input.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

class SetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates the home's folders (with the C: drive and its Windows folder) and system.db
// when missing; keeps what is there.
void CreateHome();

// Adds a user; the password comes from the caller (read from the person, never built in).
void AddUser(const std::string& name, const std::string& password);
void SetUserPassword(const std::string& name, const std::string& password);
// Grants numbered rights; an unknown user or right number is refused.
void GrantRights(const std::string& name, const std::vector<long>& rights);
void GrantAllRights(const std::string& name);
std::vector<long> AllRights();
std::vector<long> UserRights(const std::string& name);
bool UserExists(const std::string& name);

// Session modes a user may open (a new user may open every mode).
void AllowSessionMode(const std::string& name, long mode);

// Universes: a shared universe of a domain, or (domain ".") one personal to its owner.
// The data file is a SQLite database under the home's universes folder.
struct UniverseItemSpec {
    std::string className; // the class it belongs to; a class itself when kind is "class"
    std::string kind;      // "class", "dimension", "measure" or "detail"
    std::string name;
    std::string expression;
    std::string sourceTable;
    std::string dataType = "text";
    std::string description;
};
struct UniverseSpec {
    std::string domain; // "." for a personal universe of owner
    std::string owner;
    std::string name;
    std::string longName;
    std::string description;
    int state = 0; // 0 to 5
    std::string dataFile;
    std::vector<UniverseItemSpec> items;
};
// Returns the universe's identifier.
std::int64_t AddUniverse(const UniverseSpec& spec);
void AllowUniverse(std::int64_t universeId, const std::string& userName);

// The generated sales database (customers, products, sales, and the view sales_facts
// joining them) written as a data file under the universes folder, and the classes
// and objects of a universe over it.
void CreateSalesData(const std::string& dataFile);
std::vector<UniverseItemSpec> SalesUniverseItems();

// The demo home: the user "demo" with every right and a freshly generated password,
// the demo sales universe, and automatic login stored in the machine registry under
// "SOFTWARE\Morvane\lx4 Appl Prefs\Options\General" ("Auto Login" 1, "User" and
// "Password" in the stored-login form that scramble gives, "Session Mode" 1).
// Running it again gives the demo user a new password and keeps the rest.
using CredentialScrambler = std::function<std::string(const std::string& plain)>;
struct DemoHome {
    std::string user;
    std::int64_t universeId = 0;
};
DemoHome SetupDemo(const CredentialScrambler& scramble);

// True when the home holds everything the demo needs: the demo user with every right,
// its automatic login stored with the password the store holds (unscramble reads the
// stored form back), and the demo universe open to it over complete data. A set-up
// cut short (a killed first demo) is not ready, and the next demo sets it up again.
using CredentialUnscrambler = std::function<std::string(const std::string& stored)>;
bool DemoReady(const CredentialUnscrambler& unscramble);

} // namespace server
