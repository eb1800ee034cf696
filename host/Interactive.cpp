// The interactive session: the same actions a script holds, typed by a person, with
// the dialogs answered on the terminal through the terminal driver.
#include "Interactive.h"

#include "Script.h"

#include <win32/platform.h>

#include <string>

namespace host {

namespace {

// The set holds "\r" because getline keeps the one a CRLF line ends with: " quit\r" becomes "quit"
// and matches the test in the loop. A line of blanks alone gives "".
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

} // namespace

int RunInteractive(SessionOptions options, std::istream& in, std::ostream& out) {
    // The options are a copy, so forcing terminal dialogs here leaves the caller's options as they
    // were.
    options.terminalDialogs = true;
    Session session(out, options);
    std::string error;
    if (!session.Start(error)) {
        out << "lx4: " << error << "\n";
        return 1;
    }
    if (!session.OpenAddIn(error)) {
        out << "lx4: cannot open the add-in: " << error << "\n";
        return 1;
    }
    out << "Type an action per line (help lists them, quit ends). Dialogs are asked here.\n";
    std::string line;
    for (;;) {
        out << "lx4> " << std::flush;
        // At the end of the input the prompt is still open on its line; the newline closes it
        // before the session stops.
        if (!std::getline(in, line)) {
            out << "\n";
            break;
        }
        const std::string action = Trim(line);
        if (action == "quit" || action == "exit")
            break;
        if (action == "help" || action == "?") {
            out << ScriptHelp();
            continue;
        }
        if (!RunAction(session, action, error))
            out << "! " << error << "\n";
        // This runs after a failed action too. "open" has already taken its own notices by then,
        // so what is left comes from workbooks opened in other ways.
        TellFileNotices(session);
    }
    session.Stop();
    return 0;
}

void TellDamagedRegistry(std::ostream& out) {
    for (const std::string& file : lx4::win32::DamagedRegistryFiles())
        out << "lx4: the registry file " << file
            << " is damaged: it is left as it is, and the settings it holds cannot be read or changed until it is "
               "mended or removed\n";
}

} // namespace host
