// The Query Director dialog: the range it opens on (under the active cell, or none on
// a sheet without ranges) in both tabs, and the Output tab's activity log at opening,
// while open, and cleared.
#include "lx4/dialogs/QueryDirectorDialog.h"
#include "lx4/addin/QueryDirector.h"
#include "lx4/dialogs/DefinitionTab.h"
#include "lx4/dialogs/UpdateTab.h"
#include "lx4/settings/LXOptions.h"

#include <win32/windows.h>

#include "QueryRangeFixture.h"

#include "../../platform/maker/easel/TestModule.h"

#include <memory>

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

// Help stands in for the user turning to the Update and Output tabs, then for work that
// writes a log line while the dialog is open.
class TurningDirectorDialog : public EndProbe<LXQueryDirectorDialog> {
public:
    using EndProbe<LXQueryDirectorDialog>::EndProbe;
    LXQueryDirector* director = nullptr;

    MVBool OnControlNotification(MVControlNotification& notification) override {
        if (notification.GetControlID() == MV_ID_HELP) {
            SetCurrentTab(GetUpdateTab());
            SetCurrentTab(GetOutputTab());
            director->Log("after", nullptr, 3);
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
    // The tree and the list take their images from one strip, up to the protected sheet.
    for (unsigned short control : {1172, 1186}) {
        EXPECT_EQ(dialog.imageLists[control].first, 4559) << control;
        EXPECT_GE(dialog.imageLists[control].second, 13) << control;
    }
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
        // The Stop button is not bound; its caption comes with the tab.
        EXPECT_FALSE(dialog.controls[kOutput][1164].text.empty());
    }
    EXPECT_EQ(Director()->GetDialog(), nullptr);

    script.Tab(kOutput).Click(kOutput, 1163).Click(kDialog, 2);
    EndProbe<LXQueryDirectorDialog> dialog(manager->GetSession(), Director(), nullptr);
    EXPECT_EQ(dialog.RunModal(), 2);
    EXPECT_EQ(dialog.controls[kOutput][1162].text, "");
    EXPECT_FALSE(dialog.controls[kOutput][1163].enabled);
    EXPECT_EQ(Director()->GetLog().GetCount(), 0);
}

// The header pictures of the Update and Output tabs cannot be read: a module loaded
// before the add-in's own names them after a damaged file.
class QueryDirectorWithoutPictures : public QueryDirectorDialog {
protected:
    void SetUp() override {
        pictures = std::make_unique<TestModule>("133 BITMAP \"broken.bmp\"\n113 BITMAP \"broken.bmp\"\n");
        ASSERT_TRUE(pictures->Loaded());
        QueryDirectorDialog::SetUp();
    }
    void TearDown() override {
        QueryDirectorDialog::TearDown();
        pictures.reset();
    }
    std::unique_ptr<TestModule> pictures;
};

// A tab that cannot start keeps nothing of the controls the framework took back: later
// selections and log lines pass it by, and the user is told that it could not be shown.
TEST_F(QueryDirectorWithoutPictures, ATabThatCannotStartIsPassedBy) {
    Add("Sheet1!B2:C3", "First");
    Add("Sheet1!E2:F3", "Second");
    manager->GetOptions()->SetErrorDisplayMessages(FALSE);
    Director()->ClearLog();

    script.Click(kDialog, MV_ID_HELP).Select(kDefinition, 1172, "Second").Click(kDialog, 2);
    TurningDirectorDialog dialog(manager->GetSession(), Director(), nullptr);
    dialog.director = Director();
    EXPECT_EQ(dialog.RunModal(), 2);
    EXPECT_FALSE(dialog.GetUpdateTab()->IsAvailable());
    EXPECT_FALSE(dialog.GetOutputTab()->IsAvailable());
    EXPECT_EQ(dialog.selected[1172], "Second");

    std::vector<std::string> reported;
    const MVObList& log = Director()->GetLog();
    for (MVPosition pos = log.GetHeadPosition(); pos != nullptr;) {
        const auto* entry = static_cast<const LXLogEntry*>(log.GetNext(pos));
        if (entry->GetLevel() == 5)
            reported.push_back(entry->GetText().str());
    }
    EXPECT_EQ(reported, (std::vector<std::string>(2, Text(5044))));
}

namespace {

// Help stands in for work done while the dialog is open: each tab is asked for, a log
// line is written, and the tabs are refilled and kept in step.
class BusyDirectorDialog : public EndProbe<LXQueryDirectorDialog> {
public:
    using EndProbe<LXQueryDirectorDialog>::EndProbe;
    LXQueryDirector* director = nullptr;

