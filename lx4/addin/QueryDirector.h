// LXQueryDirector, made at every login: the user's Query Director settings, the
// session's activity log (LXLogEntry) and the optional error-log file that receives
// each entry as one line, and the link to the Query Director dialog while it is open.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

class MVRegisterySection;
class MVSession;
class MVFile;
class MVFileDescriptor;
class LXOptions;
class LXQueryDirectorDialog;
struct DynamicRangeStruct;

// One entry of the activity log. Levels: 1 a command's status line, 2 a query action,
// 3 information, 4 a warning, 5 an error; 0 is accepted.
class LXLogEntry : public MVBaseObject {
public:
    LXLogEntry(const MVString& text, const char* detail, int level)
        : MVBaseObject(1), m_text(text), m_detail(detail ? detail : ""), m_level(level) {}
    ~LXLogEntry() override = default;

    const MVString& GetText() const { return m_text; }
    const MVString& GetDetail() const { return m_detail; }
    int GetLevel() const { return m_level; }

    MVString m_text;
    MVString m_detail;
    int m_level;
};

class LXQueryDirector : public MVBaseObject {
public:
    LXQueryDirector(MVSession* session, LXOptions* options);
    ~LXQueryDirector() override;
    LXQueryDirector(const LXQueryDirector&) = delete;
    LXQueryDirector& operator=(const LXQueryDirector&) = delete;

    // Reads the settings and opens the error-log file when asked: 0, -6 or 507.
    long Init();
    // Closes the error-log file: 0, or -6 without the add-in's manager.
    long Release();

    // Appends an entry (detail may be null) and passes it to the dialog and the file.
    void Log(const MVString& text, const char* detail, int level);
    int ClearLog();
    // The open dialog's view of a query range: 312 when no dialog is open.
    int SyncEntry(DynamicRangeStruct* range, int tab);
    int RemoveEntry(DynamicRangeStruct* range);

    // The dialog registers itself while it exists.
    void SetDialog(LXQueryDirectorDialog* dialog) { m_pDialog = dialog; }
    LXQueryDirectorDialog* GetDialog() const { return m_pDialog; }
    // The activity log: LXLogEntry pointers, oldest first.
    const MVObList& GetLog() const { return m_log; }

    int GetViewType() const { return m_nViewType; }
    int GetAutoRefresh() const { return m_bAutoRefresh; }
    int GetRefreshType() const { return m_nRefreshType; }
    short GetHour() const { return m_nHour; }
    short GetMinute() const { return m_nMinute; }
    int GetPeriod() const { return m_nPeriod; }
    MVSession* GetSession() const { return m_pSession; }
    LXOptions* GetOptions() const { return m_pOptions; }
    int IsLogFileOpen() const { return m_pLogFile != nullptr; }

private:
    void ReadSettings();
    void WriteLine(const LXLogEntry& entry);

    MVRegisterySection* m_pSection = nullptr;
    int m_nViewType = 1;
    int m_bAutoRefresh = 0;
    int m_nRefreshType = 1;
    short m_nHour = 0;
    short m_nMinute = 0;
    int m_nPeriod = 60;
    MVSession* m_pSession;
    LXOptions* m_pOptions;
    LXQueryDirectorDialog* m_pDialog = nullptr;
    MVObList m_log;
    MVFileDescriptor* m_pLogDescriptor = nullptr;
    MVFile* m_pLogFile = nullptr;
};
