// The Nimbrel tab and the Nimbrel prompt played by the scripted dialog driver: what
// they show for a stored choice, how clicks change it, and what OK writes back.
#include "lx4/dialogs/NimbrelPrompt.h"
#include "lx4/dialogs/NimbrelTab.h"

#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/settings/LXOptions.h"

#include "support/DialogScript.h"
#include "support/ExcelFixture.h"
#include "support/Home.h"

#include <easel/TabDialog.h>
#include <plinth/MVModule.h>
#include <win32/platform.h>
#include <wrench/MVTools.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What a dialog's controls showed: the ids enabled and the radios selected, in the
// order asked for.
struct Seen {
    // An id that the dialog does not have appears in neither list. A radio can be selected without
    // being enabled, so the two lists are independent.
    std::vector<int> enabled;
    std::vector<int> selected;
    std::string message;
    unsigned short situationBitmap = 0;
    // -1 means that no control was found, since 0 is a real image index that the tests expect.
    int situationIndex = -1;
    bool restrictionShown = false;
    unsigned short illustrationBitmap = 0;
    std::string illustrationText;
};

// Takes one snapshot of a host's controls. A field whose control is not found keeps its default
// from Seen, which is why the tab, having no situation or restriction picture, can pass 0 for
// those two.
Seen Look(const MVControlHost& host, const std::vector<int>& ids, int message, int situation, int restriction,
          int illustration, int illustrationText)
{
    Seen seen;
    for (int id : ids) {
        MVControl* c = host.FindControl(static_cast<unsigned short>(id));
        if (!c)
            continue;
        if (c->IsEnabled())
            seen.enabled.push_back(id);
        // The ids include controls that are not radios, for which the cast gives null. Greyed
        // radios are recorded too, because the dialogs show a choice that cannot be changed at the
        // moment.
        if (auto* radio = dynamic_cast<MVRadioButton*>(c); radio && radio->GetCheck())
            seen.selected.push_back(id);
    }
    if (MVControl* c = host.FindControl(static_cast<unsigned short>(message)))
        seen.message = c->Text();
    if (MVControl* c = host.FindControl(static_cast<unsigned short>(situation))) {
        seen.situationBitmap = c->GetImageBitmap();
        seen.situationIndex = c->GetImageIndex();
    }
    // Both are needed: a visible control without a bitmap shows nothing to the user.
    if (MVControl* c = host.FindControl(static_cast<unsigned short>(restriction)))
        seen.restrictionShown = c->IsVisible() && c->GetImageBitmap() != 0;
    if (MVControl* c = host.FindControl(static_cast<unsigned short>(illustration)))
        seen.illustrationBitmap = c->GetImageBitmap();
    if (MVControl* c = host.FindControl(static_cast<unsigned short>(illustrationText)))
        seen.illustrationText = c->Text();
    return seen;
}

// The order here is the order of the expected lists in the tests. The row radios 1290 to 1294
// stand before the column radios 1285 to 1289, so the latter come last although their ids are
// lower.
const std::vector<int> kPromptIds = {1271, 1281, 1283, 1284, 1290, 1291, 1292, 1293, 1294,
                                     1285, 1286, 1287, 1288, 1289};
// Rows are 1220 to 1224 and columns 1225 to 1229.
const std::vector<int> kTabIds = {1205, 1207, 1035, 1203, 1209, 1210, 1220, 1221, 1222, 1223, 1224,
                                  1225, 1226, 1227, 1228, 1229};

// Keeps what the prompt showed when it opened and when it ended.
class PromptProbe : public LXNimbrelPromptDialog {
public:
    using LXNimbrelPromptDialog::LXNimbrelPromptDialog;
    MVBool OnInit() override
    {
        // The base class fills the controls, so the snapshot comes after it. When it declines to
        // open, opened keeps its defaults.
        MVBool ok = LXNimbrelPromptDialog::OnInit();
        if (ok)
            opened = Look(*this, kPromptIds, 1266, 1268, 1270, 1297, 1298);
        return ok;
    }
    void OnTerminate() override
    {
        // Taken before the base class ends the dialog, whichever way it was closed.
        ended = Look(*this, kPromptIds, 1266, 1268, 1270, 1297, 1298);
        LXNimbrelPromptDialog::OnTerminate();
    }
    Seen opened, ended;
};

class TabProbe : public LXOptionsTabNimbrel {
public:
    using LXOptionsTabNimbrel::LXOptionsTabNimbrel;
    MVBool OnInit() override
    {
        MVBool ok = LXOptionsTabNimbrel::OnInit();
        opened = Look(*this, kTabIds, 1027, 0, 0, 1201, 1264);
        return ok;
    }
    void OnAction(unsigned short action) override
    {
        // Each action overwrites the snapshot, so the last one stands. It is taken before the base
        // class handles the action and so shows the controls as the user left them.
        ended = Look(*this, kTabIds, 1027, 0, 0, 1201, 1264);
        LXOptionsTabNimbrel::OnAction(action);
    }
    Seen opened, ended;
};

