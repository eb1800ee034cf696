// The Nimbrel prompt: what changed in the result's size, the strategy radios under
// the Nimbrel rules, and the choice written into its private options on OK.
#include "lx4/dialogs/NimbrelPrompt.h"

#include "lx4/addin/Manager.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/settings/LXOptions.h"

#include <conduit/BusClient.h>
#include <easel/GUI.h>
#include <wrench/MVTools.h>

namespace {

// The row radios are addressed as kFirstRow + i (1291 to 1294) and the column radios as
// kFirstColumn + i (1286 to 1289), so each set of four ids has to stay consecutive and in the
// order of the strategy positions.
enum : unsigned short {
    kTemplate = 4581,
    kMessage = 1266,
    kSituation = 1268,
    kRestriction = 1270,
    kStrategyGroup = 1271,
    kPredefined2 = 1281,
    kPredefined4 = 1283,
    kCustom = 1284,
    kIllustration = 1297,
    kIllustrationText = 1298,
    kRowGroup = 1290,
    kFirstRow = 1291,
    kColumnGroup = 1285,
    kFirstColumn = 1286,
};
// kFirstStrategyText starts a run of four texts (4756 to 4759) that the row and column radios
// share. kFirstMessage is the base of a computed index whose offsets run from 1 to 8, so the
// string 4775 itself is not loaded here. kSituationWidth is no id but the image width given to the
// image list.
enum : unsigned short {
    kHelpId = 41034,
    kTitle = 4745,
    kOKText = 4880,
    kHelpText = 4882,
    kStrategyText = 4750,
    kPredefined2Text = 4751,
    kPredefined4Text = 4752,
    kCustomText = 4753,
    kRowsText = 4754,
    kColumnsText = 4755,
    kFirstStrategyText = 4756,
    kFirstMessage = 4775,
    kRestrictionBitmap = 4585,
    kSituationBitmap = 4586,
    kSituationWidth = 48,
};

} // namespace

// Fewer is 2 rather than -1 so that the result can serve as a base-3 digit: OnInit combines the
// row and column signs into one non-negative index for the picture and the message.
int NimbrelDeltaSign(int delta) { return delta == 0 ? 0 : delta > 0 ? 1 : 2; }

// The dialog works on an LXOptions object of its own, filled from the range or from the
// process-wide options. OK writes the choice only into that object, so the caller has to carry it
// over to the range or the global options.
LXNimbrelPromptDialog::LXNimbrelPromptDialog(MVBusClient* busClient, DynamicRangeStruct* range, long cubeIndex,
                                             unsigned long cubeCount, unsigned long newRows,
                                             unsigned long newColumns)
    : MVDialog(nullptr, nullptr, TRUE, 0),
      m_pOptions(new LXOptions(busClient ? busClient->GetSession() : nullptr, FALSE)),
      m_pRange(range),
      m_cubeCount(cubeCount),
      m_newRows(newRows),
      m_newColumns(newColumns),
      m_cubeIndex(cubeIndex)
{
    SetDialogTemplate(kTemplate);
    SetHelpId(kHelpId);
    NimbrelClear(m_state);
    NimbrelClear(m_changes);
    // The custom strategies first: setting them puts them in force, and a predefined
    // choice then puts its own in force.
    if (range) {
        m_pOptions->SetNimbrelCustomRowStrategy(range->Properties.RowStrategy);
        m_pOptions->SetNimbrelCustomColumnStrategy(range->Properties.ColumnStrategy);
        m_pOptions->SetNimbrelDefaultStrategy(static_cast<short>(range->Properties.UserStrategy));
    } else if (g_pLXManager && g_pLXManager->GetOptions()) {
        LXOptions* global = g_pLXManager->GetOptions();
        m_pOptions->SetNimbrelCustomRowStrategy(global->GetNimbrelCustomRowStrategy());
        m_pOptions->SetNimbrelCustomColumnStrategy(global->GetNimbrelCustomColumnStrategy());
        m_pOptions->SetNimbrelDefaultStrategy(global->GetNimbrelDefaultStrategy());
    } else {
        // No manager (outside a session): the stored settings.
        m_pOptions->Init();
    }
}

// The options die with the dialog, so a pointer obtained from GetOptions must be used before the
// dialog is destroyed.
LXNimbrelPromptDialog::~LXNimbrelPromptDialog()
{
    delete m_pManager;
    delete m_pOptions;
    delete m_pImageList;
    delete m_pRestrictionImage;
    delete m_pIllustrationImage;
}

