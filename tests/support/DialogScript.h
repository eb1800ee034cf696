// DialogScript: the scripted dialog driver installed for one test. The test queues
// the user's steps; every dialog, box, chooser and menu the code under test shows
// takes the next one. At the end of the test, a dialog that ran without its step,
// a step that expected something else, and any step left unused fail the test.
#pragma once

#include <easel/DialogStep.h>
#include <easel/Driver.h>
#include <easel/ScriptedDriver.h>

#include <string>
#include <vector>

class DialogScript {
public:
    // Installs the driver, clears the record of what was shown and starts the
    // dialog framework when it is not started.
    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    DialogScript& Step(const MVDialogStep& step);
    // A step in its one-line form ("4501 click 1", "box 2", "file C:\\x.lxy").
    DialogScript& Line(const std::string& line);

    DialogScript& Click(unsigned short templateId, unsigned short control);
    DialogScript& Type(unsigned short templateId, unsigned short control, const std::string& text);
    DialogScript& Check(unsigned short templateId, unsigned short control, bool on);
    DialogScript& Radio(unsigned short templateId, unsigned short control);
    DialogScript& Select(unsigned short templateId, unsigned short control, const std::string& item);
    DialogScript& SelectIndex(unsigned short templateId, unsigned short control, long index);
    DialogScript& Activate(unsigned short templateId, unsigned short control, const std::string& item);
    DialogScript& EditLabel(unsigned short templateId, unsigned short control, const std::string& text);
    DialogScript& RightClick(unsigned short templateId, unsigned short control, const std::string& item = "");
    DialogScript& Tab(unsigned short tabTemplateId);
    DialogScript& Answer(int value);
    DialogScript& AnswerButton(const std::string& text);
    DialogScript& ChooseFile(const std::string& path);
    DialogScript& CancelFile();
    DialogScript& ChooseFolder(const std::string& path);
    DialogScript& CancelFolder();
    DialogScript& ChooseMenu(unsigned short id);
    DialogScript& DismissMenu();

    MVScriptedDriver& Driver() { return m_driver; }
    // Everything shown since the script was installed.
    const std::vector<MVShownEntry>& Shown() const;
    // Templates of the dialogs shown (modal and modeless), in order.
    std::vector<unsigned long> DialogTemplates() const;
    // Texts of the boxes shown, in order.
    std::vector<std::string> BoxTexts() const;
    size_t RemainingSteps() const { return m_driver.GetRemainingCount(); }
    // The driver's failures so far; taken, they no longer fail the test (for tests
    // of what happens when a dialog meets no step).
    std::vector<std::string> TakeFailures();

private:
    MVScriptedDriver m_driver;
    MVDialogDriver* m_previous;
    bool m_startedGui = false;
};
