// The universe selection dialog played by the scripted driver over a logged-in
// manager: the user's universes listed from a refreshed cache, the query-name check
// as it is typed, the cleaned name and the comment kept on OK, the numbered proposal,
// the default universe, and an empty cache.
#include "lx4/dialogs/UniverseSelectionDialog.h"
#include "lx4/settings/LXOptions.h"

#include "../addin/ManagerFixture.h"

#include <easel/Controls.h>
#include <wrench/MVTools.h>

#include <string>
#include <vector>

namespace {

enum : unsigned short { kTemplate = 4501, kList = 1003, kName = 1009, kComment = 1011 };

// Keeps what the dialog showed when it ended.
class UniverseProbe : public LXUniverseSelectionDialog {
public:
    using LXUniverseSelectionDialog::LXUniverseSelectionDialog;

    // The controls are read before the dialog's own OnTerminate runs, and copied into plain
    // members, so the tests can look at them after RunModal has returned.
    void OnTerminate() override
    {
        auto* list = static_cast<MVColumnList*>(FindControl(kList));
        // A column is kept as title and width, such as text 4675 followed by ":40". A row is kept
        // as its cells joined by "|", with the bar put before every cell but the first.
        for (int c = 0; c < list->GetColumnCount(); ++c)
            columns.push_back(list->GetColumnTitle(c).str() + ":" + std::to_string(list->GetColumnWidth(c)));
        for (long r = 0; r < list->GetRowCount(); ++r) {
            std::string row;
            for (int c = 0; c < list->GetColumnCount(); ++c)
                row += (c ? "|" : "") + list->GetRowText(r, c).str();
            rows.push_back(row);
        }
        // A negative row means that nothing is selected. It is kept as an empty string instead of
        // being used as an index.
        selected = list->GetSelectedRow() >= 0 ? list->GetRowText(list->GetSelectedRow(), 0).str() : "";
        name = FindControl(kName)->Text();
        description = FindControl(1006)->Text();
        okEnabled = FindControl(1)->IsEnabled() != 0;
        nameEnabled = FindControl(kName)->IsEnabled() != 0;
        commentEnabled = FindControl(kComment)->IsEnabled() != 0;
        defaultButton = GetDefaultPushButton();
        focus = GetFocusId();
        LXUniverseSelectionDialog::OnTerminate();
    }

    std::vector<std::string> columns;
    std::vector<std::string> rows;
    std::string selected;
    std::string name;
    std::string description;
    bool okEnabled = false;
    bool nameEnabled = false;
    bool commentEnabled = false;
    unsigned short defaultButton = 0;
    unsigned short focus = 0;
};

std::string Text(unsigned long id) { return MVLoadResourceString(id).str(); }

// The number that ends a proposed query name.
unsigned long ProposalNumber(const std::string& proposed)
{
    // The proposed name is text 4702 followed by the number, so cutting off the prefix leaves the
    // digits. Without digits there, stoul throws and the test fails.
    const std::string prefix = Text(4702);
    EXPECT_EQ(proposed.compare(0, prefix.size(), prefix), 0) << proposed;
    return std::stoul(proposed.substr(prefix.size()));
}

} // namespace

class UniverseSelection : public ManagerFixture {
protected:
    // Creates the users but does not log in. Each test first adds the universes it needs and then
    // logs in itself.
    void SetUp() override
    {
        ManagerFixture::SetUp();
        if (HasFatalFailure())
            return;
        home.addUser("ann", "Secret-1", server::AllRights());
        home.addUser("bob", "Secret-2");
    }

    UniverseProbe* Make(LXOptions* options = nullptr)
    {
        // The fixture owns the probe, and a new one replaces the last. A pointer from an earlier
        // call is therefore invalid after the next one, so results must be read before then.
        m_probe = std::make_unique<UniverseProbe>(options, manager->GetUniverseManager(), client);
        return m_probe.get();
    }

private:
    std::unique_ptr<UniverseProbe> m_probe;
};

