// The Nimbrel tab of the options dialog and the controls it shares with the Nimbrel
// prompt: binding, showing the rules' result, the illustration, and writing the
// choice back on OK.
#include "lx4/dialogs/NimbrelTab.h"

#include "lx4/settings/LXOptions.h"

#include <easel/GUI.h>
#include <wrench/MVTools.h>

namespace {

// Runs the options tab for the strategies and supplies the control handling that the prompt uses
// too. NimbrelControls maps a control id to its radio and click flag, and copies a state record
// onto whatever controls are bound. The tab loads the edited options into m_state in OnInit, and
// each click passes through the rule manager before the controls and the illustration are redrawn.
// Nothing reaches the edited options until OnAction receives OK. The state record, not the
// controls, is what gets read back then.
enum : unsigned short {
    kTemplate = 4506,
    kHeaderPicture = 1028,
    kHeaderBitmap = 4521,
    kModeLine = 1027,
    kIllustration = 1201,
    kIllustrationText = 1264,
    kAsk = 1205,
    kApply = 1207,
    kStrategyGroup = 1035,
    kPredefined2 = 1203,
    kPredefined4 = 1209,
    kCustom = 1210,
    kRowGroup = 1220,
    kFirstRow = 1221,
    kColumnGroup = 1225,
    kFirstColumn = 1226,
};
enum : unsigned short {
    kHelpGlobal = 41027,
    kHelpQuery = 41018,
    kTitleGlobal = 4743,
    kTitleQuery = 4744,
    kModeGlobal = 4746,
    kModeQuery = 4747,
    kAskText = 4748,
    kApplyText = 4749,
    kStrategyText = 4750,
    kPredefined2Text = 4751,
    kPredefined4Text = 4752,
    kCustomText = 4753,
    kRowsText = 4754,
    kColumnsText = 4755,
    kFirstStrategyText = 4756,
    kFirstIllustrationBitmap = 4522,
    kFirstIllustrationText = 4760,
};

// An empty group counts as the first radio, so the illustration number stays in range even when
// nothing is selected.
int Index(const int32_t radios[4])
{
    int position = NimbrelSelectedPosition(radios);
    return position == 0 ? 0 : position - 1;
}

// The null test lets one Show serve both dialogs, since the prompt binds no Ask or Apply radio.
void Set(MVControl* control, int32_t enabled)
{
    if (control)
        control->Enable(enabled ? TRUE : FALSE);
}

void Check(MVRadioButton* radio, int32_t selected)
{
    if (radio)
        radio->SetCheck(selected ? TRUE : FALSE);
}

} // namespace

// Row and column each contribute 0 to 3, giving 0 to 15. The first predefined choice selects row
// position 2 and column position 3, so it yields 4 * 1 + 2 = 6, which is bitmap 4528 and text
// 4766.
int NimbrelIllustration(const NimbrelUIState& state)
{
    return 4 * Index(state.RowSelected) + Index(state.ColumnSelected);
}

// Copies in one direction only, from the record to the controls, so it should follow ApplyRules;
// otherwise the controls show the state from before the click.
void NimbrelControls::Show(const NimbrelUIState& s) const
{
    Set(Ask, s.AskEnabled);
    Set(Apply, s.ApplyEnabled);
    Set(StrategyGroup, s.StrategyGroupEnabled);
    Set(Predefined2, s.Predefined2Enabled);
    Set(Predefined4, s.Predefined4Enabled);
    Set(Custom, s.CustomEnabled);
    Set(ColumnGroup, s.ColumnGroupEnabled);
    Set(RowGroup, s.RowGroupEnabled);
    for (int i = 0; i < 4; ++i) {
        Set(Column[i], s.ColumnEnabled[i]);
        Set(Row[i], s.RowEnabled[i]);
    }
    Check(Ask, s.AskSelected);
    Check(Apply, s.ApplySelected);
    Check(Predefined2, s.Predefined2Selected);
    Check(Predefined4, s.Predefined4Selected);
    Check(Custom, s.CustomSelected);
    for (int i = 0; i < 4; ++i) {
        Check(Column[i], s.ColumnSelected[i]);
        Check(Row[i], s.RowSelected[i]);
    }
}

// The caller owns the slot passed as image: the previous picture is deleted and the new one is
// left there for the caller to delete. The slot must hold null or an image made with new on entry.
void NimbrelControls::Illustrate(const NimbrelUIState& state, MVImage*& image) const
{
    const int n = NimbrelIllustration(state);
    delete image;
    image = new MVImage(static_cast<unsigned short>(kFirstIllustrationBitmap + n), 1);
    if (Illustration)
        Illustration->SetImage(image, MV_IMAGE_STRETCH);
    if (IllustrationText) {
        IllustrationText->SetText(MVLoadResourceString(kFirstIllustrationText + n));
        // The caption is greyed together with the strategy group, as happens when Ask is chosen in
        // the tab.
        IllustrationText->Enable(state.StrategyGroupEnabled ? TRUE : FALSE);
    }
}

