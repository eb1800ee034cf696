// The Nimbrel strategy rules shared by the Nimbrel options tab and the Nimbrel
// prompt: the state of their radio buttons, the record of what was just clicked, and
// NimbrelManager, whose one rule function turns clicks into enabled and selected flags.
#pragma once

#include <cstddef>
#include <cstdint>

// Radio positions 1-4 stand for the strategies 1, 2, 4 and 5; strategy 3 has no radio
// and is shown at position 2.
struct NimbrelUIState {
    int32_t AskEnabled;
    int32_t ApplyEnabled;
    int32_t StrategyGroupEnabled;
    int32_t Predefined2Enabled;
    int32_t Predefined4Enabled;
    int32_t CustomEnabled;
    int32_t ColumnGroupEnabled;
    int32_t ColumnEnabled[4];
    int32_t RowGroupEnabled;
    int32_t RowEnabled[4];
    int32_t AskSelected;
    int32_t ApplySelected;
    int32_t Predefined2Selected;
    int32_t Predefined4Selected;
    int32_t CustomSelected;
    int32_t ColumnSelected[4];
    int32_t RowSelected[4];
    int32_t SavedCustomRow;     // 0 none, else the row radio position 1-4
    int32_t SavedCustomColumn;  // 0 none, else the column radio position 1-4
};

struct NimbrelChanges {
    int32_t AskClicked;
    int32_t ApplyClicked;
    int32_t Predefined2Clicked;
    int32_t Predefined4Clicked;
    int32_t CustomClicked;
    int32_t ColumnClicked[4];
    int32_t RowClicked[4];
};

static_assert(sizeof(NimbrelUIState) == 31 * sizeof(int32_t));
static_assert(sizeof(NimbrelChanges) == 13 * sizeof(int32_t));

// Zeroes a record, as both dialogs do before filling it.
void NimbrelClear(NimbrelUIState& state);
void NimbrelClear(NimbrelChanges& changes);

// The radio position (1-4) that shows a stored strategy, 0 for a value with no radio.
int NimbrelPositionOfStrategy(long strategy);
// The strategy of a radio position 1-4, 0 for any other position.
long NimbrelStrategyOfPosition(int position);
// The position (1-4) of the selected radio among four, 0 when none is selected.
int NimbrelSelectedPosition(const int32_t radios[4]);

// Shows a stored choice in the records, as both dialogs do before the first call of
// the rules: the predefined choice (2, 4 or 8, without the ask bit) selected and
// flagged as clicked, and the radios of the custom strategies selected and saved.
void NimbrelShowChoice(NimbrelUIState& state, NimbrelChanges& changes, int predefined, long rowStrategy,
                       long columnStrategy);

class NimbrelManager {
public:
    enum { OptionsTab = 0, Prompt = 1 };

    // restricted: the entire-row choices are not allowed (a cube placed beyond the
    // range's first area). Only whether a delta is zero matters.
    NimbrelManager(int mode, int restricted, int rowDelta, int columnDelta);
    virtual ~NimbrelManager();

    static void* operator new(size_t size);
    static void operator delete(void* block);

    // Applies the clicks to the state, recomputes every enabled flag and clears the
    // clicks. Touches nothing else. Always 0.
    int ApplyRules(NimbrelUIState& state, NimbrelChanges& changes);

    int GetMode() const { return m_mode; }
    int IsRestricted() const { return m_restricted; }

private:
    int32_t m_mode;
    int32_t m_restricted;
    int32_t m_rowDelta;
    int32_t m_columnDelta;
};
