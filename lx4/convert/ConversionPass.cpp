// The conversion pass: the workbook is saved as a copy named "lx4_<file>" and, on that
// copy, every old result-range name becomes a query file (converted from the previous
// version's request) and a query range with its own defined name and properties row.
#include "lx4/convert/WorkbookConverter.h"

#include "lx4/addin/Manager.h"
#include "lx4/addin/ResultCodes.h"
#include "lx4/addin/Universes.h"
#include "lx4/convert/ConversionDialogs.h"
#include "lx4/convert/RenameLDBColumns.h"
#include "lx4/excel/ApplicationOps.h"
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/query/AnswerFile.h"
#include "lx4/query/Query.h"
#include "lx4/settings/LXOptions.h"

#include <conduit/Session.h>
#include <easel/MessageBox.h>
#include <lathe/MVUniverse.h>
#include <lathe/MVUniverseInfo.h>
#include <lathe/MVUserUniverseManager.h>
#include <mfc/afx.h>
#include <mfc/afxdisp.h>
#include <plinth/MVFileManager.h>
#include <sieve/MVQuery.h>
#include <sluice31/MVRequest31.h>
#include <win32/windows.h>
#include <wrench/MVTools.h>

namespace {

// String resource numbers for the pass. Texts loaded through Text are formats, so their
// placeholders must match the arguments in number and order: kPanelRequest and kNoRequest take the
// request and then the universe, while kCountMany takes a long.
enum : unsigned long {
    kPersonalDomain = 4687,
    kPanelStart = 4887,
    kPanelDomain = 4888,
    kPanelRequest = 4889,
    kMoveFailed = 4957,
    kUnknownUniverse = 4964,
    kConvertWarning = 4965,
    kConvertFailed = 4966,
    kNoDataFile = 4967,
    kAskReplace = 5100,
    kAskReplaceCaption = 5050,
    kPassClean = 5109,
    kPassErrors = 5110,
    kCountNone = 5111,
    kCountOne = 5112,
    kCountMany = 5113,
    kNoDomain = 5114,
    kNoRequest = 5115,
};

const char kCopyPrefix[] = "lx4_";

// Loads the resource string and uses it as the format for the arguments. Nothing here checks the
// arguments against the string, so a change to a resource text has to be matched at its callers.
template <typename... Args>
MVString Text(unsigned long id, const Args&... args)
{
    MVString text;
    text.SPrintf(MVLoadResourceString(id), args...);
    return text;
}

// Names read from an old workbook become folder and file names: only a plain name,
// which stays inside the folder it is looked up in, is used.
bool IsPlainName(const MVString& name)
{
    const std::string& s = name.str();
    // "Stock" and "Stock.2" pass; "", "..", "..\Stock", "a/b" and "C:Stock" do not. A point inside
    // a longer name is harmless, because only the whole names "." and ".." have a meaning as a
    // path.
    return !s.empty() && s != "." && s != ".." && s.find_first_of("\\/:") == std::string::npos;
}

// Runs inside catch blocks as well as on the normal path, so a failure of the call itself is
// swallowed here; otherwise it would leave the handler and skip the rest of its work.
void RestoreScreenUpdating(bool updating)
{
    try {
        XlSetScreenUpdating(updating);
    } catch (CException* e) {
        e->Delete();
    }
}

// Yields the folder two levels below root: domain "Retail" and universe "Stock" give
// root\Retail\Stock. The descriptor of the domain folder is released here, while the returned one
// belongs to the caller, who must destroy it. Null means that one of the levels could not be had.
MVDirectory* MakeUniverseFolder(MVDirectory* root, const MVString& domain, const MVString& universe)
{
    MVFileManager* files = MVFileManager::Instance();
    MVDirectory* domainFolder = files->CreateDirectory(root, domain, TRUE);
    if (!domainFolder)
        return nullptr;
    MVDirectory* folder = files->CreateDirectory(domainFolder, universe, TRUE);
    files->DestroyDirectory(domainFolder);
    return folder;
}

}  // namespace