// Compares the ids the controls themselves report, because the tab and the prompt number their
// radios differently. Unbound radios are skipped, and an id that is not one of these radios gives
// null.
MVRadioButton* NimbrelControls::Radio(unsigned short id) const
{
    MVRadioButton* const all[] = {Ask, Apply, Predefined2, Predefined4, Custom, Row[0], Row[1], Row[2],
                                  Row[3], Column[0], Column[1], Column[2], Column[3]};
    for (MVRadioButton* radio : all)
        if (radio && radio->GetId() == id)
            return radio;
    return nullptr;
}

// Each radio that Radio can return has a branch here, so a caller that has already found the radio
// by id may dereference the result without another test.
int32_t* NimbrelControls::ChangeFlag(unsigned short id, NimbrelChanges& c) const
{
    MVRadioButton* radio = Radio(id);
    if (!radio)
        return nullptr;
    if (radio == Ask)
        return &c.AskClicked;
    if (radio == Apply)
        return &c.ApplyClicked;
    if (radio == Predefined2)
        return &c.Predefined2Clicked;
    if (radio == Predefined4)
        return &c.Predefined4Clicked;
    if (radio == Custom)
        return &c.CustomClicked;
    for (int i = 0; i < 4; ++i) {
        if (radio == Row[i])
            return &c.RowClicked[i];
        if (radio == Column[i])
            return &c.ColumnClicked[i];
    }
    return nullptr;
}

// Returns the first flag of the clicked radio's group and, in count, how many follow one another
// from there. This depends on the field order in NimbrelChanges: Ask before Apply, and the two
// predefined flags directly before Custom. Reordering those fields would make callers clear the
// wrong flags, and the size assertion would not notice.
int32_t* NimbrelControls::GroupFlags(unsigned short id, NimbrelChanges& c, int& count) const
{
    MVRadioButton* radio = Radio(id);
    count = 0;
    if (!radio)
        return nullptr;
    if (radio == Ask || radio == Apply) {
        count = 2;
        return &c.AskClicked;
    }
    if (radio == Predefined2 || radio == Predefined4 || radio == Custom) {
        count = 3;
        return &c.Predefined2Clicked;
    }
    // Only the row and column radios are left at this point, so whatever is not a row radio
    // belongs to the columns.
    count = 4;
    for (int i = 0; i < 4; ++i)
        if (radio == Row[i])
            return c.RowClicked;
    return c.ColumnClicked;
}

// The deltas are 0 because the rules ignore them in tab mode, where both directions can be edited.
// The options are only borrowed; the destructor frees the manager and the illustration but not
// them.
LXOptionsTabNimbrel::LXOptionsTabNimbrel(LXOptions* options, MVCommandHandler* handler, MVTabDialog* dialog,
                                         MVBool global, MVBool restricted)
    : LXOptionsTab(options, handler, dialog),
      m_bGlobal(global),
      m_bRestricted(restricted),
      m_pManager(new NimbrelManager(NimbrelManager::OptionsTab, restricted ? 1 : 0, 0, 0)),
      m_pEditedOptions(options)
{
    NimbrelClear(m_state);
    NimbrelClear(m_changes);
    SetHeader(kHeaderPicture, kHeaderBitmap, global ? kHelpGlobal : kHelpQuery);
    // The dialog may set these again; the tab shows its title before it is first opened.
    SetDialogTemplate(kTemplate);
    SetTitle(MVLoadResourceString(global ? kTitleGlobal : kTitleQuery));
}

LXOptionsTabNimbrel::~LXOptionsTabNimbrel()
{
    delete m_pManager;
    delete m_pIllustrationImage;
}

