// The Query Director's Update tab: moving a range in the update order (renumbered,
// written on OK), the ends of the list, and cycling a range's update action.
#include "lx4/dialogs/UpdateTab.h"
#include "lx4/dialogs/QueryDirectorDialog.h"

#include "QueryRangeFixture.h"

namespace {

// Ids under which the script and the probe address things: kDialog and kUpdate are templates, the
// rest are controls on the Update tab. The script clicks buttons 1 and 2 of kDialog to end the
// dialog, and RunModal then returns that number; 1 is OK.
enum : unsigned short {
    kDialog = 4513,
    kUpdate = 4512,
    kList = 1186,
    kUp = 1246,
    kDown = 1247,
    kCycle = 1248
};

} // namespace

// Each test queues its whole script first, because RunModal returns only once the dialog has
// ended. What the tab showed is then read from the probe, and what was kept from the store.
class UpdateTab : public QueryRangeFixture {
protected:
    using Probe = EndProbe<LXQueryDirectorDialog>;
    // Each run needs a new probe: itemTexts and itemImages are appended to when the dialog ends,
    // so a probe run twice would hold the list twice.
    std::unique_ptr<Probe> Make() {
        return std::make_unique<Probe>(manager->GetSession(), manager->GetQueryDirector(), nullptr);
    }
};

TEST_F(UpdateTab, MovingUpRenumbersTheOrder) {
    DWORD a = Add("Sheet1!B2:C3", "A")->Properties.QueryRef;
    DWORD b = Add("Sheet1!B5:C6", "B")->Properties.QueryRef;
    DWORD c = Add("Sheet1!B8:C9", "C")->Properties.QueryRef;

    // One step up swaps C with its neighbour B, so A, B, C becomes A, C, B. The numbers follow the
    // new positions: A 1, C 2, B 3.
    script.Tab(kUpdate).Select(kUpdate, kList, "C").Click(kUpdate, kUp).Click(kDialog, 1);
    auto dialog = Make();
    EXPECT_EQ(dialog->RunModal(), 1);
    EXPECT_EQ(dialog->itemTexts[kList], (std::vector<std::string>{"A", "C", "B"}));
    // The selection travels with the moved range, so another click would move the same one.
    EXPECT_EQ(dialog->selected[kList], "C");
    EXPECT_EQ(Stored(a).RefreshOrder, 1u);
    EXPECT_EQ(Stored(c).RefreshOrder, 2u);
    EXPECT_EQ(Stored(b).RefreshOrder, 3u);
}

TEST_F(UpdateTab, TheEndsOfTheListCannotMoveFurther) {
    Add("Sheet1!B2:C3", "A");
    Add("Sheet1!B5:C6", "B");
    struct Case {
        const char* item;
        bool up;
        bool down;
    };
    // With two ranges, A is first and can only go down, while B is last and can only go up.
    // Cycling doesn't depend on the position, so it is enabled for both.
    for (Case c : {Case{"A", false, true}, Case{"B", true, false}}) {
        SCOPED_TRACE(c.item);
        script.Tab(kUpdate).Select(kUpdate, kList, c.item).Click(kDialog, 2);
        auto dialog = Make();
        EXPECT_EQ(dialog->RunModal(), 2);
        EXPECT_EQ(dialog->controls[kUpdate][kUp].enabled, c.up);
        EXPECT_EQ(dialog->controls[kUpdate][kDown].enabled, c.down);
        EXPECT_TRUE(dialog->controls[kUpdate][kCycle].enabled);
    }
}

// The action runs 1, 2, 3 and back to 1: A goes from 3 to 1, B from 1 to 2.
TEST_F(UpdateTab, CyclingTheUpdateAction) {
    DWORD refresh = Add("Sheet1!B2:C3", "A", 3)->Properties.QueryRef;
    DWORD skip = Add("Sheet1!B5:C6", "B", 1)->Properties.QueryRef;

    // Activating an item cycles like the button.
    script.Tab(kUpdate)
        .Activate(kUpdate, kList, "A")
        .Select(kUpdate, kList, "B")
        .Click(kUpdate, kCycle)
        .Click(kDialog, 2);
    auto dialog = Make();
    EXPECT_EQ(dialog->RunModal(), 2);
    // The dialog ended with 2, not OK, yet the records in memory have changed: cycling acts on
    // them at once.
    EXPECT_EQ(Find(refresh)->Properties.Action, 1);
    EXPECT_EQ(Find(skip)->Properties.Action, 2);
    // The image follows the new action: 7 for action 1, 8 for action 2.
    EXPECT_EQ(dialog->itemImages[kList], (std::vector<int>{7, 8}));
}

