// Starting and stopping the simulated host around the add-in, as a user's session does.
#include "Session.h"

#include "MenuSetup.h"

#include <easel/Driver.h>
#include <easel/ScriptedDriver.h>
#include <easel/TerminalDriver.h>
#include <server/Home.h>
#include <server/Server.h>

#include <iostream>

#include <cstdlib>
#include <filesystem>

namespace host {

std::string DefaultAddinPath() {
    // A variable that is set but empty counts as not set.
    if (const char* path = std::getenv("LX4_ADDIN"); path && *path)
        return path;
    return LX4_DEFAULT_ADDIN;
}

// The stream is kept by reference and written to until Stop, so it must outlive the session.
Session::Session(std::ostream& out, const SessionOptions& options) : out_(out), options_(options) {}

Session::~Session() { Stop(); }

// The handlers, the progress view and the dialog driver are in place before the host starts. A
// false return comes after excel_ is set, so the session still needs Stop, which the destructor
// calls.
bool Session::Start(std::string& error) {
    std::filesystem::path home = server::HomeDir();
    std::error_code ec;
    std::filesystem::create_directories(home, ec);
    lx4::excel::StartOptions start;
    start.realClock = options_.realClock;
    start.toolbarFile = (home / "toolbars").string();
    server::InstallHandlers();
    progress_ = std::make_unique<ProgressView>(out_);
    if (options_.terminalDialogs) {
        terminal_ = std::make_unique<MVTerminalDriver>(std::cin, out_);
        // The driver that was installed before is remembered, because Stop has to put it back.
        previousDriver_ = MVSetDialogDriver(terminal_.get());
    } else {
        scripted_ = std::make_unique<MVScriptedDriver>();
        previousDriver_ = MVSetDialogDriver(scripted_.get());
    }
    excel_ = &lx4::excel::Excel::Start(start);
    // While a dialog runs, the user may click cells of the sheet (a prompt's picking).
    MVSetPointHandler([this](const std::string& cells, std::string& why) { return excel_->ClickCells(cells, &why); });

    std::string menuFile = (home / "menu.setup").string();
    // The menu file is written anew at each start, then loaded from the home.
    if (!WriteMenuSetup(std::string(LX4_HOST_DATA_DIR) + "/lx4.menu", menuFile, error))
        return false;
    return excel_->LoadMenuSetup(menuFile, &error);
}

bool Session::OpenAddIn(std::string& error) {
    std::string path = options_.addinPath.empty() ? DefaultAddinPath() : options_.addinPath;
    if (!excel_->LoadAddIn(path, &error))
        return false;
    // Loading the library and opening the add-in can fail separately: a loaded add-in whose
    // xlAutoOpen returned anything but 1 is refused here, and Stop unloads it if it is still
    // loaded.
    if (excel_->AddInOpenResult() != 1) {
        error = "the add-in did not open (xlAutoOpen returned " + std::to_string(excel_->AddInOpenResult()) + ")";
        return false;
    }
    out_ << "add-in opened: " << path << "\n";
    // Dialog failures met while opening are reported but do not fail the opening. Taking them here
    // also keeps them from being charged to the first line of a script.
    if (std::string failures = TakeDialogFailures(); !failures.empty())
        out_ << "dialog not answered: " << failures << "\n";
    Report();
    return true;
}

void Session::Report() {
    for (const std::string& user : server::OpenSessionUsers())
        out_ << "logged in: " << user << "\n";
    for (const std::string& toolbar : excel_->ToolbarNames())
        out_ << "toolbar: " << toolbar << "\n";
    if (!excel_->StatusBarText().empty())
        out_ << "status bar: " << excel_->StatusBarText() << "\n";
}

void Session::CloseAddIn() {
    // Does nothing before Start or once the add-in is unloaded, so Stop may call it after a
    // script's own "addin close".
    if (excel_ && excel_->AddInLoaded()) {
        excel_->UnloadAddIn();
        out_ << "add-in closed\n";
    }
}

// Joins the failures with "; ", so "a" and "b" give "a; b". With terminal dialogs there is no
// scripted driver and the text is empty.
std::string Session::TakeDialogFailures() {
    std::string text;
    if (scripted_)
        for (const std::string& failure : scripted_->TakeFailures())
            text += (text.empty() ? "" : "; ") + failure;
    return text;
}

void Session::Stop() {
    // A null excel_ marks a session that is not running, so the destructor may call Stop again
    // after an explicit one.
    if (!excel_)
        return;
    // The add-in is unloaded first, while the host, the dialog driver and the progress view still
    // exist for anything it does on closing.
    CloseAddIn();
    MVSetPointHandler(nullptr);
    lx4::excel::Excel::Stop();
    excel_ = nullptr;
    // The earlier driver goes back before this session's drivers are destroyed, as the dialog
    // library was given only a raw pointer to them.
    MVSetDialogDriver(previousDriver_);
    scripted_.reset();
    terminal_.reset();
    progress_.reset();
}

} // namespace host
