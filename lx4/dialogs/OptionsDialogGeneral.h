// LXOptionsTabGeneral: the General tab of the options dialog: document, error-log,
// automatic-login and default-universe options and the user-interface language.
#pragma once

#include "lx4/dialogs/OptionsDialogTab.h"

class MVBusClient;
class MVSession;

class LXOptionsTabGeneral : public LXOptionsTab {
public:
    LXOptionsTabGeneral(MVBusClient* busClient, LXOptions* options, MVCommandHandler* handler, MVTabDialog* dialog);
    ~LXOptionsTabGeneral() override = default;

    MVBool OnInit() override;
    void OnAction(unsigned short action) override;
    MVBool OnControlNotification(MVControlNotification& notification) override;

    // Fills the universe combo from the manager's universe cache, each entry carrying
    // its cache position, and selects the stored default universe (else the first).
    void FillUniverseCombo();

private:
    MVBool BindControls();
    void ChooseLogFile();
    void ShowLogFileState();

    MVBusClient* m_pBusClient;
    MVSession* m_pSession;

    MVStaticText* m_pLanguageLabel = nullptr;
    MVGroupBox* m_pDocumentGroup = nullptr;
    MVCheckBox* m_pObjectNames = nullptr;
    MVCheckBox* m_pAutoFit = nullptr;
    MVCheckBox* m_pHideRangeNames = nullptr;
    MVCheckBox* m_pDefaultFormatting = nullptr;
    MVGroupBox* m_pGeneralGroup = nullptr;
    MVCheckBox* m_pAutoLoad = nullptr;
    MVCheckBox* m_pDisplayErrors = nullptr;
    MVCheckBox* m_pLogErrors = nullptr;
    MVEditBox* m_pLogFile = nullptr;
    MVPushButton* m_pChooseLogFile = nullptr;
    MVGroupBox* m_pLoginGroup = nullptr;
    MVRadioButton* m_pLoginOff = nullptr;
    MVRadioButton* m_pLoginOn = nullptr;
    MVGroupBox* m_pUniverseGroup = nullptr;
    MVRadioButton* m_pNoDefaultUniverse = nullptr;
    MVRadioButton* m_pUseDefaultUniverse = nullptr;
    MVComboBox* m_pUniverses = nullptr;
    MVStaticText* m_pLanguageTitle = nullptr;
    MVComboBox* m_pLanguages = nullptr;

    // The user whose automatic login this tab must never change.
    MVBool m_bRestrictedUser = FALSE;
};
