// The terminal driver: a person's lines play the dialog; the end of the input cancels.
#include "TestModule.h"

#include <easel/Dialog.h>
#include <easel/GUI.h>
#include <easel/MessageBox.h>
#include <easel/TerminalDriver.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Plays dialogs from text lines and checks both the result and the printed output. SetUp starts
// the framework and installs the terminal driver, a test then fills the input and runs a dialog or
// box, and TearDown undoes both in reverse order.
class TerminalDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.Loaded());
        MVGUIInitialize(0);
        previous = MVSetDialogDriver(&driver);
    }
    void TearDown() override
    {
        // The driver is a member of the fixture, so it must be replaced before it is destroyed.
        MVSetDialogDriver(previous);
        MVGUITerminate();
    }
    TestModule module{kTestScript};
    std::istringstream in;
    std::ostringstream out;
    // The streams must be declared above the driver, which is built on them and reads the text a
    // test sets later.
    MVTerminalDriver driver{in, out};
    MVDialogDriver* previous = nullptr;
};

class Child : public MVDialog {
public:
    Child() : MVDialog(nullptr, nullptr, TRUE, 0) { SetDialogTemplate(7101); }
};

TEST_F(TerminalDriverTest, LinesPlayTheDialogAndMistakesAreSaid)
{
    // The click on 99 is answered with a message and the reading goes on, so the last line can
    // still end the dialog with 1.
    in.str("type 1002 typed by hand\nclick 99\nclick 1\n");
    Child d;
    EXPECT_EQ(d.RunModal(), 1);
    EXPECT_EQ(d.FindControl(1002)->GetText(), "typed by hand");
    EXPECT_NE(out.str().find("== dialog 7101 \"Child\""), std::string::npos);
    EXPECT_NE(out.str().find("! dialog 7101 has no control 99"), std::string::npos);
}

TEST_F(TerminalDriverTest, PasswordBoxNeverShowsItsText)
{
    in.str("type 1003 North-Star-7\nclick 1\n");
    Child d;
    EXPECT_EQ(d.RunModal(), 1);
    EXPECT_EQ(d.FindControl(1003)->GetText(), "North-Star-7");
    EXPECT_EQ(out.str().find("North-Star-7"), std::string::npos);
    // The mask has eight stars for a text of twelve characters, so it does not give away the
    // length.
    EXPECT_NE(out.str().find("1003 edit box \"********\""), std::string::npos);
}

TEST_F(TerminalDriverTest, EndOfInputCancels)
{
    // The input was left empty, so the first read already meets its end.
    Child d;
    EXPECT_EQ(d.RunModal(), 2);
    MVConfirmBox box;
    EXPECT_EQ(box.Popup("Replace?"), MV_ANSWER_DECLINE);
}

} // namespace
