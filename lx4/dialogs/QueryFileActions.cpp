// The actions of the insert-query dialog on the stored query files: rename, delete and
// duplicate. Each one shows its own messages and gives every folder and descriptor back
// to the file manager; the names come from the tree and stay inside the query folder,
// since the file manager takes only plain names.
#include "lx4/dialogs/InsertQueryDialog.h"

#include "lx4/addin/Manager.h"

#include <easel/MessageBox.h>
#include <plinth/MVFileManager.h>
#include <wrench/MVTools.h>

namespace {

// Carries out changes to query files picked in a tree. Each action turns the item into a query,
// universe and domain name, opens the domain folder and the universe folder inside it, and then
// works on the file's descriptor. An item's data points to its file name, a string kept in
// m_queryNames, while its text is the label, which may already differ; renaming relies on that
// difference. Renaming updates the one item in place, whereas deleting and duplicating end with a
// refresh of the tree.
enum : unsigned long {
    kCopyPrefix = 4704,
    kCopyFailed = 4953,
    kDuplicateFailed = 4955,
    kDeleteFailed = 4959,
    kRenameFailed = 4960,
    kNameTaken = 4962,
    kAskOverwrite = 5061,
    kAskChange = 5099,
};

void ShowFileMessage(unsigned long textId)
{
    MVMessageBox box(MV_BOX_ERROR);
    box.Popup(MVLoadResourceString(textId));
}

// The confirmation before an existing query file is replaced: TRUE to replace it.
MVBool ConfirmOverwrite()
{
    MVConfirmBox box;
    // Any answer other than accept counts as a no.
    return box.Popup(MVLoadResourceString(kAskOverwrite)) == MV_ANSWER_ACCEPT ? TRUE : FALSE;
}

// Gives back whatever of the three is out.
void GiveBack(MVDirectory* domain, MVDirectory* universe, MVFileDescriptor* file)
{
    MVFileManager* files = MVFileManager::Instance();
    // Each pointer may be null, so callers can pass whatever they got before a step failed. The
    // file goes first and the domain folder last, the reverse of the order in which they were
    // opened.
    if (file)
        files->DestroyFileDescriptor(file);
    if (universe)
        files->DestroyDirectory(universe);
    if (domain)
        files->DestroyDirectory(domain);
}

} // namespace

MVBool LXQueryListDialog::AskBeforeChange()
{
    MVQuestionBox box;
    return box.Popup(MVLoadResourceString(kAskChange)) == MV_ANSWER_ACCEPT ? TRUE : FALSE;
}

// Opens only the domain folder and returns the universe as a name, which the caller checks and
// opens itself. On 0 the caller owns domainFolder and must give it back; on any other result it is
// null. 308 means there is no root or no such domain folder, -6 that the folder could not be
// opened, and other codes come from the name lookups.
int LXQueryListDialog::OpenItemFolders(long item, MVString& universe, MVDirectory*& domainFolder)
{
    domainFolder = nullptr;
    MVString domain;
    int code = GetUniverseFolder(item, universe);
    if (code == 0)
        code = GetDomainFolder(item, domain);
    if (code != 0)
        return code;
    MVFileManager* files = MVFileManager::Instance();
    if (!m_pRoot || !files->DirectoryExists(m_pRoot, domain))
        return 308;
    domainFolder = files->CreateDirectory(m_pRoot, domain, FALSE);
    return domainFolder ? 0 : -6;
}

