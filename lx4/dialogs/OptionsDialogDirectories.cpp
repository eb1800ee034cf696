// The Directories tab of the options dialog: the three working folders shown in a
// list and changed through the folder chooser, and the variable answer file. The tab
// works on directory objects of its own and hands them to the options on OK.
#include "lx4/dialogs/OptionsDialogDirectories.h"

#include "lx4/addin/Manager.h"
#include "lx4/settings/LXOptions.h"

#include <almanac/MVUserDirectories.h>
#include <easel/FileDialog.h>
#include <easel/GUI.h>
#include <wrench/MVTools.h>

namespace {

enum : unsigned short {
    kPicture = 1042,
    kBitmap = 4520,
    kHelpId = 41026,

    kListLabel = 1044,
    kList = 1024,
    kChange = 1033,
    kFileVarLabel = 1307,
    kFileVar = 1308,
    kChooseFileVar = 1309,
};

enum : unsigned long {
    kTextTitleOfFileChooser = 4710,
    kTextFirstColumn = 4734,
    kTextSecondColumn = 4735,
    kTextFileVarType = 4738,
    kTextFileVarTitle = 4739,
};

// The rows of the list, in order: their label and their predefined directory.
struct DirectoryRow {
    // The number of the text resource shown in the first column.
    unsigned long label;
    MVInternalDirectoryId id;
};
// The order must match the array of shown directories in OnInit, which uses the same index: row 1
// is the universes folder in both.
const DirectoryRow kRows[3] = {
    {4740, MV_DIR_USER_DOCUMENTS},
    {4741, MV_DIR_UNIVERSES},
    {4742, MV_DIR_QUERY_FILES},
};

// A null directory gives an empty string, so its row is still listed, with a blank second column.
MVString PathOf(const MVDirectory* dir) { return dir ? dir->GetFullName() : MVString(); }

// A copy of the stored folder, or the predefined folder when none is stored.
MVDirectory* StartingDirectory(const MVDirectory* stored, MVInternalDirectoryId id)
{
    MVFileManager* files = MVFileManager::Instance();
    return stored ? files->CopyDirectory(stored) : files->CreateDirectory(id);
}

} // namespace

LXOptionsTabDirectories::LXOptionsTabDirectories(LXOptions* options, MVCommandHandler* handler, MVTabDialog* dialog)
    : LXOptionsTab(options, handler, dialog)
{
    SetHeader(kPicture, kBitmap, kHelpId);
    // The tab starts from the folders the options hold, which it shows and hands back
    // on OK; the file manager's predefined folders may be another user's of the account.
    m_pUserDocumentDirectory = StartingDirectory(options ? options->GetDirectoryUserDocument() : nullptr,
                                                 MV_DIR_USER_DOCUMENTS);
    m_pUniverseDirectory = StartingDirectory(options ? options->GetDirectoryUniverse() : nullptr, MV_DIR_UNIVERSES);
    m_pLXYDirectory = StartingDirectory(options ? options->GetDirectoryLXY() : nullptr, MV_DIR_QUERY_FILES);
    if (options)
        m_fileVar = options->GetFileVar();
}

LXOptionsTabDirectories::~LXOptionsTabDirectories()
{
    MVFileManager* files = MVFileManager::Instance();
    // After an OK that was written, all three are null and nothing is destroyed. After Cancel they
    // are still the tab's own, including any folder picked in the chooser.
    for (MVDirectory* dir : {m_pUserDocumentDirectory, m_pUniverseDirectory, m_pLXYDirectory})
        if (dir)
            files->DestroyDirectory(dir);
}

// Gives the address of the member rather than the directory itself, so that ChooseDirectory can
// put a new directory in its place.
MVDirectory** LXOptionsTabDirectories::DirectoryOf(MVInternalDirectoryId id)
{
    switch (id) {
    case MV_DIR_USER_DOCUMENTS:
        return &m_pUserDocumentDirectory;
    case MV_DIR_UNIVERSES:
        return &m_pUniverseDirectory;
    case MV_DIR_QUERY_FILES:
        return &m_pLXYDirectory;
    }
    return nullptr;
}

MVBool LXOptionsTabDirectories::OnInit()
{
    SetHelpId(kHelpId);
    if (!m_pOptions || !BindStaticText(m_pListLabel, kListLabel, 4732) || !BindColumnList(m_pList, kList) ||
        !BindPushButton(m_pChange, kChange, 4733) || !BindStaticText(m_pFileVarLabel, kFileVarLabel, 4736) ||
        !BindEditBox(m_pFileVar, kFileVar) || !BindPushButton(m_pChooseFileVar, kChooseFileVar, 4737))
        return FALSE;
    m_pChange->Enable(FALSE);

    MVEnableScreenUpdate(FALSE);
    if (m_pList->GetColumnCount() == 0) {
        m_pList->AddColumn(MVLoadResourceString(kTextFirstColumn), 40);
        m_pList->AddColumn(MVLoadResourceString(kTextSecondColumn), 60);
    }
    const MVDirectory* shown[3] = {m_pUserDocumentDirectory, m_pUniverseDirectory, m_pLXYDirectory};
    for (int i = 0; i < 3; ++i) {
        long row = m_pList->AddRow(MVLoadResourceString(kRows[i].label));
        m_pList->SetRowData(row, (intptr_t)kRows[i].id);
        m_pList->SetRowText(row, 1, PathOf(shown[i]));
    }
    if (!m_fileVar.IsEmpty())
        m_pFileVar->SetText(m_fileVar);
    MVEnableScreenUpdate(TRUE);
    return LXOptionsTab::OnInit();
}

