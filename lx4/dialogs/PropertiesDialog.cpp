// The query-range properties dialog: the tab base with its header picture, the
// Definition tab (the query's identity, history and comment), the Status tab (the
// range's record and its strategies and layout flags) and the tab dialog itself.
#include "lx4/dialogs/PropertiesDialog.h"

#include "lx4/addin/Manager.h"
#include "lx4/dialogs/DateTimeText.h"
#include "lx4/dialogs/OptionsDialog.h"
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/WorkbookStorage.h"
#include "lx4/query/Query.h"
#include "lx4/settings/LXOptions.h"

#include <easel/GUI.h>
#include <mfc/afx.h>
#include <wrench/MVDateTime.h>
#include <wrench/MVTools.h>

namespace {

// The values that start with 4 are templates and strings from the resources, those around 1230 are
// controls of the Status tab, and kRightChangeRange is the right the tab asks the manager for.
enum : unsigned short {
    kTitle = 4791,
    kDefinitionTemplate = 4507,
    kDefinitionTitle = 4792,
    kStatusTemplate = 4509,
    kStatusTitle = 4804,
    kTextOK = 4880,
    kTextCancel = 4881,
    kTextHelp = 4882,
    kNotAvailable = 4840,
    kPersonalDomain = 4687,
    kUserAndDate = 4803,
    kChanged = 4808,
    kUnchanged = 4809,
    kStrategyButton = 1230,
    kHeaderCheck = 1231,
    kHideNameCheck = 1232,
    kAutoFitCheck = 1233,
    kAutoFormatCheck = 1235,
    kRightChangeRange = 113,
};

// Control id and caption of each static text of the Definition tab; the value
// texts have no caption.
struct TextSlot {
    // The id must exist in the tab's template: the first BindStaticText that fails ends the tab's
    // OnInit with FALSE.
    unsigned short id;
    unsigned short caption;
};
// The position in this table is also the position in m_pTexts, because OnInit binds the slots in
// order. A new row in the middle moves every later index, so the enum below has to move with it,
// and the table must not outgrow the 14 elements of m_pTexts.
const TextSlot kDefinitionTexts[] = {
    {1070, 4793}, {1087, 4795}, {1089, 0},    {1083, 4796}, {1085, 0},    {1075, 4797},
    {1077, 0},    {1079, 4798}, {1093, 4800}, {1145, 0},    {1094, 4801}, {1146, 0},
};
// Indexes of the value texts, counted from 0 in kDefinitionTexts. For example, kCreatedText is 9
// and so means control 1145, the one after the caption in slot 8 (control 1093).
enum { kDomainText = 2, kUniverseText = 4, kNameText = 6, kCreatedText = 9, kModifiedText = 11 };

// Same scheme as kDefinitionTexts: 21 rows bound in order into an m_pTexts of 26 elements. Apart
// from the first row, each caption is followed by its value text.
const TextSlot kStatusTexts[] = {
    {1105, 4805}, {1106, 4807}, {1107, 0},    {1108, 4810}, {1109, 0},    {1138, 4811}, {1099, 0},
    {1140, 4812}, {1098, 0},    {1096, 4813}, {1101, 0},    {1118, 4817}, {1120, 0},    {1119, 4818},
    {1121, 0},    {1311, 4820}, {1310, 0},    {1142, 4825}, {1114, 0},    {1143, 4826}, {1116, 0},
};
// Even numbers from 2 to 20, since a title takes slot 0 and caption and value alternate after it.
// kRowText is 18, for instance, which is control 1114, right after its caption 1142.
enum {
    kChangedText = 2,
    kRecordCreatedText = 4,
    kRefreshedText = 6,
    kRangeText = 8,
    kActionText = 10,
    kOrderText = 12,
    kNameOfRangeText = 14,
    kPredefinedText = 16,
    kRowText = 18,
    kColumnText = 20,
};

// The text of a string id, or the empty text for 0 (a value outside the tables).
MVString TextOf(unsigned long id) {
    // The test keeps 0 away from the resource loader, so the lookups below can use 0 for "show
    // nothing".
    return id ? MVLoadResourceString(id) : MVString();
}

// Turns the record's predefined strategy into a string id for TextOf.
unsigned long PredefinedTextId(int choice) {
    // Tested as a bit and before the switch: the ask-user flag may be combined with one of the
    // predefined choices, and then it decides the text. Inside the switch such a combined value
    // would match no case and show an empty text.
    if (choice & NB_ASK_USER)
        return 4821;
    switch (choice) {
    case NB_PREDEFINED_CELLS:
        return 4822;
    case NB_PREDEFINED_ENTIRE:
        return 4823;
    case NB_PREDEFINED_CUSTOM:
        return 4824;
    default:
        return 0;
    }
}

// Rows and columns share the overwrite and cell texts; the entire-line texts differ.
unsigned long StrategyTextId(NB_Strategy strategy, bool rows) {
    // Values 2 and 3 share one text, so the two cannot be told apart on the tab. Value 4 gives
    // 4831 for rows and 4833 for columns; 0 or anything above 5 gives the empty text.
    switch (strategy) {
    case 1:
        return 4828;
    case 2:
    case 3:
        return 4829;
    case 4:
        return rows ? 4831 : 4833;
    case 5:
        return rows ? 4832 : 4834;
    default:
        return 0;
    }
}

// Only the actions 1 to 3 have a text; a record with another value shows an empty field instead of
// failing.
unsigned long ActionTextId(LONG action) {
    switch (action) {
    case 1:
        return 4814;
    case 2:
        return 4815;
    case 3:
        return 4816;
    default:
        return 0;
    }
}

// The layout comes from the string resource, which receives the user first and the date second. A
// changed resource has to take both in that order.
MVString UserAndDate(const MVString& user, const MVString& date) {
    MVString line;
    line.SPrintf(MVLoadResourceString(kUserAndDate), user, date);
    return line;
}

// For the dates kept in the range's record; UserAndDateTime below does the same for the dates of
// the query.
MVString UserAndOleDate(const MVString& user, const COleDateTime& date) {
    MVString text;
    FormatOleDateTime(date, text);
    return UserAndDate(user, text);
}

// An invalid date is not formatted: the line then carries the user with an empty date.
MVString UserAndDateTime(const MVString& user, const MVDateTime& date) {
    MVString text;
    if (date.IsValid())
        FormatDateTime(date, text);
    return UserAndDate(user, text);
}

// The record's refresh date in the maker's form; invalid when the record has none.
MVDateTime ToDateTime(const COleDateTime& value) {
    // The parts of a COleDateTime mean something only when its status is valid, so a null or
    // invalid date leaves here as a default MVDateTime. The caller tests IsValid on the result
    // before it compares.
    if (value.GetStatus() != COleDateTime::valid)
        return MVDateTime();
    return MVDateTime(value.GetDay(), value.GetMonth(), value.GetYear(), value.GetHour(), value.GetMinute(),
                      value.GetSecond(), MV_TIME_24H);
}

} // namespace

