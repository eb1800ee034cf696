// Setting up homes: users, rights and universes refused on bad input.
#include "support/Home.h"

#include <server/Setup.h>

#include <gtest/gtest.h>

namespace {

// Runs the setup calls against a home that each test creates first, since the calls take no home
// as an argument. Valid calls are checked through the users, rights and folders they leave,
// invalid ones through the SetupError they throw. The demo test goes further: it reads the stored
// login from the registry, unscrambles the password and logs in with it, so setup, registry and
// login must agree.
TEST(Setup, UsersAndRights) {
    lx4test::TestHome home;
    server::AddUser("ann", "North-Star-7");
    EXPECT_TRUE(server::UserExists("ANN"));
    EXPECT_FALSE(server::UserExists("bob"));
    // Right 106 is given twice and out of order; the result {73, 106} shows that duplicates
    // collapse and the list comes back ascending.
    server::GrantRights("ann", {106, 73, 106});
    EXPECT_EQ(server::UserRights("ann"), (std::vector<long>{73, 106}));
    server::GrantAllRights("ann");
    EXPECT_EQ(server::UserRights("ann"), server::AllRights());
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / "users" / "ann"));
}

TEST(Setup, RefusesBadInput) {
    lx4test::TestHome home;
    server::AddUser("ann", "North-Star-7");
    struct Case {
        const char* what;
        // The call is stored rather than made, so that it throws inside EXPECT_THROW in the loop
        // and not while the table is being built.
        std::function<void()> call;
    } cases[] = {
        {"a second user of one name", [] { server::AddUser("Ann", "x-1"); }},
        {"an empty password", [] { server::AddUser("bob", ""); }},
        {"a name that is a path", [] { server::AddUser("../bob", "x-1"); }},
        {"a name with a blank", [] { server::AddUser("bo b", "x-1"); }},
        {"an unknown right", [] { server::GrantRights("ann", {9999}); }},
        {"rights of an unknown user", [] { server::GrantRights("bob", {106}); }},
        {"a state above 5", [] {
             server::UniverseSpec s;
             s.domain = "D";
             s.name = "U";
             s.state = 6;
             s.dataFile = "u.db";
             server::AddUniverse(s);
         }},
        {"a data file outside the universes folder", [] {
             server::UniverseSpec s;
             s.domain = "D";
             s.name = "U";
             s.dataFile = "../u.db";
             server::AddUniverse(s);
         }},
        {"an object of no class", [] {
             // The only item is a measure naming the class "Nowhere", and no item in the list
             // declares that class.
             server::UniverseSpec s;
             s.domain = "D";
             s.name = "U";
             s.dataFile = "u.db";
             s.items = {{"Nowhere", "measure", "Revenue", "SUM(x)", "t", "number", ""}};
             server::AddUniverse(s);
         }},
    };
    for (const Case& c : cases)
        EXPECT_THROW(c.call(), server::SetupError) << c.what;
    // The user ann was never granted a right here, so an empty list shows that the call with 9999
    // stored nothing before it threw.
    EXPECT_EQ(server::UserRights("ann"), std::vector<long>{}) << "nothing granted by a refused call";
}

} // namespace

#include "Login.h"

#include <lathe/MVUserUniverseManager.h>
#include <win32/windows.h>

namespace {

// An absent value, one of another type and one too long for the 256 bytes all read as "<missing>",
// which then shows up in the failed comparison.
std::string ReadString(HKEY key, const char* name) {
    char buf[256] = {};
    DWORD size = sizeof buf, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return "<missing>";
    return buf;
}

// All bits set marks a missing value or a wrong type. A stored 0xFFFFFFFF would look the same,
// which does not matter while the expected values are 1.
DWORD ReadNumber(HKEY key, const char* name) {
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0xFFFFFFFF;
    return value;
}

// Stands in for the add-in's stored-login scrambling: visibly not the plain text.
std::string Scramble(const std::string& plain) { return "~" + std::string(plain.rbegin(), plain.rend()); }
// Undoes Scramble: "ab" is stored as "~ba", which read backwards is "ab~", and stopping one short
// of the end drops the mark. The stored text must not be empty, as there would be no mark to drop.
std::string Unscramble(const std::string& stored) { return std::string(stored.rbegin(), stored.rend() - 1); }

TEST(Setup, DemoHomeLogsTheDemoUserInAutomatically) {
    lx4test::TestHome home;
    // Setup receives the scrambling function and stores the login through it, so the test can
    // recover the generated password by reversing the same function.
    server::DemoHome demo = server::SetupDemo(Scramble);
    EXPECT_EQ(demo.user, "demo");
    EXPECT_EQ(server::UserRights("demo"), server::AllRights());

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\lx4 Appl Prefs\\Options\\General", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadNumber(key, "Auto Login"), 1u);
    EXPECT_EQ(ReadNumber(key, "Session Mode"), 1u);
    EXPECT_EQ(ReadString(key, "User"), Scramble("demo"));
    std::string password = Unscramble(ReadString(key, "Password"));
    RegCloseKey(key);
    EXPECT_GE(password.size(), 16u) << "a generated password";
    EXPECT_LE(password.size(), 59u) << "what the stored login can hold";

    servertest::Client client = servertest::NewClient();
    ASSERT_TRUE(servertest::Login(client.get(), "demo", password.c_str(), 1));
    MVUserUniverseManager* m = client->GetSession()->GetUniverseManager();
    ASSERT_TRUE(TRUE == m->BeginUse(client.get()));
    // An assertion that stops the test, because the next lines read entry 0.
    ASSERT_EQ(m->GetUniverseList()->GetSize(), 1);
    EXPECT_EQ(m->GetUniverseList()->GetAt(0)->GetDomainName(), "Demo");
    EXPECT_EQ(m->GetUniverseList()->GetAt(0)->GetUniverseName(), "Sales");
    MVUniverse* u = m->OpenUniverse(0, client.get());
    EXPECT_NE(u, nullptr);
    // The caller owns an opened universe. The check above does not stop the test on null, and
    // deleting null does nothing.
    delete u;
    m->EndUse();

    // Again: a new password, the same universe, nothing duplicated.
    server::SetupDemo(Scramble);
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\lx4 Appl Prefs\\Options\\General", 0, KEY_READ, &key);
    std::string second = Unscramble(ReadString(key, "Password"));
    RegCloseKey(key);
    // The repeated setup must really replace the password: the old one is refused below and the
    // new one logs in.
    EXPECT_NE(second, password);
    servertest::Client again = servertest::NewClient();
    EXPECT_FALSE(servertest::Login(again.get(), "demo", password.c_str(), 1));
    ASSERT_TRUE(servertest::Login(again.get(), "demo", second.c_str(), 1));
    MVUserUniverseManager* m2 = again->GetSession()->GetUniverseManager();
    m2->BeginUse(again.get());
    EXPECT_EQ(m2->GetUniverseList()->GetSize(), 1);
    m2->EndUse();
}

} // namespace
