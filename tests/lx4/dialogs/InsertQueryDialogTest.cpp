// The insert-query dialog played by the scripted driver over a logged-in manager: the
// tree of personal and domain folders built from the stored query files and the
// universe cache, the getters after OK, and the enabling of OK and the actions by
// selection, rights and session mode.
#include "InsertQueryDialogFixture.h"

#include "lx4/excel/RangeStore.h"

using InsertQueryDialog = InsertQueryFixture;

// Builds a query folder with wanted and unwanted entries, picks one query by script, and then
// checks the tree and the getters on the closed dialog, which the fixture still holds.
TEST_F(InsertQueryDialog, TreeShowsOnlyQueriesOfKnownUniversesAndOKGivesTheChoice)
{
    // The Finance universe exists before the login but is given to bob alone. Its absence from the
    // tree therefore comes from ann not having it, although a query file for it lies in the
    // folder.
    home.addUser("bob", "Secret-2");
    home.addSalesUniverse("Finance", "Ledger", {"bob"});
    // Login empties the query folder, so files must be stored after it, and before the dialog
    // runs.
    Login();
    // A personal universe lies directly under the root, a shared one under the folder of its
    // domain.
    Store("Mine/Personal one.lxy");
    Store("Mine/notes.txt");
    Store("Sales/Orders/Monthly.lxy");
    Store("Sales/Orders/Daily.lxy");
    Store("Sales/Ghost/Lost.lxy");   // no such universe
    Store("Sales/Empty/readme.txt"); // no query file
    Store("Finance/Ledger/Hidden.lxy"); // not a universe of the user
    fs::create_directories(Root() / "Void");

    LXQueryListDialog& dialog = Make();
    // Steps name an item by the texts the tree shows, with the long name in brackets and without
    // the file's extension, not by its folder path.
    script.Select(kTemplate, kTree, "Sales\\Orders [Order book]\\Monthly").Radio(kTemplate, kEdit).Click(kTemplate, 1);
    ASSERT_EQ(dialog.RunModal(), 1);

    const std::string personal = Text(4687);
    const std::string mine = "Mine [" + manager->FindUniverseLongName(".", "Mine").str() + "]";
    // Folders that hold no query file give no item, and domain items carry no name of their own.
    // Monthly was stored before Daily, so the order seen here is not the order of storing.
    EXPECT_EQ(TreeLines(Tree()), (std::vector<std::string>{
                                     personal + " #0",
                                     "  " + mine + " #3 (Mine)",
                                     "    Personal one #4 (Personal one)",
                                     "Sales #0",
                                     "  Orders [Order book] #3 (Orders)",
                                     "    Daily #4 (Daily)",
                                     "    Monthly #4 (Monthly)",
                                 }));

    EXPECT_EQ(dialog.GetAction(), kEdit);
    long item = dialog.GetSelectedItem();
    MVString name, universe, domain;
    // The getters start at the query's item: its own name, its parent for the universe, its
    // grandparent for the domain. They give the carried name, "Orders", and not the shown text
    // "Orders [Order book]".
    EXPECT_EQ(dialog.GetQueryName(item, name), 0);
    EXPECT_EQ(dialog.GetUniverseFolder(item, universe), 0);
    EXPECT_EQ(dialog.GetDomainFolder(item, domain), 0);
    EXPECT_EQ(name, "Monthly");
    EXPECT_EQ(universe, "Orders");
    EXPECT_EQ(domain, "Sales");

    long personalQuery = Tree().FindItem(personal + "\\" + mine + "\\Personal one");
    ASSERT_NE(personalQuery, -1);
    EXPECT_EQ(dialog.GetDomainFolder(personalQuery, domain), 0);
    // The personal group shows a resource text but its domain is ".", the same value
    // FindUniverseLongName takes for a personal universe.
    EXPECT_EQ(domain, ".");
    // A universe item has no grandparent, a domain item no parent.
    long universeItem = Tree().GetParentItem(personalQuery);
    EXPECT_EQ(dialog.GetDomainFolder(universeItem, domain), 7);
    EXPECT_EQ(dialog.GetUniverseFolder(Tree().GetParentItem(universeItem), universe), 7);
    // -1 is what GetSelectedItem gives when nothing is selected, and it is answered with 7 like a
    // missing parent.
    EXPECT_EQ(dialog.GetQueryName(-1, name), 7);
}

