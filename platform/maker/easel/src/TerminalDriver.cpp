// The terminal dialog driver: shows each dialog, box, chooser and menu as text and
// reads what the person does, one line at a time.
#include <easel/Dialog.h>
#include <easel/DialogStep.h>
#include <easel/TerminalDriver.h>

#include <cstdlib>
#include <istream>
#include <ostream>

// Lets a person at a terminal answer what the program shows: each method prints the dialog, box,
// chooser or menu and reads the reply through ReadLine. A dialog loops over typed actions until it
// ends, a box asks again until it gets a usable button, and choosers and menus take a single line.
// The end of input counts as cancelling, so no loop waits for more.
MVTerminalDriver::MVTerminalDriver(std::istream& in, std::ostream& out) : m_in(in), m_out(out) {}

bool MVTerminalDriver::ReadLine(std::string& line)
{
    m_out << "> " << std::flush;
    if (!std::getline(m_in, line)) {
        m_out << "(end of input: cancelled)\n";
        return false;
    }
    return true;
}

void MVTerminalDriver::RunDialog(MVDialog& dialog)
{
    bool show = true;
    while (!dialog.IsEnded()) {
        if (show)
            m_out << MVDescribeDialog(dialog);
        show = true;
        std::string line;
        if (!ReadLine(line))
            return;
        if (line == "help" || line == "?") {
            m_out << "actions: click <id> | type <id> <text> | check <id> on|off | radio <id> |\n"
                     "  select <id> <text>|#<n> | activate <id> <text>|#<n> | label <id> <text> |\n"
                     "  rightclick <id> [<text>|#<n>] | tab <template> | enter | escape | close | f1 |\n"
                     "  point <cells>\n";
            show = false;
            continue;
        }
        MVUserAction action;
        std::string error;
        if (!MVDialogStep::ParseAction(line, action, error) || !MVPerformUserAction(dialog, action, error)) {
            m_out << "! " << error << "\n";
            show = false;
        }
    }
}

// Returns the index of the button, which is the number printed before it, or -1 when the input
// ends.
int MVTerminalDriver::AnswerBox(const MVBoxRequest& box)
{
    m_out << "== " << box.caption << ": " << box.text << "\n";
    for (int i = 0; i < MVMessageBox::ButtonCount; ++i)
        if (box.buttons[i].visible)
            m_out << "  " << i << " " << box.buttons[i].text << (i == box.defaultButton ? " (default)" : "")
                  << (box.buttons[i].enabled ? "" : " (grey)") << "\n";
    while (true) {
        std::string line;
        if (!ReadLine(line))
            return -1;
        if (line.empty())
            return box.defaultButton;
        char* end = nullptr;
        long i = std::strtol(line.c_str(), &end, 10);
        // The whole line must be a number: strtol gives 0 for "abc", which would press button 0 if
        // the end were not checked. Hidden and grey buttons are refused as well.
        if (end && *end == '\0' && i >= 0 && i < MVMessageBox::ButtonCount && box.buttons[i].visible &&
            box.buttons[i].enabled)
            return (int)i;
        m_out << "! type the number of a button\n";
    }
}

bool MVTerminalDriver::ChooseFile(const MVFileRequest& request, std::string& path)
{
    m_out << "== " << (request.save ? "save" : "open") << " file: " << request.title;
    if (!request.start.empty())
        m_out << " (in " << request.start << ")";
    if (!request.proposedName.empty())
        m_out << " [" << request.proposedName << "]";
    m_out << "\n  a path, or an empty line to cancel\n";
    // The path may be changed even when the result is false, so callers must go by the result.
    return ReadLine(path) && !path.empty();
}

bool MVTerminalDriver::ChooseFolder(const MVFolderRequest& request, std::string& path)
{
    m_out << "== folder: " << request.title;
    if (!request.start.empty())
        m_out << " (from " << request.start << ")";
    m_out << "\n  a path, or an empty line to cancel\n";
    return ReadLine(path) && !path.empty();
}

unsigned short MVTerminalDriver::ChooseMenuItem(const MVContextMenu& menu)
{
    m_out << "== menu\n";
    // An entry with id 0 is drawn as a separating line, without a number to type.
    for (const MVContextMenu::Item& i : menu.GetItems())
        m_out << (i.id ? "  " + std::to_string(i.id) + " " + i.text + (i.enabled ? "" : " (grey)") : "  ----")
              << "\n";
    m_out << "  an item's number, or an empty line for none\n";
    std::string line;
    if (!ReadLine(line) || line.empty())
        return 0;
    // Text that does not start with a number gives 0, the same answer as an empty line.
    return (unsigned short)std::strtoul(line.c_str(), nullptr, 10);
}

// Prints only the three kinds named here and passes over the rest; boxes, for one, have already
// been printed by AnswerBox.
void MVTerminalDriver::Notice(const MVShownEntry& entry)
{
    if (entry.kind == MVShownEntry::Kind::StartupWindow || entry.kind == MVShownEntry::Kind::Modeless ||
        entry.kind == MVShownEntry::Kind::Help)
        m_out << "[" << MVShownKindName(entry.kind) << " " << entry.id
              << (entry.text.empty() ? std::string() : ": " + entry.text) << "]\n";
}
