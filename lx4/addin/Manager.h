// LXManager, the add-in's one application object: it owns the session and what exists
// only while a user is logged in (universe manager and cache, options, Query Director),
// the working directories, the document-exchange connection, the current query and
// the progress status bar. Every command reaches them through it.
#pragma once

#include <lathe/MVUniqueUniverseID.h>
#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

#include <cstddef>

class MVBusClient;
class MVSession;
class MVUserUniverseManager;
class MVUniverse;
class MVUniverseInfo;
class MVDirectory;
class MVGUIObject;
class MVDocExchange;
class MVAppDAStatus;
class LXOptions;
class LXQuery;
class LXQueryDirector;
class LXQueryDirectorDialog;
class LXProgressStatusBar;
struct DynamicRangeStruct;

// The data-access status-bar factory handed to every data provider.
typedef MVAppDAStatus* (*LXDAStatusFactory)();
// The Excel-services callback of the query panel and prompts.
typedef long (*LXExcelServicesProc)(unsigned long service, MVListMVString& list, void* data);

class LXManager : public MVBaseObject {
public:
    explicit LXManager(MVBusClient* busClient);
    ~LXManager() override;

    // Class-level allocation through the foundation heap; null when it is exhausted.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    // Start, stop and login (the codes are those of the result-code table).
    int Start();
    int Stop();
    int Login(int autoLoginAllowed);
    int SetupDirectories();

    // Document-exchange connection: 1 connected (closed), 0 not.
    int ConnectExchange();
    int DisconnectExchange();
    // Document exchange (Exchange.cpp): 0, 305 no exchange, 302 no session, or 501
    // (export, send) and 502 (import, retrieve) when the service refused or failed.
    int ExportToRepository();
    int ImportFromRepository();
    int SendToUsers();
    int RetrieveFromUsers();

    // The quiet switch of the maker's libraries around a query update.
    int BeginQueryUpdate();
    int EndQueryUpdate();
    // Loads a variable answer file into the process-wide variable server.
    int LoadFileVar(const MVString& path);

    // The universe cache (filled at login) and its lookups. Positions are the cache's
    // node positions; null means none.
    int RefreshUniverseCache();
    int RefreshUniverses();
    MVPosition FindUniverse(const MVString& domain, const MVString& universe, int exactFirst) const;
    int UniverseExists(const MVString& domain, const MVString& universe, int exactFirst) const;
    MVString FindUniverseLongName(const MVString& domain, const MVString& universe) const;
    MVPosition GetFirstUniverse() const;
    MVPosition GetNextUniverse(MVPosition position) const;
    MVString GetUniverseDomain(MVPosition position) const;
    MVString GetUniverseLongName(MVPosition position) const;
    MVString GetUniverseName(MVPosition position) const;
    MVString GetUniverseDescription(MVPosition position) const;
    MVUniqueUniverseID GetUniverseID(MVPosition position) const;
    int GetUniverseStatus(MVPosition position) const;

    // Rights of the session; both refuse without a session.
    int HasRight(long right) const;
    int CanRefresh() const;
    // The domain of a universe known only by name: 0, 608 none, -1 cancelled.
    int ChooseDomain(const MVString& universe, MVString& domain, int includePersonal);
    // Names typed by the user before they become names or file names: 1 when nothing
    // had to change, else 0.
    static int NormalizeName(MVString& name, int store);
    static int NormalizeQueryName(MVString& name, int store);
    // The number of the universe's item of that name: 0, or -1 when none has it.
    static int FindUniverseItem(MVUniverse* universe, const MVString& item, int& number);

    // The current query (QueryCommands.cpp): opened or created, used and closed within
    // one command. Each returns 0 or a result code; 304 means there is no current query.
    int OpenQuery(const MVString& domain, const MVString& universe, const MVString& name,
                  long providerKind, MVBool mustExist);
    int OpenQueryFile(MVDirectory* directory, const MVString& name);
    int CreateQueryWithParameter(MVDirectory* directory, const MVString& name, long providerKind,
                                 const MVString& parameter, MVUniqueUniverseID universeId,
                                 long number);
    // With commitMeanwhile, the query file's commit runs on while the caller writes the
    // sheet; the query's FinishSave waits for it.
    int SaveCurrentQuery(bool commitMeanwhile = false);
    int CloseCurrentQuery(int keep);
    int EditCurrentQuery();
    int RefreshCurrentQuery();
    int OutputCurrentQuery(int newRange);
    int ShowCurrentQueryProperties(unsigned long rangeId);
    // The universe entry of the current query, or null without one.
    MVUniverseInfo* ResolveCurrentQueryUniverse();
    // Remembers the query range under the active cell (null when none).
    void RememberCurrentRange();
    // TRUE makes the progress status bar (once) with the label; FALSE deletes it.
    int ShowProgressBar(int show, const MVString& label);