TEST_F(InsertQueryDialog, EmptyRootOpensWithNothingToChoose)
{
    Login();
    LXQueryListDialog& dialog = Make();
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    EXPECT_EQ(Tree().GetItemCount(), 0);
    // The casts give the list elements one type. Enumerators mixed with plain integers would leave
    // the loop's list without a type to deduce.
    for (unsigned short id : {(unsigned short)1, (unsigned short)kEdit, (unsigned short)kRefresh,
                              (unsigned short)kInsert, (unsigned short)1018})
        EXPECT_FALSE(Enabled(id)) << id;
    // With OK greyed, the default button moves to Cancel, so that Enter still has a button to
    // press.
    EXPECT_EQ(dialog.GetDefaultPushButton(), 2);
    EXPECT_EQ(dialog.GetSelectedItem(), -1);
}

TEST_F(InsertQueryDialog, NoRootLeavesTheTreeEmpty)
{
    Login();
    // Make always passes the manager's folder, so the dialog without a root is built here
    // directly.
    LXQueryListDialog dialog(manager, nullptr);
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    // Without a root, Refresh reports 308 and leaves OK greyed.
    EXPECT_EQ(dialog.Refresh(), 308);
    EXPECT_FALSE(dialog.FindControl(1)->IsEnabled());
}

TEST_F(InsertQueryDialog, WithoutASessionTheDialogDoesNotOpen)
{
    // No login has taken place, so RunModal returns 0 before a template is opened and no script is
    // needed.
    LXQueryListDialog dialog(manager, nullptr);
    EXPECT_EQ(dialog.RunModal(), 0);
    EXPECT_TRUE(script.DialogTemplates().empty());
}

TEST_F(InsertQueryDialog, OKAndActionsFollowTheSelection)
{
    Login();
    Store("Sales/Orders/Monthly.lxy");
    LXQueryListDialog& dialog = Make();
    // OK with a universe item selected does nothing; the dialog goes on to Cancel.
    script.Select(kTemplate, kTree, "Sales\\Orders [Order book]").Click(kTemplate, 2);
    ASSERT_EQ(dialog.RunModal(), 2);
    EXPECT_FALSE(Enabled(1));
    EXPECT_FALSE(Enabled(kEdit));
    EXPECT_FALSE(Enabled(kInsert));
    EXPECT_FALSE(Enabled(kRefresh));
    EXPECT_FALSE(Enabled(1018));
    EXPECT_EQ(dialog.GetDefaultPushButton(), 2);
    EXPECT_FALSE(Tree().IsLabelEditEnabled());

    // Make replaces the dialog the fixture holds, so the reference named dialog must not be used
    // from here on. Tree and Enabled now look at the new one.
    LXQueryListDialog& again = Make();
    script.Select(kTemplate, kTree, "Sales\\Orders [Order book]\\Monthly").Click(kTemplate, 1);
    ASSERT_EQ(again.RunModal(), 1);
    EXPECT_TRUE(Enabled(kEdit));
    EXPECT_TRUE(Enabled(kInsert));
    EXPECT_TRUE(Enabled(kRefresh));
    EXPECT_TRUE(Enabled(1018));
    EXPECT_TRUE(Tree().IsLabelEditEnabled());
    EXPECT_EQ(again.GetDefaultPushButton(), 1);
    // The insert radio is checked from the start.
    EXPECT_EQ(again.GetAction(), kInsert);
}

TEST_F(InsertQueryDialog, OutsideTheRepositoryModeASharedQueryIsOnlyInserted)
{
    Login(2);
    Store("Mine/Own.lxy");
    Store("Sales/Orders/Shared.lxy");
    const std::string mine = "Mine [" + manager->FindUniverseLongName(".", "Mine").str() + "]";
    LXQueryListDialog& dialog = Make();
    // Refresh is first checked on a personal query, where it is allowed. Moving to the shared
    // query must then grey it and also move the check to Insert; greying alone would leave
    // GetAction returning Refresh.
    script.Select(kTemplate, kTree, Text(4687) + "\\" + mine + "\\Own")
        .Radio(kTemplate, kRefresh)
        .Select(kTemplate, kTree, "Sales\\Orders [Order book]\\Shared")
        .Click(kTemplate, 1);
    ASSERT_EQ(dialog.RunModal(), 1);
    EXPECT_FALSE(Enabled(kRefresh));
    EXPECT_TRUE(Checked(kInsert));
    EXPECT_FALSE(Checked(kRefresh));
    EXPECT_EQ(dialog.GetAction(), kInsert);

    // A personal query may still be refreshed.
    LXQueryListDialog& personal = Make();
    script.Select(kTemplate, kTree, Text(4687) + "\\" + mine + "\\Own").Radio(kTemplate, kRefresh).Click(kTemplate, 1);
    ASSERT_EQ(personal.RunModal(), 1);
    EXPECT_TRUE(Enabled(kRefresh));
    EXPECT_EQ(personal.GetAction(), kRefresh);
}

