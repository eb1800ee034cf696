// LXQueryDirectorRemoveDialog: asks before a query range is removed from the
// workbook's query ranges whether its data is kept or cleared.
#pragma once

#include <easel/Controls.h>
#include <easel/Dialog.h>
#include <easel/Image.h>
#include <plinth/MVString.h>

class LXQueryDirectorRemoveDialog : public MVDialog {
public:
    explicit LXQueryDirectorRemoveDialog(const MVString& description);
    ~LXQueryDirectorRemoveDialog() override;

    MVBool OnInit() override;
    MVBool OnControlNotification(MVControlNotification& notification) override;

    // 1: clear the range's data; 0: keep it. Read after OK.
    int GetChoice() const { return m_nChoice; }

private:
    MVPicture* m_pPicture = nullptr;
    MVImage* m_pImage = nullptr;
    MVStaticText* m_pText = nullptr;
    MVRadioButton* m_pKeep = nullptr;
    MVRadioButton* m_pClear = nullptr;
    MVPushButton* m_pOK = nullptr;
    MVPushButton* m_pCancel = nullptr;
    MVPushButton* m_pHelp = nullptr;
    MVString m_description;
    int m_nChoice = 1;
};
