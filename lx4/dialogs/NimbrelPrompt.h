// LXNimbrelPromptDialog: shown while a refresh places a result whose size differs
// from its area's, when the range's strategy says to ask; it shows what changed and
// lets the user choose the strategy for this refresh.
#pragma once

#include "lx4/dialogs/NimbrelRules.h"
#include "lx4/dialogs/NimbrelTab.h"

#include <easel/Controls.h>
#include <easel/Dialog.h>
#include <easel/Image.h>

class LXOptions;
class MVBusClient;
struct DynamicRangeStruct;

// 0 for no change, 1 for more, 2 for fewer.
int NimbrelDeltaSign(int delta);

class LXNimbrelPromptDialog : public MVDialog {
public:
    // range: the query range being refreshed, null for a new one (its choice then
    // comes from the process-wide options). cubeIndex: 0-based area of the cube.
    LXNimbrelPromptDialog(MVBusClient* busClient, DynamicRangeStruct* range, long cubeIndex,
                          unsigned long cubeCount, unsigned long newRows, unsigned long newColumns);
    ~LXNimbrelPromptDialog() override;

    MVBool OnInit() override;
    MVBool OnControlNotification(MVControlNotification& notification) override;

    void UpdateControls();
    void UpdateIllustration();

    // The choice after OK: the predefined choice (always with the ask bit), the row
    // and column strategies.
    LXOptions* GetOptions() const { return m_pOptions; }

private:
    MVBool BindControls();

    LXOptions* m_pOptions;
    NimbrelManager* m_pManager = nullptr;
    DynamicRangeStruct* m_pRange;
    NimbrelUIState m_state;
    NimbrelChanges m_changes;
    MVPushButton* m_pOK = nullptr;
    MVPushButton* m_pHelp = nullptr;
    MVStaticText* m_pMessage = nullptr;
    MVPicture* m_pSituation = nullptr;
    MVPicture* m_pRestriction = nullptr;
    NimbrelControls m_controls;
    MVImageList* m_pImageList = nullptr;
    MVImage* m_pRestrictionImage = nullptr;
    MVImage* m_pIllustrationImage = nullptr;
    int m_predefined = 0;
    long m_customRow = 0;
    long m_customColumn = 0;
    MVBool m_bRestricted = FALSE;
    unsigned long m_cubeCount;
    unsigned long m_newRows;
    unsigned long m_newColumns;
    long m_cubeIndex;
};
