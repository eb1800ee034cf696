// The conversion's new-name dialog and progress panel, played by the scripted driver.
#include "lx4/convert/ConversionDialogs.h"

#include "support/DialogScript.h"
#include "support/Home.h"

#include <easel/Controls.h>
#include <plinth/MVFileManager.h>
#include <plinth/MVModule.h>
#include <wrench/MVTools.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The template ids tell the scripted driver which dialog an action is meant for, and the control
// ids are looked up inside that dialog. The enum is unscoped so that its values convert by
// themselves where ids and unsigned long lists are expected.
enum : unsigned short { kNameTemplate = 4588, kNameEdit = 1312, kWarning = 1314, kPanelTemplate = 4589 };

// Keeps the state the dialog ended in.
class NameProbe : public LXNewQueryName {
public:
    using LXNewQueryName::LXNewQueryName;
    // The controls are read before the base class ends the dialog, while they still show the state
    // the user left. The tests read the two flags only after RunModal has returned.
    void OnTerminate() override
    {
        warningShown = FindControl(kWarning)->IsVisible() != 0;
        okEnabled = FindControl(MV_ID_OK)->IsEnabled() != 0;
        LXNewQueryName::OnTerminate();
    }
    bool warningShown = false;
    bool okEnabled = false;
};

class ConversionDialogs : public ::testing::Test {
protected:
    // Existing.lxy is on disk before the directory object is made over its folder, so the name
    // "Existing" counts as taken in both name tests.
    void SetUp() override
    {
        ASSERT_TRUE(TRUE == MVLoadModule("lx4res", &m_module[0], &m_module[1])) << MVGetLastModuleError().str();
        std::filesystem::create_directories(home.path() / "queries");
        std::ofstream(home.path() / "queries/Existing.lxy") << "a query file";
        folder = MVFileManager::Instance()->CreateDirectory(MVString((home.path() / "queries").string()), FALSE);
        ASSERT_NE(folder, nullptr);
    }
    // Goes back through SetUp in reverse: the directory object is destroyed while the module is
    // still loaded.
    void TearDown() override
    {
        MVFileManager::Instance()->DestroyDirectory(folder);
        MVUnloadModule(m_module[0], m_module[1]);
    }

    lx4test::TestHome home;
    DialogScript script;
    MVDirectory* folder = nullptr;

private:
    void* m_module[2] = {};
};

}  // namespace

TEST_F(ConversionDialogs, NameRefusedWhileUnusableOrTaken)
{
    const char* refused[] = {"a/b", "star*", "Existing", ""};
    for (const char* name : refused) {
        NameProbe dialog("Existing", folder);
        // "fresh" is typed first so that each refused name, even the initial "Existing", arrives
        // as a change from another text. The dialog is left with button 2 because OK is expected
        // to be disabled.
        script.Type(kNameTemplate, kNameEdit, "fresh").Type(kNameTemplate, kNameEdit, name).Click(kNameTemplate, 2);
        EXPECT_EQ(dialog.RunModal(), 2) << name;
        EXPECT_TRUE(dialog.warningShown) << name;
        EXPECT_FALSE(dialog.okEnabled) << name;
    }
}

TEST_F(ConversionDialogs, FreshNameIsKeptOnOK)
{
    NameProbe dialog("Existing", folder);
    script.Type(kNameTemplate, kNameEdit, "Fresh").Click(kNameTemplate, 1);
    EXPECT_EQ(dialog.RunModal(), 1);
    EXPECT_FALSE(dialog.warningShown);
    EXPECT_EQ(std::string(dialog.GetNewName()), "Fresh");
    MVString caption;
    // The caption carries the name given to the constructor, "Existing", and not the "Fresh" typed
    // later.
    caption.SPrintf(MVLoadResourceString(4883), MVString("Existing"));
    EXPECT_EQ(dialog.CaptionText(), caption.str());
}

TEST_F(ConversionDialogs, PanelShowsProgressOverItsTotal)
{
    LXConversionPanel panel(4);
    // The panel needs no scripted click: RunModal returns 1 at once, and its controls can still be
    // found and updated afterwards.
    EXPECT_EQ(panel.RunModal(), 1);
    auto* progress = static_cast<MVProgressControl*>(panel.FindControl(1318));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->GetLow(), 0);
    EXPECT_EQ(progress->GetHigh(), 4);
    EXPECT_EQ(progress->GetPos(), 0);
    EXPECT_EQ(panel.FindControl(1317)->GetImageBitmap(), 4590);
    panel.SetProgress(2);
    panel.SetText("Working");
    EXPECT_EQ(progress->GetPos(), 2);
    EXPECT_EQ(panel.FindControl(1319)->Text(), "Working");
    EXPECT_EQ(script.DialogTemplates(), (std::vector<unsigned long>{kPanelTemplate}));
}