    MVBool OnControlNotification(MVControlNotification& notification) override {
        if (notification.GetControlID() == MV_ID_HELP) {
            SetCurrentTab(GetOutputTab());
            SetCurrentTab(GetUpdateTab());
            SetCurrentTab(GetDefinitionTab());
            director->Log("busy", nullptr, 3);
            RefreshTabs();
            if (!LXRangeStore::AllRanges.IsEmpty())
                SyncEntry(static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetHead()), 0);
            return TRUE;
        }
        return EndProbe<LXQueryDirectorDialog>::OnControlNotification(notification);
    }
};

} // namespace

// One picture in turn cannot be read; when it is a tab's header, that tab is passed by; every
// control of the other tabs is then used, with log lines, refills and selections going
// to all three tabs (the sanitizer build sees any use of the controls taken back).
class QueryDirectorWithoutOnePicture : public QueryDirectorDialog,
                                       public ::testing::WithParamInterface<std::pair<unsigned short, unsigned short>> {
protected:
    void SetUp() override {
        picture = std::make_unique<TestModule>(std::to_string(GetParam().second) + " BITMAP \"broken.bmp\"\n");
        ASSERT_TRUE(picture->Loaded());
        QueryDirectorDialog::SetUp();
    }
    void TearDown() override {
        QueryDirectorDialog::TearDown();
        picture.reset();
    }
    std::unique_ptr<TestModule> picture;
};

TEST_P(QueryDirectorWithoutOnePicture, EveryOtherControlStillWorks) {
    const unsigned short broken = GetParam().first;
    Add("Sheet1!B2:C3", "First");
    Add("Sheet1!E2:F3", "Second");
    manager->GetOptions()->SetErrorDisplayMessages(FALSE);
    Director()->ClearLog();

    script.Click(kDialog, MV_ID_HELP);
    if (broken != kDefinition)
        script.Tab(kDefinition)
            .Select(kDefinition, 1172, "Second")
            .Radio(kDefinition, 1174)
            .Radio(kDefinition, 1173)
            .Select(kDefinition, 1172, "First");
    if (broken != kUpdate)
        script.Tab(kUpdate)
            .Select(kUpdate, 1186, "First")
            .Click(kUpdate, 1248)
            .Click(kUpdate, 1247)
            .Click(kUpdate, 1246);
    if (broken != kOutput)
        script.Tab(kOutput).Click(kOutput, 1163).Click(kOutput, 1164);
    script.Click(kDialog, MV_ID_HELP).Click(kDialog, 1);
    BusyDirectorDialog dialog(manager->GetSession(), Director(), nullptr);
    dialog.director = Director();
    EXPECT_EQ(dialog.RunModal(), 1);
    for (LXQDirTab* tab : {static_cast<LXQDirTab*>(dialog.GetDefinitionTab()),
                           static_cast<LXQDirTab*>(dialog.GetUpdateTab()),
                           static_cast<LXQDirTab*>(dialog.GetOutputTab())})
        EXPECT_EQ(tab->IsAvailable() != 0, tab->GetDialogTemplate() != broken) << tab->GetDialogTemplate();
    // Drain the Escape the Stop button posted.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

INSTANTIATE_TEST_SUITE_P(EachTab, QueryDirectorWithoutOnePicture,
                         ::testing::Values(std::make_pair<unsigned short, unsigned short>(kDefinition, 4548),
                                           std::make_pair<unsigned short, unsigned short>(kUpdate, 133),
                                           std::make_pair<unsigned short, unsigned short>(kOutput, 113),
                                           // a picture button: no tab fails
                                           std::make_pair<unsigned short, unsigned short>(0, 4577)));
