// The two dialogs of the workbook conversion: LXNewQueryName, which asks for another
// query name when the converted request's query file exists already, and
// LXConversionPanel, the modeless progress panel of the pass.
#pragma once

#include <easel/Controls.h>
#include <easel/Dialog.h>
#include <easel/Image.h>
#include <plinth/MVString.h>

class MVDirectory;

class LXNewQueryName : public MVDialog {
public:
    // folder: where the query files lie (not owned).
    LXNewQueryName(const MVString& proposedName, MVDirectory* folder);
    ~LXNewQueryName() override;

    MVBool OnInit() override;
    MVBool OnControlNotification(MVControlNotification& notification) override;

    // The name of the last accepted edit, as normalised.
    MVString GetNewName() const { return m_NewName; }

private:
    // True when the name is usable and no query file of that name is in the folder.
    bool IsFreeName(MVString& name) const;

    MVStaticText* m_pPromptLabel = nullptr;
    MVStaticText* m_pWarningLabel = nullptr;
    MVEditBox* m_pNameEdit = nullptr;
    MVString m_NewName;
    MVString m_ProposedName;
    MVDirectory* m_pFolder;
    MVPushButton* m_pOK = nullptr;
    MVPushButton* m_pCancel = nullptr;
    MVPushButton* m_pHelp = nullptr;
};

class LXConversionPanel : public MVDialog {
public:
    explicit LXConversionPanel(long total);
    ~LXConversionPanel() override;

    MVBool OnInit() override;
    MVBool OnControlNotification(MVControlNotification& notification) override;

    int SetProgress(long position);
    int SetText(const MVString& text);

private:
    MVStaticText* m_pTextLabel = nullptr;
    MVPicture* m_pPicture = nullptr;
    MVImage* m_pImage = nullptr;  // owned
    MVProgressControl* m_pProgress = nullptr;
    long m_nTotal;
};