// The listing must leave out the universe that belongs to bob alone and show the ledger first,
// although the order book was added before it. After OK the getters are compared with the row
// chosen and the text typed.
TEST_F(UniverseSelection, ListsTheUsersUniversesAndKeepsTheChoiceOnOK)
{
    home.addSalesUniverse("Sales", "Orders", {"ann"}, 5, "Order book");
    home.addSalesUniverse("Finance", "Hidden", {"bob"});
    LoginAs("ann", "Secret-1");
    // Added after the login: the dialog rebuilds the cache when it opens.
    home.addSalesUniverse("Finance", "Ledger", {"ann"}, 4, "General ledger");

    UniverseProbe* dialog = Make();
    script.Select(kTemplate, kList, "Order book").Type(kTemplate, kComment, "Monthly orders").Click(kTemplate, 1);
    ASSERT_EQ(dialog->RunModal(), 1);

    EXPECT_EQ(dialog->columns, (std::vector<std::string>{Text(4675) + ":40", Text(4676) + ":20",
                                                         Text(4677) + ":20", Text(4678) + ":20"}));
    // The last column differs with the number given when the universe was added: 4 for the ledger
    // shows text 4673, 5 for the order book shows text 4671.
    EXPECT_EQ(dialog->rows, (std::vector<std::string>{"General ledger|Finance|Ledger|" + Text(4673),
                                                      "Order book|Sales|Orders|" + Text(4671)}));
    EXPECT_EQ(dialog->description, "Orders of Sales");

    MVUniqueUniverseID id;
    ASSERT_EQ(dialog->GetUniverseID(id), 0);
    EXPECT_TRUE(id == manager->GetUniverseID(manager->FindUniverse("Sales", "Orders", 1)));
    MVString name, comment;
    EXPECT_EQ(dialog->GetQueryName(name), 0);
    // The proposed name was left untouched, so cleaning it on OK changes nothing and the getter
    // gives what the control showed.
    EXPECT_EQ(name.str(), dialog->name);
    EXPECT_EQ(dialog->GetQueryComment(comment), 0);
    EXPECT_EQ(comment, "Monthly orders");
}