TEST_F(UpdateTab, ARangeOnAHiddenSheetIsNotActivated) {
    ASSERT_TRUE(excel().AddSheet("Hidden"));
    Add("Sheet1!B2:C3", "A");
    Add("Hidden!B2:C3", "H");
    ASSERT_TRUE(excel().SetSheetVisible("Hidden", false));
    ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
    // The selected cell lies in A's range, which makes A the range the dialog opens on.
    ASSERT_TRUE(excel().Select("Sheet1!B2"));

    script.Tab(kUpdate).Select(kUpdate, kList, "H").Click(kDialog, 2);
    auto dialog = Make();
    EXPECT_EQ(dialog->RunModal(), 2);
    EXPECT_EQ(excel().ActiveSheetName(), "Sheet1");
    // The Definition tab keeps the range it opened on.
    EXPECT_EQ(dialog->selected[1172], "A");
}

class UpdateTabRestricted : public RestrictedRangeFixture {};

TEST_F(UpdateTabRestricted, ListButtonsStayDisabled) {
    Add("Sheet1!B2:C3", "A");
    Add("Sheet1!B5:C6", "B");
    // B is last in the list, where a user with the right has the up and cycle buttons enabled, so
    // here it is the missing right that disables them.
    script.Tab(kUpdate).Select(kUpdate, kList, "B").Click(kDialog, 2);
    EndProbe<LXQueryDirectorDialog> dialog(manager->GetSession(), manager->GetQueryDirector(), nullptr);
    EXPECT_EQ(dialog.RunModal(), 2);
    auto& controls = dialog.controls[kUpdate];
    EXPECT_FALSE(controls[kUp].enabled);
    EXPECT_FALSE(controls[kDown].enabled);
    EXPECT_FALSE(controls[kCycle].enabled);
    // Button 1181 follows the manager's refresh permission instead of the right to change ranges.
    EXPECT_EQ(controls[1181].enabled, manager->CanRefresh() != 0);
}

TEST_F(UpdateTabRestricted, RenameIsRefused) {
    DWORD a = Add("Sheet1!B2:C3", "A")->Properties.QueryRef;
    script.Tab(kUpdate).SelectIndex(kUpdate, kList, 0).EditLabel(kUpdate, kList, "Top").Click(kDialog, 2);
    EndProbe<LXQueryDirectorDialog> dialog(manager->GetSession(), manager->GetQueryDirector(), nullptr);
    EXPECT_EQ(dialog.RunModal(), 2);
    EXPECT_EQ(dialog.itemTexts[kList][0], "A");
    EXPECT_EQ(Stored(a).Description.str(), "A");
}

TEST_F(UpdateTab, RenamesADescriptionAtOnce) {
    DWORD a = Add("Sheet1!B2:C3", "A")->Properties.QueryRef;
    Add("Sheet1!B5:C6", "B");
    struct Case {
        const char* typed;
        const char* result;
    };
    // The cases build on each other. " =Top " loses its outer spaces and its equals sign becomes
    // an underscore, giving "_Top". "B" is already the other range's description, so the second
    // pass leaves "_Top" in place.
    for (Case c : {Case{" =Top ", "_Top"}, Case{"B", "_Top"}}) {
        SCOPED_TRACE(c.typed);
        script.Tab(kUpdate)
            .SelectIndex(kUpdate, kList, 0)
            .EditLabel(kUpdate, kList, c.typed)
            .Click(kDialog, 2);
        auto dialog = Make();
        EXPECT_EQ(dialog->RunModal(), 2);
        EXPECT_EQ(dialog->itemTexts[kList][0], c.result);
        // The row already holds the new text although the dialog ended with 2: a rename doesn't
        // wait for OK.
        EXPECT_EQ(Stored(a).Description.str(), c.result);
    }
}