// ---- LXPropertyTab ----

LXPropertyTab::LXPropertyTab(LXQuery* query, MVCommandHandler* handler, MVTabDialog* dialog)
    : MVTab(handler, dialog), m_pQuery(query) {}

// The tab owns the image it made in OnInit; a tab that was never opened still has a null pointer
// here, which delete accepts.
LXPropertyTab::~LXPropertyTab() {
    delete m_pHeaderImage;
}

// The derived tabs call this as the last step of their own OnInit. On a first run m_bInitialized
// therefore stays FALSE when one of their controls cannot be bound, and their OnAction then leaves
// the unbound pointers alone.
MVBool LXPropertyTab::OnInit() {
    m_bInitialized = TRUE;
    SetHelpId(m_nHelpId);
    // OnInit makes a new image each time it runs, so the one from an earlier run is released
    // first.
    delete m_pHeaderImage;
    m_pHeaderImage = new MVImage(m_nBitmapId, 1);
    if (!m_pHeaderImage->IsValid())
        return FALSE;
    // BindPicture has to come before SetImage, as it is what fills m_pHeaderPicture.
    if (!BindPicture(m_pHeaderPicture, m_nPictureId))
        return FALSE;
    return m_pHeaderPicture->SetImage(m_pHeaderImage, MV_IMAGE_CENTER);
}

// ---- LXPropertyTabDefinition ----

