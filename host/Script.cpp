// The script actions: each line is an action word and its arguments, "#" starts a
// comment. The actions are the things a person does at the host.
#include "Script.h"

#include <easel/ScriptedDriver.h>
#include <win32/windows.h>

#include <iomanip>
#include <map>
#include <sstream>
#include <vector>

namespace host {

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// "A > B > C" into its parts.
std::vector<std::string> Path(const std::string& s) {
    // The separators are dropped and each part trimmed: "A > B > C" gives "A", "B", "C". At least
    // one part comes back: an empty string gives one empty part, and a trailing ">" adds an empty
    // last one.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find('>', start);
        parts.push_back(Trim(s.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    return parts;
}

// Names match in any case, as the text is upper-cased before the lookup. On false, key is left
// untouched.
bool Key(const std::string& name, UINT& key) {
    static const std::map<std::string, UINT> keys = {
        {"ESC", VK_ESCAPE}, {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN}, {"TAB", VK_TAB},
        {"F1", VK_F1}, {"SPACE", VK_SPACE}};
    std::string upper;
    for (char c : name)
        upper += (char)std::toupper((unsigned char)c);
    if (auto it = keys.find(upper); it != keys.end()) {
        key = it->second;
        return true;
    }
    // The virtual-key code of a letter or digit equals its upper-case ASCII code, so "a" becomes
    // 'A', 0x41, and needs no table entry.
    if (upper.size() == 1 && std::isalnum((unsigned char)upper[0])) {
        key = (UINT)upper[0];
        return true;
    }
    return false;
}

// Two passes: the first finds the widest cell of each column, the second pads to it. Rows may
// differ in length: {"Region", "12.5"} and {"x"} give widths 6 and 4, and the second row prints as
// "| x      |" with no cell for the missing column. Widths count bytes, not characters.
void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) {
            if (widths.size() <= c)
                widths.push_back(0);
            widths[c] = std::max(widths[c], row[c].size());
        }
    for (const auto& row : rows) {
        out << "|";
        for (size_t c = 0; c < row.size(); ++c)
            out << ' ' << std::left << std::setw((int)widths[c]) << row[c] << " |";
        out << "\n";
    }
}

} // namespace

// Taking the notices also removes them, so callers may call this after every action without a
// notice being printed twice.
void TellFileNotices(Session& session) {
    for (const std::string& line : session.Excel().TakeFileNotices())
        session.Out() << "note: " << line << "\n";
}

const char* ScriptHelp() {
    return "Script actions, one per line (# starts a comment):\n"
           "  new | open PATH | save [PATH] | close [WORKBOOK]\n"
           "  sheet NAME | addsheet NAME | select REF | type REF TEXT\n"
           "  run COMMAND | menu MENU > ITEM [> SUBITEM] | click TOOLBAR > BUTTON\n"
           "  key ESC|RETURN|F1|<letter> | wait SECONDS | pump\n"
           "  print REF | names | addin open | addin close | echo TEXT\n"
           "  dialog STEP   queues the answer to the next dialog or box, e.g.\n"
           "                dialog 4501 click 1 | dialog box 2 | dialog file C:\\x.lxy\n";
}