// Saves C:\Data\Sales.xls as C:\Data\lx4_Sales.xls. Excel's "save as" makes the open workbook the
// copy, so whatever the pass changes afterwards goes there and the original file stays as it was.
// The file name is read before the save and therefore holds the original name, without the prefix.
// In quiet mode an existing copy is deleted first, so that the save does not meet a file of that
// name.
int LXWorkbookConverter::SaveCopy()
{
    try {
        const MVString path(XlGetWorkbookPath(m_Workbook));
        m_WorkbookFileName = XlGetWorkbookName(m_Workbook);
        // A workbook never saved has no folder to put its copy in.
        if (path.IsEmpty())
            return 5;
        const MVString copy = path + "\\" + kCopyPrefix + m_WorkbookFileName;
        if (g_pLXManager && g_pLXManager->IsQuiet() && GetFileAttributesA(copy) != INVALID_FILE_ATTRIBUTES)
            DeleteFileA(copy);
        XlSaveWorkbookAs(m_Workbook, copy);
    } catch (CException* e) {
        e->Delete();
        return 5;
    }
    return 0;
}

// Runs the pass in a fixed order: collect the old names, save the copy, number the names, prepare
// the properties sheet, then convert sheet by sheet. A name that fails only sets the errors flag
// and the pass goes on; a lost session ends it at once with 302.
int LXWorkbookConverter::Convert()
{
    if (!m_bInitialised)
        return 600;
    CollectOldNames();
    // Without old names the pass ends before the panel and the copy are made, so such a workbook
    // leaves no extra file behind.
    if (m_OldNames.IsEmpty())
        return 0;

    if (!m_pPanel) {
        m_pPanel = new LXConversionPanel(m_OldNames.GetCount());
        m_pPanel->RunModal();
        m_pPanel->Show(TRUE);
        m_pPanel->BringToFront();
    }
    m_pPanel->SetProgress(0);
    m_pPanel->SetText(MVLoadResourceString(kPanelStart));

    // The copy must exist before the first change to the workbook. Were this moved down, the
    // properties sheet and the new names would land in the user's original.
    if (SaveCopy() != 0)
        return 5;
    // Fills the table that ConvertRequest later uses to rewrite references to old ranges, so it
    // has to come before the first conversion.
    NumberOldNames();

    LXExcelWorksheet* properties = nullptr;
    // Starts as true so that, if reading the setting itself fails, the handler switches screen
    // updating on rather than leaving Excel frozen.
    bool updating = true;
    try {
        updating = XlGetScreenUpdating();
        XlSetScreenUpdating(false);
        properties = LXRangeStore::GetPropertiesSheet(TRUE);
        RestoreScreenUpdating(updating);
        if (properties)
            XlSetSheetVisible(*properties, false);
    } catch (CException* e) {
        e->Delete();
        RestoreScreenUpdating(updating);
        properties = nullptr;
    }
    if (!properties)
        return -5;

    long count = 0;
    BOOL errors = FALSE;
    LXExcelContext* walk = nullptr;
    try {
        walk = XlCreateContext();
        for (LXExcelWorksheet* found = XlFirstWorksheet(walk, m_Workbook); found; found = XlNextWorksheet(walk)) {
            LXExcelWorksheet sheet = *found;
            // Taken before the conversion, because ConvertOldName shows a hidden sheet in order to
            // activate it; the sheet is hidden again once its names are done.
            const bool visible = XlGetSheetVisible(sheet);
            const MVString sheetName(XlGetSheetName(sheet));
            // The sheet's old names are all taken before the first is converted: a
            // converted name is deleted, which would shift the enumeration by index.
            MVListMVString sheetNames;
            MVString oldName;
            // Indexes start at 1 and the loop ends at the first non-zero result. Read during the
            // conversion instead, names A, B and C would go wrong: with A deleted, B moves to
            // index 1 and index 2 gives C.
            for (int index = 1; GetOldName(sheetName, index, oldName) == 0; ++index)
                sheetNames.AddTail(oldName);
            for (MVPosition pos = sheetNames.GetHeadPosition(); pos;) {
                if (ConvertOldName(sheetNames.GetNext(pos), sheet, count, errors) == 302) {
                    // The context is released by hand on each way out, so a new early return in
                    // this loop needs the same call.
                    XlDeleteContext(walk);
                    return 302;
                }
            }
            if (!visible)
                XlSetSheetVisible(sheet, false);
        }
    } catch (CException* e) {
        // An Excel failure that reaches this handler ends the walk over the sheets, but the
        // closing messages still appear and report what was done up to then.
        e->Delete();
        errors = TRUE;
    }
    XlDeleteContext(walk);

    // Two messages follow each other: how many were converted, then the verdict. A count of 0
    // brings the warning even when no error was noted.
    ShowMessage(LX_MESSAGE_INFORMATION, count == 0   ? MVLoadResourceString(kCountNone)
                                        : count == 1 ? MVLoadResourceString(kCountOne)
                                                     : Text(kCountMany, count));
    if (!errors && count > 0)
        ShowMessage(LX_MESSAGE_INFORMATION, MVLoadResourceString(kPassClean));
    else
        ShowMessage(LX_MESSAGE_WARNING, MVLoadResourceString(kPassErrors));
    return 0;
}