LXPropertyTabDefinition::LXPropertyTabDefinition(LXQuery* query, MVCommandHandler* handler,
                                                 MVTabDialog* dialog, MVBool readOnly)
    : LXPropertyTab(query, handler, dialog), m_bReadOnly(readOnly) {
    // The three ids are read by LXPropertyTab::OnInit, so they must be set before the tab is first
    // shown.
    m_nPictureId = 1071;
    m_nBitmapId = 4566;
    m_nHelpId = 40968;
}

// Binds all controls first, then fills them from the query, and leaves the header picture to the
// base class. The returns for failed bindings stand before the screen update is switched off, so
// none of them leaves it off.
MVBool LXPropertyTabDefinition::OnInit() {
    int i = 0;
    for (const TextSlot& slot : kDefinitionTexts)
        if (!BindStaticText(m_pTexts[i++], slot.id, slot.caption))
            return FALSE;
    if (!BindGroupBox(m_pQueryGroup, 1301, 4794) || !BindGroupBox(m_pHistoryGroup, 1300, 4799) ||
        !BindEditBox(m_pComment, 1081))
        return FALSE;

    MVEnableScreenUpdate(FALSE);
    if (m_bReadOnly)
        m_pComment->SetReadOnly(TRUE);
    // The dialog may be opened without a query. The value texts and the comment then show the "not
    // available" string, and OnAction writes nothing because it tests the same pointer.
    if (!m_pQuery) {
        MVString none = MVLoadResourceString(kNotAvailable);
        for (int slot : {kDomainText, kUniverseText, kNameText, kCreatedText, kModifiedText})
            m_pTexts[slot]->SetText(none);
        m_pComment->SetText(none);
    } else {
        MVString domain = m_pQuery->GetDomainName();
        // A domain named "." is the personal domain; the user sees its readable name from the
        // resources instead of the dot.
        m_pTexts[kDomainText]->SetText(domain == "." ? MVLoadResourceString(kPersonalDomain) : domain);
        m_pTexts[kUniverseText]->SetText(m_pQuery->GetUniverseName());
        m_pTexts[kNameText]->SetText(m_pQuery->GetName());
        m_pComment->SetText(m_pQuery->GetComment());
        m_pTexts[kCreatedText]->SetText(UserAndDateTime(m_pQuery->GetAuthor(), m_pQuery->GetCreationDate()));
        m_pTexts[kModifiedText]->SetText(
            UserAndDateTime(m_pQuery->GetLastUser(), m_pQuery->GetLastModified()));
    }
    SetHelpId(m_nHelpId);
    MVEnableScreenUpdate(TRUE);
    return LXPropertyTab::OnInit();
}

MVBool LXPropertyTabDefinition::OnControlNotification(MVControlNotification& notification) {
    // Only the comment box is handled here. Its notifications all count as handled, but only a
    // text change marks the comment for writing.
    if (notification.GetControlID() != 1081)
        return FALSE;
    if (notification.GetCode() == MV_NOTIFY_TEXT_CHANGED)
        m_bCommentChanged = TRUE;
    return TRUE;
}

void LXPropertyTabDefinition::OnAction(unsigned short action) {
    // Each condition keeps the query as it was: another button, a tab never opened, an untouched
    // comment, no query, or a read-only tab. Without the m_bCommentChanged test, a plain OK would
    // set the comment again and mark the query modified.
    if (action != MV_ID_OK || !m_bInitialized || !m_bCommentChanged || !m_pQuery || m_bReadOnly)
        return;
    m_pQuery->SetComment(m_pComment->GetText());
}

// ---- LXPropertyTabStatus ----

LXPropertyTabStatus::LXPropertyTabStatus(LXQuery* query, MVCommandHandler* handler, MVTabDialog* dialog,
                                         unsigned long rangeId)
    : LXPropertyTab(query, handler, dialog), m_nRangeId(rangeId) {
    m_nPictureId = 1104;
    m_nBitmapId = 4574;
    m_nHelpId = 40969;
}

