// Logins against the system store: credentials, session modes, rights, closing, and
// the password kept only as a salted hash.
#include "Login.h"
#include "support/Home.h"

#include <lathe/MVUserUniverseManager.h>

#include <conduit/DocExchange.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

using namespace servertest;

namespace {

// Logs clients in to a home where ann holds rights 106 and 113, then checks the session each
// client is left with. A successful login replaces the client's current session, a failed one
// leaves it alone, and only Close ends one explicitly. The home is declared before the client, so
// the client is destroyed first, while its home still exists.
struct SessionTest : ::testing::Test {
    lx4test::TestHome home;
    Client client = NewClient();
    void SetUp() override { home.addUser("ann", "North-Star-7", {106, 113}); }
};

TEST_F(SessionTest, RightCredentialsGiveASession) {
    ASSERT_TRUE(Login(client.get(), "ann", "North-Star-7", 1));
    MVSession* s = client->GetSession();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetUserName(), "ann");
    EXPECT_EQ(s->GetPassword(), "North-Star-7");
    EXPECT_EQ(s->GetMode(), 1);
    EXPECT_EQ(s->HasRight(106), 1);
    EXPECT_EQ(s->HasRight(113), 1);
    EXPECT_EQ(s->HasRight(105), 0);
    EXPECT_NE(s->GetUniverseManager(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / "users" / "ann"));
}

TEST_F(SessionTest, UserNamesIgnoreCaseButPasswordsDoNot) {
    EXPECT_TRUE(Login(client.get(), "ANN", "North-Star-7"));
    EXPECT_EQ(client->GetSession()->GetUserName(), "ann") << "the stored spelling";
    // A fresh client has no earlier session, so the null check below shows that a refused login
    // leaves nothing behind.
    auto other = NewClient();
    EXPECT_FALSE(Login(other.get(), "ann", "north-star-7"));
    EXPECT_EQ(other->GetSession(), nullptr);
}

TEST_F(SessionTest, FailedLoginsKeepThePreviousSession) {
    ASSERT_TRUE(Login(client.get(), "ann", "North-Star-7"));
    MVSession* first = client->GetSession();
    // The rows fail for a wrong password, no credentials, an empty password and a user never
    // added. The last has right credentials, so only its mode, 7, can be the reason.
    struct Case {
        const char* user;
        const char* password;
        long mode;
    } cases[] = {{"ann", "wrong", 1}, {"", "", 2}, {"ann", "", 1}, {"bob", "North-Star-7", 1},
                 {"ann", "North-Star-7", 7}};
    // Without a person to answer the login dialog, each is an unsuccessful send.
    for (const Case& c : cases) {
        EXPECT_FALSE(Login(client.get(), c.user, c.password, c.mode)) << c.user << "/" << c.mode;
        EXPECT_EQ(client->GetSession(), first);
    }
}

TEST_F(SessionTest, EveryUserMayOpenBothModes) {
    home.addUser("guest", "Guest-Pass-1");
    // Every user may open both modes; mode 2 is the add-in's default without stored login.
    EXPECT_TRUE(Login(client.get(), "guest", "Guest-Pass-1", 2));
    EXPECT_EQ(client->GetSession()->GetMode(), 2);
}

TEST_F(SessionTest, CloseEndsTheSessionOnce) {
    ASSERT_TRUE(Login(client.get(), "ann", "North-Star-7"));
    MVSession* first = client->GetSession();
    // A second login on the same client gives a new session without ending the first, which is why
    // closing the first still succeeds below.
    ASSERT_TRUE(Login(client.get(), "ann", "North-Star-7"));
    MVSession* second = client->GetSession();
    ASSERT_NE(first, second);
    // Closing the previous session leaves the client on the new one.
    EXPECT_TRUE(Close(client.get(), first));
    EXPECT_EQ(client->GetSession(), second);
    // Closing a session twice must fail without touching the current one: the close of the second
    // session still succeeds on the next line.
    EXPECT_FALSE(Close(client.get(), first)) << "already closed";
    EXPECT_TRUE(Close(client.get(), second));
    EXPECT_EQ(client->GetSession(), nullptr);
    EXPECT_FALSE(Close(client.get(), nullptr));
}

TEST_F(SessionTest, UnknownCommandsFail) {
    MVMsgSession msg(client.get());
    // Login sends 1 and Close sends 2, so 3 is the first number after the known commands.
    msg.m_lCommand = 3;
    EXPECT_TRUE(FALSE == MVBusSend(client.get(), &msg));
}

TEST_F(SessionTest, SystemStoreHoldsOnlySaltedHashes) {
    home.addUser("bob", "North-Star-7");
    std::ifstream in(home.systemDb(), std::ios::binary);
    // Searching the raw bytes finds the plain password wherever it lies in the file, not just in
    // the column queried below.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("North-Star-7"), std::string::npos);
    // Two users with one password get two different hashes.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(home.systemDb().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT password_hash FROM users ORDER BY name", -1, &st, nullptr);
    std::vector<std::string> hashes;
    // SQLite's text pointer is valid only until the next step or finalize, so each hash is copied
    // into a string.
    while (sqlite3_step(st) == SQLITE_ROW)
        hashes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_NE(hashes[0], hashes[1]);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // any other text gives npos.
    EXPECT_EQ(hashes[0].rfind("$argon2", 0), 0u);
}

TEST_F(SessionTest, DocumentStoresBelongToTheSession) {
    ASSERT_TRUE(Login(client.get(), "ann", "North-Star-7"));
    MVSession* s = client->GetSession();
    // The first argument chooses the store: TRUE the repository, FALSE the user's own. The same
    // arguments return the same pointer again, and the test deletes neither store.
    MVDocumentStore* repo = s->GetDocumentStore(TRUE, 0x20);
    MVDocumentStore* users = s->GetDocumentStore(FALSE, 0x20);
    ASSERT_NE(repo, nullptr);
    ASSERT_NE(users, nullptr);
    EXPECT_NE(repo, users);
    EXPECT_EQ(repo, s->GetDocumentStore(TRUE, 0x20));
    EXPECT_TRUE(repo->IsRepository());
    EXPECT_FALSE(users->IsRepository());
    EXPECT_EQ(users->GetUserName(), "ann");
}

} // namespace