// Takes one old name through three stages: find its range, settle the domain of its universe and
// convert the request, then put a query range in place of the old one. Failures are reported
// through errors with a return of 0, so the caller goes on with the next name; only 302 stops it.
// A name no longer in the workbook is passed over without an error.
int LXWorkbookConverter::ConvertOldName(const MVString& oldName, LXExcelWorksheet& sheet, long& count,
                                        BOOL& errors)
{
    LXExcelName oldHolder;
    LXExcelRange range;
    MVString universe, request;
    BOOL header = FALSE;
    long number = 0;
    try {
        LXExcelName* found = XlFindName(oldName, m_Workbook);
        if (!found)
            return 0;
        oldHolder = *found;
        // A hidden sheet is shown first: Excel activates only visible sheets.
        if (!XlGetSheetVisible(sheet))
            XlSetSheetVisible(sheet, true);
        XlActivateSheet(sheet);
        LXExcelRange* target = XlGetNameRange(oldHolder);
        if (!target) {
            errors = TRUE;
            return 0;
        }
        range = *target;
        XlActivateRange(range);
    } catch (CException* e) {
        e->Delete();
        errors = TRUE;
        return 0;
    }
    ParseOldQueryName(oldName, universe, request, header, number);

    LXManager* manager = g_pLXManager;
    bool error = false;
    MVString domain;
    // The domain is settled once per universe. The first name asks through ChooseDomain and
    // records the answer; later names of the same universe read it back instead of asking again.
    if (!FindUniverseDomain(universe)) {
        m_pPanel->SetText(Text(kPanelDomain, universe));
        const int chosen = manager ? manager->ChooseDomain(universe, domain, 0) : -1;
        AddUniverseDomain(domain, universe);
        if (chosen != 0) {
            domain.Empty();
            error = true;
            if (manager)
                manager->ShowError(Text(kNoDomain, universe));
        }
    } else {
        GetUniverseDomain(universe, domain);
    }

    MVString queryName;
    if (!domain.IsEmpty()) {
        MVFileManager* files = MVFileManager::Instance();
        MVString folderPath = m_StorageFolder;
        if (folderPath.str().back() != '\\')
            folderPath += "\\";
        MVDirectory* folder = nullptr;
        MVFileDescriptor* file = nullptr;
        if (IsPlainName(universe) && IsPlainName(request)) {
            // The previous version's storage is only read: a missing folder is a missing request.
            folder = files->CreateDirectory(folderPath + universe, FALSE);
            file = folder ? files->GetFileDescriptor(folder, request, MV_FILE_REQUEST) : nullptr;
        }
        if (!file || !files->FileExists(file)) {
            if (manager)
                manager->ShowError(Text(kNoRequest, request, universe));
            error = true;
        } else if (!IsRequestConverted(universe, request)) {
            m_pPanel->SetText(Text(kPanelRequest, request, universe));
            if (ConvertRequest(file, queryName) != 0)
                error = true;
            // Marked whether or not the conversion worked, so a failing request is tried, and its
            // error shown, once in a pass and not again for each range that uses it.
            MarkRequestConverted(universe, request);
        }
        if (file)
            files->DestroyFileDescriptor(file);
        if (folder)
            files->DestroyDirectory(folder);
    }

    // The session may be gone by now, and the record below needs its user name. No later name
    // could be completed either, hence the code that ends the whole pass.
    if (!manager || !manager->GetSession())
        return 302;

    if (!error && !queryName.IsEmpty()) {
        bool updating = true;
        try {
            ++count;
            m_pPanel->SetProgress(count);
            LXOptions* options = manager->GetOptions();
            // One reading of the clock serves both dates, so a new range shows the same creation
            // and refresh time.
            const COleDateTime now = COleDateTime::GetCurrentTime();
            const MVString user = manager->GetSession()->GetUserName();
            QueryPropertiesStruct record;
            record.Domain = domain;
            record.Universe = universe;
            record.QueryName = queryName;
            record.Header = header;
            record.RowStrategy = options ? options->GetNimbrelRowStrategy() : NB_Strategy(0);
            record.ColumnStrategy = options ? options->GetNimbrelColumnStrategy() : NB_Strategy(0);
            record.UserStrategy = options ? WORD(options->GetNimbrelDefaultStrategy()) : WORD(0);
            record.RefreshOrder = 0;
            record.CreationDate = now;
            record.RefreshDate = now;
            record.CreatedBy = user;
            record.RefreshedBy = user;
            record.Action = 3;
            // The record keeps "." as the domain, while the description shows readable text for
            // it. Query "Orders" of universe "Stock" in domain "Retail" is described as
            // "Orders.Stock.Retail".
            const MVString shownDomain = domain == "." ? MVLoadResourceString(kPersonalDomain) : domain;
            record.Description.SPrintf("%s.%s.%s", queryName, universe, shownDomain);
            record.AutoFit = options ? options->GetDocumentAutoFit() : FALSE;
            record.AutoFormat = options ? options->GetDocumentUseDefaultFormatting() : FALSE;

            // Read while the old name still exists, since the new name takes over its visibility
            // and the old one may be deleted below.
            const bool visible = XlIsNameVisible(oldHolder);
            updating = XlGetScreenUpdating();
            XlSetScreenUpdating(false);
            LXExcelName newHolder;
            LXRangeStore::AddRange(range, record, newHolder);
            RestoreScreenUpdating(updating);
            if (visible)
                XlShowName(newHolder);
            else
                XlHideName(newHolder);
            // Deleted last: if adding the new range throws, control never gets here and the old
            // name still marks its cells.
            if (!m_bKeepOldNames)
                XlDeleteName(oldHolder);
        } catch (CException* e) {
            e->Delete();
            RestoreScreenUpdating(updating);
            error = true;
        }
    }
    if (error)
        errors = TRUE;
    return 0;
}

