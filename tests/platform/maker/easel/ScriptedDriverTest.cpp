// The scripted driver: loud failures instead of silent answers, boxes, choosers and
// menus played and recorded, and the one-line form of steps.
#include "TestModule.h"
#include "support/DialogScript.h"

#include <easel/ContextMenu.h>
#include <easel/Dialog.h>
#include <easel/FileDialog.h>
#include <easel/MessageBox.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Checks that the scripted driver plays queued steps in order and reports a failure where a step
// is missing or cannot be carried out. Dialogs, message boxes, menus and choosers take their
// answers from the same DialogScript, which also keeps a record of what was shown. When an answer
// does not fit, the caller gets the cancelling result and the test finds the reason through
// TakeFailures. The last test needs no module or script: it reads steps from single lines and
// compares their description with the input.
class PlainDialog : public MVDialog {
public:
    explicit PlainDialog(unsigned short templateId) : MVDialog(nullptr, nullptr, TRUE, 0)
    {
        SetDialogTemplate(templateId);
    }
};

class ScriptedDriverTest : public ::testing::Test {
protected:
    TestModule module{kTestScript};
    DialogScript script;
    void SetUp() override { ASSERT_TRUE(module.Loaded()); }
};

TEST_F(ScriptedDriverTest, DialogWithoutAStepIsCancelledAndReported)
{
    PlainDialog d(7100);
    EXPECT_EQ(d.RunModal(), 2);
    auto failures = script.TakeFailures();
    ASSERT_EQ(failures.size(), 1u);
    // The message names the template, so a test with several dialogs can tell which one ran out of
    // steps.
    EXPECT_NE(failures[0].find("7100"), std::string::npos);
    // The failure also joins the record of what was shown, as its last entry.
    EXPECT_EQ(script.Shown().back().kind, MVShownEntry::Kind::Failure);
}

TEST_F(ScriptedDriverTest, StepForAnotherTemplateIsNotPlayedOnThisOne)
{
    // The step is for 7101, so the run of 7100 has nothing to play and is cancelled with 2. The
    // step is not used up by this and later ends the child with 1.
    script.Click(7101, 1);
    PlainDialog d(7100);
    EXPECT_EQ(d.RunModal(), 2);
    EXPECT_EQ(script.TakeFailures().size(), 1u);
    // The step waits for its own dialog.
    PlainDialog child(7101);
    EXPECT_EQ(child.RunModal(), 1);
}

TEST_F(ScriptedDriverTest, BoxesAreAnsweredByValueOrButtonAndRecorded)
{
    // The add-in's own message box: only the fourth button, with the value 0.
    MVMessageBox message(MV_BOX_ERROR);
    // Hides the buttons 0 to 2, which leaves index 3 as the one that can be pressed.
    for (int i = 0; i < 3; ++i)
        message.ShowButton(i, FALSE);
    message.SetButtonValue(3, 0);
    // One answer for each of the four boxes below, in order: 0 is the value just given to the
    // fourth button, 2 accepts the confirm box, "No" picks the question box's button by its text,
    // and 7 fits no button.
    script.Answer(0).Answer(2).AnswerButton("No").Answer(7);
    EXPECT_EQ(message.Popup("Something failed"), 0);
    MVConfirmBox confirm;
    EXPECT_EQ(confirm.Popup("Replace the file?"), MV_ANSWER_ACCEPT);
    MVQuestionBox question;
    EXPECT_EQ(question.Popup("Rename it?", "Own caption"), MV_ANSWER_DECLINE);
    // No button has the value 7: the box is cancelled and the test is told.
    MVConfirmBox unanswered;
    EXPECT_EQ(unanswered.Popup("Again?"), MV_ANSWER_DECLINE);
    EXPECT_EQ(script.TakeFailures().size(), 1u);

    // The box that could not be answered is recorded too, so the list has four texts.
    EXPECT_EQ(script.BoxTexts(),
              (std::vector<std::string>{"Something failed", "Replace the file?", "Rename it?", "Again?"}));
    const auto& shown = script.Shown();
    EXPECT_EQ(shown[0].caption, "Test caption"); // string 5050
    EXPECT_EQ(shown[0].detail, "message");
    // A caption passed to Popup takes the place of the default one that the first box shows.
    EXPECT_EQ(shown[2].caption, "Own caption");
    EXPECT_EQ(shown[2].detail, "question");
}

TEST_F(ScriptedDriverTest, BoxWithNoStepLeftGivesItsCancelAnswer)
{
    MVQuestionBox question;
    EXPECT_EQ(question.Popup("Delete?"), MV_ANSWER_DECLINE);
    EXPECT_EQ(script.TakeFailures().size(), 1u);
}

TEST_F(ScriptedDriverTest, ContextMenuChoiceMustBeAnEnabledItem)
{
    // The three steps serve the three Popup calls below, one each; the grey choice uses up its
    // step as well.
    script.ChooseMenu(7003).ChooseMenu(7004).DismissMenu();
    MVContextMenu menu;
    menu.AppendItem(7003);
    menu.AppendItem(7004, FALSE);
    menu.AppendSeparator();
    // The item was added by its id alone, so its text comes from the module's string with the same
    // number, 7003.
    EXPECT_EQ(menu.GetItems()[0].text, "Duplicate");
    EXPECT_EQ(menu.Popup(), 7003);
    EXPECT_EQ(menu.Popup(), 0); // 7004 is grey
    EXPECT_EQ(script.TakeFailures().size(), 1u);
    // A dismissed menu returns 0 just as the refused choice did, so the result alone does not tell
    // them apart.
    EXPECT_EQ(menu.Popup(), 0);
}

