// One run of the simulated host: the host started on the system home, the add-in's menu
// installed, the add-in loaded, and what happened said on the output stream.
#pragma once

#include "ProgressView.h"

#include <excel/Excel.h>

#include <memory>

#include <ostream>
#include <string>

class MVScriptedDriver;
class MVDialogDriver;

namespace host {

struct SessionOptions {
    std::string addinPath;  // the add-in library; empty: the one built beside the host
    bool realClock = true;
    // Dialogs: answered on the terminal, or only by the script's dialog steps (a dialog
    // with no step waiting then fails loudly).
    bool terminalDialogs = false;
};

class Session {
public:
    Session(std::ostream& out, const SessionOptions& options);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // Starts the host with its menu and kept toolbars.
    bool Start(std::string& error);
    // Loads the add-in (xlAutoOpen) and says what it set up.
    bool OpenAddIn(std::string& error);
    // Unloads it (xlAutoClose) and says so.
    void CloseAddIn();
    void Stop();

    lx4::excel::Excel& Excel() { return *excel_; }
    std::ostream& Out() { return out_; }
    void Report();

    // The scripted dialog driver (null when dialogs go to the terminal).
    MVScriptedDriver* Dialogs() { return scripted_.get(); }
    // Failures the dialog driver met since the last call, one text each.
    std::string TakeDialogFailures();

private:
    std::unique_ptr<ProgressView> progress_;
    std::unique_ptr<MVScriptedDriver> scripted_;
    std::unique_ptr<MVDialogDriver> terminal_;
    MVDialogDriver* previousDriver_ = nullptr;
    std::ostream& out_;
    SessionOptions options_;
    lx4::excel::Excel* excel_ = nullptr;
};

// The add-in built with the host (or LX4_ADDIN when set).
std::string DefaultAddinPath();

} // namespace host