// Stops at the first control that cannot be bound and returns FALSE; the later control pointers
// are then not set, and OnInit gives up before using them.
MVBool LXNimbrelPromptDialog::BindControls()
{
    NimbrelControls& k = m_controls;
    bool bound = BindStaticText(m_pMessage, kMessage) && BindPicture(m_pSituation, kSituation) &&
                 BindPicture(m_pRestriction, kRestriction) &&
                 BindGroupBox(k.StrategyGroup, kStrategyGroup, kStrategyText) &&
                 BindRadioButton(k.Predefined2, kPredefined2, kPredefined2Text) &&
                 BindRadioButton(k.Predefined4, kPredefined4, kPredefined4Text) &&
                 BindRadioButton(k.Custom, kCustom, kCustomText) && BindPicture(k.Illustration, kIllustration) &&
                 BindStaticText(k.IllustrationText, kIllustrationText) &&
                 BindGroupBox(k.RowGroup, kRowGroup, kRowsText) &&
                 BindGroupBox(k.ColumnGroup, kColumnGroup, kColumnsText);
    for (unsigned short i = 0; bound && i < 4; ++i)
        bound = BindRadioButton(k.Row[i], kFirstRow + i, kFirstStrategyText + i) &&
                BindRadioButton(k.Column[i], kFirstColumn + i, kFirstStrategyText + i);
    return bound ? TRUE : FALSE;
}

// Returns FALSE when a control cannot be bound, when the range has no such area, when Excel raises
// an exception, or when the size has not changed. The size is checked before the manager is made
// and the strategy controls are bound.
MVBool LXNimbrelPromptDialog::OnInit()
{
    if (!BindPushButton(m_pOK, MV_ID_OK, kOKText) || !BindPushButton(m_pHelp, MV_ID_HELP, kHelpText))
        return FALSE;
    SetCaption(MVLoadResourceString(kTitle));
    NimbrelClear(m_state);
    NimbrelClear(m_changes);
    // The first area (index 0) is unrestricted; from the second one on, the entire-row choices are
    // ruled out and the restriction picture is shown.
    m_bRestricted = m_cubeIndex >= 1;

    // A new area (no range record) is one cell so far: its title row alone when object
    // names are shown, the same old size as the strategy decision counts.
    long oldRows = 1, oldColumns = 1;
    if (!m_pRange) {
        LXOptions* global = g_pLXManager ? g_pLXManager->GetOptions() : nullptr;
        // With names shown, a one-cell result in a new area counts as one row more (1 - 0) and the
        // prompt goes on; without them both deltas are 0 and OnInit returns FALSE.
        if ((global ? global : m_pOptions)->GetDocumentObjectNames())
            oldRows = 0;
    } else {
        try {
            // Excel areas count from 1, the cube index from 0.
            const int area = static_cast<int>(m_cubeIndex) + 1;
            if (area > XlGetAreaCount(m_pRange->Range))
                return FALSE;
            LXExcelRange areaRange(*XlGetArea(m_pRange->Range, area));
            SHORT r1, c1, r2, c2;
            XlGetRangeBounds(areaRange, r1, c1, r2, c2);
            // The bounds are inclusive and a header row is not data: rows 5 to 15 with a header
            // give 15 - 5 + 1 - 1 = 10 old rows, so 12 new rows make a delta of 2.
            oldRows = r2 - r1 + 1 - (m_pRange->Properties.Header ? 1 : 0);
            oldColumns = c2 - c1 + 1;
        } catch (CException* e) {
            // A range that Excel no longer knows: nothing to ask about.
            e->Delete();
            return FALSE;
        }
    }
    const long rowDelta = static_cast<long>(m_newRows) - oldRows;
    const long columnDelta = static_cast<long>(m_newColumns) - oldColumns;
    if (rowDelta == 0 && columnDelta == 0)
        return FALSE;

    delete m_pManager;
    m_pManager = new NimbrelManager(NimbrelManager::Prompt, m_bRestricted ? 1 : 0, static_cast<int>(rowDelta),
                                    static_cast<int>(columnDelta));
    if (!BindControls())
        return FALSE;

    // No return lies between this call and the one that turns updating on again; a new early exit
    // added in between would have to restore it.
    MVEnableScreenUpdate(FALSE);
    const int rowSign = NimbrelDeltaSign(static_cast<int>(rowDelta));
    const int columnSign = NimbrelDeltaSign(static_cast<int>(columnDelta));
    delete m_pImageList;
    m_pImageList = new MVImageList(kSituationBitmap, kSituationWidth);
    // Both signs 0 was ruled out above, so the index runs from 0 to 7. More rows (1) and fewer
    // columns (2) give 3 * 2 + 1 - 1 = 6, and the message below is 4775 + 7 = 4782.
    m_pSituation->SetImage(m_pImageList->GetImage(3 * columnSign + rowSign - 1), MV_IMAGE_CENTER);
    if (m_bRestricted) {
        delete m_pRestrictionImage;
        m_pRestrictionImage = new MVImage(kRestrictionBitmap, 1);
        m_pRestriction->SetImage(m_pRestrictionImage, MV_IMAGE_CENTER);
    } else {
        m_pRestriction->Hide();
    }
    m_pMessage->SetText(MVLoadResourceString(kFirstMessage + 3 * columnSign + rowSign));

    m_predefined = m_pOptions->GetNimbrelDefaultStrategy();
    m_customRow = m_pOptions->GetNimbrelCustomRowStrategy();
    m_customColumn = m_pOptions->GetNimbrelCustomColumnStrategy();
    m_state.AskSelected = 1;
    m_changes.ApplyClicked = 1;
    // The stored choice may carry the ask bit, but NimbrelShowChoice expects the bare predefined
    // value.
    m_predefined &= ~NB_ASK_USER;
    NimbrelShowChoice(m_state, m_changes, m_predefined, m_customRow, m_customColumn);
    UpdateControls();
    MVEnableScreenUpdate(TRUE);
    return TRUE;
}

