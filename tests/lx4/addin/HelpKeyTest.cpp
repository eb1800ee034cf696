// F1 pressed over one of the add-in's dialogs while it runs: the key goes through the
// add-in's keyboard hook to the dialog's window and opens the help file of the help id
// the dialog shows (its current tab's), with no window set by hand.
#include "lx4/addin/AddinApp.h"
#include "lx4/addin/Commands.h"

#include "OpenAddinFixture.h"

#include <win32/platform.h>

namespace {

class HelpKey : public OpenAddinFixture {
protected:
    void SetUp() override
    {
        OpenAddinFixture::SetUp();
        lx4::win32::SetHelpObserver([this](const lx4::win32::HelpRequest& r) { requests.push_back(r); });
    }
    void TearDown() override
    {
        lx4::win32::SetHelpObserver(nullptr);
        OpenAddinFixture::TearDown();
    }

    std::vector<lx4::win32::HelpRequest> requests;
};

TEST_F(HelpKey, F1OverTheOptionsDialogOpensTheHelpOfItsCurrentTab)
{
    Open(true);
    ASSERT_EQ(theApp.m_pMainWnd, nullptr);
    script.Line("4505 f1").Tab(4504).Line("4504 f1").Click(4504, 2);
    EXPECT_EQ(LX_Options(), 5); // the user cancels

    // The key's press and its release each ask for help.
    ASSERT_EQ(requests.size(), 4u);
    for (int i : {0, 1}) {
        EXPECT_EQ(requests[i].data, 41025u); // the General tab
        EXPECT_EQ(requests[i].command, static_cast<UINT>(HELP_CONTEXT));
        EXPECT_NE(requests[i].file.find("lx4"), std::string::npos) << requests[i].file;
        EXPECT_NE(requests[i].window, nullptr);
    }
    EXPECT_EQ(requests[2].data, 41026u); // the Directories tab
    EXPECT_EQ(requests[3].data, 41026u);
    // Once the dialog is closed, F1 goes on to Excel again.
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

} // namespace
