// The Nimbrel rule function and its small helpers: pure logic over the two records,
// never touching a control or a setting.
#include "lx4/dialogs/NimbrelRules.h"

#include <plinth/MVAlloc.h>

#include <cstring>
#include <new>

// Translates between strategy numbers and radio positions, and recomputes the radio state from
// clicks. A caller zeroes both records, lets NimbrelShowChoice enter a stored choice as if it had
// just been clicked, and calls ApplyRules. After that it raises a click flag and calls ApplyRules
// again for each user action. The state record carries everything from call to call, including the
// remembered custom positions, while the click record is emptied each time. Zeroing by memset is
// valid because both records hold nothing but integers.
void NimbrelClear(NimbrelUIState& state) { std::memset(&state, 0, sizeof state); }
void NimbrelClear(NimbrelChanges& changes) { std::memset(&changes, 0, sizeof changes); }

// The mapping is not reversible for every value: 4 goes to position 3 and back to 4, but 3 goes to
// position 2 and comes back as 2.
int NimbrelPositionOfStrategy(long strategy)
{
    switch (strategy) {
    case 1: return 1;
    case 2:
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return 0;
    }
}

// The dialogs treat the 0 for an unselected group as a reason to leave the stored strategy alone.
long NimbrelStrategyOfPosition(int position)
{
    static const long strategies[4] = {1, 2, 4, 5};
    return position >= 1 && position <= 4 ? strategies[position - 1] : 0;
}

// If several flags were set, the lowest position would win.
int NimbrelSelectedPosition(const int32_t radios[4])
{
    for (int i = 0; i < 4; ++i)
        if (radios[i])
            return i + 1;
    return 0;
}

// Only the matching predefined flags are set and the others are not cleared, so both records must
// be zeroed beforehand. An unknown predefined value selects none of the three.
void NimbrelShowChoice(NimbrelUIState& s, NimbrelChanges& c, int predefined, long rowStrategy,
                       long columnStrategy)
{
    switch (predefined) {
    case 2:
        s.Predefined2Selected = 1;
        c.Predefined2Clicked = 1;
        break;
    case 4:
        s.Predefined4Selected = 1;
        c.Predefined4Clicked = 1;
        break;
    case 8:
        s.CustomSelected = 1;
        c.CustomClicked = 1;
        break;
    default:
        break;
    }
    const int row = NimbrelPositionOfStrategy(rowStrategy);
    const int column = NimbrelPositionOfStrategy(columnStrategy);
    for (int i = 0; i < 4; ++i) {
        s.RowSelected[i] = (i + 1 == row) ? 1 : 0;
        s.ColumnSelected[i] = (i + 1 == column) ? 1 : 0;
    }
    // ApplyRules rebuilds the radios from these positions when Custom is clicked. Stored
    // strategies 4 and 5 are saved as positions 3 and 4; without them a loaded Custom choice would
    // come up with empty groups.
    s.SavedCustomRow = row;
    s.SavedCustomColumn = column;
}

NimbrelManager::NimbrelManager(int mode, int restricted, int rowDelta, int columnDelta)
    : m_mode(mode), m_restricted(restricted), m_rowDelta(rowDelta), m_columnDelta(columnDelta)
{
}

NimbrelManager::~NimbrelManager() = default;

