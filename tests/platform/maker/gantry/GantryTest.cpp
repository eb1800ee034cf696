// The start-up window and the about box, shown through the dialog framework's record
// and driver, with the module that holds their resources.
#include "support/DialogScript.h"

#include <gantry/AboutBox.h>
#include <gantry/StartupWindow.h>
#include <plinth/MVModule.h>

#include <gtest/gtest.h>

namespace {

// Shows a start-up window and a modal about box against a scripted dialog record, then checks what
// each one left there. The fixture loads the module before each test and unloads it with the two
// handles that loading filled in. A window that opens adds an entry to the script's shown list, a
// failed opening adds a failure, and the static open count must be back at zero once a test is
// done with its windows.
class GantryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(MVLoadModule("tessel", &h1, &h2) == TRUE) << MVGetLastModuleError().str(); }
    void TearDown() override { MVUnloadModule(h1, h2); }
    void* h1 = nullptr;
    void* h2 = nullptr;
    DialogScript script;
};

TEST_F(GantryTest, StartupWindowShowsItsPictureAndTitle)
{
    {
        MVStartupWindow window(0, 132, 272);
        EXPECT_TRUE(window.Open() == TRUE);
        EXPECT_EQ(MVStartupWindow::GetOpenCount(), 1);
        window.Close();
        EXPECT_FALSE(window.IsOpen());
    }
    ASSERT_EQ(script.Shown().size(), 1u);
    const MVShownEntry& shown = script.Shown()[0];
    EXPECT_EQ(shown.kind, MVShownEntry::Kind::StartupWindow);
    EXPECT_EQ(shown.id, 132u);
    EXPECT_FALSE(shown.text.empty());
    EXPECT_EQ(MVStartupWindow::GetOpenCount(), 0);
}

TEST_F(GantryTest, StartupWindowWithoutItsResourcesDoesNotOpen)
{
    // First the third argument names an absent resource, then the second does, so each missing one
    // stops the opening by itself and adds one of the two failures.
    MVStartupWindow noTitle(0, 132, 65000);
    EXPECT_TRUE(noTitle.Open() == FALSE);
    MVStartupWindow noPicture(0, 65001, 272);
    EXPECT_TRUE(noPicture.Open() == FALSE);
    EXPECT_EQ(script.TakeFailures().size(), 2u);
    EXPECT_EQ(MVStartupWindow::GetOpenCount(), 0);
}

TEST_F(GantryTest, DeletingTheWindowClosesIt)
{
    auto* window = new MVStartupWindow(0, 132, 272);
    ASSERT_NE(window, nullptr);
    window->Open();
    delete window;
    EXPECT_EQ(MVStartupWindow::GetOpenCount(), 0);
}

TEST_F(GantryTest, AboutBoxRunsThroughTheDriver)
{
    // Both answers are queued before a box runs: the first RunModal takes the click on control 1,
    // the second takes the Escape step, and each returns 1.
    script.Click(MV_ABOUT_TEMPLATE, 1).Step(MVDialogStep::Escape(MV_ABOUT_TEMPLATE));
    MVAboutBox about;
    EXPECT_EQ(about.RunModal(), 1);
    EXPECT_EQ(about.FindControl(102)->GetText(), "Version 4.0");
    EXPECT_EQ(script.Shown().back().caption, "About LX4");
    MVAboutBox again;
    EXPECT_EQ(again.RunModal(), 1);
    EXPECT_EQ(script.DialogTemplates(), (std::vector<unsigned long>{MV_ABOUT_TEMPLATE, MV_ABOUT_TEMPLATE}));
}

} // namespace
