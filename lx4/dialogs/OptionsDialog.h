// LXOptionDialog: the tab dialog of the add-in's options. In its normal form it shows
// the General, Directories and Nimbrel tabs; in query mode only the Nimbrel tab, for
// the strategy of one query range.
#pragma once

#include <easel/Controls.h>
#include <easel/TabDialog.h>
#include <plinth/MVTypes.h>

class LXOptions;
class LXOptionsTabGeneral;
class LXOptionsTabDirectories;
class LXOptionsTabNimbrel;
class MVBusClient;

class LXOptionDialog : public MVTabDialog {
public:
    // options: the options to edit, not owned; null makes a private copy with
    // persistence off that the dialog deletes.
    LXOptionDialog(MVBusClient* busClient, LXOptions* options, MVBool queryMode);
    ~LXOptionDialog() override;

    MVBool OnInit() override;
    MVBool PreInitValues() override { return TRUE; }
    MVBool FinishUpdate() override { return TRUE; }
    MVBool OnControlNotification(MVControlNotification& notification) override;

    LXOptions* GetOptions() const { return m_pOptions; }
    MVBool IsQueryMode() const { return m_bQueryMode; }

private:
    LXOptions* m_pOptions;
    MVBool m_bOwnsOptions = FALSE;
    MVBool m_bQueryMode;

    LXOptionsTabGeneral* m_pGeneralTab = nullptr;
    LXOptionsTabNimbrel* m_pNimbrelTab = nullptr;
    LXOptionsTabDirectories* m_pDirectoriesTab = nullptr;

    MVPushButton* m_pOK = nullptr;
    MVPushButton* m_pCancel = nullptr;
    MVPushButton* m_pHelp = nullptr;
};
