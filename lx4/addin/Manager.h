// LXManager, the add-in's one application object: it owns the session and what exists
// only while a user is logged in (universe manager and cache, options, Query Director),
// the working directories, the document-exchange connection, the current query and
// the progress status bar. Every command reaches them through it.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>

class MVBusClient;
class MVSession;
class MVUserUniverseManager;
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
typedef long (*LXExcelServicesProc)(long service, void* context, void* data);

class LXManager : public MVBaseObject {
public:
    explicit LXManager(MVBusClient* busClient);
    ~LXManager() override;

    // Class-level allocation through the foundation heap.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    int Start();
    int Stop();
    int Login(int autoLoginAllowed);
    int SetupDirectories();

    int ConnectExchange();
    int DisconnectExchange();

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
    int IsLoggedIn() const { return m_bLoggedIn; }
    int IsQueryOpen() const { return m_bQueryOpen; }
    int IsStarted() const { return m_bStarted; }
    int IsExchangeConnected() const { return m_bExchangeConnected; }
    // 1 unless the options exist and "Display Error Messages" is on.
    int IsQuiet() const;

    void SetDAStatusFactory(LXDAStatusFactory factory) { m_pDAStatusFactory = factory; }
    LXDAStatusFactory GetDAStatusFactory() const { return m_pDAStatusFactory; }
    void SetExcelServices(LXExcelServicesProc proc) { m_pExcelServices = proc; }
    LXExcelServicesProc GetExcelServices() const { return m_pExcelServices; }

protected:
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
