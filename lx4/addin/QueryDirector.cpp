// The Query Director object: its registry settings, the activity log with the
// error-log file, and the forwarding of entries and range changes to its dialog.
#include "lx4/addin/QueryDirector.h"

#include "lx4/addin/Manager.h"
#include "lx4/settings/LXOptions.h"

#include <almanac/MVRegisterySection.h>
#include <plinth/MVFileManager.h>
#include <wrench/MVTools.h>

// The dialog lives with the other dialogs; until it exists nothing can register
// one, and every request for it answers 312.
#if __has_include("lx4/dialogs/QueryDirectorDialog.h")
#include "lx4/dialogs/QueryDirectorDialog.h"
#define LX_HAVE_QUERY_DIRECTOR_DIALOG 1
#endif

#include <type_traits>

namespace {

// Put in front of the text by WriteLine for levels 4 and 5.
enum : unsigned long { kWarningPrefixString = 5077, kErrorPrefixString = 5076 };

#ifdef LX_HAVE_QUERY_DIRECTOR_DIALOG
// The dialog takes an entry by pointer or by reference, and answers a range request
// with a code or with nothing (then 0).
template <class Dialog>
void ForwardEntry(Dialog* dialog, LXLogEntry* entry)
{
    // The requires test is settled at compile time for the given Dialog type. The other branch is
    // discarded without being instantiated, so a dialog with only one of the two forms still
    // compiles.
    if constexpr (requires { dialog->AddLogEntry(entry); })
        dialog->AddLogEntry(entry);
    else
        dialog->AddLogEntry(*entry);
}

// Lets callers treat a dialog method that returns void like one that returns a code.
template <class Call>
int CodeOf(Call call)
{
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        return 0;
    } else {
        return (int)call();
    }
}
#endif

} // namespace

// The registry section is created if it is not there yet. Without an application section none is
// looked up, and a null m_pSection makes ReadSettings do nothing.
LXQueryDirector::LXQueryDirector(MVSession* session, LXOptions* options)
    : MVBaseObject(1), m_pSession(session), m_pOptions(options)
{
    MVRegisterySection* application = MVPrfUser_GetApplicationSection();
    if (application) {
        m_pSection = application->GetSubSection("QueryDirector");
        if (!m_pSection)
            m_pSection = application->CreateSubSection("QueryDirector");
    }
}

// Frees the log file, the entries and the registry section; the session and the options are only
// borrowed.
LXQueryDirector::~LXQueryDirector()
{
    Release();
    ClearLog();
    delete m_pSection;
}

// A value missing from the registry leaves its member as it was, so the defaults survive.
void LXQueryDirector::ReadSettings()
{
    if (!m_pSection)
        return;
    MVString text;
    if (m_pSection->GetStringValue("View Type", text))
        m_nViewType = text == "ByQuery" ? 0 : 1;
    LONG value = 0;
    if (m_pSection->GetLongValue("AutoRefresh", value))
        m_bAutoRefresh = value != 0 ? 1 : 0;
    // Only 0 to 2 are accepted; a stored 5, for instance, becomes 1.
    if (m_pSection->GetLongValue("Refresh Type", value))
        m_nRefreshType = (value >= 0 && value <= 2) ? (int)value : 1;
    if (m_pSection->GetStringValue("Time", text)) {
        int hour = 0, minute = 0;
        // Hour and minute are checked separately: "25:30" gives hour 0 and minute 30.
        if (text.SScanf("%d:%d", &hour, &minute)) {
            m_nHour = (short)((hour >= 0 && hour <= 23) ? hour : 0);
            m_nMinute = (short)((minute >= 0 && minute <= 59) ? minute : 0);
        }
    }
    if (m_pSection->GetLongValue("Period", value))
        m_nPeriod = (int)value;
}

