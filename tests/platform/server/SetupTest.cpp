// Setting up homes: users, rights and universes refused on bad input.
#include "support/Home.h"

#include <server/Setup.h>

#include <gtest/gtest.h>

namespace {

TEST(Setup, UsersAndRights) {
    lx4test::TestHome home;
    server::AddUser("ann", "North-Star-7");
    EXPECT_TRUE(server::UserExists("ANN"));
    EXPECT_FALSE(server::UserExists("bob"));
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
    EXPECT_EQ(server::UserRights("ann"), std::vector<long>{}) << "nothing granted by a refused call";
}

} // namespace