int LXQueryListDialog::RenameItem(long item)
{
    if (!AskBeforeChange())
        return 5;
    if (!m_pTree || !IsQueryItem(item))
        return 7;
    const MVString newName = CleanLabel(m_pTree->GetItemText(item));
    auto* oldName = reinterpret_cast<MVString*>(m_pTree->GetItemData(item));
    if (!oldName)
        return 7;
    // An unchanged name ends here without touching the file. A change of case does not: "Sales" to
    // "SALES" goes on, and there the existing file found under the new name is recognised as the
    // same one.
    if (newName == *oldName)
        return 0;

    MVString universe;
    MVDirectory* domain = nullptr;
    int result = OpenItemFolders(item, universe, domain);
    if (result == -6) {
        ShowFileMessage(kRenameFailed);
        return 5;
    }
    if (result != 0)
        return result;

    MVFileManager* files = MVFileManager::Instance();
    MVDirectory* folder = nullptr;
    MVFileDescriptor* file = nullptr;
    MVFileDescriptor* taken = nullptr;
    // Stays 308 on every path that shows the rename message. Only a name already in use (1) and a
    // completed rename (0) change it.
    result = 308;
    if (files->DirectoryExists(domain, universe)) {
        folder = files->CreateDirectory(domain, universe, FALSE);
        file = folder ? files->GetFileDescriptor(folder, *oldName, MV_FILE_QUERY) : nullptr;
        if (!file || !files->FileExists(file)) {
            ShowFileMessage(kRenameFailed);
        } else {
            taken = files->GetFileDescriptor(folder, newName, MV_FILE_QUERY);
            // Names compare without regard to case: a new case of the old name is the
            // same file, which the rename only respells.
            const bool sameFile = newName.CompareNoCase(*oldName) == 0;
            if (taken && files->FileExists(taken) && !sameFile) {
                ShowFileMessage(kNameTaken);
                result = 1;
            } else if (taken && files->RenameFile(file, newName)) {
                // The item now stands for the file of the new name.
                DropName(m_queryNames, oldName);
                // The old string has just left the list, so the item must point to the new one
                // before its data is read again.
                m_pTree->SetItemData(item, reinterpret_cast<intptr_t>(KeepName(m_queryNames, newName)));
                result = 0;
            } else {
                ShowFileMessage(kRenameFailed);
            }
        }
    } else {
        ShowFileMessage(kRenameFailed);
    }
    if (taken)
        files->DestroyFileDescriptor(taken);
    GiveBack(domain, folder, file);
    // The label still shows the name the user typed. The item data is replaced only after a
    // successful rename, so here it still holds the old name and puts the label back.
    if (result != 0)
        m_pTree->SetItemText(item, *reinterpret_cast<MVString*>(m_pTree->GetItemData(item)));
    return result;
}

int LXQueryListDialog::DeleteQueryItem(long item)
{
    if (!AskBeforeChange())
        return 5;
    MVString name, universe;
    int result = GetQueryName(item, name);
    MVDirectory* domain = nullptr;
    if (result == 0)
        result = OpenItemFolders(item, universe, domain);
    if (result != 0)
        return result;

    MVFileManager* files = MVFileManager::Instance();
    MVDirectory* folder = nullptr;
    MVFileDescriptor* file = nullptr;
    if (files->DirectoryExists(domain, universe)) {
        folder = files->CreateDirectory(domain, universe, FALSE);
        file = folder ? files->GetFileDescriptor(folder, name, MV_FILE_QUERY) : nullptr;
        if (file && files->FileExists(file)) {
            if (files->DeleteFile(file)) {
                // The name is reached through the item's data, so it has to be dropped before the
                // item is deleted.
                DropName(m_queryNames, reinterpret_cast<MVString*>(m_pTree->GetItemData(item)));
                m_pTree->DeleteItem(item);
            } else {
                ShowFileMessage(kDeleteFailed);
            }
        }
    }
    GiveBack(domain, folder, file);
    Refresh();
    UpdateActions();
    // A failed deletion is shown to the user but not returned: 0 means that the folders were
    // reached. A file that no longer exists gives no message.
    return 0;
}

int LXQueryListDialog::DuplicateItem(long item)
{
    MVString name, universe;
    int result = GetQueryName(item, name);
    MVDirectory* domain = nullptr;
    if (result == 0)
        result = OpenItemFolders(item, universe, domain);
    if (result != 0)
        return result;

    // The copy of "Sales" is named with the prefix text, a space and "Sales". Duplicating that
    // copy puts the prefix in front a second time, so it does not collide with the first.
    MVString copyName = MVLoadResourceString(kCopyPrefix) + " " + name;
    MVFileManager* files = MVFileManager::Instance();
    MVDirectory* folder = nullptr;
    MVFileDescriptor* file = nullptr;
    MVFileDescriptor* copy = nullptr;
    if (files->DirectoryExists(domain, universe)) {
        folder = files->CreateDirectory(domain, universe, FALSE);
        file = folder ? files->GetFileDescriptor(folder, name, MV_FILE_QUERY) : nullptr;
        if (file && files->FileExists(file)) {
            copy = files->GetFileDescriptor(folder, copyName, MV_FILE_QUERY);
            if (!copy) {
                ShowFileMessage(kDuplicateFailed);
            } else if (!files->FileExists(copy)) {
                if (!files->CopyFile(file, copy))
                    ShowFileMessage(kDuplicateFailed);
            } else if (ConfirmOverwrite()) {
                // The old copy must be gone before the new one is written. If it cannot be
                // deleted, no copying is tried and it stays as it was.
                if (!files->DeleteFile(copy))
                    ShowFileMessage(kCopyFailed);
                else if (!files->CopyFile(file, copy))
                    ShowFileMessage(kDuplicateFailed);
            }
        }
    }
    if (copy)
        files->DestroyFileDescriptor(copy);
    GiveBack(domain, folder, file);
    Refresh();
    // Selecting has to follow the refresh, because nothing here adds an item for the new file.
    // When the user declines to overwrite, the existing copy is the one looked up.
    SelectQueryByText(copyName);
    return 0;
}
