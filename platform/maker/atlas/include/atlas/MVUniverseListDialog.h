// MVUniverseListDialog: the universes the logged-in user may use (template 7350), one
// row each with its name, domain and state, the selected one's description below,
// closed with Close.
#pragma once

#include <easel/Controls.h>
#include <easel/Dialog.h>

class MVBusClient;
class MVUserUniverseManager;

enum : unsigned short { MV_UNIVERSE_LIST_TEMPLATE = 7350 };

class MVUniverseListDialog : public MVDialog {
public:
    // The list shown is the manager's as last read: the caller brackets the dialog
    // with the manager's BeginUse and EndUse.
    MVUniverseListDialog(MVUserUniverseManager* manager, MVBusClient* client);
    ~MVUniverseListDialog() override;

    MVBool OnInit() override;
    MVBool OnControlNotification(MVControlNotification& notification) override;

private:
    void ShowDescription();

    MVUserUniverseManager* m_manager;
    MVBusClient* m_client;
    MVColumnList* m_list = nullptr;
    MVStaticText* m_description = nullptr;
};
