// Universes per user: shared ones granted to a user and personal ones, the list's
// lookups, and an opened universe's items.
#include "Login.h"
#include "support/Home.h"

#include <lathe/MVUserUniverseManager.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

using namespace servertest;

namespace {

// Checks which universes a user sees, what each list entry tells and what an opened universe
// answers. Setup gives ann two shared universes and a personal one, and bob one shared universe.
// LoginAs puts the client on a user's session and attaches its universe manager; the tests then
// read the list or open a universe between BeginUse and EndUse.
struct UniverseTest : ::testing::Test {
    lx4test::TestHome home;
    Client client = NewClient();
    void SetUp() override {
        home.addUser("ann", "North-Star-7");
        home.addUser("bob", "South-Star-8");
        home.addSalesUniverse("Finance", "Sales", {"ann", "bob"}, 3, "Sales figures");
        home.addSalesUniverse("Marketing", "Sales", {"ann"}, 5);
        home.addPersonalUniverse("ann", "Scratch", 4);
        // Granted to nobody, so a list that ignored grants would show it and fail the comparison.
        home.addSalesUniverse("HR", "Staff", {});
    }
    // Needs right credentials: a failed login is only recorded, and the client's session is used
    // straight afterwards. The manager belongs to the session of the latest login.
    MVUserUniverseManager* LoginAs(const char* user, const char* password) {
        EXPECT_TRUE(Login(client.get(), user, password));
        MVUserUniverseManager* m = client->GetSession()->GetUniverseManager();
        m->Attach(client.get());
        return m;
    }
};

TEST_F(UniverseTest, EachUserSeesTheUniversesGrantedToThem) {
    struct Case {
        const char* user;
        const char* password;
        // Order counts, as whole vectors are compared. The personal universe comes last, with "."
        // as its domain name.
        std::vector<std::string> expected; // domain/name in list order
    } cases[] = {{"ann", "North-Star-7", {"Finance/Sales", "Marketing/Sales", "./Scratch"}},
                 {"bob", "South-Star-8", {"Finance/Sales"}}};
    for (const Case& c : cases) {
        MVUserUniverseManager* m = LoginAs(c.user, c.password);
        ASSERT_TRUE(TRUE == m->BeginUse(client.get()));
        MVUniverseInfoList* list = m->GetUniverseList();
        std::vector<std::string> got;
        for (int i = 0; i < list->GetSize(); ++i)
            got.push_back(list->GetAt(i)->GetDomainName().str() + "/" + list->GetAt(i)->GetUniverseName().str());
        EXPECT_EQ(got, c.expected) << c.user;
        EXPECT_TRUE(TRUE == m->EndUse());
    }
}

TEST_F(UniverseTest, InfoCarriesNamesStateAndIdentifier) {
    MVUserUniverseManager* m = LoginAs("ann", "North-Star-7");
    m->BeginUse(client.get());
    MVUniverseInfoList* list = m->GetUniverseList();
    // Stops the test unless entries 0 to 2 exist: Finance, Marketing, then the personal Scratch.
    ASSERT_EQ(list->GetSize(), 3);
    MVUniverseInfo* finance = list->GetAt(0);
    EXPECT_EQ(finance->GetLongName(), "Sales figures");
    EXPECT_EQ(finance->GetState(), 3);
    EXPECT_EQ(list->GetAt(1)->GetState(), 5);
    EXPECT_TRUE(list->GetAt(2)->IsPersonal());
    // Domain number 0 goes with the personal universe, and the identifier is valid all the same.
    EXPECT_EQ(list->GetUniqueIDAt(2).GetDomainNumber(), 0);
    EXPECT_EQ(list->GetUniqueIDAt(2).IsValid(), 1);
    // Both universes are named Sales, so the identifier has to tell them apart.
    EXPECT_NE(list->GetUniqueIDAt(0), list->GetUniqueIDAt(1));
    EXPECT_TRUE(list->MatchAt(0, "sales"));
    EXPECT_FALSE(list->MatchAt(2, "sales"));
    // Comparing pointers shows that the lookup returns the list's own entry; an identifier that is
    // not listed gives null.
    EXPECT_EQ(m->GetUniverseInfo(list->GetUniqueIDAt(1)), list->GetAt(1));
    EXPECT_EQ(m->GetUniverseInfo(MVUniqueUniverseID(99, 99)), nullptr);
    m->EndUse();
    EXPECT_TRUE(FALSE == m->EndUse()) << "an EndUse without BeginUse";
}

TEST_F(UniverseTest, OpenedUniverseNamesAndNumbersItsItems) {
    MVUserUniverseManager* m = LoginAs("bob", "South-Star-8");
    m->BeginUse(client.get());
    // The caller owns the universe, which stays usable after EndUse below. Only one universe is
    // granted to bob, so index 1 is already out of range.
    std::unique_ptr<MVUniverse> u(m->OpenUniverse(0, client.get()));
    EXPECT_EQ(m->OpenUniverse(1, client.get()), nullptr) << "past the list";
    m->EndUse();
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->GetInfo().GetUniverseName(), "Sales");

    MVArrayLong* ids = u->GetItemIDs();
    ASSERT_NE(ids, nullptr);
    // Starts at -1, which is also what GetItemNumber returns for an unknown ID, so a value still
    // -1 after the loop means that no Revenue item was found.
    long revenue = -1, number = -1;
    for (int i = 0; i < ids->GetSize(); ++i) {
        MVItemOfClass* item = u->GetItem(ids->GetAt(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(u->GetItemNumber(item->GetID()), item->GetNumber());
        if (item->GetName() == "Revenue") {
            revenue = item->GetID();
            number = item->GetNumber();
            EXPECT_EQ(item->GetKind(), MVItemMeasure);
            EXPECT_EQ(item->GetExpression(), "SUM(sales_facts.amount)");
        }
    }
    // The array goes back to the universe that supplied it and must not be read afterwards; the ID
    // and number needed below were copied in the loop.
    u->ReleaseItemIDs(ids);
    ASSERT_NE(revenue, -1);
    EXPECT_GT(number, 0);
    EXPECT_EQ(u->GetItemNumber(123456), -1);
    EXPECT_EQ(u->GetItem(123456), nullptr);

    // The universe's database answers its objects' expressions.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(u->GetDataPath().GetBuffer(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // Runs the expression checked above against the universe's own file. Comparing with 0 in SQL
    // yields 1 or 0, so the test need not know the total.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT SUM(sales_facts.amount) > 0 FROM sales_facts", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST_F(UniverseTest, AUniverseWhoseDatabaseIsGoneDoesNotOpen) {
    MVUserUniverseManager* m = LoginAs("bob", "South-Star-8");
    std::filesystem::remove(home.path() / "universes" / "sales.db");
    m->BeginUse(client.get());
    EXPECT_EQ(m->OpenUniverse(0, client.get()), nullptr);
    // SQLite's default open creates a missing file, which would turn a lost database into an empty
    // one.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "universes" / "sales.db")) << "never created by opening";
    m->EndUse();
}

} // namespace