// Works in a fixed order: bind the controls, find the record, fill the controls, then call the
// base. ShowStrategies and the texts need the bound controls, and everything shown needs the
// record.
MVBool LXPropertyTabStatus::OnInit() {
    int i = 0;
    for (const TextSlot& slot : kStatusTexts)
        if (!BindStaticText(m_pTexts[i++], slot.id, slot.caption))
            return FALSE;
    if (!BindGroupBox(m_pGroups[0], 1137, 4806) || !BindGroupBox(m_pGroups[1], 1141, 4819) ||
        !BindGroupBox(m_pGroups[2], 1262, 4835) ||
        !BindPushButton(m_pStrategyButton, kStrategyButton, 4827) ||
        !BindCheckBox(m_pHeader, kHeaderCheck, 4836) || !BindCheckBox(m_pHideName, kHideNameCheck, 4837) ||
        !BindCheckBox(m_pAutoFit, kAutoFitCheck, 4838) ||
        !BindCheckBox(m_pAutoFormat, kAutoFormatCheck, 4839))
        return FALSE;

    // Every text comes from the record: a range id with no record cannot be shown.
    m_pRange = nullptr;
    // Finds the record whose QueryRef equals the id given to the constructor; the first match
    // wins. m_pRange points into the store's list and is not owned, so the record must outlive the
    // tab's use of it, up to OnAction.
    for (POSITION pos = LXRangeStore::AllRanges.GetHeadPosition(); pos != nullptr;) {
        auto* range = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetNext(pos));
        if (range->Properties.QueryRef == m_nRangeId) {
            m_pRange = range;
            break;
        }
    }
    if (!m_pRange)
        return FALSE;

    MVEnableScreenUpdate(FALSE);
    // The catch block sets this flag instead of returning, so that the screen update is switched
    // on again on the failing path too.
    bool ok = true;
    try {
        // Without the right to change ranges, the strategies and flags are still filled in below,
        // but the user can only look at them.
        if (g_pLXManager && !g_pLXManager->HasRight(kRightChangeRange)) {
            m_pStrategyButton->Enable(FALSE);
            m_pGroups[2]->Enable(FALSE);
            for (MVCheckBox* check : {m_pHeader, m_pHideName, m_pAutoFit, m_pAutoFormat})
                check->Enable(FALSE);
        }
        QueryPropertiesStruct& p = m_pRange->Properties;

        // "Changed" needs a query and two valid dates, with the query modified strictly later than
        // the last refresh. Modified at 10:05 and refreshed at 10:00 gives kChanged; equal times,
        // a missing query or a range without a refresh date give kUnchanged.
        bool changed = m_pQuery && m_pQuery->GetLastModified().IsValid() &&
                       ToDateTime(p.RefreshDate).IsValid() &&
                       m_pQuery->GetLastModified() > ToDateTime(p.RefreshDate);
        m_pTexts[kChangedText]->SetText(MVLoadResourceString(changed ? kChanged : kUnchanged));
        m_pTexts[kActionText]->SetText(TextOf(ActionTextId(p.Action)));
        m_pTexts[kRecordCreatedText]->SetText(UserAndOleDate(p.CreatedBy, p.CreationDate));
        m_pTexts[kRefreshedText]->SetText(UserAndOleDate(p.RefreshedBy, p.RefreshDate));

        // Builds sheet name, "!" and address, with the address in the reference style Excel is
        // using now. These calls go to Excel and may throw, hence the try block.
        MVString where = XlGetRangeSheetName(m_pRange->Range);
        where += "!";
        where += XlGetRangeAddress(m_pRange->Range, XlGetReferenceStyle());
        m_pTexts[kRangeText]->SetText(where);

        MVString order;
        order.SPrintf("%u", p.RefreshOrder);
        m_pTexts[kOrderText]->SetText(order);
        MVString name;
        // The name is built from the record's number: QueryRef 12 shows as "_LX4.12".
        name.SPrintf("_LX4.%u", p.QueryRef);
        m_pTexts[kNameOfRangeText]->SetText(name);

        // From here on the tab works on copies. The strategy dialog and the check boxes change
        // only these members, and OnAction carries them to the record, so Cancel needs no undoing.
        m_nRowStrategy = p.RowStrategy;
        m_nColumnStrategy = p.ColumnStrategy;
        m_nPredefined = (short)p.UserStrategy;
        m_bHeader = p.Header;
        m_bAutoFit = p.AutoFit;
        m_bAutoFormat = p.AutoFormat;
        // Visibility is read from the workbook's defined name, not from the record, and is turned
        // round because the check box says "hide".
        m_bHideName = XlIsNameVisible(m_pRange->Name) ? FALSE : TRUE;
        ShowStrategies();
        m_pHeader->SetCheck(m_bHeader);
        m_pHideName->SetCheck(m_bHideName);
        m_pAutoFit->SetCheck(m_bAutoFit);
        m_pAutoFormat->SetCheck(m_bAutoFormat);
    } catch (CException* e) {
        // Excel could not tell us about the range: the tab cannot be shown.
        e->Delete();
        ok = false;
    }
    SetHelpId(m_nHelpId);
    MVEnableScreenUpdate(TRUE);
    if (!ok)
        return FALSE;
    return LXPropertyTab::OnInit();
}

