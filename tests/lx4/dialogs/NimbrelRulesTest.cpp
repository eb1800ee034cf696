// The Nimbrel rule function as a table of situations: what is enabled and selected
// after the stored choice is shown or a radio is clicked, in the options tab and in
// the prompt, restricted or not.
#include "lx4/dialogs/NimbrelRules.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// The selection of a state: the predefined choice and the two radio positions.
struct Selected {
    int predefined;  // 2, 4, 8 (custom) or 0
    int row;         // row radio position 0-4
    int column;      // column radio position 0-4
};

// Folds the flags of a state into three numbers that compare easily. With Predefined4Selected and
// RowSelected[2] set, the result has predefined 4 and row 3; a group with no radio set gives 0.
Selected Selection(const NimbrelUIState& s)
{
    int predefined = s.Predefined2Selected ? 2 : s.Predefined4Selected ? 4 : s.CustomSelected ? 8 : 0;
    return {predefined, NimbrelSelectedPosition(s.RowSelected), NimbrelSelectedPosition(s.ColumnSelected)};
}

// "1" or "0" per flag: Ask Apply Group P2 P4 Custom ColumnGroup c1-c4 RowGroup r1-r4.
std::string Enabled(const NimbrelUIState& s)
{
    // The order fixes what a digit's place in the expected strings means: two top radios, four
    // strategy flags, five digits for columns, five for rows. Reordering it breaks the expected
    // strings.
    const int32_t flags[] = {s.AskEnabled, s.ApplyEnabled, s.StrategyGroupEnabled, s.Predefined2Enabled,
                             s.Predefined4Enabled, s.CustomEnabled, s.ColumnGroupEnabled,
                             s.ColumnEnabled[0], s.ColumnEnabled[1], s.ColumnEnabled[2], s.ColumnEnabled[3],
                             s.RowGroupEnabled, s.RowEnabled[0], s.RowEnabled[1], s.RowEnabled[2],
                             s.RowEnabled[3]};
    std::string text;
    for (int32_t f : flags)
        text += f ? '1' : '0';
    return text;
}

// Fills the records as the dialogs do from a stored choice and calls the rules once.
NimbrelUIState Shown(NimbrelManager& manager, int predefined, int row, int column, bool prompt)
{
    NimbrelUIState s;
    NimbrelChanges c;
    NimbrelClear(s);
    NimbrelClear(c);
    // Bit 0x10 of the stored value selects Ask in the tab. The prompt takes the other branch even
    // for 0x18.
    if (!prompt && (predefined & 0x10)) {
        s.AskSelected = 1;
        c.AskClicked = 1;
    } else {
        // The prompt starts with Ask selected and Apply clicked, so the rules have to move the
        // selection; the prompt cases expect Ask off afterwards.
        if (prompt)
            s.AskSelected = 1;
        c.ApplyClicked = 1;
    }
    // The Ask bit is masked out first, so 0x12 and 0x02 both reach case 2.
    switch (predefined & ~0x10) {
    case 2: s.Predefined2Selected = 1; c.Predefined2Clicked = 1; break;
    case 4: s.Predefined4Selected = 1; c.Predefined4Clicked = 1; break;
    case 8: s.CustomSelected = 1; c.CustomClicked = 1; break;
    default: break;
    }
    // Strategies are not radio positions: 5 becomes position 4, 3 shares position 2 with 2, and 0
    // stays 0.
    int rowPosition = NimbrelPositionOfStrategy(row);
    int columnPosition = NimbrelPositionOfStrategy(column);
    // Position 0 means no radio, and indexing with it would reach element -1.
    if (rowPosition)
        s.RowSelected[rowPosition - 1] = 1;
    if (columnPosition)
        s.ColumnSelected[columnPosition - 1] = 1;
    // The saved pair holds positions, not strategies. A later click on Custom restores the radios
    // from it after a predefined choice has overwritten them.
    s.SavedCustomRow = rowPosition;
    s.SavedCustomColumn = columnPosition;
    manager.ApplyRules(s, c);
    return s;
}

} // namespace

