// LXWorkbookConverter's settings and inputs: its registry section, the previous
// version's excel5.ini, settings file and mvapi.ini, the workbook's old names, the
// numbers they will take as query ranges, and the pass's two small caches.
#include "lx4/convert/WorkbookConverter.h"

#include "lx4/convert/ConversionDialogs.h"
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/WorkbookOps.h"

#include <almanac/MVRegisterySection.h>
#include <mfc/afx.h>
#include <plinth/MVAlloc.h>
#include <win32/windows.h>

#include <cstdlib>
#include <string>

namespace {

// Prepares the conversion of a workbook and keeps what the pass needs while it runs. Init comes
// first: it goes from excel5.ini to the settings file, derives the mvapi.ini path, loads the
// options from the registry and tests the storage folder; Term writes the options back.
// CollectOldNames fills the list that GetOldName falls back on when mvapi.ini cannot be read, and
// NumberOldNames calls GetOldName sheet by sheet to give the names it finds free numbers. Two pair
// lists remember the domains of universes and the converted requests until Term frees them.
const char kSectionName[] = "Conversion";
const char kAutoFormat[] = "AutoFormat";
const char kKeepOldNames[] = "KeepOldNames";
const char kFilePrefix[] = "FilePrefix";
const DWORD kPathLength = 1024;
const DWORD kMvapiValueLength = 255;

bool Readable(const MVString& path) { return !path.IsEmpty() && _access(path, 4) == 0; }

MVString ProfileString(const char* section, const char* key, const MVString& file, DWORD size)
{
    // The extra character holds the terminating null, so a value of up to size characters fits:
    // size 255 gives a buffer of 256. The returned length leaves the null out, and a missing key
    // gives length 0 and an empty text.
    std::string buffer(size + 1, '\0');
    const DWORD length = GetPrivateProfileStringA(section, key, "", buffer.data(), size + 1, file);
    buffer.resize(length);
    return MVString(buffer);
}

// The name a query range of that number gets.
MVString RangeName(long number)
{
    MVString name;
    name.SPrintf("_LX4.%l", number);
    return name;
}

// The sheet the defined name's range lies on, empty when it has none any more.
MVString NameSheet(LXExcelName& name)
{
    // A lookup that throws ends like a name without a range, in an empty text that equals no
    // worksheet's name when the callers compare.
    try {
        if (LXExcelRange* range = XlGetNameRange(name))
            return MVString(XlGetRangeSheetName(*range));
    } catch (CException* e) {
        e->Delete();
    }
    return MVString();
}

bool WorkbookDefines(const MVString& text, LXExcelWorkbook& workbook)
{
    // A lookup that throws counts as not defined; GetOldName then takes the name off m_OldNames.
    try {
        return XlFindName(text, workbook) != nullptr;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// The sheet of a defined name, looked up afresh (the global Name member is shared).
MVString SheetOfDefinedName(const MVString& text, LXExcelWorkbook& workbook)
{
    try {
        if (LXExcelName* found = XlFindName(text, workbook)) {
            LXExcelName name = *found;
            return NameSheet(name);
        }
    } catch (CException* e) {
        e->Delete();
    }
    return MVString();
}

}  // namespace

void* LXWorkbookConverter::operator new(size_t size)
{
    // AfxThrowMemoryException does not return, so no caller sees a null block. The memory comes
    // from MVAlloc, which is why operator delete hands it to MVFree.
    void* block = MVAlloc(size);
    if (block == nullptr)
        AfxThrowMemoryException();
    return block;
}

void LXWorkbookConverter::operator delete(void* block) { MVFree(block); }

LXWorkbookConverter::LXWorkbookConverter(const LXExcelWorkbook& workbook) : m_Workbook(workbook)
{
    // Without an application section m_pSection stays null; Init and Term test for that, and the
    // options keep their defaults.
    if (MVRegisterySection* application = MVPrfUser_GetApplicationSection()) {
        m_pSection = application->GetSubSection(kSectionName);
        if (m_pSection == nullptr)
            m_pSection = application->CreateSubSection(kSectionName);
    }
}

LXWorkbookConverter::~LXWorkbookConverter()
{
    // Term still writes through m_pSection, so it has to run before the section is deleted.
    if (!m_bTerminated)
        Term();
    delete m_pSection;
}

int LXWorkbookConverter::Init()
{
    // The flag is set only at the very end, so Init may be called again after 601, 602 or 603, but
    // answers 403 after a success, even when Term has run since.
    if (m_bInitialised)
        return 403;

    char windows[MAX_PATH + 1] = {0};
    // GetWindowsDirectoryA returns 0 on failure and the needed size when the buffer is too short;
    // neither leaves a usable path.
    const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    if (length == 0 || length > MAX_PATH)
        return 601;
    m_Excel5IniPath = MVString(windows) + "\\excel5.ini";
    if (!Readable(m_Excel5IniPath))
        return 601;

    m_SettingsPath = ProfileString("LEXORA", "INIPATH", m_Excel5IniPath, kPathLength);
    if (!Readable(m_SettingsPath))
        return 602;

    // mvapi.ini lies beside the settings file; a path without a folder gives none.
    const int backslash = (int)m_SettingsPath.str().rfind('\\');
    // For C:\lx\app.ini the last backslash is at 5, so the first 6 characters are kept and the
    // result is C:\lx\mvapi.ini.
    m_MvapiIniPath = backslash > 0 ? MVString(m_SettingsPath.str().substr(0, backslash + 1)) + "mvapi.ini"
                                   : MVString("mvapi.ini");

    // A value missing from the section leaves its member at the default. Because this comes before
    // the folder test, Term writes the options back even after a 603.
    if (m_pSection) {
        LONG value = 0;
        if (m_pSection->GetLongValue(kAutoFormat, value))
            m_bAutoFormat = value != 0;
        if (m_pSection->GetLongValue(kKeepOldNames, value))
            m_bKeepOldNames = value != 0;
        MVString prefix;
        if (m_pSection->GetStringValue(kFilePrefix, prefix))
            m_FilePrefix = prefix;
        m_bSettingsRead = TRUE;
    }

    m_StorageFolder = ProfileString("Objects", "STORAGE", m_SettingsPath, kPathLength);
    MVString test = m_StorageFolder;
    if (test.IsEmpty() || test.str().back() != '\\')
        test += "\\";
    test += ".";
    if (m_StorageFolder.IsEmpty() || _access(test, 0) != 0)
        return 603;

    // The sections of mvapi.ini are named after the workbook's file name; the pass
    // takes it again when it saves the copy.
    try {
        m_WorkbookFileName = XlGetWorkbookName(m_Workbook);
    } catch (CException* e) {
        e->Delete();
    }
    m_bInitialised = TRUE;
    m_bTerminated = FALSE;
    return 0;
}

int LXWorkbookConverter::Term()
{
    if (m_bTerminated)
        return 404;
    // Options that were never read are not written, so an Init that stopped early cannot replace
    // the stored values with defaults.
    if (m_bSettingsRead && m_pSection) {
        m_pSection->SetLongValue(kAutoFormat, m_bAutoFormat ? 1 : 0);
        m_pSection->SetLongValue(kKeepOldNames, m_bKeepOldNames ? 1 : 0);
        m_pSection->SetStringValue(kFilePrefix, m_FilePrefix);
    }
    m_OldNames.RemoveAll();
    DestroyPairs(m_UniverseDomains);
    DestroyPairs(m_ConvertedRequests);
    delete m_pPanel;
    m_pPanel = nullptr;
    m_bTerminated = TRUE;
    return 0;
}

void LXWorkbookConverter::DestroyPairs(MVObList& list)
{
    // GetNext moves pos on before the pair is deleted. The cast relies on both lists holding
    // nothing but StringPair objects.
    for (MVPosition pos = list.GetHeadPosition(); pos;)
        delete static_cast<StringPair*>(list.GetNext(pos));
    list.RemoveAll();
}

void LXWorkbookConverter::CollectOldNames()
{
    // Starting from an empty list keeps a second call from doubling the names. When the walk
    // throws partway, the names found so far stay.
    m_OldNames.RemoveAll();
    LXExcelContext* walk = nullptr;
    try {
        if (XlGetNameCount(m_Workbook) > 0) {
            walk = XlCreateContext();
            for (LXExcelName* name = XlFirstName(walk, m_Workbook); name; name = XlNextName(walk)) {
                MVString text(XlGetNameText(*name));
                if (IsOldQueryName(text))
                    m_OldNames.AddTail(text);
            }
        }
    } catch (CException* e) {
        e->Delete();
    }
    XlDeleteContext(walk);
}

int LXWorkbookConverter::GetOldName(const MVString& sheetName, int index, MVString& oldName)
{
    try {
        if (XlFindWorksheet(m_Workbook, sheetName) == nullptr)
            return -1;
    } catch (CException* e) {
        e->Delete();
        return -1;
    }

    // A readable mvapi.ini is the only source: an index without an entry gives -1 and m_OldNames
    // is not asked. The name built here is not looked up in the workbook; NumberOldNames does
    // that.
    if (Readable(m_MvapiIniPath)) {
        const MVString section = m_WorkbookFileName + "." + sheetName;
        const std::string value =
            ProfileString(section, MVString::FromLong(index), m_MvapiIniPath, kMvapiValueLength).str();
        // p1/p2:p3.p4, p4 becoming the header flag and p3 the number.
        const size_t slash = value.find('/');
        // A missing separator passes npos on from slash to colon to point, so the single test of
        // point below covers all three.
        const size_t colon = slash == std::string::npos ? slash : value.find(':', slash + 1);
        const size_t point = colon == std::string::npos ? colon : value.find('.', colon + 1);
        if (value.empty() || point == std::string::npos || point + 1 >= value.size())
            return -1;
        const long p3 = std::strtol(value.substr(colon + 1, point - colon - 1).c_str(), nullptr, 10);
        const long p4 = std::strtol(value.substr(point + 1).c_str(), nullptr, 10);
        // "sales/monthly:3.1" gives p3 = 3 and p4 = 1, hence "1.3" and the name
        // "Lexora.sales.monthly.1.3", which ParseOldQueryName reads as header true, number 3.
        MVString numbers;
        numbers.SPrintf("%l.%l", p4, p3);
        oldName = MVString("Lexora.") + value.substr(0, slash) + "." + value.substr(slash + 1, colon - slash - 1) +
                  "." + numbers;
        return 0;
    }

    int count = 0;
    for (MVPosition pos = m_OldNames.GetHeadPosition(); pos;) {
        const MVPosition current = pos;
        const MVString text = m_OldNames.GetNext(pos);
        if (!WorkbookDefines(text, m_Workbook)) {
            // GetNext has already moved pos past this entry, so removing it does not disturb the
            // walk.
            m_OldNames.RemoveAt(current);
            continue;
        }
        // The count rises only for names on this sheet: with A on S1, B on S2 and C on S1, index 2
        // of S1 gives C.
        if (SheetOfDefinedName(text, m_Workbook) == sheetName && ++count == index) {
            oldName = text;
            return 0;
        }
    }
    return -1;
}

void LXWorkbookConverter::NumberOldNames()
{
    m_OldNameTable.RemoveAll();
    // The number runs on from sheet to sheet, so no two old names share one.
    long n = 1;
    LXExcelContext* walk = nullptr;
    try {
        walk = XlCreateContext();
        for (LXExcelWorksheet* sheet = XlFirstWorksheet(walk, m_Workbook); sheet; sheet = XlNextWorksheet(walk)) {
            const MVString sheetName(XlGetSheetName(*sheet));
            MVString oldName;
            for (int index = 1; GetOldName(sheetName, index, oldName) == 0; ++index) {
                // A name listed in mvapi.ini but no longer defined uses up an index, not a number.
                if (!WorkbookDefines(oldName, m_Workbook))
                    continue;
                // Numbers already in use are passed over: if _LX4.1 exists, the first old name
                // goes to entry 2.
                while (WorkbookDefines(RangeName(n), m_Workbook))
                    ++n;
                // A name whose range lies on another sheet is left out, and n stays available for
                // the next one.
                if (SheetOfDefinedName(oldName, m_Workbook) == sheetName) {
                    m_OldNameTable.SetAtGrow((int)n, oldName);
                    ++n;
                }
            }
        }
    } catch (CException* e) {
        e->Delete();
    }
    XlDeleteContext(walk);
}

BOOL LXWorkbookConverter::FindUniverseDomain(const MVString& universe) const
{
    MVString domain;
    return GetUniverseDomain(universe, domain) == 0;
}

int LXWorkbookConverter::AddUniverseDomain(const MVString& domain, const MVString& universe)
{
    // The first domain recorded for a universe stands; a second one is refused with -1. The list
    // owns the new pair until DestroyPairs.
    if (FindUniverseDomain(universe))
        return -1;
    m_UniverseDomains.AddTail(new StringPair{domain, universe});
    return 0;
}

int LXWorkbookConverter::GetUniverseDomain(const MVString& universe, MVString& domain) const
{
    for (MVPosition pos = m_UniverseDomains.GetHeadPosition(); pos;) {
        const StringPair* pair = static_cast<const StringPair*>(m_UniverseDomains.GetNext(pos));
        if (pair->second == universe) {
            domain = pair->first;
            return 0;
        }
    }
    // A miss also empties domain, so no value from an earlier call survives in it.
    domain.Empty();
    return -1;
}

BOOL LXWorkbookConverter::IsRequestConverted(const MVString& universe, const MVString& request) const
{
    for (MVPosition pos = m_ConvertedRequests.GetHeadPosition(); pos;) {
        const StringPair* pair = static_cast<const StringPair*>(m_ConvertedRequests.GetNext(pos));
        // Both parts must match, since two universes may have requests of the same name.
        if (pair->first == universe && pair->second == request)
            return TRUE;
    }
    return FALSE;
}

int LXWorkbookConverter::MarkRequestConverted(const MVString& universe, const MVString& request)
{
    // Marking a request twice adds no second pair and still returns 0.
    if (!IsRequestConverted(universe, request))
        m_ConvertedRequests.AddTail(new StringPair{universe, request});
    return 0;
}
