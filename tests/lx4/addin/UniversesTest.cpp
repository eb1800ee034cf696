// The universe cache and its look-ups, the rights and the refresh test, the choice of
// a universe's domain, the cleaning of typed names, the universe look-ups by key and
// by item name, and the header of a previous-version request.
#include "ManagerFixture.h"

#include "lx4/addin/Universes.h"

#include <conduit/Session.h>
#include <lathe/MVUserUniverseManager.h>
#include <plinth/MVFileManager.h>

#include <fstream>

namespace {

// Walks the cache from its first position to null and gives "domain/name" for each entry. A
// personal universe has the domain ".", hence "./Mine".
std::vector<std::string> CachedNames(const LXManager& manager)
{
    std::vector<std::string> names;
    for (MVPosition pos = manager.GetFirstUniverse(); pos; pos = manager.GetNextUniverse(pos))
        names.push_back((manager.GetUniverseDomain(pos) + "/" + manager.GetUniverseName(pos)).str());
    return names;
}

// A universe whose item walk counts how often its identifier list is handed out and
// given back.
class CountingUniverse : public MVUniverse {
public:
    // Item 11 is a class and item 12 a measure inside it. GetItem looks into this small array.
    CountingUniverse()
    {
        m_items[0].Set(11, 1, MVItemClass, 0, "Sales", "", "", "text", "");
        m_items[1].Set(12, 2, MVItemMeasure, 11, "Revenue", "sum(x)", "t", "number", "");
    }
    const MVUniverseInfo& GetInfo() const override { return m_info; }
    MVArrayLong* GetItemIDs() override
    {
        // Every call makes a new list, which the caller must hand to ReleaseItemIDs; the two
        // counters are equal only when that happened each time.
        ++handedOut;
        auto* ids = new MVArrayLong;
        ids->Add(11);
        ids->Add(99); // an identifier without an item
        ids->Add(12);
        return ids;
    }
    void ReleaseItemIDs(MVArrayLong* ids) override
    {
        ++givenBack;
        delete ids;
    }
    MVItemOfClass* GetItem(long id) override
    {
        for (MVItemOfClass& item : m_items)
            if (item.GetID() == id)
                return &item;
        // Identifier 99 from the list ends here, so a walk over the identifiers has to step over a
        // null item.
        return nullptr;
    }
    // The numbers 3 and 7 differ from the identifiers 11 and 12, so a result that mixed them up
    // would show.
    long GetItemNumber(long id) override { return id == 12 ? 7 : id == 11 ? 3 : -1; }
    MVString GetDataPath() const override { return ""; }

    int handedOut = 0;
    int givenBack = 0;

private:
    MVUniverseInfo m_info;
    MVItemOfClass m_items[2];
};

} // namespace

// Two users, so that a universe can be given to bob and has to stay out of what ann sees.
class UniverseFixture : public ManagerFixture {
protected:
    void AddUsers()
    {
        home.addUser("ann", "Secret-1", server::AllRights());
        home.addUser("bob", "Secret-2");
    }
};

using UniverseCache = UniverseFixture;

TEST_F(UniverseCache, HoldsTheUsersUniversesInReverseOrder)
{
    AddUsers();
    home.addSalesUniverse("Sales", "Orders", {"ann"}, 1, "Order book");
    home.addSalesUniverse("Finance", "Ledger", {"ann"});
    home.addSalesUniverse("Finance", "Hidden", {"bob"});
    home.addPersonalUniverse("ann", "Mine", 5);
    LoginAs("ann", "Secret-1");

    // The order is the reverse of the one in which they were added: the personal universe came
    // last and stands first. "Hidden" is missing because only bob may use it.
    EXPECT_EQ(CachedNames(*manager), (std::vector<std::string>{"./Mine", "Finance/Ledger", "Sales/Orders"}));
    MVPosition orders = manager->FindUniverse("Sales", "Orders", 1);
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(manager->GetUniverseLongName(orders), "Order book");
    EXPECT_EQ(manager->GetUniverseDescription(orders), "Orders of Sales");
    EXPECT_EQ(manager->GetUniverseStatus(orders), 1);
    EXPECT_TRUE(manager->GetUniverseID(orders).IsValid());
    EXPECT_EQ(manager->FindUniverseLongName("Sales", "Orders"), "Order book");
    // The 5 is the status given when the personal universe was added; the shared one above carries
    // 1.
    EXPECT_EQ(manager->GetUniverseStatus(manager->FindUniverse(".", "Mine", 0)), 5);
}

