// The insert-query dialog's actions that go through the current query: a stored query's
// properties, the import of a query file from another folder, and the conversion of a
// request of the previous version into a stored query file.
#include "lx4/dialogs/InsertQueryDialog.h"

#include "lx4/addin/AddinApp.h"
#include "lx4/addin/Manager.h"
#include "lx4/addin/ResultCodes.h"
#include "lx4/addin/Universes.h"
#include "lx4/convert/RenameLDBColumns.h"
#include "lx4/excel/ApplicationOps.h"
#include "lx4/query/AnswerFile.h"
#include "lx4/query/Query.h"

#include <conduit/BusClient.h>
#include <conduit/Session.h>
#include <easel/FileDialog.h>
#include <easel/MessageBox.h>
#include <lathe/MVUniverse.h>
#include <lathe/MVUniverseInfo.h>
#include <lathe/MVUserUniverseManager.h>
#include <mfc/afx.h>
#include <plinth/MVFileManager.h>
#include <sieve/MVQuery.h>
#include <sluice31/MVRequest31.h>
#include <wrench/MVTools.h>

namespace {

// kCopyFailed and kAskOverwrite repeat numbers that QueryFileActions.cpp defines for itself, so a
// renumbered text must be changed in both files.
enum : unsigned long {
    kImportTitle = 4690,
    kQueryFiles = 4692,
    kRequestFiles = 4693,
    kCopyFailed = 4953,
    kAlreadyStored = 4954,
    kMoveFailed = 4957,
    kUnknownUniverse = 4964,
    kConvertWarning = 4965,
    kConvertFailed = 4966,
    kNoDataFile = 4967,
    kAskOverwrite = 5061,
    kStatusUniverse = 5067,
    kStatusStart = 5068,
    kStatusRead = 5069,
    kStatusMove = 5070,
    kStatusReferences = 5071,
    kStatusSave = 5072,
};

void ShowFileMessage(const MVString& text)
{
    MVMessageBox box(MV_BOX_ERROR);
    box.Popup(text);
}

// A resource text with one name in it.
MVString TextWith(unsigned long id, const MVString& name)
{
    MVString text;
    text.SPrintf(MVLoadResourceString(id), name);
    return text;
}

MVBool ConfirmOverwrite()
{
    MVConfirmBox box;
    return box.Popup(MVLoadResourceString(kAskOverwrite)) == MV_ANSWER_ACCEPT ? TRUE : FALSE;
}

// Progress in Excel's status bar; a status bar Excel refuses costs the conversion nothing.
void ShowStatus(unsigned long id, const MVString& name)
{
    try {
        XlSetStatusBarText(TextWith(id, name));
    } catch (CException* e) {
        // MFC exceptions are caught by pointer and freed with their own Delete(), not with the
        // delete operator, because not every one of them lives on the heap.
        e->Delete();
    }
}

void ResetStatus()
{
    try {
        XlResetStatusBar();
    } catch (CException* e) {
        e->Delete();
    }
}

// Two paths name the same file: the same text without regard to case, or one file
// reached by two spellings of its path.
bool SameFile(const MVFileDescriptor* a, const MVFileDescriptor* b)
{
    return MVResolvePath(a->GetFullName()).CompareNoCase(MVResolvePath(b->GetFullName())) == 0 ||
           MVFileManager::Instance()->IsSameFile(a, b);
}

// Puts a copy of the file in place of the stored one: the copy is made beside it first,
// so that the stored file keeps its contents until the copy has taken its place.
bool ReplaceByCopy(const MVFileDescriptor* file, MVDirectory* target, const MVString& name,
                   const MVFileDescriptor* stored)
{
    MVFileManager* files = MVFileManager::Instance();
    MVFileDescriptor* staged = files->GetFileDescriptor(target, name + ".lxy.importing", MV_FILE_ANY);
    if (!staged)
        return false;
    if (files->FileExists(staged))
        files->DeleteFile(staged);
    bool replaced = files->CopyFile(file, staged) && files->ReplaceFile(staged, stored);
    if (!replaced && files->FileExists(staged))
        files->DeleteFile(staged);
    files->DestroyFileDescriptor(staged);
    return replaced;
}

// The folder domain\universe under the root ("." is the root itself), made when missing.
MVDirectory* MakeUniverseFolder(MVDirectory* root, const MVString& domain, const MVString& universe)
{
    MVFileManager* files = MVFileManager::Instance();
    // The domain folder comes first because the universe folder is made inside it. It is only a
    // step on the way and is given back below; the returned folder belongs to the caller, and null
    // means that one of the two could not be made.
    MVDirectory* domainFolder = files->CreateDirectory(root, domain, TRUE);
    if (!domainFolder)
        return nullptr;
    MVDirectory* folder = files->CreateDirectory(domainFolder, universe, TRUE);
    files->DestroyDirectory(domainFolder);
    return folder;
}

} // namespace