// A tab dialog holding only the Nimbrel tab, as the options dialog in query mode.
class OneTabDialog : public MVTabDialog {
public:
    OneTabDialog() : MVTabDialog(nullptr, nullptr, TRUE, 0) {}
    MVBool OnInit() override
    {
        // The tab needs the dialog in its constructor, so it can be set only after the dialog
        // exists. Without one the dialog refuses to open.
        if (!tab)
            return FALSE;
        tab->Insert();
        SetCurrentTab(tab);
        return TRUE;
    }
    // Points to a local of the test and is not owned. The tab is declared after the dialog and
    // destroyed first, so the pointer is good for RunModal but not beyond the test's scope.
    TabProbe* tab = nullptr;
};

} // namespace

class NimbrelDialogs : public ExcelFixture {
protected:
    void SetUp() override
    {
        // The home is a member and so exists before SetUp runs; the registry is reloaded with it
        // in place. The resource module follows, since the dialogs and the expected texts load
        // their strings from it.
        lx4::win32::ReloadRegistry();
        ASSERT_TRUE(TRUE == MVLoadModule("lx4res", &m_module[0], &m_module[1]));
        ExcelFixture::SetUp();
    }
    void TearDown() override
    {
        ExcelFixture::TearDown();
        MVUnloadModule(m_module[0], m_module[1]);
        lx4::win32::ReloadRegistry();
    }
    static std::string Text(unsigned long id) { return MVLoadResourceString(id).str(); }

    lx4test::TestHome home;
    DialogScript script;

private:
    void* m_module[2] = {};
};

TEST_F(NimbrelDialogs, TabShowsAskWithPredefinedCellsAndWritesCustomOnOK)
{
    LXOptions options(nullptr, FALSE);
    // 0x10 stands for asking and the low digit for the choice: 0x12 is Ask with Predefined 2, 0x18
    // Ask with Custom, and 8 Custom applied without asking.
    options.SetNimbrelDefaultStrategy(0x12);
    options.SetNimbrelCustomRowStrategy(2);
    options.SetNimbrelCustomColumnStrategy(4);

    OneTabDialog dialog;
    TabProbe tab(&options, nullptr, &dialog, TRUE, FALSE);
    dialog.tab = &tab;
    // Apply, then Custom, rows 5 and columns 1.
    script.Radio(4506, 1207).Radio(4506, 1210).Radio(4506, 1224).Radio(4506, 1226).Click(4506, 1);
    EXPECT_EQ(dialog.RunModal(), 1);

    // Ask selected, Predefined 2 selected but greyed, rows 2 and columns 4.
    EXPECT_EQ(tab.opened.enabled, (std::vector<int>{1205, 1207}));
    // 1203 is Predefined 2, selected although greyed. 1222 and 1228 are rows 2 and columns 4.
    EXPECT_EQ(tab.opened.selected, (std::vector<int>{1205, 1203, 1222, 1228}));
    EXPECT_EQ(tab.opened.illustrationBitmap, 4528);
    EXPECT_EQ(tab.opened.illustrationText, Text(4766));
    EXPECT_EQ(tab.opened.message, Text(4746));
    EXPECT_EQ(tab.GetHelpId(), 41027u);

    EXPECT_EQ(tab.ended.selected, (std::vector<int>{1207, 1210, 1224, 1226}));
    EXPECT_EQ(tab.ended.illustrationBitmap, 4522 + 12);
    // Apply drops the 0x10 and Custom gives 8, so 0x12 has become 8.
    EXPECT_EQ(options.GetNimbrelDefaultStrategy(), 8);
    // The custom values and the ones in force are stored separately. They agree here because
    // Custom is the choice being applied.
    EXPECT_EQ(options.GetNimbrelCustomRowStrategy(), 5);
    EXPECT_EQ(options.GetNimbrelRowStrategy(), 5);
    EXPECT_EQ(options.GetNimbrelCustomColumnStrategy(), 1);
    EXPECT_EQ(options.GetNimbrelColumnStrategy(), 1);
}

