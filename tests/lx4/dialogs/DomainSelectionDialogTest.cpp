// The domain selection dialog played by the scripted driver: its rows and columns,
// the state texts, the first row selected, and the domain that OK keeps.
#include "lx4/dialogs/DomainSelectionDialog.h"

#include "support/DialogScript.h"

#include <lathe/MVUniverseInfo.h>
#include <plinth/MVModule.h>
#include <wrench/MVTools.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps what the list and the OK button showed when the dialog ended.
class DomainDialogProbe : public LXDomainSelectionDialog {
public:
    using LXDomainSelectionDialog::LXDomainSelectionDialog;

    // The controls are read before the base class ends the dialog, and copied as plain strings so
    // that the tests can compare them after RunModal.
    void OnTerminate() override
    {
        auto* list = static_cast<MVColumnList*>(FindControl(1310));
        // The check of list in the loop condition makes a missing list give no columns and no
        // rows. Each column becomes title and width, such as the title followed by ":40".
        for (int c = 0; list && c < list->GetColumnCount(); ++c)
            columns.push_back(list->GetColumnTitle(c).str() + ":" + std::to_string(list->GetColumnWidth(c)));
        for (long r = 0; list && r < list->GetRowCount(); ++r) {
            std::string row;
            // The bar goes before each cell except the first, so an empty last cell leaves a bar
            // at the end: "Order book|Sales|Orders|".
            for (int c = 0; c < list->GetColumnCount(); ++c)
                row += (c ? "|" : "") + list->GetRowText(r, c).str();
            rows.push_back(row);
        }
        // -2 means that the list itself was not found, which keeps that case apart from a row
        // number.
        selected = list ? list->GetSelectedRow() : -2;
        MVControl* ok = FindControl(1);
        okEnabled = ok && ok->IsEnabled();
        LXDomainSelectionDialog::OnTerminate();
    }

    std::vector<std::string> columns;
    std::vector<std::string> rows;
    long selected = -2;
    bool okEnabled = false;
};

class DomainSelection : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TRUE == MVLoadModule("lx4res", &m_module[0], &m_module[1])); }
    void TearDown() override
    {
        // The fixture owns the infos through m_infos; universes holds the same pointers for the
        // dialog and does not delete them. The dialogs are locals of the test bodies and are gone
        // by now.
        for (MVUniverseInfo* info : m_infos)
            delete info;
        MVUnloadModule(m_module[0], m_module[1]);
    }

    void Add(const char* domain, const char* name, const char* longName, int state)
    {
        // The number is taken before the push, so the first universe gets 1 and the second 2, and
        // no two ids in a test are equal.
        auto* info = new MVUniverseInfo(MVUniqueUniverseID(1, (LONG)m_infos.size() + 1), domain, name, longName, "",
                                        state);
        m_infos.push_back(info);
        universes.AddTail(info);
    }

    DialogScript script;
    MVObList universes;

private:
    std::vector<MVUniverseInfo*> m_infos;
    void* m_module[2] = {};
};

} // namespace

TEST_F(DomainSelection, ShowsOneRowPerUniverseAndKeepsTheChosenDomain)
{
    Add("Sales", "Orders", "Order book", 0);
    Add("Archive", "Orders", "Old orders", 7);
    // Row indexes start at 0, so 1 picks "Old orders". Both universes are named "Orders", so only
    // the domain tells which row was kept.
    script.SelectIndex(4587, 1310, 1).Click(4587, 1);

    DomainDialogProbe dialog(universes);
    EXPECT_EQ(dialog.RunModal(), 1);
    EXPECT_EQ(dialog.GetDomain(), "Archive");
    EXPECT_EQ(dialog.columns,
              (std::vector<std::string>{MVLoadResourceString(4675).str() + ":40", MVLoadResourceString(4676).str() + ":20",
                                        MVLoadResourceString(4677).str() + ":20", MVLoadResourceString(4678).str() + ":20"}));
    // A state outside 0 to 5 shows the text for any other state.
    EXPECT_EQ(dialog.rows, (std::vector<std::string>{"Order book|Sales|Orders|",
                                                     "Old orders|Archive|Orders|" + MVLoadResourceString(4674).str()}));
    EXPECT_TRUE(dialog.okEnabled);
    EXPECT_EQ(script.DialogTemplates(), (std::vector<unsigned long>{4587}));
}

TEST_F(DomainSelection, TheFirstRowIsSelectedFromTheStart)
{
    Add("Sales", "Orders", "Order book", 3);
    Add("Archive", "Orders", "Old orders", 1);
    // No row is selected by the script: OK has to work on the selection the dialog made itself.
    script.Click(4587, 1);

    DomainDialogProbe dialog(universes);
    EXPECT_EQ(dialog.RunModal(), 1);
    EXPECT_EQ(dialog.GetDomain(), "Sales");
    EXPECT_EQ(dialog.selected, 0);
    EXPECT_EQ(dialog.rows[0], "Order book|Sales|Orders|" + MVLoadResourceString(4670).str());
}

TEST_F(DomainSelection, ClosingTheDialogIsNotOK)
{
    Add("Sales", "Orders", "Order book", 0);
    Add("Archive", "Orders", "Old orders", 0);
    // The step closes the frame without pressing a button, so the test asks only that the result
    // is not that of OK.
    script.Step(MVDialogStep::Close(4587));
    DomainDialogProbe dialog(universes);
    EXPECT_NE(dialog.RunModal(), 1);
}

TEST(DomainStateText, EachStateHasItsString)
{
    void* module[2] = {};
    ASSERT_TRUE(TRUE == MVLoadModule("lx4res", &module[0], &module[1]));
    // The ids do not simply count up with the state: 1 to 3 give 4668 to 4670, but 4 gives 4673
    // and 5 gives 4671. Values on either side of the range, 6 and -1, share 4674, while 0 has an
    // empty text.
    const std::pair<int, unsigned long> cases[] = {{1, 4668}, {2, 4669}, {3, 4670}, {4, 4673},
                                                   {5, 4671}, {6, 4674}, {-1, 4674}};
    EXPECT_EQ(LXDomainSelectionDialog::StateText(0), "");
    for (auto [state, id] : cases)
        EXPECT_EQ(LXDomainSelectionDialog::StateText(state), MVLoadResourceString(id)) << "state " << state;
    MVUnloadModule(module[0], module[1]);
}