// Each stage runs only while request is non-null. A failing stage sets that pointer to null, which
// frees nothing but skips the later stages and leads to the common clean-up at the end. The result
// starts at -1 and becomes 0 only through the manager's create and save calls. The request file's
// descriptor stays with the caller.
int LXWorkbookConverter::ConvertRequest(MVFileDescriptor* requestFile, MVString& queryName)
{
    if (!requestFile)
        return -6;
    LXManager* manager = g_pLXManager;
    if (!manager)
        return -1;
    MVFileManager* files = MVFileManager::Instance();
    MVDirectory* root = manager->GetDirectoryLXY();
    const MVString name = requestFile->GetName();
    MVString key, title;
    if (!root || !ReadRequestHeader(requestFile, key, title))
        return -1;
    MVUniverse* universe = nullptr;
    MVUniqueUniverseID id;
    if (!FindUniverseByKey(manager->GetBusClient(), key, universe, id)) {
        manager->ShowError(Text(kUnknownUniverse, key));
        return -1;
    }

    int result = -1;
    MVDirectory* folder = files->CreateDirectory(requestFile);
    MVDirectory* target = nullptr;
    MVFileDescriptor* data = nullptr;
    MVFileDescriptor* queryFile = nullptr;
    _MVQuery oldQuery(name, universe);
    _MVRequest* request = oldQuery.GetRequest();
    MVBool warning = FALSE;
    if (!folder || !request || !MVConvert31Request(requestFile, request, folder, warning)) {
        manager->ShowError(Text(kConvertFailed, name));
        request = nullptr;
    } else if (warning) {
        ShowMessage(LX_MESSAGE_WARNING, Text(kConvertWarning, name));
    }
    if (request) {
        data = files->GetFileDescriptor(folder, name, MV_FILE_REQUEST_DATA);
        // A request can convert and still have no data file. Its full name goes into the provider
        // definition further down, so the query cannot be made without it.
        if (!data || !files->FileExists(data) || data->GetFullName().IsEmpty()) {
            manager->ShowError(Text(kNoDataFile, name));
            result = 606;
            request = nullptr;
        }
    }
    if (request) {
        // Must precede the creation of the query, whose provider definition is built from this
        // request; operands rewritten later would not be in it.
        ConvertExcelReferenceOperands(request, m_OldNameTable);
        MVUserUniverseManager* universes = manager->GetUniverseManager();
        MVUniverseInfo* info = universes && id.IsValid() ? universes->GetUniverseInfo(id) : nullptr;
        // Without the universe's domain there is no folder for the query file.
        target = info && IsPlainName(info->GetDomainName()) && IsPlainName(key)
                     ? MakeUniverseFolder(root, info->GetDomainName(), key)
                     : nullptr;
        if (!target)
            request = nullptr;
    }
    if (request) {
        queryName = name;
        queryFile = files->GetFileDescriptor(target, queryName, MV_FILE_QUERY);
        // Stays true when the user accepts replacing and also in quiet mode, where no question is
        // asked. A name from the dialog clears it, as the dialog accepts only names with no query
        // file in the folder. Cancelling the dialog leads back to the question.
        bool replace = true;
        bool abandoned = false;
        if (queryFile && !manager->IsQuiet() && files->FileExists(queryFile)) {
            // The user ends by replacing the file or by giving another name.
            for (;;) {
                MVConfirmBox box;
                if (box.Popup(Text(kAskReplace, queryName), MVLoadResourceString(kAskReplaceCaption)) ==
                    MV_ANSWER_ACCEPT)
                    break;
                LXNewQueryName dialog(name, target);
                const int ended = dialog.RunModal();
                if (ended == MV_ID_OK) {
                    queryName = dialog.GetNewName();
                    files->DestroyFileDescriptor(queryFile);
                    queryFile = files->GetFileDescriptor(target, queryName, MV_FILE_QUERY);
                    replace = false;
                    break;
                }
                // A dialog that cannot be shown would ask forever: nothing is replaced.
                if (ended <= 0) {
                    abandoned = true;
                    break;
                }
            }
        }
        // The file being replaced is kept aside until its successor is saved, so that a
        // failed conversion does not lose it.
        MVFileDescriptor* kept = nullptr;
        bool ready = queryFile && !abandoned;
        // For "Orders" the old file is copied to "Orders.lxy.replaced" in the same folder, after
        // any leftover of that name is removed, and only then deleted. If the copy or the deletion
        // fails, the kept copy is dropped, the result is 607 and no query is created.
        if (ready && replace && files->FileExists(queryFile)) {
            kept = files->GetFileDescriptor(target, queryName + ".lxy.replaced", MV_FILE_ANY);
            if (kept && files->FileExists(kept))
                files->DeleteFile(kept);
            if (!kept || !files->CopyFile(queryFile, kept) || !files->DeleteFile(queryFile)) {
                if (kept && files->FileExists(kept))
                    files->DeleteFile(kept);
                if (kept)
                    files->DestroyFileDescriptor(kept);
                kept = nullptr;
                manager->ShowError(Text(kMoveFailed, queryName + ".LXY"));
                result = 607;
                ready = false;
            }
        }
        if (ready) {
            result = manager->CreateQueryWithParameter(target, queryName, 0, ProviderDefinitionFor(request, data->GetFullName()), id, 0);
            // Only the query made here is closed below, never one that was open before.
            const bool created = result == 0 && manager->IsQueryOpen();
            // Creation can report success without leaving a query open. There would be nothing to
            // fill or save, so this counts as failure 5.
            if (result == 0 && !created)
                result = 5;
            if (result == 0) {
                LXQuery* query = manager->GetCurrentQuery();
                if (query && query->GetDataProvider()) {
                    // The variables and the renamed columns have to be in the query before
                    // SaveCurrentQuery, or the file would be written without them.
                    ReadVariableFile(query->GetDataProvider(), universe, request, 0, name, folder, m_OldNameTable);
                    RenameLDBColumns(query->GetDataProvider(), universe);
                }
                result = manager->SaveCurrentQuery();
            }
            // A query that could not be saved is not kept either.
            if (created && manager->IsQueryOpen())
                manager->CloseCurrentQuery(result == 0 ? 1 : 0);
            // The pass counts the failure; the user is told what it was.
            if (result != 0)
                manager->ShowErrorCode(result);
        }
        // Set only when an existing file was moved out of the way. After a failure, whatever was
        // written under the query's name is removed first, so that the earlier file can be copied
        // back there.
        if (kept) {
            if (result != 0) {
                if (files->FileExists(queryFile))
                    files->DeleteFile(queryFile);
                files->CopyFile(kept, queryFile);
            }
            files->DeleteFile(kept);
            files->DestroyFileDescriptor(kept);
        }
    }
    // The name may already have been set, even to one the user typed. It is emptied so that the
    // caller does not add a range for a query that has no file.
    if (result != 0)
        queryName.Empty();
    if (queryFile)
        files->DestroyFileDescriptor(queryFile);
    if (data)
        files->DestroyFileDescriptor(data);
    if (target)
        files->DestroyDirectory(target);
    if (folder)
        files->DestroyDirectory(folder);
    delete universe;
    return result;
}
