// LXDomainSelectionDialog: asks the user which domain a universe known only by its
// name belongs to, when several universes of the user carry that name.
#pragma once

#include <easel/Controls.h>
#include <easel/Dialog.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

class LXDomainSelectionDialog : public MVDialog {
public:
    // universes: MVUniverseInfo pointers, not owned, one row each in this order.
    explicit LXDomainSelectionDialog(const MVObList& universes);
    ~LXDomainSelectionDialog() override = default;

    MVBool OnInit() override;
    MVBool OnControlNotification(MVControlNotification& notification) override;

    // The domain of the selected row (empty when none was selected).
    const MVString& GetDomain() const { return m_domain; }

    // The text shown for a universe's state.
    static MVString StateText(int state);

private:
    void TakeSelection();

    const MVObList& m_universes;
    MVString m_domain;
    MVPushButton* m_pOK = nullptr;
    MVPushButton* m_pHelp = nullptr;
    MVStaticText* m_pLabel = nullptr;
    MVColumnList* m_pList = nullptr;
};
