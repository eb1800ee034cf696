// MVScriptedDriver: plays the user from a queue of steps. A dialog, box, chooser or
// menu with no step left, or with a step that expects something else, is a failure:
// it is kept (for the test to see) and written to the error output, the dialog ends
// with Cancel and the box with its cancel button. Never a silent OK.
#pragma once

#include <easel/DialogStep.h>
#include <easel/Driver.h>

#include <deque>
#include <string>
#include <vector>

class MVScriptedDriver : public MVDialogDriver {
public:
    MVScriptedDriver() = default;

    void AddStep(const MVDialogStep& step);
    // Reads one step line (see MVDialogStep::Parse); false with the reason.
    bool AddLine(const std::string& line, std::string& error);
    size_t GetRemainingCount() const { return m_steps.size(); }
    std::vector<std::string> DescribeRemaining() const;
    void ClearSteps() { m_steps.clear(); }

    const std::vector<std::string>& GetFailures() const { return m_failures; }
    // The failures so far, which are then forgotten.
    std::vector<std::string> TakeFailures();
    // Whether failures also go to the error output (on by default).
    void SetEcho(bool echo) { m_echo = echo; }

    void RunDialog(MVDialog& dialog) override;
    int AnswerBox(const MVBoxRequest& box) override;
    bool ChooseFile(const MVFileRequest& request, std::string& path) override;
    bool ChooseFolder(const MVFolderRequest& request, std::string& path) override;
    unsigned short ChooseMenuItem(const MVContextMenu& menu) override;
    void ReportError(const std::string& message) override;

private:
    void Fail(const std::string& message);
    // The next step when it is for that target, else null (and a failure).
    const MVDialogStep* Next(MVDialogStep::Target target, const std::string& what);
    // Takes the next step off the queue when it is for that target; false (and a
    // failure) otherwise.
    bool Take(MVDialogStep::Target target, const std::string& what, MVDialogStep& step);
    // A file or folder chooser: the step's path, false when it cancels.
    bool ChoosePath(MVDialogStep::Target target, const std::string& what, std::string& path);

    std::deque<MVDialogStep> m_steps;
    std::vector<std::string> m_failures;
    bool m_echo = true;
};
