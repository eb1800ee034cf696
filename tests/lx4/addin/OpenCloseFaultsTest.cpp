// The close under Excel errors: every step is tried whatever an earlier one did, a
// passing error is tried again, and a step that keeps failing is reported.
#include "lx4/addin/AddinOpenClose.h"
#include "lx4/addin/HookCallbacks.h"
#include "lx4/addin/Runtime.h"
#include "lx4/excel/ExcelContext.h"

#include "OpenAddinFixture.h"

#include <excel/dispids.h>

namespace {

using lx4::excel::ObjectKind;

class OpenCloseFaults : public OpenAddinFixture {};

TEST_F(OpenCloseFaults, AStepThatKeepsFailingIsReportedAndTheOthersAreDone)
{
    Open(true);
    XlDisconnect();  // the fixture's own attach
    // Clearing the activation macro fails twice, the first menu item once.
    excel().FailCall(ObjectKind::Application, XlDispid::OnSheetActivate, 1);
    excel().FailCall(ObjectKind::Application, XlDispid::OnSheetActivate, 1);
    excel().FailCall(ObjectKind::MenuItem, XlDispid::Enabled, 1);
    EXPECT_EQ(LXAddinClose(), 204);
    excel().ClearFaults();
    EXPECT_EQ(excel().OnSheetActivate(), "LX_OnSheetActivate");
    EXPECT_EQ(excel().OnSheetDeactivate(), "");
    EXPECT_FALSE(LXRuntimeIsStarted());
    EXPECT_EQ(XlGetContext(), nullptr);
    EXPECT_EQ(LXGetKeyboardHookHandle(), nullptr);
    EXPECT_FALSE(ToolbarVisible());
    ASSERT_EQ(XlConnect(), 0);
    std::map<UINT, bool> states = MenuStates();
    XlDisconnect();
    for (const auto& [item, enabled] : states)
        EXPECT_EQ(enabled, item == 4603 || item == 4617) << item;
}

TEST_F(OpenCloseFaults, APassingErrorInTheCloseIsTriedAgain)
{
    Open(true);
    XlDisconnect();
    excel().FailCall(ObjectKind::Application, XlDispid::OnSheetDeactivate, 1);
    EXPECT_EQ(LXAddinClose(), 0);
    excel().ClearFaults();
    EXPECT_EQ(excel().OnSheetActivate(), "");
    EXPECT_EQ(excel().OnSheetDeactivate(), "");
}

}  // namespace
