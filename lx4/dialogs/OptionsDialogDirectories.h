// LXOptionsTabDirectories: the Directories tab of the options dialog: the user's
// documents, universes and query-file folders and the variable answer file.
#pragma once

#include "lx4/dialogs/OptionsDialogTab.h"

#include <plinth/MVFileManager.h>
#include <plinth/MVString.h>

class LXOptionsTabDirectories : public LXOptionsTab {
public:
    LXOptionsTabDirectories(LXOptions* options, MVCommandHandler* handler, MVTabDialog* dialog);
    // Gives back the directories that were not handed to the options.
    ~LXOptionsTabDirectories() override;

    MVBool OnInit() override;
    void OnAction(unsigned short action) override;
    MVBool OnControlNotification(MVControlNotification& notification) override;

private:
    // The tab's directory of that predefined number (null for another number).
    MVDirectory** DirectoryOf(MVInternalDirectoryId id);
    void ChooseDirectory();
    void ChooseFileVar();

    MVStaticText* m_pListLabel = nullptr;
    MVColumnList* m_pList = nullptr;
    MVPushButton* m_pChange = nullptr;
    MVStaticText* m_pFileVarLabel = nullptr;
    MVEditBox* m_pFileVar = nullptr;
    MVPushButton* m_pChooseFileVar = nullptr;

    MVDirectory* m_pUserDocumentDirectory = nullptr;
    MVDirectory* m_pUniverseDirectory = nullptr;
    MVDirectory* m_pLXYDirectory = nullptr;
    MVString m_fileVar;
};
