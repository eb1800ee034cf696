// The scripted dialog driver: plays each dialog, box, chooser and menu from the next
// step of its queue, and fails loudly when there is none or it expects another.
#include <easel/Dialog.h>
#include <easel/ScriptedDriver.h>
#include <easel/TabDialog.h>

#include "Text.h"

#include <iostream>

using Step = MVDialogStep;

// Plays a queue of steps from the front in place of a person. Next checks that the front step fits
// what is being shown, and Take also removes it. A box, chooser or menu uses one step, while a
// dialog goes on using steps until it ends. A mismatch or a failed action goes through Fail, and
// the caller gets a cancelling answer, so the program runs on and the failures can be collected
// afterwards with TakeFailures.
void MVScriptedDriver::AddStep(const MVDialogStep& step) { m_steps.push_back(step); }

// A line that does not parse adds nothing to the queue and leaves the reason in error.
bool MVScriptedDriver::AddLine(const std::string& line, std::string& error)
{
    Step step;
    if (!Step::Parse(line, step, error))
        return false;
    m_steps.push_back(step);
    return true;
}

std::vector<std::string> MVScriptedDriver::DescribeRemaining() const
{
    std::vector<std::string> out;
    for (const Step& s : m_steps)
        out.push_back(s.Describe());
    return out;
}

// The swap empties the stored list, so each failure is handed out once.
std::vector<std::string> MVScriptedDriver::TakeFailures()
{
    std::vector<std::string> out;
    out.swap(m_failures);
    return out;
}

void MVScriptedDriver::Fail(const std::string& message)
{
    m_failures.push_back(message);
    if (m_echo)
        std::cerr << "dialog driver: " << message << std::endl;
    MVShownEntry e{MVShownEntry::Kind::Failure};
    e.text = message;
    MVRecordShown(e);
}

void MVScriptedDriver::ReportError(const std::string& message) { Fail(message); }

// Only looks: a step that does not fit stays in front for whatever is shown next. The pointer
// holds only until that step is removed from the queue.
const Step* MVScriptedDriver::Next(Step::Target target, const std::string& what)
{
    if (m_steps.empty()) {
        Fail(what + " was shown with no step left");
        return nullptr;
    }
    if (m_steps.front().target != target) {
        Fail(what + " was shown but the next step is \"" + m_steps.front().Describe() + "\"");
        return nullptr;
    }
    return &m_steps.front();
}

bool MVScriptedDriver::Take(Step::Target target, const std::string& what, Step& step)
{
    const Step* next = Next(target, what);
    if (!next)
        return false;
    step = *next;
    m_steps.pop_front();
    return true;
}

void MVScriptedDriver::RunDialog(MVDialog& dialog)
{
    std::string what = "dialog " + std::to_string(dialog.GetDialogTemplate()) + " \"" + dialog.CaptionText() + "\"";
    // One step is played per turn. If the steps run out while the dialog is still open, Next
    // reports it and the dialog is cancelled, so the loop cannot hang.
    while (!dialog.IsEnded()) {
        const Step* next = Next(Step::Target::Dialog, what);
        bool matches = false;
        if (next) {
            // A tab step names the template of the tab to go to, which need not be the current
            // one, so the tabs are searched instead of asking what the dialog answers to now.
            if (next->action.kind == MVUserAction::Kind::ShowTab) {
                auto* td = dynamic_cast<MVTabDialog*>(&dialog);
                matches = td && td->FindTabByTemplate(next->templateId);
            } else
                matches = dialog.AnswersToTemplate(next->templateId);
            if (!matches)
                Fail(what + " was shown but the next step expects template " + std::to_string(next->templateId) +
                     ": \"" + next->Describe() + "\"");
        }
        if (!matches) {
            dialog.EndDialog(MV_ID_CANCEL);
            return;
        }
        // Copied and removed before it is performed, because an action may open another dialog or
        // box, which takes its own step from the front of the same queue.
        Step step = *next;
        m_steps.pop_front();
        std::string error;
        if (!MVPerformUserAction(dialog, step.action, error)) {
            // What was typed into a password box is not repeated.
            MVControl* target = dialog.FindUserControl(step.action.control);
            // Has to come before Describe below, whose text is stored, perhaps echoed, and
            // recorded.
            if (target && target->GetKind() == MVControlKind::EditBox &&
                static_cast<MVEditBox*>(target)->IsPassword())
                step.action.text = "********";
            Fail("step \"" + step.Describe() + "\" failed: " + error);
            dialog.EndDialog(MV_ID_CANCEL);
            return;
        }
    }
}

// Returns a button's index, not its value; -1 means that none was pressed.
int MVScriptedDriver::AnswerBox(const MVBoxRequest& box)
{
    std::string what = std::string(box.kind) + " box \"" + box.text + "\"";
    Step step;
    if (!Take(Step::Target::Box, what, step))
        return -1;
    if (step.value < 0 && easel::EqualsNoCase(step.text, "default"))
        return box.defaultButton;
    for (int i = 0; i < MVMessageBox::ButtonCount; ++i) {
        const MVMessageBox::Button& b = box.buttons[i];
        if (!b.visible)
            continue;
        // A step value of 0 or more is compared with the button's value, otherwise the text is
        // compared without regard to case. Hidden buttons are skipped, but a disabled one can
        // match and is then refused by MVMessageBox::Popup.
        if (step.value >= 0 ? b.value == step.value : easel::EqualsNoCase(b.text, step.text))
            return i;
    }
    Fail(what + " has no shown button for \"" + step.Describe() + "\"");
    return -1;
}

// A cancelling step still writes its path, so callers must go by the result.
bool MVScriptedDriver::ChoosePath(Step::Target target, const std::string& what, std::string& path)
{
    Step step;
    if (!Take(target, what, step))
        return false;
    path = step.path;
    return !step.cancel;
}

bool MVScriptedDriver::ChooseFile(const MVFileRequest& request, std::string& path)
{
    return ChoosePath(Step::Target::File,
                      std::string(request.save ? "save" : "open") + " file chooser \"" + request.title + "\"", path);
}

bool MVScriptedDriver::ChooseFolder(const MVFolderRequest& request, std::string& path)
{
    return ChoosePath(Step::Target::Folder, "folder chooser \"" + request.title + "\"", path);
}

unsigned short MVScriptedDriver::ChooseMenuItem(const MVContextMenu& menu)
{
    Step step;
    if (!Take(Step::Target::Menu, "context menu", step))
        return 0;
    if (step.cancel)
        return 0;
    // An item with id 0 cannot be picked, as 0 is the answer for no choice. Unlike a box button,
    // the text must match in case too.
    for (const MVContextMenu::Item& i : menu.GetItems())
        if (i.id != 0 && (step.value > 0 ? i.id == step.value : i.text == step.text))
            return i.id;
    Fail("the context menu has no item for \"" + step.Describe() + "\"");
    return 0;
}