TEST(NimbrelRules, StoredChoicesAsShown)
{
    // In the restricted cases the last two digits are 0 because row positions 3 and 4 are grey,
    // and a stored row 5 (position 4) falls back to 2. Predefined 4 otherwise gives rows 3 and
    // columns 2. In the prompt, a delta of 0 greys that group but keeps its selection: with deltas
    // 3 and 0, column position 3 stays selected under 00000.
    const struct {
        const char* what;
        int mode, restricted, rowDelta, columnDelta;
        int predefined, row, column;
        Selected selected;
        const char* enabled;
        bool askSelected, applySelected;
    } cases[] = {
        {"tab, ask: only the two top radios", 0, 0, 0, 0, 0x12, 2, 4, {2, 2, 3}, "1100000000000000", true, false},
        {"tab, apply predefined 2", 0, 0, 0, 0, 0x02, 2, 4, {2, 2, 3}, "1111110000000000", false, true},
        {"tab, apply custom", 0, 0, 0, 0, 0x08, 5, 1, {8, 4, 1}, "1111111111111111", false, true},
        {"tab, stored 3 shows at position 2", 0, 0, 0, 0, 0x08, 3, 3, {8, 2, 2}, "1111111111111111", false, true},
        {"prompt, custom, only rows changed", 1, 0, 3, 0, 0x18, 2, 4, {8, 2, 3}, "0011110000011111", false, true},
        {"prompt, custom, only columns changed", 1, 0, 0, -2, 0x18, 2, 4, {8, 2, 3}, "0011111111100000", false, true},
        {"prompt, restricted custom row 4", 1, 1, 1, 1, 0x18, 4, 1, {8, 2, 1}, "0011011111111100", false, true},
        {"prompt, restricted custom row 5", 1, 1, 1, 0, 0x18, 5, 2, {8, 2, 2}, "0011010000011100", false, true},
        {"prompt, restricted predefined 4", 1, 1, 1, 1, 0x14, 4, 2, {4, 2, 2}, "0011010000000000", false, true},
        {"tab, nothing stored", 0, 0, 0, 0, 0x00, 0, 0, {0, 0, 0}, "1111110000000000", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NimbrelManager manager(c.mode, c.restricted, c.rowDelta, c.columnDelta);
        NimbrelUIState s = Shown(manager, c.predefined, c.row, c.column, c.mode == 1);
        Selected got = Selection(s);
        EXPECT_EQ(got.predefined, c.selected.predefined);
        EXPECT_EQ(got.row, c.selected.row);
        EXPECT_EQ(got.column, c.selected.column);
        EXPECT_EQ(Enabled(s), c.enabled);
        EXPECT_EQ(s.AskSelected != 0, c.askSelected);
        EXPECT_EQ(s.ApplySelected != 0, c.applySelected);
    }
}

// One state and one change record run through a chain of clicks, so a step starts from what the
// previous one left.
TEST(NimbrelRules, ClicksInTheTab)
{
    NimbrelManager manager(0, 0, 0, 0);
    // Custom with rows 1 and columns 5.
    NimbrelUIState s = Shown(manager, 0x08, 1, 5, false);
    NimbrelChanges c;
    NimbrelClear(c);

    c.Predefined2Clicked = 1;
    manager.ApplyRules(s, c);
    EXPECT_EQ(Selection(s).predefined, 2);
    EXPECT_EQ(Selection(s).row, 2);
    EXPECT_EQ(Selection(s).column, 3);
    EXPECT_EQ(Enabled(s), "1111110000000000");
    // Since the rules reset the record, the following steps set one flag without clearing the
    // others.
    EXPECT_EQ(c.Predefined2Clicked, 0) << "the clicks are cleared";

    c.Predefined4Clicked = 1;  // not custom any more: the saved custom choice stays
    manager.ApplyRules(s, c);
    EXPECT_EQ(Selection(s).row, 3);
    EXPECT_EQ(Selection(s).column, 2);

    // The radios stand at 3 and 2 here, so 1 and 4 must come from the saved pair; column strategy
    // 5 is position 4.
    c.CustomClicked = 1;
    manager.ApplyRules(s, c);
    EXPECT_EQ(Selection(s).predefined, 8);
    EXPECT_EQ(Selection(s).row, 1);
    EXPECT_EQ(Selection(s).column, 4);

    c.RowClicked[2] = 1;
    manager.ApplyRules(s, c);
    EXPECT_EQ(Selection(s).row, 3);
    EXPECT_EQ(Selection(s).column, 4);

    // Ask greys the strategies but keeps their selection.
    c.AskClicked = 1;
    manager.ApplyRules(s, c);
    EXPECT_EQ(Enabled(s), "1100000000000000");
    EXPECT_EQ(Selection(s).row, 3);
    EXPECT_TRUE(s.AskSelected);
    EXPECT_FALSE(s.ApplySelected);

    c.ApplyClicked = 1;
    manager.ApplyRules(s, c);
    EXPECT_EQ(Enabled(s), "1111111111111111");
}

TEST(NimbrelRules, CustomWithNothingSavedAndCallsWithoutClicks)
{
    NimbrelManager manager(0, 0, 0, 0);
    NimbrelUIState s = Shown(manager, 0x02, 0, 0, false);
    s.SavedCustomRow = 0;
    s.SavedCustomColumn = 0;
    NimbrelChanges c;
    NimbrelClear(c);
    // Predefined 2 has left rows at 2 and columns at 3. With nothing saved, Custom empties both
    // groups instead of keeping those radios.
    s.CustomSelected = 0;
    c.CustomClicked = 1;
    manager.ApplyRules(s, c);
    EXPECT_EQ(Selection(s).row, 0);
    EXPECT_EQ(Selection(s).column, 0);

    // A call with no click still recomputes the enabled flags and the restriction.
    NimbrelManager restricted(1, 1, 1, 1);
    // Row position 4 is set by hand, and the previous call has already cleared the clicks in c.
    // The restricted rules still pull the row back to 2.
    s.RowSelected[3] = 1;
    s.ApplySelected = 1;
    restricted.ApplyRules(s, c);
    EXPECT_EQ(Selection(s).row, 2);
    EXPECT_EQ(Enabled(s), "0011011111111100");
}

TEST(NimbrelRules, PositionsAndStrategies)
{
    // Strategies 2 and 3 share position 2, so 3 comes back as 2 after a round trip. The values
    // outside 1 to 5, here 0 and 6, give 0.
    const std::array<std::pair<long, int>, 7> table = {{{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 4}, {0, 0}, {6, 0}}};
    for (auto [strategy, position] : table)
        EXPECT_EQ(NimbrelPositionOfStrategy(strategy), position) << strategy;
    EXPECT_EQ(NimbrelStrategyOfPosition(1), 1);
    EXPECT_EQ(NimbrelStrategyOfPosition(2), 2);
    EXPECT_EQ(NimbrelStrategyOfPosition(3), 4);
    EXPECT_EQ(NimbrelStrategyOfPosition(4), 5);
    EXPECT_EQ(NimbrelStrategyOfPosition(0), 0);
}