// Throwing on failure keeps the constructor from running on a null block. The memory comes from
// MVAlloc, so it has to go back through the matching operator delete.
void* NimbrelManager::operator new(size_t size)
{
    void* block = MVAlloc(size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void NimbrelManager::operator delete(void* block) { MVFree(block); }

namespace {

bool Any(const int32_t flags[4]) { return flags[0] || flags[1] || flags[2] || flags[3]; }

// Position 0 matches no radio and so clears the whole group.
void SelectOnly(int32_t radios[4], int position)
{
    for (int i = 0; i < 4; ++i)
        radios[i] = (i + 1 == position) ? 1 : 0;
}

// Remembers the custom radios while Custom is the choice, so that coming back to
// Custom finds them as they were.
void SaveCustomChoice(NimbrelUIState& s)
{
    // Under a predefined choice the radios show that choice's strategies, and saving them would
    // overwrite the user's custom positions.
    if (!s.CustomSelected)
        return;
    s.SavedCustomRow = NimbrelSelectedPosition(s.RowSelected);
    s.SavedCustomColumn = NimbrelSelectedPosition(s.ColumnSelected);
}

} // namespace

// The order matters: selections are settled first, the enabled flags are derived from them, and
// the clicks are cleared at the end because the enabled flags still read them.
int NimbrelManager::ApplyRules(NimbrelUIState& s, NimbrelChanges& c)
{
    // In prompt mode either flag yields Apply selected and Ask not selected.
    if (c.AskClicked || c.ApplyClicked) {
        s.AskSelected = (m_mode == OptionsTab && c.AskClicked) ? 1 : 0;
        s.ApplySelected = (m_mode != OptionsTab || c.ApplyClicked) ? 1 : 0;
    }
    if (c.Predefined2Clicked) {
        // This must precede the lines below, which clear CustomSelected and overwrite the radios
        // it saves.
        SaveCustomChoice(s);
        s.Predefined2Selected = 1;
        s.Predefined4Selected = 0;
        s.CustomSelected = 0;
        SelectOnly(s.ColumnSelected, 3);
        SelectOnly(s.RowSelected, 2);
    }
    if (c.Predefined4Clicked) {
        SaveCustomChoice(s);
        s.Predefined2Selected = 0;
        s.Predefined4Selected = 1;
        s.CustomSelected = 0;
        SelectOnly(s.ColumnSelected, 2);
        SelectOnly(s.RowSelected, 3);
    }
    if (c.CustomClicked) {
        s.Predefined2Selected = 0;
        s.Predefined4Selected = 0;
        s.CustomSelected = 1;
        SelectOnly(s.RowSelected, 0);
        SelectOnly(s.ColumnSelected, 0);
        if (s.SavedCustomRow >= 1 && s.SavedCustomRow <= 4)
            s.RowSelected[s.SavedCustomRow - 1] = 1;
        if (s.SavedCustomColumn >= 1 && s.SavedCustomColumn <= 4)
            s.ColumnSelected[s.SavedCustomColumn - 1] = 1;
    }
    // A click in one group empties that group before the new radio is set, and the other group
    // keeps its selection.
    if (Any(c.ColumnClicked))
        SelectOnly(s.ColumnSelected, 0);
    if (Any(c.RowClicked))
        SelectOnly(s.RowSelected, 0);
    for (int i = 0; i < 4; ++i) {
        if (c.ColumnClicked[i])
            s.ColumnSelected[i] = 1;
        if (c.RowClicked[i])
            s.RowSelected[i] = 1;
    }

    const bool tab = m_mode == OptionsTab;
    s.AskEnabled = tab;
    s.ApplyEnabled = tab;
    const bool group = (s.ApplySelected && !c.AskClicked) || c.ApplyClicked;
    s.StrategyGroupEnabled = group;
    s.Predefined2Enabled = group;
    s.CustomEnabled = group;
    s.Predefined4Enabled = group && !m_restricted;
    // The prompt offers a direction only if its size changed. With a row delta of 5 and a column
    // delta of 0, Custom enables the row radios and leaves the column radios disabled, though
    // still selected.
    const bool columns = group && s.CustomSelected && (tab || m_columnDelta != 0);
    s.ColumnGroupEnabled = columns;
    for (int i = 0; i < 4; ++i)
        s.ColumnEnabled[i] = columns;
    const bool rows = group && s.CustomSelected && (tab || m_rowDelta != 0);
    s.RowGroupEnabled = rows;
    s.RowEnabled[0] = rows;
    s.RowEnabled[1] = rows;
    s.RowEnabled[2] = rows && !m_restricted;
    s.RowEnabled[3] = rows && !m_restricted;

    // A restricted range cannot keep row positions 3 or 4, so a stored row strategy of 5, shown at
    // position 4, moves to position 2, which is strategy 2.
    if (m_restricted && (s.RowSelected[2] || s.RowSelected[3]))
        SelectOnly(s.RowSelected, 2);

    // A flag left set would be applied again on the next call and override the newer click.
    NimbrelClear(c);
    return 0;
}
