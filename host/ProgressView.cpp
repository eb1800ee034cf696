// A progress control that moves inside a visible dialog is drawn once per tenth of its
// range, with the dialog's caption, so that a long fetch shows without flooding.
#include "ProgressView.h"

#include <win32/commctrl.h>
#include <win32/platform.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace host {

// The observer captures this, so the object must stay at one address until the destructor
// unregisters it by the id kept here. Dropping a destroyed window's entry matters because handle
// values can be reused: a new bar would otherwise inherit the old tenth and miss its first line.
ProgressView::ProgressView(std::ostream& out) : out_(out) {
    observer_ = lx4::win32::AddWindowObserver([this](lx4::win32::WindowEvent event, HWND window) {
        if (event == lx4::win32::WindowEvent::ProgressChanged)
            OnProgress(window);
        else if (event == lx4::win32::WindowEvent::Destroyed)
            lastTenth_.erase(window);
    });
}

ProgressView::~ProgressView() { lx4::win32::RemoveWindowObserver(observer_); }

// An empty or reversed range gives span 0 and draws an empty bar at 0% instead of dividing by
// zero. Divisions round down: 10 in 0..30 fills 10 * 20 / 30 = 6 cells and shows 33%.
std::string ProgressView::Bar(long low, long high, long pos) {
    const int width = 20;
    long span = high > low ? high - low : 0;
    long done = span ? std::clamp(pos - low, 0L, span) : 0;
    int filled = span ? static_cast<int>(done * width / span) : 0;
    int percent = span ? static_cast<int>(done * 100 / span) : 0;
    std::string bar = "[" + std::string(filled, '#') + std::string(width - filled, ' ') + "] ";
    std::string number = std::to_string(percent);
    return bar + std::string(3 - std::min<size_t>(3, number.size()), ' ') + number + "%";
}

void ProgressView::OnProgress(HWND bar) {
    HWND dialog = GetParent(bar);
    if (!dialog || !IsWindowVisible(dialog))
        return;
    // With PBM_GETRANGE, TRUE asks for the low limit and FALSE for the high one.
    long low = static_cast<long>(SendMessageA(bar, PBM_GETRANGE, TRUE, 0));
    long high = static_cast<long>(SendMessageA(bar, PBM_GETRANGE, FALSE, 0));
    long pos = static_cast<long>(SendMessageA(bar, PBM_GETPOS, 0, 0));
    // The tenth reaches 10 only at high itself; 59 in 0..200 gives 590 / 200 = 2.
    int tenth = high > low ? static_cast<int>(std::clamp(pos - low, 0L, high - low) * 10 / (high - low)) : 0;
    auto it = lastTenth_.find(bar);
    if (it != lastTenth_.end() && it->second == tenth)
        return;
    lastTenth_[bar] = tenth;
    char caption[256] = {};
    GetWindowTextA(dialog, caption, sizeof caption);
    out_ << "progress: " << Bar(low, high, pos) << (caption[0] ? "  " : "") << caption << "\n";
}

} // namespace host
