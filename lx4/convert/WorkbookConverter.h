// LXWorkbookConverter: turns the result ranges of a workbook made by the previous
// version (marked by defined names "Lexora.<universe>.<request>.<header>.<n>") into
// query files and query ranges of this version, on a saved copy of the workbook.
// Also the free functions that recognise those old names.
#pragma once

#include "lx4/excel/ExcelObjects.h"

#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>
#include <win32/types.h>

class MVRegisterySection;
class MVFileDescriptor;
class LXConversionPanel;

// True when one of the workbook's defined names is an old query name.
bool HasOldQueryNames(LXExcelWorkbook& workbook);
bool IsOldQueryName(const MVString& text);
// Splits an old name: 0 accepted (universe, request, header flag, number), -1 rejected.
int ParseOldQueryName(const MVString& text, MVString& universe, MVString& request, BOOL& header,
                      long& number);

class LXWorkbookConverter {
public:
    explicit LXWorkbookConverter(const LXExcelWorkbook& workbook);
    virtual ~LXWorkbookConverter();
    LXWorkbookConverter(const LXWorkbookConverter&) = delete;
    LXWorkbookConverter& operator=(const LXWorkbookConverter&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    // 0, 403 called twice, 601 no excel5.ini, 602 no settings file, 603 no storage folder.
    int Init();
    // 0 done (also without old names), 600 not initialised, 5 the copy could not be
    // saved, -5 no properties sheet, 302 no session.
    int Convert();
    // 0, or 404 when already terminated.
    int Term();

    void CollectOldNames();
    // The index-th (from 1) old name of the sheet: 0 and the name, or -1.
    int GetOldName(const MVString& sheetName, int index, MVString& oldName);
    void NumberOldNames();
    // Converts one request file into a query file under the query-file root.
    int ConvertRequest(MVFileDescriptor* request, MVString& queryName);

    BOOL FindUniverseDomain(const MVString& universe) const;
    int AddUniverseDomain(const MVString& domain, const MVString& universe);
    int GetUniverseDomain(const MVString& universe, MVString& domain) const;
    BOOL IsRequestConverted(const MVString& universe, const MVString& request) const;
    int MarkRequestConverted(const MVString& universe, const MVString& request);

    // Read access for the reference rewriting and for callers checking the settings.
    const MVArrayMVString& GetOldNameTable() const { return m_OldNameTable; }
    const MVListMVString& GetOldNames() const { return m_OldNames; }
    const MVString& GetStorageFolder() const { return m_StorageFolder; }
    const MVString& GetExcel5IniPath() const { return m_Excel5IniPath; }
    const MVString& GetMvapiIniPath() const { return m_MvapiIniPath; }
    const MVString& GetSettingsPath() const { return m_SettingsPath; }
    BOOL GetAutoFormat() const { return m_bAutoFormat; }
    BOOL GetKeepOldNames() const { return m_bKeepOldNames; }
    const MVString& GetFilePrefix() const { return m_FilePrefix; }
    LXConversionPanel* GetPanel() const { return m_pPanel; }

private:
    struct StringPair {
        MVString first;
        MVString second;
    };
    static void DestroyPairs(MVObList& list);
    // One old name of the pass: 0, or 302 when there is no session any more.
    int ConvertOldName(const MVString& oldName, LXExcelWorksheet& sheet, long& count, BOOL& error);
    int SaveCopy();

    MVArrayMVString m_OldNameTable;   // entry n: the old name that becomes "_LX4.n"
    MVObList m_UniverseDomains;       // StringPair (domain, universe)
    MVObList m_ConvertedRequests;     // StringPair (universe, request)
    MVListMVString m_OldNames;
    LXExcelWorkbook m_Workbook;
    MVString m_StorageFolder;
    MVString m_Excel5IniPath;
    MVString m_MvapiIniPath;
    MVString m_SettingsPath;
    BOOL m_bAutoFormat = FALSE;
    BOOL m_bKeepOldNames = FALSE;
    MVString m_FilePrefix;
    BOOL m_bInitialised = FALSE;
    BOOL m_bTerminated = FALSE;
    BOOL m_bSettingsRead = FALSE;     // the registry values were read and go back at Term
    MVRegisterySection* m_pSection = nullptr;  // owned
    LXConversionPanel* m_pPanel = nullptr;     // owned
    MVString m_WorkbookFileName;
};