TEST_F(UniverseCache, LookupIgnoresCaseWithinTheDomainOnly)
{
    AddUsers();
    home.addSalesUniverse("Sales", "Orders", {"ann"});
    LoginAs("ann", "Secret-1");

    // No stored name has exactly the case asked for, so both values of the flag must lead to the
    // same entry.
    for (int exactFirst : {0, 1}) {
        EXPECT_NE(manager->FindUniverse("Sales", "ORDERS", exactFirst), nullptr);
        EXPECT_EQ(manager->UniverseExists("Sales", "orders", exactFirst), 1);
        // The domain compares exactly.
        EXPECT_EQ(manager->FindUniverse("sales", "Orders", exactFirst), nullptr);
        EXPECT_EQ(manager->FindUniverse("Finance", "Orders", exactFirst), nullptr);
    }
    EXPECT_EQ(manager->FindUniverseLongName("Finance", "Orders"), "");
}

TEST_F(UniverseCache, NullPositionsGiveEmptyAnswers)
{
    // Nobody logs in during this case, so the cache is empty and no right is held. Null positions
    // must give empty values instead of being followed.
    EXPECT_EQ(manager->GetFirstUniverse(), nullptr);
    EXPECT_EQ(manager->GetNextUniverse(nullptr), nullptr);
    EXPECT_EQ(manager->GetUniverseDomain(nullptr), "");
    EXPECT_EQ(manager->GetUniverseName(nullptr), "");
    EXPECT_FALSE(manager->GetUniverseID(nullptr).IsValid());
    EXPECT_EQ(manager->GetUniverseStatus(nullptr), 0);
    EXPECT_EQ(manager->HasRight(106), 0);
    EXPECT_EQ(manager->CanRefresh(), 0);
}

using Rights = ManagerFixture;

TEST_F(Rights, RefreshNeedsRight106AndTheRepositoryModeOrTheUnrestrictedUser)
{
    struct Case {
        const char* user;
        std::vector<long> rights;
        LONG mode;
        int expected;
    };
    // The answer is 1 when the user holds right 106 and either the mode is 1 or the name is the
    // unrestricted one. So ann with 106 is refused in mode 2 and allowed in mode 1, and bob in
    // mode 1 fails for lack of the right.
    const Case cases[] = {
        {"TARN", {105}, 2, 0}, // the unrestricted user still needs the right
        {"TARN", {106}, 2, 1},
        {"ann", {106}, 2, 0},
        {"ann", {106}, 1, 1},
        {"bob", {}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " mode " + std::to_string(c.mode));
        // TARN and ann come up twice, and the second time the user exists already, so only the
        // rights are granted.
        if (!server::UserExists(c.user))
            home.addUser(c.user, "Secret-1", c.rights);
        else
            server::GrantRights(c.user, c.rights);
        StoreAutoLogin(c.user, "Secret-1", c.mode);
        // The same manager logs in again for each row, so CanRefresh must follow the latest login
        // and not an earlier one.
        ASSERT_EQ(manager->Login(1), 0);
        EXPECT_EQ(manager->CanRefresh(), c.expected);
    }
}

TEST_F(Rights, TheUnrestrictedUserIsAMachineSetting)
{
    EXPECT_EQ(LXGetUnrestrictedRefreshUser(), "TARN");
    // The name changes within the case without a restart, so the setting cannot be read just once
    // and kept.
    MachineGeneral()->SetStringValue("Unrestricted Refresh User", "batch");
    EXPECT_EQ(LXGetUnrestrictedRefreshUser(), "batch");

    home.addUser("batch", "Secret-1", {106});
    // Mode 2 refused ann above, so the 1 here comes from the name "batch" matching the setting.
    StoreAutoLogin("batch", "Secret-1", 2);
    ASSERT_EQ(manager->Login(1), 0);
    EXPECT_EQ(manager->CanRefresh(), 1);
}

using DomainChoice = UniverseFixture;