TEST_F(NimbrelDialogs, TabInQueryModeKeepsAStoredThreeAsTwoAndCancelWritesNothing)
{
    LXOptions options(nullptr, FALSE);
    // The tab has no way to show a row strategy of 3, and selects the radio of 2 for it.
    options.SetNimbrelRowStrategy(3);
    options.SetNimbrelColumnStrategy(5);
    options.SetNimbrelCustomRowStrategy(3);
    options.SetNimbrelCustomColumnStrategy(5);
    options.SetNimbrelDefaultStrategy(0x08);
    {
        OneTabDialog dialog;
        TabProbe tab(&options, nullptr, &dialog, FALSE, FALSE);
        dialog.tab = &tab;
        // A click followed by Cancel must leave the options alone, including the stored 3. This
        // run comes first because the OK below changes that 3.
        script.Radio(4506, 1203).Click(4506, 2);
        EXPECT_EQ(dialog.RunModal(), 2);
        EXPECT_EQ(tab.opened.message, Text(4747));
        EXPECT_EQ(tab.opened.selected, (std::vector<int>{1207, 1210, 1222, 1229}));
        EXPECT_EQ(tab.GetHelpId(), 41018u);
        EXPECT_EQ(options.GetNimbrelDefaultStrategy(), 8);
        EXPECT_EQ(options.GetNimbrelRowStrategy(), 3);
    }
    OneTabDialog dialog;
    TabProbe tab(&options, nullptr, &dialog, FALSE, FALSE);
    dialog.tab = &tab;
    // OK without any other click still writes what the tab shows, so the row strategy turns from 3
    // into 2. The column strategy 5 has its own radio and stays.
    script.Click(4506, 1);
    EXPECT_EQ(dialog.RunModal(), 1);
    EXPECT_EQ(options.GetNimbrelCustomRowStrategy(), 2);
    EXPECT_EQ(options.GetNimbrelRowStrategy(), 2);
    EXPECT_EQ(options.GetNimbrelColumnStrategy(), 5);
}

TEST_F(NimbrelDialogs, PromptWithoutARangeForThreeMoreRows)
{
    // No range: old size 0 x 1 under the title row that object names (on by default)
    // give, the choice from the stored options (rows 2, columns 4).
    {
        // These options are built with TRUE, unlike the tab tests' FALSE, and what is set here is
        // what the prompt and the Init at the end read. The scope ends before the prompt is made.
        LXOptions stored(nullptr, TRUE);
        stored.SetNimbrelCustomRowStrategy(2);
        stored.SetNimbrelCustomColumnStrategy(4);
        stored.SetNimbrelDefaultStrategy(0x12);
    }
    // The numbers are the area's index, the count of areas, and the new rows and columns. Area 0
    // of 1 grows from 1 x 1 to 4 x 1, hence three more rows.
    PromptProbe prompt(nullptr, nullptr, 0, 1, 4, 1);
    // Custom, then the row radio of strategy 5. The column group stays greyed.
    script.Radio(4581, 1284).Radio(4581, 1294).Click(4581, 1);
    EXPECT_EQ(prompt.RunModal(), 1);

    EXPECT_EQ(prompt.opened.message, Text(4776));
    EXPECT_EQ(prompt.opened.situationBitmap, 4586);
    EXPECT_EQ(prompt.opened.situationIndex, 0);
    EXPECT_FALSE(prompt.opened.restrictionShown);
    // The row radios are greyed until Custom is clicked, as the list for the end shows. The
    // columns stay greyed since the width does not change.
    EXPECT_EQ(prompt.opened.enabled, (std::vector<int>{1271, 1281, 1283, 1284}));
    EXPECT_EQ(prompt.opened.selected, (std::vector<int>{1281, 1292, 1288}));
    EXPECT_EQ(prompt.ended.enabled, (std::vector<int>{1271, 1281, 1283, 1284, 1290, 1291, 1292, 1293, 1294}));
    EXPECT_EQ(prompt.ended.selected, (std::vector<int>{1284, 1294, 1288}));

    LXOptions* chosen = prompt.GetOptions();
    // 0x10 for asking plus 8 for Custom. The column strategy keeps the stored 4, as its group
    // could not be clicked.
    EXPECT_EQ(chosen->GetNimbrelDefaultStrategy(), 0x18);
    EXPECT_EQ(chosen->GetNimbrelRowStrategy(), 5);
    EXPECT_EQ(chosen->GetNimbrelColumnStrategy(), 4);

    // The prompt's options never persist.
    LXOptions stored(nullptr, TRUE);
    // Init loads the stored options anew. They still hold 0x12, although the prompt ended with
    // 0x18.
    stored.Init();
    EXPECT_EQ(stored.GetNimbrelDefaultStrategy(), 0x12);
}

