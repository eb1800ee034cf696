// One run of the simulated host: the host started on the system home, the add-in's menu
// installed, the add-in loaded, and what happened said on the output stream.
#pragma once

#include <excel/Excel.h>

#include <ostream>
#include <string>

namespace host {

struct SessionOptions {
    std::string addinPath;  // the add-in library; empty: the one built beside the host
    bool realClock = true;
};

class Session {
public:
    Session(std::ostream& out, const SessionOptions& options);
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

private:
    std::ostream& out_;
    SessionOptions options_;
    lx4::excel::Excel* excel_ = nullptr;
};

// The add-in built with the host (or LX4_ADDIN when set).
std::string DefaultAddinPath();

} // namespace host