// Dispatches on the first word; each branch returns, so reaching the end means the word is
// unknown. Blank lines and comments count as success. The session must have been started, since
// the host reference is taken before the word is looked at. The error text has meaning only when
// the result is false.
bool RunAction(Session& session, const std::string& rawLine, std::string& error) {
    std::string line = Trim(rawLine);
    if (line.empty() || line[0] == '#')
        return true;
    // For a word without arguments find_first_of returns npos, so word is the whole line and rest,
    // cut at the line's very end, is empty.
    std::string word = line.substr(0, line.find_first_of(" \t"));
    std::string rest = Trim(line.substr(word.size()));
    lx4::excel::Excel& excel = session.Excel();
    std::ostream& out = session.Out();

    if (word == "echo") {
        out << rest << "\n";
        return true;
    }
    if (word == "new") {
        out << "workbook: " << excel.NewWorkbook() << "\n";
        return true;
    }
    if (word == "open") {
        // The result is held back so that the notices are printed before a failure is returned.
        bool opened = excel.OpenWorkbook(rest, &error);
        TellFileNotices(session);
        return opened;
    }
    if (word == "save")
        return excel.SaveWorkbook(excel.ActiveWorkbookName(), rest, &error);
    // The name is optional: a bare "close" takes the active workbook.
    if (word == "close")
        return excel.CloseWorkbook(rest.empty() ? excel.ActiveWorkbookName() : rest, &error);
    if (word == "sheet") {
        if (!excel.ActivateSheet(rest)) {
            error = "no sheet " + rest;
            return false;
        }
        // Events that the switch of sheets left waiting run before the next action, so a script
        // sees their effects on its next line. The other actions that end this way do so for the
        // same reason.
        excel.RunPendingEvents();
        return true;
    }
    if (word == "addsheet")
        return excel.AddSheet(rest, -4167, &error);
    if (word == "select")
        return excel.Select(rest, &error);
    if (word == "type") {
        // Only the one blank after the reference is dropped; further ones belong to the text. "B2
        // two words" types "two words" into B2, "B2  x" types " x", and "B2" alone types an empty
        // text.
        std::string ref = rest.substr(0, rest.find_first_of(" \t"));
        std::string text = ref.size() < rest.size() ? rest.substr(ref.size() + 1) : "";
        return excel.Type(ref, text, &error);
    }
    if (word == "run") {
        long result = 0;
        // Two different failures: false here means that the command could not be found, while a
        // command that ran reports its own outcome in result, where 0 is success.
        if (!excel.RunCommand(rest, &result)) {
            error = "the add-in has no command " + rest;
            return false;
        }
        excel.RunPendingEvents();
        // A command that failed ends the script: a batch run must not report success
        // for a refresh that did not happen (the activity log holds its message).
        if (result != 0) {
            error = rest + " failed with result " + std::to_string(result);
            return false;
        }
        return true;
    }
    if (word == "menu") {
        if (!excel.ChooseMenuItem(Path(rest))) {
            error = "menu item not found or disabled: " + rest;
            return false;
        }
        excel.RunPendingEvents();
        return true;
    }
    if (word == "click") {
        std::vector<std::string> path = Path(rest);
        // The size is tested first, so path[0] and path[1] are read only when both exist.
        if (path.size() != 2 || !excel.ClickToolbarButton(path[0], path[1])) {
            error = "toolbar button not found or disabled: " + rest;
            return false;
        }
        excel.RunPendingEvents();
        return true;
    }
    if (word == "key") {
        UINT key = 0;
        if (!Key(rest, key)) {
            error = "unknown key " + rest;
            return false;
        }
        excel.PlayKey(key);
        excel.PumpMessages();
        return true;
    }
    if (word == "wait") {
        char* end = nullptr;
        double seconds = std::strtod(rest.c_str(), &end);
        // The end pointer must reach the terminator, so "2.5" is accepted and "2s" is refused.
        // Empty text needs its own test: strtod would return 0 with the end pointer already on the
        // terminator.
        if (rest.empty() || *end != '\0' || seconds < 0) {
            error = "wait needs a number of seconds";
            return false;
        }
        excel.AdvanceClock(seconds);
        excel.RunPendingEvents();
        return true;
    }
    if (word == "pump") {
        excel.PumpMessages();
        excel.RunPendingEvents();
        return true;
    }
    if (word == "print") {
        PrintTable(out, excel.Table(rest));
        return true;
    }
    if (word == "names") {
        for (const auto& [name, refersTo] : excel.DefinedNames())
            out << name << " " << refersTo << "\n";
        return true;
    }
    if (word == "dialog") {
        // The scripted driver is null when the session was started with terminal dialogs, so there
        // is no queue to add a step to.
        if (!session.Dialogs()) {
            error = "dialogs are answered on the terminal in this run";
            return false;
        }
        // This only queues the answer, so the step must stand before the action that raises the
        // dialog.
        return session.Dialogs()->AddLine(rest, error);
    }
    if (word == "addin") {
        if (rest == "open")
            return session.OpenAddIn(error);
        if (rest == "close") {
            session.CloseAddIn();
            return true;
        }
        error = "addin open or addin close";
        return false;
    }
    error = "unknown action " + word;
    return false;
}

// Blank and comment lines are counted too, so the number in "line N" is the one a text editor
// shows.
bool RunScript(Session& session, std::istream& script, std::string& error) {
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        ++number;
        // A fresh string for each line, so no text from an earlier action can turn up in a later
        // message.
        std::string reason;
        bool ok = RunAction(session, line, reason);
        TellFileNotices(session);  // workbooks the add-in opened
        // The failures are taken even when the action itself failed, and its own reason then wins.
        // An action that succeeded still fails the line if one of its dialogs went unanswered.
        std::string dialogFailures = session.TakeDialogFailures();
        if (ok && !dialogFailures.empty()) {
            ok = false;
            reason = dialogFailures;
        }
        if (!ok) {
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    return true;
}

} // namespace host
