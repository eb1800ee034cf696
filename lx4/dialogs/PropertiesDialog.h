// LXPropertyDialog: the properties of one stored query and, opened for a query range,
// of that range: a Definition tab (what the query is, its editable comment) and a
// Status tab (the range's record: texts, strategies and four layout flags). Changes
// are written only when the dialog closes with OK.
#pragma once

#include "lx4/settings/NBStrategy.h"

#include <easel/Controls.h>
#include <easel/Image.h>
#include <easel/TabDialog.h>
#include <plinth/MVTypes.h>

class LXQuery;
struct DynamicRangeStruct;

// What both tabs share: the query, the header picture and the help id, and the flag
// that says the tab was shown, so that a tab the user never opened writes nothing.
class LXPropertyTab : public MVTab {
public:
    LXPropertyTab(LXQuery* query, MVCommandHandler* handler, MVTabDialog* dialog);
    ~LXPropertyTab() override;

    // Marks the tab shown, applies the help id and shows the header bitmap; FALSE
    // when the bitmap or the picture control is missing.
    MVBool OnInit() override;
    MVBool PreInitValues() override { return TRUE; }
    MVBool FinishUpdate() override { return TRUE; }

    MVBool WasInitialized() const { return m_bInitialized; }

protected:
    LXQuery* m_pQuery;
    MVImage* m_pHeaderImage = nullptr;
    MVPicture* m_pHeaderPicture = nullptr;
    unsigned short m_nPictureId = 0;
    unsigned short m_nBitmapId = 0;
    unsigned short m_nHelpId = 0;
    MVBool m_bInitialized = FALSE;
};

class LXPropertyTabDefinition : public LXPropertyTab {
public:
    LXPropertyTabDefinition(LXQuery* query, MVCommandHandler* handler, MVTabDialog* dialog, MVBool readOnly);

    MVBool OnInit() override;
    MVBool OnControlNotification(MVControlNotification& notification) override;
    // On OK a changed comment goes into the query (which marks it modified).
    void OnAction(unsigned short action) override;

private:
    MVBool m_bReadOnly;
    MVBool m_bCommentChanged = FALSE;
    MVStaticText* m_pTexts[14] = {};
    MVGroupBox* m_pQueryGroup = nullptr;
    MVGroupBox* m_pHistoryGroup = nullptr;
    MVEditBox* m_pComment = nullptr;
};

class LXPropertyTabStatus : public LXPropertyTab {
public:
    LXPropertyTabStatus(LXQuery* query, MVCommandHandler* handler, MVTabDialog* dialog,
                        unsigned long rangeId);

    MVBool OnInit() override;
    MVBool OnControlNotification(MVControlNotification& notification) override;
    // On OK after a change: the record, the defined name's visibility and the row of
    // the hidden sheet.
    void OnAction(unsigned short action) override;

private:
    void ShowStrategies();
    void EditStrategies();

    DynamicRangeStruct* m_pRange = nullptr;
    MVBool m_bChanged = FALSE;
    unsigned long m_nRangeId;

    MVStaticText* m_pTexts[26] = {};
    MVGroupBox* m_pGroups[3] = {};
    MVPushButton* m_pStrategyButton = nullptr;
    MVCheckBox* m_pHeader = nullptr;
    MVCheckBox* m_pHideName = nullptr;
    MVCheckBox* m_pAutoFit = nullptr;
    MVCheckBox* m_pAutoFormat = nullptr;

    BOOL m_bHeader = FALSE;
    BOOL m_bAutoFit = FALSE;
    BOOL m_bAutoFormat = FALSE;
    BOOL m_bHideName = FALSE;
    NB_Strategy m_nRowStrategy = 0;
    NB_Strategy m_nColumnStrategy = 0;
    short m_nPredefined = 8;
};

class LXPropertyDialog : public MVTabDialog {
public:
    // query: not owned, may be null; rangeId 0: the query alone (no Status tab, the
    // comment read-only).
    LXPropertyDialog(LXQuery* query, unsigned long rangeId);
    ~LXPropertyDialog() override;

    MVBool OnInit() override;
    MVBool PreInitValues() override { return TRUE; }
    MVBool FinishUpdate() override { return TRUE; }
    MVBool OnControlNotification(MVControlNotification& notification) override;

private:
    LXQuery* m_pQuery;
    unsigned long m_nRangeId;
    LXPropertyTabDefinition* m_pDefinitionTab = nullptr;
    LXPropertyTabStatus* m_pStatusTab = nullptr;
    MVPushButton* m_pOK = nullptr;
    MVPushButton* m_pCancel = nullptr;
    MVPushButton* m_pHelp = nullptr;
};