TEST_F(ScriptedDriverTest, FileChooserHandsBackTheFileOfTheChosenKind)
{
    std::string folder = module.Dir() + "/queries";
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the file exists on disk before
    // the chooser looks for it.
    std::ofstream(folder + "/Sales.lxy") << "x";
    MVDirectory* start = MVFileManager::Instance()->CreateDirectory(MVString(folder), FALSE);
    ASSERT_NE(start, nullptr);

    script.ChooseFile("Sales.lxy").ChooseFile("Missing.lxy").CancelFile();
    MVFileDialog open(FALSE, "Import", "", start);
    open.AddFileType(MV_FILE_QUERY, "Query files");
    open.AddFileType(MV_FILE_REQUEST, "Requests");
    MVFileDescriptor* chosen = open.Run();
    ASSERT_NE(chosen, nullptr);
    // Two kinds are offered and the extension decides: Sales.lxy is a query. GetName leaves the
    // extension out, while GetFileName, used below for New.log, keeps it.
    EXPECT_EQ(chosen->GetFileType(), MV_FILE_QUERY);
    EXPECT_EQ(chosen->GetName(), "Sales");
    // The descriptor from Run has to be destroyed by the caller. The start folder is kept until
    // the end, because both choosers were given it.
    MVFileManager::Instance()->DestroyFileDescriptor(chosen);

    EXPECT_EQ(open.Run(), nullptr); // an open chooser needs an existing file
    // Belongs to Missing.lxy and is taken before the cancelled run that follows.
    EXPECT_EQ(script.TakeFailures().size(), 1u);
    EXPECT_EQ(open.Run(), nullptr);

    // A new file may be saved, but only into a folder that exists.
    script.ChooseFile("New.log").ChooseFile("absent/New.log");
    MVFileDialog save(TRUE, "Log file", "", start);
    save.AddFileType(MV_FILE_DIALOG_ANY, "Log files");
    // A proposal only: the name in the step, New.log, replaces it.
    save.SetFileName("LX4.log");
    MVFileDescriptor* target = save.Run();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetFileName(), "New.log");
    MVFileManager::Instance()->DestroyFileDescriptor(target);
    EXPECT_EQ(save.Run(), nullptr);
    EXPECT_EQ(script.TakeFailures().size(), 1u);
    MVFileManager::Instance()->DestroyDirectory(start);
}

TEST_F(ScriptedDriverTest, FolderChooserGivesAnExistingFolder)
{
    // The second path lies inside the module's folder but was not created, so its run gives null
    // and one failure.
    script.ChooseFolder(module.Dir()).ChooseFolder(module.Dir() + "/absent");
    MVDirectoryDialog chooser(nullptr, "Universes");
    MVDirectory* dir = chooser.Run();
    ASSERT_NE(dir, nullptr);
    MVFileManager::Instance()->DestroyDirectory(dir);
    EXPECT_EQ(chooser.Run(), nullptr);
    EXPECT_EQ(script.TakeFailures().size(), 1u);
}

TEST(DialogStepLine, ReadsEveryForm)
{
    struct Case {
        const char* line;
        const char* described; // null: the line itself
    };
    // Most forms must read back exactly as written. A type step with no text is valid and stands
    // for an empty text, so its description ends in a blank. Blanks around a label are part of it,
    // as "=padded" with its extra spaces shows.
    const Case good[] = {
        {"4501 type 1009 My query", nullptr}, {"4501 type 1009", "4501 type 1009 "},
        {"4501 click 1", nullptr},            {"4501 check 1231 off", nullptr},
        {"4501 radio 1047", nullptr},         {"4501 select 1003 #2", nullptr},
        {"4503 select 1019 Sales\\eFashion", nullptr}, {"4503 activate 1019 Q1", nullptr},
        {"4503 label 1019 New name", nullptr}, {"4503 label 1019   =padded ", nullptr},
        {"4503 rightclick 1019", nullptr},
        {"4505 tab", nullptr},                {"4501 escape", nullptr},
        {"box 2", nullptr},                   {"box Yes", nullptr},
        {"file C:\\data\\q.lxy", nullptr},    {"file", nullptr},
        {"folder /tmp", nullptr},             {"menu 4705", nullptr},
        {"menu", nullptr},
    };
    for (const Case& c : good) {
        MVDialogStep step;
        std::string error;
        EXPECT_TRUE(MVDialogStep::Parse(c.line, step, error)) << c.line << ": " << error;
        EXPECT_EQ(step.Describe(), c.described ? c.described : c.line);
    }
    // Each line breaks one rule, such as no template number, an unknown action, a control that is
    // not a number or an argument too many for tab. Parse must return false and also say why.
    const char* bad[] = {"", "click 1", "4501 press 1", "4501 click x", "4501 check 1 maybe",
                         "4501 select 1003", "4505 tab 3", "box"};
    for (const char* line : bad) {
        MVDialogStep step;
        std::string error;
        EXPECT_FALSE(MVDialogStep::Parse(line, step, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

} // namespace