// Changes only the list and the tab's own directory. The options see the new folder when OnAction
// runs for OK, so a later Cancel drops it.
void LXOptionsTabDirectories::ChooseDirectory()
{
    long row = m_pList->GetSelectedRow();
    if (row < 0)
        return;
    auto id = (MVInternalDirectoryId)m_pList->GetRowData(row);
    MVDirectory** slot = DirectoryOf(id);
    if (!slot)
        return;
    MVFileManager* files = MVFileManager::Instance();
    // A separate directory object serves as the starting point. It is not the one held in the
    // slot, so it can be destroyed at the end whether or not a folder was chosen.
    MVDirectory* start = files->CreateDirectory(id);
    MVDirectory* chosen = nullptr;
    {
        // The chooser was given the starting directory, so this inner block ends the chooser's
        // life before that directory is destroyed.
        MVDirectoryDialog chooser(start, m_pList->GetRowText(row, 0));
        chosen = chooser.Run();
    }
    // A null result leaves both row and slot as they were. Otherwise the old directory is
    // destroyed before its pointer is overwritten, and the tab becomes the owner of the chosen
    // one.
    if (chosen) {
        m_pList->SetRowText(row, 1, chosen->GetFullName());
        if (*slot)
            files->DestroyDirectory(*slot);
        *slot = chosen;
    }
    if (start)
        files->DestroyDirectory(start);
}

void LXOptionsTabDirectories::ChooseFileVar()
{
    MVFileDialog chooser(FALSE, MVLoadResourceString(kTextFileVarTitle), MVLoadResourceString(kTextTitleOfFileChooser));
    chooser.AddFileType(MV_FILE_DIALOG_ANY, MVLoadResourceString(kTextFileVarType));
    // A null result keeps the present answer file. The full name is taken before the descriptor is
    // destroyed, which is this method's duty.
    if (MVFileDescriptor* file = chooser.Run()) {
        m_fileVar = file->GetFullName();
        m_pFileVar->SetText(m_fileVar);
        MVFileManager::Instance()->DestroyFileDescriptor(file);
    }
}

MVBool LXOptionsTabDirectories::OnControlNotification(MVControlNotification& notification)
{
    unsigned short id = notification.GetControlID();
    int code = notification.GetCode();
    if (id == kList && code == MV_NOTIFY_ROW_SELECTION_CHANGED) {
        // Exactly one selected row enables the button; none or several disable it, because
        // ChooseDirectory works on a single row.
        m_pChange->Enable(m_pList->GetSelectedCount() == 1 ? TRUE : FALSE);
        return TRUE;
    }
    if (id == kChange && code == MV_NOTIFY_CLICKED) {
        ChooseDirectory();
        return TRUE;
    }
    if (id == kChooseFileVar && code == MV_NOTIFY_CLICKED) {
        ChooseFileVar();
        return TRUE;
    }
    return FALSE;
}

void LXOptionsTabDirectories::OnAction(unsigned short action)
{
    // The initialised test matters because the control pointers are null until OnInit has bound
    // them, and the next step reads the edit box.
    if (action != MV_ID_OK || !IsTabInitialized() || !m_pOptions)
        return;
    // The text is read back from the edit box because the user may have typed a path instead of
    // using the chooser.
    m_fileVar = m_pFileVar->GetText();

    // The options own the three directories from here on.
    m_pOptions->SetDirectoryUserDocument(m_pUserDocumentDirectory);
    m_pOptions->SetDirectoryUniverse(m_pUniverseDirectory);
    m_pOptions->SetDirectoryLXY(m_pLXYDirectory);
    // Clearing the members keeps the destructor from destroying directories that now belong to the
    // options.
    m_pUserDocumentDirectory = m_pUniverseDirectory = m_pLXYDirectory = nullptr;
    m_pOptions->SetFileVar(m_fileVar);

    // The running manager, if there is one, loads the answer file at once. An empty name is passed
    // on as well.
    if (g_pLXManager)
        g_pLXManager->LoadFileVar(m_fileVar);

    // The file manager's predefined directories follow what the user chose, so that
    // the next start of this tab, and the manager's working directories, agree.
    MVSession* session = m_pOptions->GetSession();
    // The directories are read back from the options because the tab's own pointers are null by
    // now.
    MVPrfUser_SetUserDirectory(m_pOptions->GetDirectoryUserDocument(), MV_DIR_USER_DOCUMENTS, session);
    MVPrfUser_SetUserDirectory(m_pOptions->GetDirectoryUniverse(), MV_DIR_UNIVERSES, session);
    MVPrfUser_SetUserDirectory(m_pOptions->GetDirectoryLXY(), MV_DIR_QUERY_FILES, session);
}