int LXQueryListDialog::ShowProperties(long item)
{
    MVString name, universe, domain;
    int result = GetQueryName(item, name);
    if (result == 0)
        result = GetUniverseFolder(item, universe);
    if (result == 0)
        result = GetDomainFolder(item, domain);
    if (result != 0)
        return result;
    if (!m_pManager)
        return -6;
    LX_ENTRY_GUARD();
    result = m_pManager->OpenQuery(domain, universe, name, 0, TRUE);
    // Only the query opened here is closed below, never one the user had open before.
    const bool opened = result == 0;
    if (result == 0)
        result = m_pManager->ShowCurrentQueryProperties(0);
    if (result == 0)
        result = m_pManager->SaveCurrentQuery();
    if (opened && m_pManager->IsQueryOpen()) {
        int closed = m_pManager->CloseCurrentQuery(1);
        if (result == 0)
            result = closed;
    }
    return result;
}

// Lets the user choose one file and hands it on by its type. Returns 308 without a root, 5 when
// the chooser gives no file and -1 for a file of neither type. The descriptor stays owned here:
// the two handlers only use it, and it is destroyed after they return.
int LXQueryListDialog::Import()
{
    if (!m_pRoot)
        return 308;
    MVFileDialog chooser(FALSE, MVLoadResourceString(kImportTitle), MVString(), m_pRoot);
    chooser.AddFileType(MV_FILE_QUERY, MVLoadResourceString(kQueryFiles));
    chooser.AddFileType(MV_FILE_REQUEST, MVLoadResourceString(kRequestFiles));
    MVFileDescriptor* file = chooser.Run();
    if (!file)
        return 5;
    int result = -1;
    if (file->GetFileType() == MV_FILE_QUERY)
        result = CopyInQueryFile(file);
    else if (file->GetFileType() == MV_FILE_REQUEST)
        result = ConvertRequestFile(file);
    MVFileManager::Instance()->DestroyFileDescriptor(file);
    return result;
}

int LXQueryListDialog::CopyInQueryFile(MVFileDescriptor* file)
{
    MVFileManager* files = MVFileManager::Instance();
    if (!m_pManager)
        return -6;
    MVDirectory* source = files->CreateDirectory(file);
    if (!source)
        return 308;
    const MVString name = file->GetName();
    int result = m_pManager->OpenQueryFile(source, name);
    // Only the query opened here is closed below, never one the user had open before.
    const bool opened = result == 0;
    if (opened) {
        MVUniverseInfo* universe = m_pManager->ResolveCurrentQueryUniverse();
        MVDirectory* target = universe ? MakeUniverseFolder(m_pRoot, universe->GetDomainName(),
                                                            universe->GetUniverseName())
                                       : nullptr;
        if (!universe)
            result = -6;
        else if (!target)
            result = 308;
        MVFileDescriptor* stored = target ? files->GetFileDescriptor(target, name, MV_FILE_QUERY) : nullptr;
        if (stored) {
            if (!files->FileExists(stored)) {
                if (!files->CopyFile(file, stored))
                    ShowFileMessage(MVLoadResourceString(kCopyFailed));
            } else if (SameFile(stored, file)) {
                ShowFileMessage(MVLoadResourceString(kAlreadyStored));
            } else if (ConfirmOverwrite() && !ReplaceByCopy(file, target, name, stored)) {
                ShowFileMessage(MVLoadResourceString(kCopyFailed));
            }
            files->DestroyFileDescriptor(stored);
        }
        if (target)
            files->DestroyDirectory(target);
    }
    if (opened && m_pManager->IsQueryOpen()) {
        int closed = m_pManager->CloseCurrentQuery(0);
        if (result == 0)
            result = closed;
    }
    files->DestroyDirectory(source);
    Refresh();
    SelectQueryByText(name);
    return result;
}