// Binding comes first because UpdateControls writes to the controls, and the base class's OnInit
// runs last, only once every control is bound and filled.
MVBool LXOptionsTabNimbrel::OnInit()
{
    NimbrelClear(m_state);
    NimbrelClear(m_changes);
    SetTitle(MVLoadResourceString(m_bGlobal ? kTitleGlobal : kTitleQuery));
    NimbrelControls& k = m_controls;
    bool bound = BindStaticText(m_pModeLine, kModeLine, m_bGlobal ? kModeGlobal : kModeQuery) &&
                 BindPicture(k.Illustration, kIllustration) && BindStaticText(k.IllustrationText, kIllustrationText) &&
                 BindRadioButton(k.Ask, kAsk, kAskText) && BindRadioButton(k.Apply, kApply, kApplyText) &&
                 BindGroupBox(k.StrategyGroup, kStrategyGroup, kStrategyText) &&
                 BindRadioButton(k.Predefined2, kPredefined2, kPredefined2Text) &&
                 BindRadioButton(k.Predefined4, kPredefined4, kPredefined4Text) &&
                 BindRadioButton(k.Custom, kCustom, kCustomText) && BindGroupBox(k.RowGroup, kRowGroup, kRowsText) &&
                 BindGroupBox(k.ColumnGroup, kColumnGroup, kColumnsText);
    // The loop does not start if an earlier control failed to bind, and it ends at the first radio
    // that fails.
    for (unsigned short i = 0; bound && i < 4; ++i)
        bound = BindRadioButton(k.Row[i], kFirstRow + i, kFirstStrategyText + i) &&
                BindRadioButton(k.Column[i], kFirstColumn + i, kFirstStrategyText + i);
    if (!bound)
        return FALSE;

    MVEnableScreenUpdate(FALSE);
    m_predefined = m_pEditedOptions->GetNimbrelDefaultStrategy();
    m_customRow = m_pEditedOptions->GetNimbrelCustomRowStrategy();
    m_customColumn = m_pEditedOptions->GetNimbrelCustomColumnStrategy();
    // The stored value combines the ask bit with a predefined choice, so the two are separated
    // here. With the bit set, the rules leave the strategy group disabled, but the stored strategy
    // is still shown as selected.
    if (m_predefined & NB_ASK_USER) {
        m_state.AskSelected = 1;
        m_changes.AskClicked = 1;
        m_predefined &= ~NB_ASK_USER;
    } else {
        m_state.ApplySelected = 1;
        m_changes.ApplyClicked = 1;
    }
    NimbrelShowChoice(m_state, m_changes, m_predefined, m_customRow, m_customColumn);
    UpdateControls();
    MVEnableScreenUpdate(TRUE);
    return LXOptionsTab::OnInit();
}

// Needs the click flags raised beforehand, since ApplyRules consumes them; calling it again
// without a new click changes no selection.
void LXOptionsTabNimbrel::UpdateControls()
{
    m_pManager->ApplyRules(m_state, m_changes);
    m_controls.Show(m_state);
    UpdateIllustration();
}

void LXOptionsTabNimbrel::UpdateIllustration() { m_controls.Illustrate(m_state, m_pIllustrationImage); }

MVBool LXOptionsTabNimbrel::OnControlNotification(MVControlNotification& notification)
{
    const unsigned short id = notification.GetControlID();
    MVRadioButton* radio = m_controls.Radio(id);
    // Requiring the check skips notifications from a radio that is not the chosen one of its
    // group.
    if (radio && notification.GetCode() == MV_NOTIFY_RADIO_CLICKED && radio->GetCheck()) {
        int count = 0;
        int32_t* group = m_controls.GroupFlags(id, m_changes, count);
        // The group's flags are cleared before one is raised, so the rules see at most one click
        // per group.
        for (int i = 0; i < count; ++i)
            group[i] = 0;
        *m_controls.ChangeFlag(id, m_changes) = 1;
        UpdateControls();
    }
    return TRUE;
}

void LXOptionsTabNimbrel::OnAction(unsigned short action)
{
    // A tab that was never opened has an empty m_state and no choice to store, so its options stay
    // untouched.
    if (action != MV_ID_OK || !IsTabInitialized())
        return;
    // Ask does not replace the strategy: the selected choice is stored along with the ask bit, so
    // it is there to be loaded the next time.
    const bool ask = m_state.AskSelected != 0;
    if (m_state.Predefined2Selected) {
        m_pEditedOptions->SetNimbrelDefaultStrategy(static_cast<short>(NB_PREDEFINED_CELLS | (ask ? NB_ASK_USER : 0)));
    } else if (m_state.Predefined4Selected) {
        m_pEditedOptions->SetNimbrelDefaultStrategy(static_cast<short>(NB_PREDEFINED_ENTIRE | (ask ? NB_ASK_USER : 0)));
    } else if (m_state.CustomSelected) {
        m_pEditedOptions->SetNimbrelDefaultStrategy(static_cast<short>(NB_PREDEFINED_CUSTOM | (ask ? NB_ASK_USER : 0)));
        // As the rows show, an empty group gives 0 and keeps the stored strategy. Position 4 would
        // store 5, both as the custom strategy and as the one in force.
        if (long row = NimbrelStrategyOfPosition(NimbrelSelectedPosition(m_state.RowSelected))) {
            m_pEditedOptions->SetNimbrelCustomRowStrategy(row);
            m_pEditedOptions->SetNimbrelRowStrategy(row);
        }
        if (long column = NimbrelStrategyOfPosition(NimbrelSelectedPosition(m_state.ColumnSelected))) {
            m_pEditedOptions->SetNimbrelCustomColumnStrategy(column);
            m_pEditedOptions->SetNimbrelColumnStrategy(column);
        }
    }
}
