// lx4: the simulated spreadsheet host with the add-in loaded. It opens and closes the
// add-in, replays scripts, and sets up the system home (users, rights, the demo).
#include "Interactive.h"
#include "Script.h"
#include "Session.h"

#include "lx4/settings/CredentialScrambling.h"
#include "lx4/settings/LXOptions.h"

#include <server/Home.h>
#include <server/Server.h>
#include <server/Setup.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads one password line from standard input, without echo on a terminal.
std::string ReadPassword(const std::string& prompt) {
    // Piped input gets neither prompt nor terminal changes, so a password can be fed by another
    // program. End of input yields an empty string.
    bool tty = isatty(STDIN_FILENO);
    termios saved{};
    if (tty) {
        // The prompt goes to standard error, which keeps it out of redirected output.
        std::cerr << prompt << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        // Only the copy loses its echo flag; saved stays as read, to restore the terminal after
        // the line.
        termios quiet = saved;
        quiet.c_lflag &= ~ECHO;
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    std::getline(std::cin, password);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The user's own Enter was not echoed, so the line break is written here.
        std::cerr << "\n";
    }
    return password;
}

server::DemoHome SetupDemo() {
    server::CreateHome();
    // The demo keeps its activity log in the error-log file (C:\LX4.log), as the
    // options dialog's "Log Error Messages" does, so a session can be read afterwards.
    // Set before the demo home, whose stored login is made last: a set-up cut short
    // is then never taken for a ready one.
    LXOptions options(nullptr, TRUE);
    options.Init();
    options.SetErrorLogMessages(TRUE);
    return server::SetupDemo([](const std::string& plain) { return ScrambleCredential(plain.c_str()).str(); });
}

bool DemoReady() {
    return server::DemoReady([](const std::string& stored) { return UnscrambleCredential(stored.c_str()).str(); });
}

// Starts the host and opens the add-in; false, with the reason told, when either fails.
bool StartWithAddIn(host::Session& session) {
    std::string error;
    if (!session.Start(error)) {
        std::cerr << "lx4: " << error << "\n";
        return false;
    }
    if (!session.OpenAddIn(error)) {
        std::cerr << "lx4: cannot open the add-in: " << error << "\n";
        return false;
    }
    return true;
}

int OpenAndClose(const host::SessionOptions& options, const std::string& scriptPath) {
    host::Session session(std::cout, options);
    if (!StartWithAddIn(session))
        return 1;
    std::string error;
    int status = 0;
    if (scriptPath == "-") {
        if (!host::RunScript(session, std::cin, error)) {
            std::cerr << "lx4: standard input: " << error << "\n";
            status = 1;
        }
    } else if (!scriptPath.empty()) {
        std::ifstream script(scriptPath);
        if (!script) {
            std::cerr << "lx4: cannot read " << scriptPath << "\n";
            status = 1;
        } else if (!host::RunScript(session, script, error)) {
            std::cerr << "lx4: " << scriptPath << ": " << error << "\n";
            status = 1;
        }
    }
    session.Stop();
    return status;
}

// The batch refresh: every query range of the workbook refreshed, and the workbook saved
// only when a user was logged in and every refresh succeeded. Nobody is at the keyboard,
// so a dialog that asks fails the refresh.
int RefreshWorkbook(const host::SessionOptions& options, const std::string& workbook) {
    host::Session session(std::cout, options);
    if (!StartWithAddIn(session))
        return 1;
    std::string error;
    lx4::excel::Excel& excel = session.Excel();
    int status = 1;
    long result = 0;
    if (server::OpenSessionUsers().empty()) {
        std::cerr << "lx4: nobody is logged in (the automatic login failed); " << workbook << " is left as it was\n";
    } else if (!excel.OpenWorkbook(workbook, &error)) {
        std::cerr << "lx4: cannot open " << workbook << ": " << error << "\n";
    } else if (host::TellFileNotices(session); !excel.RunCommand("LX_RefreshAll", &result)) {
        std::cerr << "lx4: the add-in has no command LX_RefreshAll\n";
    } else {
        excel.RunPendingEvents();
        const std::string failures = session.TakeDialogFailures();
        if (result != 0 || !failures.empty()) {
            std::cerr << "lx4: the refresh of " << workbook << " failed (code " << result << ")"
                      << (failures.empty() ? "" : ": " + failures) << "; the workbook was not saved\n";
        } else if (!excel.SaveWorkbook(excel.ActiveWorkbookName(), "", &error)) {
            std::cerr << "lx4: cannot save " << workbook << ": " << error << "\n";
        } else {
            status = 0;
        }
    }
    session.Stop();
    return status;
}

