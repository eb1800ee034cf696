// Draws the visible progress dialogs (a fetch's status bar, a long write's progress)
// as progress bars on the host's output, as a person watching the screen sees them.
#pragma once

#include <map>
#include <ostream>

#include <win32/windows.h>

namespace host {

class ProgressView {
public:
    explicit ProgressView(std::ostream& out);
    ~ProgressView();
    ProgressView(const ProgressView&) = delete;
    ProgressView& operator=(const ProgressView&) = delete;

    // The line drawn for a bar at pos within low..high: "[#####     ]  50%".
    static std::string Bar(long low, long high, long pos);

private:
    void OnProgress(HWND bar);

    std::ostream& out_;
    int observer_ = 0;
    std::map<HWND, int> lastTenth_;  // the last tenth drawn per bar, so a fetch draws ten lines
};

} // namespace host