// The settings are read even if a later step fails. The log file is opened only when the options
// ask for it, and each failure on the way answers 507 after undoing what was already made.
long LXQueryDirector::Init()
{
    ReadSettings();
    if (!g_pLXManager)
        return -6;
    if (m_pOptions && m_pOptions->GetErrorLogMessages()) {
        MVFileManager* files = MVFileManager::Instance();
        if (!files)
            return -6;
        MVFileDescriptor* descriptor = files->GetFileDescriptor(m_pOptions->GetErrorLogFile(), MV_FILE_ANY);
        if (!descriptor)
            return 507;
        MVFile* file = files->CreateFileWrite(descriptor, TRUE);
        if (!file) {
            files->DestroyFileDescriptor(descriptor);
            return 507;
        }
        if (FALSE == file->Open()) {
            files->DestroyFile(file);
            files->DestroyFileDescriptor(descriptor);
            return 507;
        }
        // The members are set only once the file is open, so a non-null m_pLogFile can be written
        // to.
        m_pLogDescriptor = descriptor;
        m_pLogFile = file;
    }
    return 0;
}

// May be called repeatedly, as the destructor does, because each pointer is nulled once freed. The
// file goes before the descriptor it was made from. The result tells only whether the manager
// exists; the cleanup is done in either case.
long LXQueryDirector::Release()
{
    MVFileManager* files = MVFileManager::Instance();
    if (m_pLogFile) {
        m_pLogFile->Close();
        if (files)
            files->DestroyFile(m_pLogFile);
        m_pLogFile = nullptr;
    }
    if (m_pLogDescriptor) {
        if (files)
            files->DestroyFileDescriptor(m_pLogDescriptor);
        m_pLogDescriptor = nullptr;
    }
    return g_pLXManager ? 0 : -6;
}

void LXQueryDirector::Log(const MVString& text, const char* detail, int level)
{
    LXLogEntry* entry = new LXLogEntry(text, detail, level);
    // An entry the foundation heap refuses is lost; the log goes on.
    if (!entry)
        return;
    // The list owns the entry from here until ClearLog; the dialog and the file writer only use
    // it.
    m_log.AddTail(entry);
#ifdef LX_HAVE_QUERY_DIRECTOR_DIALOG
    if (m_pDialog)
        ForwardEntry(m_pDialog, entry);
#endif
    if (m_pLogFile)
        WriteLine(*entry);
}

// Needs an open log file, which Log checks. Level 4 with text "T" and detail "D" gives tab, space,
// warning prefix, tab, "T", tab, "D" and a line end; a level without a case gets no prefix.
void LXQueryDirector::WriteLine(const LXLogEntry& entry)
{
    MVString line;
    switch (entry.m_level) {
    case 0:
        line = "> ";
        break;
    case 2:
        line = "\t";
        break;
    case 3:
        line = "\t ";
        break;
    case 4:
        line = "\t " + MVLoadResourceString(kWarningPrefixString) + "\t";
        break;
    case 5:
        line = "\t " + MVLoadResourceString(kErrorPrefixString) + "\t";
        break;
    default:
        break;
    }
    line += entry.m_text;
    if (!entry.m_detail.IsEmpty()) {
        line += '\t';
        line += entry.m_detail;
    }
    line += "\r\n";
    // A failed write loses this line only.
    m_pLogFile->Write(line.GetBuffer(), (unsigned long)line.GetByteLength());
}

int LXQueryDirector::ClearLog()
{
    MVPosition pos = m_log.GetHeadPosition();
    // GetNext moves the position on before the entry is deleted. The list still holds the old
    // pointers until RemoveAll.
    while (pos)
        delete static_cast<LXLogEntry*>(m_log.GetNext(pos));
    m_log.RemoveAll();
    return 0;
}

// With a dialog the answer is 0 whatever the dialog returns; RemoveEntry passes the dialog's code
// on.
int LXQueryDirector::SyncEntry(DynamicRangeStruct* range, int tab)
{
#ifdef LX_HAVE_QUERY_DIRECTOR_DIALOG
    if (m_pDialog) {
        CodeOf([&] { return m_pDialog->SyncEntry(range, tab); });
        return 0;
    }
#else
    (void)range;
    (void)tab;
#endif
    return 312;
}

int LXQueryDirector::RemoveEntry(DynamicRangeStruct* range)
{
#ifdef LX_HAVE_QUERY_DIRECTOR_DIALOG
    if (m_pDialog)
        return CodeOf([&] { return m_pDialog->RemoveEntry(range); });
#else
    (void)range;
#endif
    return 312;
}