// A right number as typed: digits only, within the range of a right.
bool ParseRight(const std::string& text, long& right) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    char* end = nullptr;
    right = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && right > 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"lx4: the spreadsheet host with the LX4 add-in loaded"};
    app.footer(host::ScriptHelp());
    std::string home;
    app.add_option("--home", home, "the system home (default $LX4_HOME or ~/.local/share/lx4)");
    host::SessionOptions options;
    app.add_option("--addin", options.addinPath, "the add-in library to load");

    auto* open = app.add_subcommand("open", "open the add-in, say what it set up, and close it (the default "
                                            "without a terminal)");
    auto* shell = app.add_subcommand("shell", "type actions one per line, dialogs asked at the terminal (the default "
                                              "with a terminal)");
    std::string script;
    auto* run = app.add_subcommand("run", "open the add-in and replay a script");
    run->add_option("script", script, "the script file, or - for standard input")->required();
    std::string workbook;
    auto* refresh = app.add_subcommand("refresh", "refresh every query of a saved workbook and save it again when all succeeded");
    refresh->add_option("workbook", workbook, "the workbook file")->required();
    auto* demo = app.add_subcommand("demo", "the demo: set up the demo home when missing, open the add-in and close it");
    auto* setup = app.add_subcommand("setup", "create the system home");
    bool withDemo = false;
    setup->add_flag("--demo", withDemo, "also create the demo user and universe (a new password each time)");
    auto* user = app.add_subcommand("user", "manage users")->require_subcommand(1);
    std::string userName;
    std::vector<long> rights;
    auto* add = user->add_subcommand("add", "add a user; the password is read from standard input");
    add->add_option("name", userName)->required();
    auto* grant = user->add_subcommand("grant", "grant numbered rights (or 'all')");
    grant->add_option("name", userName)->required();
    std::vector<std::string> rightTexts;
    grant->add_option("rights", rightTexts)->required();
    auto* password = user->add_subcommand("password", "set a user's password, read from standard input");
    password->add_option("name", userName)->required();

    CLI11_PARSE(app, argc, argv);
    if (!home.empty())
        setenv("LX4_HOME", home.c_str(), 1);
    if (!std::getenv("LX4_RESOURCES"))
        setenv("LX4_RESOURCES", LX4_DEFAULT_RESOURCES, 1);
    host::TellDamagedRegistry(std::cerr);
    (void)open;
    // A person at a terminal answers the dialogs; a script or a pipe must answer them
    // with its own dialog steps.
    options.terminalDialogs = !*run && !*refresh && isatty(STDIN_FILENO);

    try {
        if (*setup) {
            server::CreateHome();
            std::cout << "home: " << server::HomeDir().string() << "\n";
            if (withDemo) {
                server::DemoHome demoHome = SetupDemo();
                std::cout << "demo user: " << demoHome.user << " (automatic login stored)\n";
            }
            return 0;
        }
        if (*user) {
            server::CreateHome();
            if (*add) {
                server::AddUser(userName, ReadPassword("password for " + userName + ": "));
                std::cout << "user added: " << userName << "\n";
            } else if (*password) {
                server::SetUserPassword(userName, ReadPassword("new password for " + userName + ": "));
                std::cout << "password changed: " << userName << "\n";
            } else if (*grant) {
                if (rightTexts.size() == 1 && rightTexts[0] == "all") {
                    server::GrantAllRights(userName);
                } else {
                    for (const std::string& text : rightTexts) {
                        long right = 0;
                        if (!ParseRight(text, right)) {
                            std::cerr << "lx4: \"" << text << "\" is not a right number (a whole number above 0, or 'all')\n";
                            return 1;
                        }
                        rights.push_back(right);
                    }
                    server::GrantRights(userName, rights);
                }
                std::cout << "rights granted: " << userName << "\n";
            }
            return 0;
        }
        if (*demo) {
            if (!DemoReady()) {
                server::DemoHome demoHome = SetupDemo();
                std::cout << "demo home set up in " << server::HomeDir().string() << " for user " << demoHome.user
                          << "\n";
            }
            // The demo starts over: the query a previous run stored would make the new
            // query ask whether to replace it, which the demo's script does not answer.
            std::error_code ignored;
            std::filesystem::remove(server::UserDir("demo") / "queries" / "Demo" / "Sales" / "Revenue by country.lxy",
                                    ignored);
            return OpenAndClose(options, std::string(LX4_HOST_DATA_DIR) + "/demo.lx4s");
        }
        if (*refresh)
            return RefreshWorkbook(options, workbook);
        if (*shell || (!*open && !*run && isatty(STDIN_FILENO)))
            return host::RunInteractive(options, std::cin, std::cout);
        return OpenAndClose(options, *run ? script : "");
    } catch (const server::SetupError& e) {
        std::cerr << "lx4: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "lx4: " << e.what() << "\n";
        return 1;
    }
}