int LXQueryListDialog::ConvertRequestFile(MVFileDescriptor* file)
{
    if (!m_pManager)
        return 310;
    if (!file)
        return -6;
    MVFileManager* files = MVFileManager::Instance();
    const MVString name = file->GetName();
    const MVArrayMVString noOldNames;
    int result = -6;
    MVString key, title;
    MVUniqueUniverseID id;

    // The progress goes to Excel's status bar, left shown when it was shown.
    try {
        if (XlGetDisplayStatusBar())
            XlSetDisplayStatusBar(true);
    } catch (CException* e) {
        e->Delete();
    }
    ShowStatus(kStatusStart, name + ".REQ");
    MVDirectory* folder = files->CreateDirectory(file);
    if (folder && ReadRequestHeader(file, key, title)) {
        ShowStatus(kStatusUniverse, key);
        MVUniverse* universe = nullptr;
        if (!FindUniverseByKey(m_pManager->GetBusClient(), key, universe, id)) {
            m_pManager->ShowError(TextWith(kUnknownUniverse, key));
        } else {
            _MVQuery oldQuery(name, universe);
            _MVRequest* request = oldQuery.GetRequest();
            MVBool warning = FALSE;
            if (request) {
                ShowStatus(kStatusRead, name + ".REQ");
                if (!MVConvert31Request(file, request, folder, warning)) {
                    m_pManager->ShowError(TextWith(kConvertFailed, name));
                    request = nullptr;
                } else if (warning) {
                    ShowMessage(LX_MESSAGE_WARNING, TextWith(kConvertWarning, name));
                }
            }
            MVFileDescriptor* data = request ? files->GetFileDescriptor(folder, name, MV_FILE_REQUEST_DATA) : nullptr;
            if (request && (!data || !files->FileExists(data) || data->GetFullName().IsEmpty())) {
                m_pManager->ShowError(TextWith(kNoDataFile, name));
                result = 606;
            } else if (request) {
                ShowStatus(kStatusReferences, name + ".LXY");
                ConvertExcelReferenceOperands(request, noOldNames);
                result = m_pManager->CreateQueryWithParameter(folder, name, 0, ProviderDefinitionFor(request, data->GetFullName()), id, 0);
                // Only the query made here is closed below, never one that was open before.
                const bool created = result == 0 && m_pManager->IsQueryOpen();
                // A query file of that name that the user chose to keep: nothing is converted.
                if (result == 0 && !created)
                    result = 5;
                if (result == 0) {
                    LXQuery* query = m_pManager->GetCurrentQuery();
                    if (query && query->GetDataProvider()) {
                        ReadVariableFile(query->GetDataProvider(), universe, request, 0, name, folder, noOldNames);
                        RenameLDBColumns(query->GetDataProvider(), universe);
                    }
                    ShowStatus(kStatusSave, name);
                    result = m_pManager->SaveCurrentQuery();
                }
                // A query that could not be saved is not kept open either.
                if (created && m_pManager->IsQueryOpen())
                    m_pManager->CloseCurrentQuery(result == 0 ? 1 : 0);
            }
            if (data)
                files->DestroyFileDescriptor(data);
            delete universe;
        }
    }

    // The new query file goes into the folder of its universe under the root. A stored
    // query there is replaced only by a file made here and only when the user says so,
    // in one rename, so that whatever fails leaves it as it was.
    const bool converted = result == 0;
    ShowStatus(kStatusMove, name + ".REQ");
    MVUserUniverseManager* universes = m_pManager->GetUniverseManager();
    MVUniverseInfo* info = universes && id.IsValid() ? universes->GetUniverseInfo(id) : nullptr;
    if (info && folder && m_pRoot) {
        MVDirectory* target = MakeUniverseFolder(m_pRoot, info->GetDomainName(), key);
        MVFileDescriptor* destination = target ? files->GetFileDescriptor(target, name, MV_FILE_QUERY) : nullptr;
        MVFileDescriptor* made = files->GetFileDescriptor(folder, name, MV_FILE_QUERY);
        bool moved = false;
        if (converted && destination && made) {
            if (SameFile(made, destination))
                moved = true;  // the request lies in its own universe folder
            else if (!files->FileExists(destination))
                moved = files->MoveFile(made, destination).Succeeded();
            else if (ConfirmOverwrite())
                moved = files->ReplaceFile(made, destination).Succeeded();
            else
                moved = true;  // declined: the stored query stays, the new file beside the request
        }
        // A user who kept the stored query (cancelled) has nothing to be told.
        if (!moved && result != 5)
            ShowFileMessage(TextWith(kMoveFailed, name + ".LXY"));
        if (made)
            files->DestroyFileDescriptor(made);
        if (destination)
            files->DestroyFileDescriptor(destination);
        if (target)
            files->DestroyDirectory(target);
    }

    ResetStatus();
    if (folder)
        files->DestroyDirectory(folder);
    Refresh();
    SelectQueryByText(name);
    return result;
}
