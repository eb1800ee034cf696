// LXOptionsTabNimbrel: the Nimbrel tab of the options dialog, editing the predefined
// strategy choice, its ask bit and the custom row and column strategies; and
// NimbrelControls, the radio buttons and illustration that the tab and the Nimbrel
// prompt share.
#pragma once

#include "lx4/dialogs/NimbrelRules.h"
#include "lx4/dialogs/OptionsDialogTab.h"

#include <easel/Controls.h>
#include <easel/Image.h>

class LXOptions;

// The controls both Nimbrel dialogs show. The Ask and Apply radios are null in the
// prompt, which has none.
struct NimbrelControls {
    MVRadioButton* Ask = nullptr;
    MVRadioButton* Apply = nullptr;
    MVGroupBox* StrategyGroup = nullptr;
    MVRadioButton* Predefined2 = nullptr;
    MVRadioButton* Predefined4 = nullptr;
    MVRadioButton* Custom = nullptr;
    MVGroupBox* RowGroup = nullptr;
    MVRadioButton* Row[4] = {};
    MVGroupBox* ColumnGroup = nullptr;
    MVRadioButton* Column[4] = {};
    MVPicture* Illustration = nullptr;
    MVStaticText* IllustrationText = nullptr;

    // Copies every enabled and selected flag onto its control.
    void Show(const NimbrelUIState& state) const;
    // Replaces the illustration (deleting the previous image) by the one of the
    // selected row and column radios, and its text.
    void Illustrate(const NimbrelUIState& state, MVImage*& image) const;
    // The change flag of a radio among these controls, null for any other control.
    int32_t* ChangeFlag(unsigned short id, NimbrelChanges& changes) const;
    // The flags of the radio's group (null when the radio is not one of them).
    int32_t* GroupFlags(unsigned short id, NimbrelChanges& changes, int& count) const;
    MVRadioButton* Radio(unsigned short id) const;
};

// The illustration number of the selected radios: 4 x row position + column position,
// each counted 0 to 3 (no radio counts as the first).
int NimbrelIllustration(const NimbrelUIState& state);

class LXOptionsTabNimbrel : public LXOptionsTab {
public:
    // global: the process-wide settings (else one query range's copy); restricted:
    // the entire-row choices are not offered.
    LXOptionsTabNimbrel(LXOptions* options, MVCommandHandler* handler, MVTabDialog* dialog, MVBool global,
                        MVBool restricted);
    ~LXOptionsTabNimbrel() override;

    MVBool OnInit() override;
    MVBool OnControlNotification(MVControlNotification& notification) override;
    void OnAction(unsigned short action) override;

    void UpdateControls();
    void UpdateIllustration();

private:
    MVBool m_bGlobal;
    MVBool m_bRestricted;
    NimbrelManager* m_pManager;
    NimbrelUIState m_state;
    NimbrelChanges m_changes;
    LXOptions* m_pEditedOptions;
    MVStaticText* m_pModeLine = nullptr;
    NimbrelControls m_controls;
    MVImage* m_pIllustrationImage = nullptr;
    int m_predefined = 0;
    long m_customRow = 0;
    long m_customColumn = 0;
};