// Shows the working copies, not the record, so it serves both the first filling and the return
// from EditStrategies before anything is saved.
void LXPropertyTabStatus::ShowStrategies() {
    m_pTexts[kPredefinedText]->SetText(TextOf(PredefinedTextId(m_nPredefined)));
    m_pTexts[kRowText]->SetText(TextOf(StrategyTextId(m_nRowStrategy, true)));
    m_pTexts[kColumnText]->SetText(TextOf(StrategyTextId(m_nColumnStrategy, false)));
}

// Lets the user edit the strategies in the options dialog, run on a temporary LXOptions that holds
// this tab's three values. The user's own options object is not involved; the values are read back
// from the temporary one after OK.
void LXPropertyTabStatus::EditStrategies() {
    LXOptions* options = new LXOptions(nullptr, FALSE);
    options->SetNimbrelDefaultStrategy(m_nPredefined);
    options->SetNimbrelCustomRowStrategy(m_nRowStrategy);
    options->SetNimbrelCustomColumnStrategy(m_nColumnStrategy);
    LXOptionDialog* dialog =
        new LXOptionDialog(g_pLXManager ? g_pLXManager->GetBusClient() : nullptr, options, TRUE);

    // The options dialog is shown over Excel: let Excel draw while it is open.
    bool wasUpdating = true;
    // Without an Excel context there is no drawing state to save, and both blocks around the
    // dialog are skipped.
    bool excel = XlGetContext() != nullptr;
    try {
        if (excel) {
            wasUpdating = XlGetScreenUpdating();
            XlSetScreenUpdating(true);
        }
    } catch (CException* e) {
        e->Delete();
        // When the first block failed, the saved state cannot be relied on, so the second block
        // must not restore it.
        excel = false;
    }
    int result = dialog->RunModal();
    // Runs after OK and Cancel alike, so Excel gets back the drawing state it had before the
    // dialog.
    try {
        if (excel)
            XlSetScreenUpdating(wasUpdating);
    } catch (CException* e) {
        e->Delete();
    }
    // After Cancel the copies and m_bChanged stay as they were, so opening the strategy dialog
    // just to look causes no write.
    if (result == MV_ID_OK) {
        m_nPredefined = options->GetNimbrelDefaultStrategy();
        m_nRowStrategy = options->GetNimbrelRowStrategy();
        m_nColumnStrategy = options->GetNimbrelColumnStrategy();
        ShowStrategies();
        m_bChanged = TRUE;
    }
    // The dialog was given the options pointer, so it goes first and the options after it.
    delete dialog;
    delete options;
}

