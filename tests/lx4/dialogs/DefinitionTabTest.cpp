// The Query Director's Definition tab: the tree by sheet and by query, renaming a
// range's description in place, and removing a range through the remove dialog with
// its data cleared, kept, or not at all.
#include "lx4/dialogs/DefinitionTab.h"
#include "lx4/addin/QueryDirector.h"
#include "lx4/dialogs/QueryDirectorDialog.h"

#include "QueryRangeFixture.h"

namespace {

// A script step names a template first and then a control on it, so the tree and the buttons of
// the tab are addressed through kDefinition, and the remove dialog's answers through its own
// template.
enum : unsigned short { kDialog = 4513, kDefinition = 4511, kRemoveDialog = 4572, kTree = 1172 };

} // namespace

// Each test queues its script steps first and then runs a probe, because the modal loop plays the
// steps while it runs. What the controls showed is read from the probe after RunModal has
// returned.
class DefinitionTab : public QueryRangeFixture {
protected:
    using Probe = EndProbe<LXQueryDirectorDialog>;

    int Run(Probe& dialog) { return dialog.RunModal(); }
    std::unique_ptr<Probe> Make() {
        return std::make_unique<Probe>(manager->GetSession(), manager->GetQueryDirector(), nullptr);
    }
};

TEST_F(DefinitionTab, BrowsesBySheetAndByQuery) {
    Add("Sheet1!B2:C3", "First");
    Add("Sheet1!E2:F3", "Second");

    // Button 2 cancels, and its id is what RunModal returns. The dialog is opened just to fill the
    // tree.
    script.Click(kDefinition, 2);
    auto bySheet = Make();
    EXPECT_EQ(Run(*bySheet), 2);
    EXPECT_EQ(bySheet->itemTexts[kTree], (std::vector<std::string>{"Sheet1", "First", "Second"}));
    // Images pair with the texts by position: 10 for the sheet's item and 5 for each range below
    // it.
    EXPECT_EQ(bySheet->itemImages[kTree], (std::vector<int>{10, 5, 5}));

    script.Radio(kDefinition, 1174).Click(kDefinition, 2);
    auto byQuery = Make();
    EXPECT_EQ(Run(*byQuery), 2);
    const auto& texts = byQuery->itemTexts[kTree];
    // This must be an ASSERT: the lines below index up to texts[4], and a shorter list would be
    // read past its end.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "Sales");
    EXPECT_NE(texts[1].find("[Demo]"), std::string::npos);
    EXPECT_EQ(texts[2], "Orders");
    EXPECT_EQ((std::vector<std::string>{texts[3], texts[4]}), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(byQuery->itemImages[kTree], (std::vector<int>{0, 3, 4, 5, 5}));
    // With nothing under the active cell the first range is selected.
    EXPECT_EQ(byQuery->selected[kTree], "First");
}

TEST_F(DefinitionTab, RenamesADescriptionAtOnce) {
    struct Case {
        const char* typed;
        const char* result;
    };
    // Leading blanks go first and a leading equals sign then becomes an underscore, so "  =Sales
    // total" ends as "_Sales total". A name another range has, or one of blanks alone, is refused
    // and "First" stays. The last case shows that the trimmed text is what is compared: " Second"
    // is refused just like "Second".
    const Case cases[] = {
        {"  =Sales total", "_Sales total"},
        {"Second", "First"},
        {"   ", "First"},
        {" Second", "First"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The loop shares one fixture, and descriptions must differ between ranges, so ranges left
        // from the case before would clash with the new "First" and "Second".
        RemoveAll();
        DWORD first = Add("Sheet1!B2:C3", "First")->Properties.QueryRef;
        Add("Sheet1!E2:F3", "Second");

        script.Select(kDefinition, kTree, "First")
            .EditLabel(kDefinition, kTree, c.typed)
            .Click(kDefinition, 2);
        auto dialog = Make();
        EXPECT_EQ(Run(*dialog), 2);
        // Index 0 is the item of Sheet1, so the first range stands at index 1.
        EXPECT_EQ(dialog->itemTexts[kTree][1], c.result);
        // Written to the hidden sheet even though the dialog was cancelled.
        EXPECT_EQ(Stored(first).Description.str(), c.result);
    }
}

class DefinitionTabRestricted : public RestrictedRangeFixture {};

// Without the right to change query ranges a description stays as it was.
TEST_F(DefinitionTabRestricted, RenameIsRefused) {
    DWORD first = Add("Sheet1!B2:C3", "First")->Properties.QueryRef;
    script.Select(kDefinition, kTree, "First").EditLabel(kDefinition, kTree, "Renamed").Click(kDefinition, 2);
    EndProbe<LXQueryDirectorDialog> dialog(manager->GetSession(), manager->GetQueryDirector(), nullptr);
    EXPECT_EQ(dialog.RunModal(), 2);
    EXPECT_EQ(dialog.itemTexts[kTree][1], "First");
    EXPECT_EQ(Stored(first).Description.str(), "First");
}

TEST_F(DefinitionTab, RemovesARangeWithOrWithoutItsData) {
    struct Case {
        const char* name;
        std::vector<MVDialogStep> answer;
        bool removed;
        bool dataKept;
    };
    // The remove dialog opens on clearing the data, so OK alone clears it, while radio 1260 keeps
    // it. Cancel leaves the range as well as its cells, which is why dataKept is true there too.
    const Case cases[] = {
        {"clear", {MVDialogStep::Click(kRemoveDialog, 1)}, true, false},
        {"keep",
         {MVDialogStep::Radio(kRemoveDialog, 1260), MVDialogStep::Click(kRemoveDialog, 1)},
         true,
         true},
        {"cancel", {MVDialogStep::Click(kRemoveDialog, 2)}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveAll();
        // The cells are typed anew for each case, because the "clear" case empties them.
        for (const char* cell : {"Sheet1!B2", "Sheet1!C2", "Sheet1!B3", "Sheet1!C3"})
            ASSERT_TRUE(excel().Type(cell, "7"));
        DWORD ref = Add("Sheet1!B2:C3", "First")->Properties.QueryRef;
        // The defined name is built from the query reference: reference 12 would give "_LX4.12".
        const std::string name = "_LX4." + std::to_string(ref);

        // Button 1167 opens the remove dialog on top of this one. Its answers must therefore be
        // queued between this click and the final Cancel.
        script.Select(kDefinition, kTree, "First").Click(kDefinition, 1167);
        for (const MVDialogStep& step : c.answer)
            script.Step(step);
        script.Click(kDefinition, 2);
        auto dialog = Make();
        EXPECT_EQ(Run(*dialog), 2);

        // A removal has to reach the stored range, the defined name and the row on the hidden
        // sheet together. After a cancelled removal all three must still be there.
        EXPECT_EQ(Find(ref) == nullptr, c.removed);
        EXPECT_EQ(NameDefined(name), !c.removed);
        QueryPropertiesStruct row;
        EXPECT_EQ(LXRangeStore::ReadSheetRow(ref, row) == TRUE, !c.removed);
        // The only range of its sheet takes the sheet's item with it.
        EXPECT_EQ(dialog->itemTexts[kTree].empty(), c.removed);
        EXPECT_EQ(excel().Cell("Sheet1!C3").text == "7", c.dataKept);
        EXPECT_EQ(excel().Cell("Sheet1!B2").text == "7", c.dataKept);
    }
}

TEST_F(DefinitionTab, ButtonsFollowTheUniverseAndTheSheet) {
    ASSERT_TRUE(excel().AddSheet("Hidden"));
    Add("Sheet1!B2:C3", "Known");
    Add("Sheet1!E2:F3", "Unknown", 3, "Nowhere");
    Add("Hidden!B2:C3", "Concealed");
    // The sheet is hidden after its range has been added. Sheet1!A1 is selected next because it
    // lies in none of the ranges, so the active cell favours no tree item.
    ASSERT_TRUE(excel().SetSheetVisible("Hidden", false));
    ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
    ASSERT_TRUE(excel().Select("Sheet1!A1"));

    struct Case {
        const char* item;
        bool properties, remove, edit, output, refresh;
    };
    // A range whose universe is not known keeps Properties alone. A range on a hidden sheet loses
    // Remove and Edit but can still be output and refreshed.
    const Case cases[] = {
        {"Known", true, true, true, true, true},
        {"Unknown", true, false, false, false, false},
        {"Concealed", true, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        script.Select(kDefinition, kTree, c.item).Click(kDefinition, 2);
        auto dialog = Make();
        EXPECT_EQ(Run(*dialog), 2);
        auto& controls = dialog->controls[kDefinition];
        EXPECT_EQ(controls[1165].enabled, c.properties);
        EXPECT_EQ(controls[1167].enabled, c.remove);
        EXPECT_EQ(controls[1168].enabled, c.edit);
        EXPECT_EQ(controls[1169].enabled, c.output);
        EXPECT_EQ(controls[1170].enabled, c.refresh);
    }
    // A range on a hidden sheet is not activated by its selection.
    EXPECT_EQ(excel().ActiveSheetName(), "Sheet1");
}

TEST_F(DefinitionTab, ActivatingARangeShowsItsProperties) {
    // No query file stands behind the range: the dialog still shows the range.
    DWORD ref = Add("Sheet1!B2:C3", "First")->Properties.QueryRef;
    // Activating the item opens a second dialog, whose page 4509 takes the check and the OK. The
    // last click then cancels the director's dialog, yet AutoFit is stored, since the inner OK has
    // already written it.
    script.Activate(kDefinition, kTree, "First")
        .Tab(4509)
        .Check(4509, 1233, true)
        .Click(4509, 1)
        .Click(kDefinition, 2);
    auto dialog = Make();
    EXPECT_EQ(Run(*dialog), 2);
    EXPECT_EQ(manager->IsQueryOpen(), 0);
    EXPECT_TRUE(Stored(ref).AutoFit);
}

TEST_F(DefinitionTab, StoredQueryViewOpensGroupedByDomain) {
    Add("Sheet1!B2:C3", "First");
    {
        // The setting is written before the director below is built and initialised, as Init has
        // to find it. The inner scope releases the section first.
        std::unique_ptr<MVRegisterySection> section(
            MVPrfUser_GetApplicationSection()->CreateSubSection("QueryDirector"));
        ASSERT_TRUE(TRUE == section->SetStringValue("View Type", "ByQuery"));
    }
    LXQueryDirector director(manager->GetSession(), manager->GetOptions());
    ASSERT_EQ(director.Init(), 0);
    // The stored text "ByQuery" is view type 0, which the tab shows as radio 1174 checked and 1173
    // not.
    ASSERT_EQ(director.GetViewType(), 0);

    script.Click(kDefinition, 2);
    Probe dialog(manager->GetSession(), &director, nullptr);
    EXPECT_EQ(dialog.RunModal(), 2);
    EXPECT_TRUE(dialog.controls[kDefinition][1174].checked);
    EXPECT_FALSE(dialog.controls[kDefinition][1173].checked);
    ASSERT_FALSE(dialog.itemTexts[kTree].empty());
    EXPECT_EQ(dialog.itemTexts[kTree][0], "Sales");
}