// A cycled action is written with the store when the workbook is saved: the host runs
// the add-in's on-save command first, so the action is there when the file is opened again.
TEST_F(UpdateTab, ACycledActionIsKeptThroughSaveAndReopen) {
    DWORD queryRef = Add("Sheet1!B2:C3", "A", 3)->Properties.QueryRef;
    std::string error;
    ASSERT_TRUE(excel().LoadAddIn(std::string(LX4_BINARY_DIR) + "/lib/libLX4.so", &error, false)) << error;

    script.Tab(kUpdate).Select(kUpdate, kList, "A").Click(kUpdate, kCycle).Click(kDialog, 1);
    auto dialog = Make();
    EXPECT_EQ(dialog->RunModal(), 1);
    dialog.reset();
    ASSERT_EQ(Find(queryRef)->Properties.Action, 1);

    const std::string path = (home.path() / "cycled.xlsx").string();
    ASSERT_TRUE(excel().SaveWorkbook("", path, &error)) << error;
    excel().UnloadAddIn();
    LXRangeStore::Clear();
    ASSERT_TRUE(excel().CloseWorkbook("", &error)) << error;
    ASSERT_TRUE(excel().OpenWorkbook(path, &error)) << error;
    // Read after closing and reopening, so the 1 comes from the saved file and not from the record
    // in memory.
    EXPECT_EQ(Stored(queryRef).Action, 1);
    LXRangeStore::Clear();
}

// The save's on-save command meets one failing cell call (each call of the rewrite in
// turn): the workbook is saved all the same, and every range still has its own row with
// its own description when the file is opened again.
TEST_F(UpdateTab, AFailingRewriteAtSaveKeepsEveryRangesRow) {
    const DWORD a = Add("Sheet1!B2:C3", "A", 3, "Zeta")->Properties.QueryRef;
    const DWORD b = Add("Sheet1!E2:F3", "B", 3, "Alpha")->Properties.QueryRef;
    const DWORD c = Add("Sheet1!H2:I3", "C", 3, "Demo")->Properties.QueryRef;
    std::string error;
    const std::string path = (home.path() / "rewrite.xlsx").string();
    ASSERT_TRUE(excel().SaveWorkbook("", path, &error)) << error;
    ASSERT_TRUE(excel().LoadAddIn(std::string(LX4_BINARY_DIR) + "/lib/libLX4.so", &error, false)) << error;
    // Pass nth lets the nth Value call on a Range fail. Each pass works on the file the last one
    // saved, so a row lost once would stay missing.
    for (int nth = 1; nth <= 40; ++nth) {
        SCOPED_TRACE(nth);
        LXRangeStore::Clear();
        try {
            LXRangeStore::Load();
        } catch (CException* e) {
            e->Delete();
            FAIL() << "load";
        }
        ASSERT_NE(Find(a), nullptr);
        // Gives 2, 3, 1, 2 and so on, so the action differs from that of the pass before.
        Find(a)->Properties.Action = nth % 3 + 1;
        excel().FailCall(lx4::excel::ObjectKind::Range, XlDispid::Value, nth);
        ASSERT_TRUE(excel().SaveWorkbook("", "", &error)) << error;
        // A fault the save never reached must not hit the reads below.
        excel().ClearFaults();
        LXRangeStore::Clear();
        ASSERT_TRUE(excel().CloseWorkbook("", &error)) << error;
        ASSERT_TRUE(excel().OpenWorkbook(path, &error)) << error;
        const std::pair<DWORD, const char*> expected[] = {{a, "A"}, {b, "B"}, {c, "C"}};
        for (const auto& [queryRef, description] : expected) {
            try {
                // Only the description is compared, since after a failed rewrite the row may hold
                // the old or the new action.
                EXPECT_EQ(Stored(queryRef).Description.str(), description) << queryRef;
            } catch (CException* e) {
                e->Delete();
                // Doesn't leave the test, so the remaining rows are still checked.
                ADD_FAILURE() << "read " << queryRef;
            }
        }
    }
    // Without a fault the save writes the changed action.
    LXRangeStore::Load();
    ASSERT_NE(Find(a), nullptr);
    // Starts from the stored action, as the passes may have left any of the three; the result
    // always differs from it, for example 2 % 3 + 1 = 3.
    const LONG cycled = Stored(a).Action % 3 + 1;
    Find(a)->Properties.Action = cycled;
    ASSERT_TRUE(excel().SaveWorkbook("", "", &error)) << error;
    EXPECT_EQ(Stored(a).Action, cycled);
    excel().UnloadAddIn();
    LXRangeStore::Clear();
}
