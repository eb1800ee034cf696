// The Query Director dialog: the range it opens on (under the active cell, or none on
// a sheet without ranges) in both tabs, and the Output tab's activity log at opening,
// while open, and cleared.
#include "lx4/dialogs/QueryDirectorDialog.h"
#include "lx4/addin/QueryDirector.h"

#include "QueryRangeFixture.h"

namespace {

enum : unsigned short { kDialog = 4513, kDefinition = 4511, kUpdate = 4512, kOutput = 4510 };

// Help stands in for work done while the dialog is open: it writes two log entries.
class LoggingDirectorDialog : public EndProbe<LXQueryDirectorDialog> {
public:
    using EndProbe<LXQueryDirectorDialog>::EndProbe;
    LXQueryDirector* director = nullptr;

    MVBool OnControlNotification(MVControlNotification& notification) override {
        if (notification.GetControlID() == MV_ID_HELP) {
            director->Log("live", nullptr, 3);
            director->Log("", nullptr, 3);
            return TRUE;
        }
        return EndProbe<LXQueryDirectorDialog>::OnControlNotification(notification);
    }
};

} // namespace

class QueryDirectorDialog : public QueryRangeFixture {
protected:
    LXQueryDirector* Director() { return manager->GetQueryDirector(); }
};

TEST_F(QueryDirectorDialog, OpensOnTheRangeUnderTheActiveCell) {
    Add("Sheet1!B2:C3", "First");
    Add("Sheet1!E2:F3", "Second");
    ASSERT_TRUE(excel().Select("Sheet1!F3"));

    script.Tab(kUpdate).Click(kDialog, 2);
    EndProbe<LXQueryDirectorDialog> dialog(manager->GetSession(), Director(), nullptr);
    EXPECT_EQ(Director()->GetDialog(), &dialog);
    EXPECT_EQ(dialog.RunModal(), 2);
    EXPECT_EQ(dialog.selected[1172], "Second");
    EXPECT_EQ(dialog.selected[1186], "Second");
}

TEST_F(QueryDirectorDialog, OpensWithNothingOnASheetWithoutRanges) {
    Add("Sheet1!B2:C3", "First");
    ASSERT_TRUE(excel().AddSheet("Other"));
    ASSERT_TRUE(excel().ActivateSheet("Other"));
    ASSERT_TRUE(excel().Select("Other!A1"));

    script.Tab(kUpdate).Click(kDialog, 2);
    EndProbe<LXQueryDirectorDialog> dialog(manager->GetSession(), Director(), nullptr);
    EXPECT_EQ(dialog.RunModal(), 2);
    EXPECT_EQ(dialog.selected[1172], "");
    EXPECT_EQ(dialog.selected[1186], "");
    EXPECT_EQ(dialog.itemTexts[1186], std::vector<std::string>{"First"});
}

TEST_F(QueryDirectorDialog, OutputTabShowsTheLogAndClearsIt) {
    Director()->ClearLog();
    Director()->Log("before", nullptr, 3);
    Director()->Log("", nullptr, 3);

    {
        script.Tab(kOutput).Click(kDialog, MV_ID_HELP).Click(kDialog, 2);
        LoggingDirectorDialog dialog(manager->GetSession(), Director(), nullptr);
        dialog.director = Director();
        EXPECT_EQ(dialog.RunModal(), 2);
        // Entries kept from before show a tab and a space; live ones two tabs, and an
        // empty live entry adds nothing.
        EXPECT_EQ(dialog.controls[kOutput][1162].text, "\t before\r\n\t \r\n\t\tlive");
        EXPECT_TRUE(dialog.controls[kOutput][1163].enabled);
    }
    EXPECT_EQ(Director()->GetDialog(), nullptr);

    script.Tab(kOutput).Click(kOutput, 1163).Click(kDialog, 2);
    EndProbe<LXQueryDirectorDialog> dialog(manager->GetSession(), Director(), nullptr);
    EXPECT_EQ(dialog.RunModal(), 2);
    EXPECT_EQ(dialog.controls[kOutput][1162].text, "");
    EXPECT_FALSE(dialog.controls[kOutput][1163].enabled);
    EXPECT_EQ(Director()->GetLog().GetCount(), 0);
}