TEST_F(UniverseSelection, QueryNameIsCheckedAsItIsTyped)
{
    home.addSalesUniverse("Sales", "Orders", {"ann"});
    LoginAs("ann", "Secret-1");
    struct Case {
        const char* typed;
        bool accepted;
    };
    const Case cases[] = {
        {"Orders", true},  {"  Orders  ", true}, {"", false},     {"   ", false},   {"=Orders", false},
        {"@Orders", false}, {"Why?", false},      {"a/b", false},  {"a\\b", false},  {"x:y", false},
        {"a*b", false},    {"<a>", false},        {"\"a\"", false}, {"a|b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"");
        UniverseProbe* dialog = Make();
        script.Type(kTemplate, kName, c.typed).Click(kTemplate, 2);
        ASSERT_EQ(dialog->RunModal(), 2);
        EXPECT_EQ(dialog->okEnabled, c.accepted);
        // When the name is refused, button 2 becomes the default in place of the greyed OK.
        EXPECT_EQ(dialog->defaultButton, c.accepted ? 1 : 2);
        // The comment box depends on whether anything was typed, not on whether the name is good:
        // three spaces grey OK but leave the comment enabled, while an empty name disables both.
        EXPECT_EQ(dialog->commentEnabled, c.typed[0] != '\0');
    }
}

TEST_F(UniverseSelection, NameIsTrimmedOnOK)
{
    home.addSalesUniverse("Sales", "Orders", {"ann"});
    LoginAs("ann", "Secret-1");
    UniverseProbe* dialog = Make();
    // Just the outer spaces go. The one inside "Orders 2024" has to survive.
    script.Type(kTemplate, kName, "  Orders 2024  ").Click(kTemplate, 1);
    ASSERT_EQ(dialog->RunModal(), 1);
    MVString name;
    dialog->GetQueryName(name);
    EXPECT_EQ(name, "Orders 2024");
}

TEST_F(UniverseSelection, OnlyOKTakesTheNextQueryNumber)
{
    home.addSalesUniverse("Sales", "Orders", {"ann"});
    LoginAs("ann", "Secret-1");
    // Opens a dialog, leaves it by the given button and returns the number it had proposed.
    auto proposal = [&](unsigned short button) {
        UniverseProbe* dialog = Make();
        script.Click(kTemplate, button);
        EXPECT_EQ(dialog->RunModal(), button);
        return ProposalNumber(dialog->name);
    };
    // If the first proposal is n, cancelling twice and then pressing OK all see n, because a
    // cancelled dialog gives its number back unused. The dialog after the OK sees n + 1.
    unsigned long first = proposal(2);
    EXPECT_EQ(proposal(2), first);
    EXPECT_EQ(proposal(1), first);
    EXPECT_EQ(proposal(2), first + 1);
    // The comment is proposed too.
    UniverseProbe* dialog = Make();
    script.Click(kTemplate, 1);
    ASSERT_EQ(dialog->RunModal(), 1);
    MVString comment;
    dialog->GetQueryComment(comment);
    EXPECT_EQ(comment.str(), Text(4703));
}

TEST_F(UniverseSelection, DefaultUniverseDecidesTheStartingRow)
{
    home.addSalesUniverse("Sales", "Orders", {"ann"}, 0, "Order book");
    home.addSalesUniverse("Finance", "Ledger", {"ann"}, 0, "General ledger");
    LoginAs("ann", "Secret-1");
    // The cache lists the ledger first.
    struct Case {
        bool options;
        bool useDefault;
        const char* defaultName;
        const char* selected;
        unsigned short focus;
    };
    // Without options, or with the default switched off, the first row is selected and the list
    // has the focus, even if a default name is set. With the default switched on the focus goes to
    // the name. An unknown default such as "Gone away" falls back to the first row but keeps that
    // focus.
    const Case cases[] = {
        {false, false, "", "General ledger", kList},
        {true, false, "Order book", "General ledger", kList},
        {true, true, "Order book", "Order book", kName},
        {true, true, "Gone away", "General ledger", kName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaultName);
        LXOptions options(nullptr, FALSE);
        options.SetDataUseDefaultUniverse(c.useDefault ? TRUE : FALSE);
        options.SetDataDefaultUniverseName(c.defaultName);
        UniverseProbe* dialog = Make(c.options ? &options : nullptr);
        script.Click(kTemplate, 2);
        ASSERT_EQ(dialog->RunModal(), 2);
        EXPECT_EQ(dialog->selected, c.selected);
        EXPECT_EQ(dialog->focus, c.focus);
    }
}

// No universe is added before the login, so the list has no rows. OK, name and comment are all
// disabled, and the dialog can still be left by button 2.
TEST_F(UniverseSelection, EmptyCacheLeavesNothingToChoose)
{
    LoginAs("ann", "Secret-1");
    UniverseProbe* dialog = Make();
    script.Click(kTemplate, 2);
    ASSERT_EQ(dialog->RunModal(), 2);
    EXPECT_TRUE(dialog->rows.empty());
    EXPECT_FALSE(dialog->okEnabled);
    EXPECT_FALSE(dialog->nameEnabled);
    EXPECT_FALSE(dialog->commentEnabled);
    EXPECT_EQ(dialog->defaultButton, 2);
    MVUniqueUniverseID id;
    // With no universe chosen the getter reports 6 instead of 0, and the query name stays empty.
    EXPECT_EQ(dialog->GetUniverseID(id), 6);
    MVString name;
    dialog->GetQueryName(name);
    EXPECT_TRUE(name.IsEmpty());
}