void LXNimbrelPromptDialog::UpdateControls()
{
    // The rules must run before Show, since they turn the recorded clicks into the flags that Show
    // displays. They also clear the clicks, so the next notification starts from an empty record.
    m_pManager->ApplyRules(m_state, m_changes);
    m_controls.Show(m_state);
    UpdateIllustration();
}

void LXNimbrelPromptDialog::UpdateIllustration() { m_controls.Illustrate(m_state, m_pIllustrationImage); }

MVBool LXNimbrelPromptDialog::OnControlNotification(MVControlNotification& notification)
{
    const unsigned short id = notification.GetControlID();
    if (MVRadioButton* radio = m_controls.Radio(id)) {
        // Only the radio that ends up checked counts as a click; notifications from one that is
        // not checked are left unhandled.
        if (notification.GetCode() != MV_NOTIFY_RADIO_CLICKED || !radio->GetCheck())
            return FALSE;
        *m_controls.ChangeFlag(id, m_changes) = 1;
        UpdateControls();
        return TRUE;
    }
    // If none of the three choices is selected, the options stay as the constructor filled them
    // and the dialog still ends with OK.
    if (id == MV_ID_OK && notification.GetCode() == MV_NOTIFY_CLICKED) {
        // The choice handed back always keeps asking.
        if (m_state.Predefined2Selected) {
            m_pOptions->SetNimbrelDefaultStrategy(NB_ASK_USER | NB_PREDEFINED_CELLS);
            m_pOptions->SetNimbrelRowStrategy(2);
            m_pOptions->SetNimbrelColumnStrategy(4);
        } else if (m_state.Predefined4Selected) {
            m_pOptions->SetNimbrelDefaultStrategy(NB_ASK_USER | NB_PREDEFINED_ENTIRE);
            m_pOptions->SetNimbrelRowStrategy(4);
            m_pOptions->SetNimbrelColumnStrategy(2);
        } else if (m_state.CustomSelected) {
            m_pOptions->SetNimbrelDefaultStrategy(NB_ASK_USER | NB_PREDEFINED_CUSTOM);
            // Position 3 gives strategy 4, for example. With no radio selected the position and
            // the strategy are 0, and the previous row strategy is kept; the columns work the same
            // way.
            if (long row = NimbrelStrategyOfPosition(NimbrelSelectedPosition(m_state.RowSelected))) {
                m_pOptions->SetNimbrelCustomRowStrategy(row);
                m_pOptions->SetNimbrelRowStrategy(row);
            }
            if (long column = NimbrelStrategyOfPosition(NimbrelSelectedPosition(m_state.ColumnSelected))) {
                m_pOptions->SetNimbrelCustomColumnStrategy(column);
                m_pOptions->SetNimbrelColumnStrategy(column);
            }
        }
        EndDialog(MV_ID_OK);
        return TRUE;
    }
    return FALSE;
}
