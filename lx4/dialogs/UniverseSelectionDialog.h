// LXUniverseSelectionDialog: the first step of a new query. The user picks the
// universe from the manager's universe cache and names and describes the query.
#pragma once

#include <easel/Controls.h>
#include <easel/Dialog.h>
#include <easel/Image.h>
#include <lathe/MVUniqueUniverseID.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

class LXOptions;
class MVBusClient;
class MVUserUniverseManager;

class LXUniverseSelectionDialog : public MVDialog {
public:
    LXUniverseSelectionDialog(LXOptions* options, MVUserUniverseManager* universeManager, MVBusClient* busClient);
    ~LXUniverseSelectionDialog() override;

    MVBool OnInit() override;
    MVBool OnControlNotification(MVControlNotification& notification) override;

    // The selected universe's identifier: 0, or 6 when no universe is selected.
    int GetUniverseID(MVUniqueUniverseID& id) const;
    // The name (cleaned) and the comment that OK kept: 0.
    int GetQueryName(MVString& name) const;
    int GetQueryComment(MVString& comment) const;

    // True when a typed query name can be used as it stands: not empty, not blanks
    // only, no leading equals or at sign and no character a file name cannot hold.
    static bool IsAcceptableQueryName(const MVString& name);

private:
    MVBool BindControls();
    void FillList();
    void SelectStartRow();
    void TakeSelection();
    void ShowButtons();

    MVPushButton* m_pOK = nullptr;
    MVPushButton* m_pCancel = nullptr;
    MVPushButton* m_pHelp = nullptr;
    MVStaticText* m_pIntroLabel = nullptr;
    MVStaticText* m_pDescriptionLabel = nullptr;
    MVStaticText* m_pListLabel = nullptr;
    MVStaticText* m_pNameLabel = nullptr;
    MVStaticText* m_pCommentLabel = nullptr;
    MVEditBox* m_pDescription = nullptr;
    MVEditBox* m_pName = nullptr;
    MVEditBox* m_pComment = nullptr;
    MVColumnList* m_pList = nullptr;
    MVPicture* m_pPicture = nullptr;

    LXOptions* m_pOptions;
    MVUserUniverseManager* m_pUniverseManager;
    MVBusClient* m_pBusClient;

    MVImage* m_pImage = nullptr;
    MVPosition m_selectedUniverse = nullptr;
    MVString m_queryName;
    MVString m_queryComment;
};
