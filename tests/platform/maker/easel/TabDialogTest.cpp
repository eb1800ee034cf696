// Tab dialogs: tabs initialised only when first shown, the closing id told to every
// tab, a tab that fails to initialise left out.
#include "TestModule.h"
#include "support/DialogScript.h"

#include <easel/TabDialog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks when the tabs of a dialog are initialised and told that it closes. Each ProbeTab writes
// its calls to this shared list, so one comparison covers the order across tabs. ProbeTabDialog
// inserts its three tabs in OnInit, and a run then initialises a tab when it is first shown, while
// the closing id goes to the inserted tabs whether they were shown or not. The list outlives a
// test, so the fixture clears it before the next one.
std::vector<std::string> g_events;

class ProbeTab : public MVTab {
public:
    ProbeTab(MVTabDialog* owner, unsigned short templateId, unsigned short checkId, const char* name)
        : MVTab(nullptr, owner), m_checkId(checkId), m_name(name)
    {
        SetDialogTemplate(templateId);
        SetTitle(name);
    }
    bool failInit = false;
    MVBool OnInit() override
    {
        // Written before the bind, so an attempt that fails leaves an entry too.
        g_events.push_back(std::string("init ") + m_name);
        MVCheckBox* check;
        // Fails on request, or when the tab's template has no check box with this id.
        return !failInit && BindCheckBox(check, m_checkId);
    }
    void OnAction(unsigned short action) override
    {
        g_events.push_back(std::string("action ") + m_name + " " + std::to_string(action));
    }
    MVBool OnControlNotification(MVControlNotification& n) override
    {
        g_events.push_back(std::string("notify ") + m_name + " " + std::to_string(n.GetControlID()));
        return TRUE;
    }

private:
    unsigned short m_checkId;
    const char* m_name;
};

// A frame-only tab dialog with three tabs, ending as the framework does by default.
class ProbeTabDialog : public MVTabDialog {
public:
    // The tabs are members, so they are built after the MVTabDialog part they are handed and
    // destroyed before it. C asks for control 2999, but template 7202 holds 2201, so its
    // initialisation fails if it is ever shown.
    ProbeTabDialog()
        : MVTabDialog("Options", TRUE, nullptr, nullptr, 0, TRUE, 0), a(this, 7200, 2001, "A"),
          b(this, 7201, 2101, "B"), c(this, 7202, 2999, "C")
    {
    }
    ProbeTab a, b, c;
    MVTab* first = nullptr;
    MVBool OnInit() override
    {
        MVPushButton *ok, *cancel, *help;
        if (!BindPushButton(ok, 1) || !BindPushButton(cancel, 2) || !BindPushButton(help, 57670))
            return FALSE;
        a.Insert();
        b.Insert();
        c.Insert();
        // Chosen after the tabs are inserted; with no choice, the run opens on A, the first one
        // inserted.
        if (first)
            SetCurrentTab(first);
        return TRUE;
    }
};

class TabDialogTest : public ::testing::Test {
protected:
    TestModule module{kTestScript};
    DialogScript script;
    void SetUp() override
    {
        ASSERT_TRUE(module.Loaded());
        g_events.clear();
    }
};

TEST_F(TabDialogTest, OnlyTheCurrentTabIsInitialisedUntilAnotherIsShown)
{
    // Steps name the template of a tab, not of the dialog. Tab(7201) brings up B, which is
    // initialised at that moment, and the click on OK made there ends the whole dialog. C gets its
    // action although it was not initialised.
    script.Check(7200, 2001, true).Tab(7201).Check(7201, 2101, true).Click(7201, 1);
    ProbeTabDialog d;
    EXPECT_EQ(d.RunModal(), 1);
    EXPECT_EQ(g_events, (std::vector<std::string>{"init A", "notify A 2001", "init B", "notify B 2101",
                                                   "action A 1", "action B 1", "action C 1"}));
    EXPECT_FALSE(d.c.IsInitialized());
}

TEST_F(TabDialogTest, ChosenCurrentTabOpensFirstAndCancelReachesEveryTab)
{
    script.Click(7201, 2);
    ProbeTabDialog d;
    d.first = &d.b;
    EXPECT_EQ(d.RunModal(), 2);
    // A has no init entry: opening on B means A is not set up first and then left.
    EXPECT_EQ(g_events, (std::vector<std::string>{"init B", "action A 2", "action B 2", "action C 2"}));
}

TEST_F(TabDialogTest, TabThatFailsToInitialiseIsNotShown)
{
    // No click follows. The switch to C fails, which is reported and cancels the run with 2, and A
    // is still the current tab.
    script.Tab(7202);
    ProbeTabDialog d;
    EXPECT_EQ(d.RunModal(), 2);
    EXPECT_FALSE(d.c.IsAvailable());
    EXPECT_EQ(d.GetCurrentTab(), &d.a);
    EXPECT_EQ(script.TakeFailures().size(), 1u);
    std::vector<unsigned long> tabsShown;
    for (const MVShownEntry& e : script.Shown())
        if (e.kind == MVShownEntry::Kind::Tab)
            tabsShown.push_back(e.id);
    EXPECT_EQ(tabsShown, (std::vector<unsigned long>{7200}));
}

TEST_F(TabDialogTest, DeletedTabLeavesItsDialog)
{
    ProbeTabDialog d;
    auto* extra = new ProbeTab(&d, 7201, 2101, "X");
    extra->Insert();
    // The dialog was not run, so OnInit has not inserted A, B and C, and the extra tab is the sole
    // one counted.
    EXPECT_EQ(d.GetTabCount(), 1);
    delete extra;
    EXPECT_EQ(d.GetTabCount(), 0);
}

} // namespace