TEST_F(InsertQueryDialog, RightsGreyEditRefreshAndLabelEditing)
{
    // The empty set of rights is the point of this user, as ann has them all. Insert stays enabled
    // and OK still ends the dialog.
    home.addUser("cal", "Secret-3", {});
    home.addSalesUniverse("Sales", "Stock", {"cal"}, 0, "Stock book");
    Login(1, "cal", "Secret-3");
    Store("Sales/Stock/Levels.lxy");
    LXQueryListDialog& dialog = Make();
    script.Select(kTemplate, kTree, "Sales\\Stock [Stock book]\\Levels").Click(kTemplate, 1);
    ASSERT_EQ(dialog.RunModal(), 1);
    EXPECT_FALSE(Enabled(kEdit));
    EXPECT_FALSE(Enabled(kRefresh));
    EXPECT_TRUE(Enabled(kInsert));
    EXPECT_FALSE(Tree().IsLabelEditEnabled());
}

// The insert-query command over the simulated Excel: the query chosen in the dialog is
// refreshed and its result written at the active cell.
class InsertQueryCommand : public InsertQueryFixtureOn<ExcelFixture> {
protected:
    void SetUp() override
    {
        InsertQueryFixtureOn<ExcelFixture>::SetUp();
        // An ASSERT that fails in the base SetUp leaves only that function, so the failure has to
        // be asked for here before going on.
        if (HasFatalFailure())
            return;
        AttachAddin();
        // The range store is static and outlives a test, so ranges of an earlier case are dropped
        // first.
        LXRangeStore::Clear();
        Login();
    }
    void TearDown() override
    {
        // The stored query ranges hold Excel's objects.
        LXRangeStore::Clear();
        InsertQueryFixtureOn<ExcelFixture>::TearDown();
    }
};

TEST_F(InsertQueryCommand, ChosenQueryIsRefreshedIntoTheActiveCell)
{
    MVFileManager* files = MVFileManager::Instance();
    // The query is made by the manager itself, because this test runs it and the placeholder text
    // that Store writes would not do.
    fs::create_directories(Root() / "Sales/Orders");
    MVDirectory* folder = files->CreateDirectory(MVString((Root() / "Sales/Orders").string()), FALSE);
    ASSERT_NE(folder, nullptr);
    MVUniqueUniverseID id = manager->GetUniverseID(manager->FindUniverse("Sales", "Orders", 1));
    ASSERT_EQ(manager->CreateQueryWithParameter(folder, "Countries", 0,
                                                "result Customers.Country\nsort Customers.Country", id, 0),
              0);
    // The query is saved so that the dialog finds its file, and closed so that the command starts
    // with none open. The folder object is given back after that, since the query was created in
    // it.
    ASSERT_EQ(manager->SaveCurrentQuery(), 0);
    ASSERT_EQ(manager->CloseCurrentQuery(1), 0);
    files->DestroyDirectory(folder);

    // The steps are queued before the command, which opens the dialog by itself.
    script.Select(kTemplate, kTree, SalesPath("Countries")).Radio(kTemplate, kRefresh).Click(kTemplate, 1);
    EXPECT_EQ(manager->InsertQuery(), 0);
    // The active cell takes the column's heading and the first sorted country follows below it.
    EXPECT_EQ(excel().Cell("Sheet1!A1").text, "Country");
    EXPECT_EQ(excel().Cell("Sheet1!A2").text, "France");
    EXPECT_EQ(manager->IsQueryOpen(), 0);
}

TEST_F(InsertQueryCommand, CancelInsertsNothing)
{
    Store("Sales/Orders/Countries.lxy");
    script.Click(kTemplate, 2);
    // A cancelled dialog gives 5 where a finished insert gives 0. The placeholder file is enough
    // here, as the query is not run.
    EXPECT_EQ(manager->InsertQuery(), 5);
    EXPECT_EQ(excel().Cell("Sheet1!A1").text, "");
}