    // Command bodies (QueryCommands.cpp).
    // 0 when a new query may be written at the active cell, 2 without a worksheet,
    // -1 when the cell is in a query range or the user refused to write over it.
    int CheckTargetCell();
    int NewQuery();
    int EditQuery(const MVString& domain, const MVString& universe, const MVString& name,
                  int outputFlag, int outputArgument);
    int OutputQuery(const MVString& domain, const MVString& universe, const MVString& name,
                    int flag);
    int RefreshQuery(const MVString& domain, const MVString& universe, const MVString& name,
                     int flag);
    int OutputRange(DynamicRangeStruct* range);
    int RefreshRange(DynamicRangeStruct* range);
    int RefreshAll();
    int UpdateWorkbook();
    int InsertQuery();
    int ShowOptions();
    int ShowAbout();
    int ChangePassword();
    int ShowUniverseList();
    int ShowQueryDirector();
    // A command that the user's rights or session mode do not allow: one line in the
    // activity log naming the menu item of that caption, and nothing else. Returns 14.
    int RefuseCommand(unsigned long captionId);

    // Reporting (the message table, the activity log and the message box).
    void ShowErrorCode(int code);
    void ShowError(const MVString& text);

    MVBusClient* GetBusClient() const { return m_pBusClient; }
    MVSession* GetSession() const { return m_pSession; }
    LXOptions* GetOptions() const { return m_pOptions; }
    LXQueryDirector* GetQueryDirector() const { return m_pQueryDirector; }
    LXQuery* GetCurrentQuery() const { return m_pCurrentQuery; }
    MVDirectory* GetDirectoryLXY() const { return m_pDirectoryLXY; }
    MVDirectory* GetDirectoryUniverse() const { return m_pDirectoryUniverse; }
    MVDirectory* GetDirectoryUserDocument() const { return m_pDirectoryUserDocument; }
    MVUserUniverseManager* GetUniverseManager() const { return m_pUniverseManager; }
    MVDocExchange* GetExchange() const { return m_pExchange; }
    MVGUIObject* GetGUIObject() const { return m_pGUIObject; }
    int IsLoggedIn() const { return m_bLoggedIn; }
    int IsQueryOpen() const { return m_bQueryOpen; }
    int IsStarted() const { return m_bStarted; }
    int IsExchangeConnected() const { return m_bExchangeConnected; }
    // 1 unless the options exist and "Display Error Messages" is on.
    int IsQuiet() const;

    // The query range under the active cell, remembered before a query is opened.
    DynamicRangeStruct* GetCurrentRange() const { return m_pCurrentRange; }
    void SetCurrentRange(DynamicRangeStruct* range) { m_pCurrentRange = range; }
    // The Query Director dialog while the Query Director command shows it.
    LXQueryDirectorDialog* GetQueryDirectorDialog() const { return m_pQueryDirectorDialog; }
    void SetQueryDirectorDialog(LXQueryDirectorDialog* dialog) { m_pQueryDirectorDialog = dialog; }
    // The progress status bar of long operations (owned).
    LXProgressStatusBar* GetProgressBar() const { return m_pProgressBar; }
    void SetProgressBar(LXProgressStatusBar* bar);

    void SetDAStatusFactory(LXDAStatusFactory factory) { m_pDAStatusFactory = factory; }
    LXDAStatusFactory GetDAStatusFactory() const { return m_pDAStatusFactory; }
    void SetExcelServices(LXExcelServicesProc proc) { m_pExcelServices = proc; }
    LXExcelServicesProc GetExcelServices() const { return m_pExcelServices; }

protected:
    void ClearUniverseCache();
    // Gives the three directories back to the file manager.
    void ReleaseDirectories();
    void PublishUserVariables();

    DynamicRangeStruct* m_pCurrentRange = nullptr;
    MVObList* m_pUniverseCache = nullptr;
    LXQueryDirectorDialog* m_pQueryDirectorDialog = nullptr;
    LXDAStatusFactory m_pDAStatusFactory = nullptr;
    LXExcelServicesProc m_pExcelServices = nullptr;
    MVBusClient* m_pBusClient = nullptr;
    MVSession* m_pSession = nullptr;
    MVUserUniverseManager* m_pUniverseManager = nullptr;
    MVDirectory* m_pDirectoryLXY = nullptr;
    MVDirectory* m_pDirectoryUniverse = nullptr;
    MVDirectory* m_pDirectoryUserDocument = nullptr;
    MVGUIObject* m_pGUIObject = nullptr;
    LXOptions* m_pOptions = nullptr;
    LXQuery* m_pCurrentQuery = nullptr;
    int m_bLoggedIn = 0;
    int m_bStarted = 0;
    int m_bQueryOpen = 0;
    LXQueryDirector* m_pQueryDirector = nullptr;
    LXProgressStatusBar* m_pProgressBar = nullptr;
    MVDocExchange* m_pExchange = nullptr;
    int m_bExchangeConnected = 0;
};

// The process-wide manager: set by the runtime start, cleared by the runtime stop.
extern LXManager* g_pLXManager;