TEST_F(DomainChoice, ASharedAndAPersonalUniverseOfOneNameChooseTheSharedOne)
{
    AddUsers();
    home.addSalesUniverse("Sales", "Orders", {"ann"});
    home.addPersonalUniverse("ann", "orders");
    LoginAs("ann", "Secret-1");

    // The old content shows that the domain is written on success and emptied when nothing is
    // found.
    MVString domain = "stale";
    // Case is ignored, so "ORDERS" matches both universes. The personal one gives way, a single
    // shared one is left, and no dialog is needed.
    EXPECT_EQ(manager->ChooseDomain("ORDERS", domain, 0), 0);
    EXPECT_EQ(domain, "Sales");
    EXPECT_TRUE(script.DialogTemplates().empty());
    EXPECT_EQ(manager->ChooseDomain("Nothing", domain, 1), 608);
    EXPECT_EQ(domain, "");
}

TEST_F(DomainChoice, QuietModeTakesTheDomainLastInTheManagersList)
{
    // Quiet mode must not ask, so ChooseDomain has to settle on one of the two shared universes by
    // itself.
    UserGeneral()->SetLongValue("Display Error Messages", 0);
    AddUsers();
    home.addSalesUniverse("Sales", "Orders", {"ann"});
    home.addSalesUniverse("Archive", "Orders", {"ann"});
    home.addPersonalUniverse("ann", "Orders");
    LoginAs("ann", "Secret-1");

    MVString domain;
    EXPECT_EQ(manager->ChooseDomain("Orders", domain, 1), 0);
    // Archive was added after Sales and therefore stands before it in the cache's reversed order.
    // The personal universe was added later still but does not count beside shared ones.
    EXPECT_EQ(domain, "Archive");
    EXPECT_TRUE(script.DialogTemplates().empty());
}

TEST_F(DomainChoice, OtherwiseTheUserChoosesInTheDialog)
{
    AddUsers();
    home.addSalesUniverse("Sales", "Orders", {"ann"});
    home.addSalesUniverse("Archive", "Orders", {"ann"});
    LoginAs("ann", "Secret-1");

    // Rows come last universe first: Archive, then Sales.
    script.SelectIndex(4587, 1310, 1).Click(4587, 1);
    MVString domain;
    EXPECT_EQ(manager->ChooseDomain("Orders", domain, 1), 0);
    EXPECT_EQ(domain, "Sales");

    // Closing the dialog gives -1 and empties the domain, so "Sales" from the call before does not
    // remain.
    script.Step(MVDialogStep::Close(4587));
    EXPECT_EQ(manager->ChooseDomain("Orders", domain, 1), -1);
    EXPECT_EQ(domain, "");
}

TEST(NameCleaning, TrimsBlanksAndReplacesWhatNamesCannotHold)
{
    // A result of 1 means the name was usable apart from blanks around it; 0 means a character was
    // replaced or nothing but blanks was given. With store 0 the name itself is left alone.
    struct Case {
        const char* name;
        bool query;
        int store;
        const char* after;
        int result;
    };
    // Trimming alone is no fault: "  Sales " gives 1 and is stored as "Sales". A leading "=" or
    // "@" becomes "_" and gives 0. Query names also lose the characters a file name cannot hold,
    // wherever they stand, while accented letters stay. A blank name gives 0 and is not shortened.
    const Case cases[] = {
        {"  =Sales  ", false, 1, "_Sales", 0},
        {"@Sales", false, 1, "_Sales", 0},
        {"Sales", false, 1, "Sales", 1},
        {"  Sales ", false, 1, "Sales", 1},
        {"  Sales ", false, 0, "  Sales ", 1},
        {"    ", false, 1, "    ", 0},
        {"", false, 1, "", 0},
        {"a/b", true, 1, "a_b", 0},
        {"a\\b*c?d:e>f<g\"h|i", true, 1, "a_b_c_d_e_f_g_h_i", 0},
        {" =q ", true, 1, "_q", 0},
        {"plain query", true, 1, "plain query", 1},
        {"Ventes é/ü", true, 1, "Ventes é_ü", 0},
    };
    for (const Case& c : cases) {
        MVString name = c.name;
        int result = c.query ? LXManager::NormalizeQueryName(name, c.store) : LXManager::NormalizeName(name, c.store);
        EXPECT_EQ(result, c.result) << "'" << c.name << "'";
        EXPECT_EQ(name, c.after) << "'" << c.name << "'";
    }
}

using UniverseByKey = UniverseFixture;