TEST_F(NimbrelDialogs, PromptWithoutARangeCountsNoDataRowUnderATitleRow)
{
    // A new area's old size is one cell: a data row, or the title row alone (0 x 1)
    // when object names are shown.
    const struct {
        bool header;
        unsigned long rows, columns;
        unsigned long message;  // 0: nothing to ask
    } cases[] = {{true, 1, 1, 4776}, {false, 1, 1, 0}, {true, 1, 2, 4779}, {false, 1, 2, 4778}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.header ? "titles, " : "no titles, ") + std::to_string(c.rows) + " x " +
                     std::to_string(c.columns));
        {
            LXOptions stored(nullptr, TRUE);
            stored.SetDocumentObjectNames(c.header ? TRUE : FALSE);
            stored.SetNimbrelDefaultStrategy(0x12);
        }
        PromptProbe prompt(nullptr, nullptr, 0, 1, c.rows, c.columns);
        if (c.message != 0) {
            script.Click(4581, 1);
            EXPECT_EQ(prompt.RunModal(), 1);
            EXPECT_EQ(prompt.opened.message, Text(c.message));
        } else {
            EXPECT_EQ(prompt.RunModal(), 0);
        }
    }
}

TEST_F(NimbrelDialogs, PromptForTheSecondAreaIsRestricted)
{
    AttachAddin();
    DynamicRangeStruct entry;
    entry.Range = *XlGetRangeByReference("A1:C4,E1:F3");
    // The header takes one row of each area, so E1:F3 with its three rows counts as two rows of
    // data.
    entry.Properties.Header = TRUE;
    entry.Properties.UserStrategy = 0x18;
    entry.Properties.RowStrategy = 4;
    entry.Properties.ColumnStrategy = 2;

    // The second area has 2 data rows and 2 columns; the new cube 2 rows and 3 columns.
    PromptProbe prompt(nullptr, &entry, 1, 2, 2, 3);
    // The range was stored with Custom, rows 4 and columns 2. Choosing Predefined 2 replaces these
    // with its own pair, rows 2 and columns 4, and 0x18 becomes 0x12.
    script.Radio(4581, 1281).Click(4581, 1);
    EXPECT_EQ(prompt.RunModal(), 1);
    EXPECT_EQ(prompt.opened.message, Text(4778));
    EXPECT_EQ(prompt.opened.situationIndex, 2);
    EXPECT_TRUE(prompt.opened.restrictionShown);
    // Predefined 4 and the entire-row radios are greyed; the stored row 4 shows as 2.
    EXPECT_EQ(prompt.opened.enabled, (std::vector<int>{1271, 1281, 1284, 1285, 1286, 1287, 1288, 1289}));
    EXPECT_EQ(prompt.opened.selected, (std::vector<int>{1284, 1292, 1287}));
    EXPECT_EQ(prompt.GetOptions()->GetNimbrelDefaultStrategy(), 0x12);
    EXPECT_EQ(prompt.GetOptions()->GetNimbrelRowStrategy(), 2);
    EXPECT_EQ(prompt.GetOptions()->GetNimbrelColumnStrategy(), 4);
    // The entry holds an Excel object, which is released while the simulated Excel is still there.
    entry.Range.Release();
}

TEST_F(NimbrelDialogs, PromptThatHasNothingToAsk)
{
    AttachAddin();
    DynamicRangeStruct entry;
    entry.Range = *XlGetRangeByReference("B2:D5");
    entry.Properties.UserStrategy = 0x12;
    {
        // Same size: nothing is shown and nothing consumes a step.
        PromptProbe prompt(nullptr, &entry, 0, 1, 4, 3);
        // B2:D5 is 4 rows by 3 columns, exactly the new size, so there is no change to ask about
        // and RunModal returns 0.
        EXPECT_EQ(prompt.RunModal(), 0);
    }
    {
        // An area the range does not have.
        PromptProbe prompt(nullptr, &entry, 3, 4, 6, 3);
        // Index 3 lies beyond the single area of B2:D5, so there is no old size to compare with.
        EXPECT_EQ(prompt.RunModal(), 0);
    }
    {
        // Closed from its frame: not OK, the choice stays as it was.
        PromptProbe prompt(nullptr, &entry, 0, 1, 2, 3);
        // Two rows instead of four make the range shrink, so the prompt opens. Predefined 4 is
        // clicked, but closing the frame discards it and the rows stay at the 2 of 0x12.
        script.Radio(4581, 1283).Step(MVDialogStep::Close(4581));
        EXPECT_NE(prompt.RunModal(), 1);
        EXPECT_EQ(prompt.opened.message, Text(4777));
        EXPECT_EQ(prompt.GetOptions()->GetNimbrelRowStrategy(), 2);
    }
    // One template for the whole test shows that the first two prompts did not open at all.
    EXPECT_TRUE(script.DialogTemplates() == std::vector<unsigned long>{4581});
    entry.Range.Release();
}