MVBool LXPropertyTabStatus::OnControlNotification(MVControlNotification& notification) {
    switch (notification.GetControlID()) {
    case kStrategyButton:
        if (notification.GetCode() == MV_NOTIFY_CLICKED)
            EditStrategies();
        return TRUE;
    case kHeaderCheck:
    case kHideNameCheck:
    case kAutoFitCheck:
    case kAutoFormatCheck:
        // Any change reads all four boxes again, so the copies match the screen whichever box was
        // clicked. The comparison with 1 turns the check state into a plain TRUE or FALSE.
        if (notification.GetCode() == MV_NOTIFY_CHECK_CHANGED) {
            m_bHeader = m_pHeader->GetCheck() == 1;
            m_bHideName = m_pHideName->GetCheck() == 1;
            m_bAutoFit = m_pAutoFit->GetCheck() == 1;
            m_bAutoFormat = m_pAutoFormat->GetCheck() == 1;
            m_bChanged = TRUE;
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// Carries the copies into the record first, then to the defined name, and last to the stored
// properties. The m_bChanged test spares the workbook a write when nothing was edited.
void LXPropertyTabStatus::OnAction(unsigned short action) {
    if (action != MV_ID_OK || !m_bInitialized || !m_bChanged || !m_pRange)
        return;
    QueryPropertiesStruct& p = m_pRange->Properties;
    p.RowStrategy = m_nRowStrategy;
    p.ColumnStrategy = m_nColumnStrategy;
    p.Header = m_bHeader;
    p.AutoFit = m_bAutoFit;
    p.AutoFormat = m_bAutoFormat;
    // Reverses the cast to short in OnInit: the 16 bits come back unchanged, also when the top bit
    // is set.
    p.UserStrategy = (WORD)m_nPredefined;
    try {
        if (m_bHideName)
            XlHideName(m_pRange->Name);
        else
            XlShowName(m_pRange->Name);
        // Declared before the write so that it lives through it; it is destroyed at the end of the
        // try block, also when WriteProperties throws.
        LXScreenUpdatingOff quiet;
        LXRangeStore::WriteProperties(p);
    } catch (CException* e) {
        // The record keeps the user's choice; the workbook is written with the next save.
        char message[512] = "";
        // The text must be fetched before Delete, which destroys the exception. The buffer starts
        // empty, so ShowError gets a terminated string even if no text is supplied.
        e->GetErrorMessage(message, sizeof message);
        e->Delete();
        if (g_pLXManager)
            g_pLXManager->ShowError(message);
    }
}

// ---- LXPropertyDialog ----

LXPropertyDialog::LXPropertyDialog(LXQuery* query, unsigned long rangeId)
    : MVTabDialog(MVLoadResourceString(kTitle), TRUE, nullptr, nullptr, 0, TRUE, 0), m_pQuery(query),
      m_nRangeId(rangeId) {
    // The dialog passes itself twice, as command handler and as tab dialog. A range id of 0 makes
    // the comment read-only.
    m_pDefinitionTab = new LXPropertyTabDefinition(query, this, this, rangeId == 0 ? TRUE : FALSE);
    m_pDefinitionTab->SetDialogTemplate(kDefinitionTemplate);
    m_pDefinitionTab->SetTitle(MVLoadResourceString(kDefinitionTitle));
    // With a range id of 0 the Status tab is never made and its pointer stays null, which OnInit
    // tests before inserting it.
    if (rangeId != 0) {
        m_pStatusTab = new LXPropertyTabStatus(query, this, this, rangeId);
        m_pStatusTab->SetDialogTemplate(kStatusTemplate);
        m_pStatusTab->SetTitle(MVLoadResourceString(kStatusTitle));
    }
}

// The dialog owns both tabs; the query belongs to the caller and is left alone.
LXPropertyDialog::~LXPropertyDialog() {
    delete m_pDefinitionTab;
    delete m_pStatusTab;
}

MVBool LXPropertyDialog::OnInit() {
    if (!BindPushButton(m_pOK, MV_ID_OK, kTextOK) || !BindPushButton(m_pCancel, MV_ID_CANCEL, kTextCancel) ||
        !BindPushButton(m_pHelp, MV_ID_HELP, kTextHelp))
        return FALSE;
    MVEnableScreenUpdate(FALSE);
    m_pDefinitionTab->Insert();
    if (m_pStatusTab)
        m_pStatusTab->Insert();
    MVEnableScreenUpdate(TRUE);
    return TRUE;
}

MVBool LXPropertyDialog::OnControlNotification(MVControlNotification& notification) {
    unsigned short id = notification.GetControlID();
    if (id != MV_ID_OK && id != MV_ID_CANCEL)
        return FALSE;
    // EndTabs comes first, so the tabs receive the button's id while their controls still exist;
    // the Definition and Status tabs read or save their values on MV_ID_OK only.
    if (notification.GetCode() == MV_NOTIFY_CLICKED) {
        EndTabs(id);
        EndDialog(id);
    }
    return TRUE;
}