TEST_F(UniverseByKey, OpensTheFirstUniverseOfTheNameAndFindsItsItems)
{
    AddUsers();
    std::int64_t id = home.addSalesUniverse("Sales", "Orders", {"ann"});
    LoginAs("ann", "Secret-1");

    MVUniverse* universe = nullptr;
    MVUniqueUniverseID found;
    // The key differs from the stored name in case and is still found; the identifier must belong
    // to the universe added above.
    ASSERT_EQ(FindUniverseByKey(client, "orders", universe, found), 1);
    ASSERT_NE(universe, nullptr);
    EXPECT_EQ(found.GetUniverseNumber(), id);

    // -5 is neither a valid number nor the -1 of a failed search, so the later check for 0 or more
    // shows that the number was really written.
    int number = -5;
    EXPECT_EQ(LXManager::FindUniverseItem(universe, "No such object", number), -1);
    EXPECT_EQ(LXManager::FindUniverseItem(universe, "City", number), 0);
    EXPECT_GE(number, 0);
    // The caller owns the universe that was opened. The calls below reuse the variable for output
    // only, and nothing reads it after them.
    delete universe;

    EXPECT_EQ(FindUniverseByKey(client, "Nothing", universe, found), 0);
    EXPECT_EQ(FindUniverseByKey(nullptr, "orders", universe, found), 0);
}

TEST(UniverseItem, TheIdentifierListGoesBackOnEveryPath)
{
    CountingUniverse universe;
    int number = -1;
    // The walk meets 11, then 99 without an item, then 12, whose name matches. The number 7 is the
    // one GetItemNumber gives for 12.
    EXPECT_EQ(LXManager::FindUniverseItem(&universe, "Revenue", number), 0);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(LXManager::FindUniverseItem(&universe, "Missing", number), -1);
    // A failed search leaves the caller's number as it was.
    EXPECT_EQ(number, 7);
    // One call found its item and one did not, so the counts cover both ways out of the search.
    EXPECT_EQ(universe.handedOut, 2);
    EXPECT_EQ(universe.givenBack, 2);
}

TEST(RequestHeader, TakesTheUniverseKeyAndTitleBeforeTheEnd)
{
    // Fields are parted by this character and known by their first one: "$" for the universe key,
    // a quotation mark for the title, "&" for the end.
    const std::string sep = "\x1F";
    // Long enough to push the key more than 700 bytes into the file, so that a reader which stops
    // after its first piece would miss it.
    const std::string padding(700, 'x');
    struct Case {
        const char* name;
        std::string content;
        const char* key;
        const char* title;
    };
    // An empty title, or one after the "&", leaves the old title standing. "A\x1E" and "B" are
    // separate literals because B is a hex digit and would otherwise be read as part of the
    // escape.
    const Case cases[] = {
        {"both", "REQ31" + sep + "$Orders" + sep + "\"Monthly sales" + sep + "RCustomer" + sep + "&", "Orders",
         "Monthly sales"},
        {"title first, parts kept", "REQ31" + sep + "\"A\x1E" "B" + sep + "$Ledger" + sep + "&", "Ledger", "A\x1E" "B"},
        {"empty title", "REQ31" + sep + "$Orders" + sep + "\"" + sep + "&", "Orders", "old title"},
        {"title after the end", "REQ31" + sep + "$Orders" + sep + "&" + sep + "\"Late", "Orders", "old title"},
        {"no fields", "REQ31", "old key", "old title"},
        {"past the first piece", "REQ31" + sep + "R" + padding + sep + "$Far" + sep + "&", "Far", "old title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "header.REQ";
        // The stream is a temporary and closes at the end of this statement, so the content is
        // complete before the descriptor is opened.
        std::ofstream(path, std::ios::binary) << c.content;
        MVFileDescriptor* file = MVFileManager::Instance()->GetFileDescriptor(path.c_str());
        ASSERT_NE(file, nullptr);
        // Both start with a known text, since a field the header lacks must leave its variable
        // unchanged. The result is 1 even then, as "no fields" shows.
        MVString key = "old key";
        MVString title = "old title";
        EXPECT_EQ(ReadRequestHeader(file, key, title), 1);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(title, c.title);
        // The descriptor goes back before the file is removed, and the next row writes the same
        // path anew.
        MVFileManager::Instance()->DestroyFileDescriptor(file);
        std::filesystem::remove(path);
    }
    MVString key, title;
    // Only the lack of a descriptor gives 0 among these cases.
    EXPECT_EQ(ReadRequestHeader(nullptr, key, title), 0);
}
