// The host draws a visible dialog's progress control as a bar, once per tenth.
#include "ProgressView.h"

#include <gtest/gtest.h>
#include <win32/commctrl.h>
#include <win32/windows.h>

#include <sstream>

namespace {

// The bar has 20 cells. For 10..20 at 15 the share is 5 of 10, so 50% and 10 cells; 250 of 100 is
// held at 100%, and the empty range 0..0 gives 0% instead of a division by zero.
TEST(ProgressView, BarsFollowTheRangeAndClampPastIt) {
    struct Case {
        long low, high, pos;
        const char* bar;
    } cases[] = {
        {0, 100, 0, "[                    ]   0%"},
        {0, 100, 50, "[##########          ]  50%"},
        {0, 100, 250, "[####################] 100%"},
        {10, 20, 15, "[##########          ]  50%"},
        {0, 0, 5, "[                    ]   0%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::ProgressView::Bar(c.low, c.high, c.pos), c.bar) << c.low << ".." << c.high << " at " << c.pos;
}

TEST(ProgressView, DrawsOnlyVisibleDialogsOncePerTenth) {
    std::ostringstream out;
    host::ProgressView view(out);
    HWND dialog = CreateWindowExA(0, "#32770", "Fetching", 0, 0, 0, 200, 50, nullptr, nullptr, nullptr, nullptr);
    // The control itself has the visible style, so only its hidden parent can keep the first
    // position from being drawn.
    HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 10, dialog, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    SendMessageA(bar, PBM_SETRANGE32, 0, 1000);
    SendMessageA(bar, PBM_SETPOS, 500, 0);
    EXPECT_EQ(out.str(), "") << "a hidden dialog is not drawn";

    ShowWindow(dialog, SW_SHOW);
    // With a range of 1000 each step is 1%. Repeating 500 draws nothing, 510 draws 51%, 600 enters
    // the next tenth and draws 60%, and 610 and 620 stay within it.
    for (int pos = 500; pos <= 620; pos += 10)
        SendMessageA(bar, PBM_SETPOS, pos, 0);
    EXPECT_EQ(out.str(), "progress: [##########          ]  51%  Fetching\n"
                         "progress: [############        ]  60%  Fetching\n");
    DestroyWindow(dialog);
}

} // namespace
