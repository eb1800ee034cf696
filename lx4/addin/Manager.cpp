// LXManager: its start and stop, the working directories, the login with the
// "SESSION" message and the published session variables, the document-exchange
// connection, and the quiet switch of the maker's libraries around query updates.
#include "lx4/addin/Manager.h"

#include "lx4/addin/QueryDirector.h"
#include "lx4/addin/StatusBar.h"
#include "lx4/excel/MenusToolbars.h"
#include "lx4/settings/CredentialScrambling.h"
#include "lx4/settings/LXOptions.h"

#include <conduit/BusClient.h>
#include <conduit/DocExchange.h>
#include <conduit/ExchangeMessage.h>
#include <conduit/Session.h>
#include <conduit/SessionMessage.h>
#include <easel/GUI.h>
#include <lathe/MVUserUniverseManager.h>
#include <mfc/afx.h>
#include <plinth/MVFileManager.h>
#include <plinth/MVModule.h>
#include <tally/MVVariableServer.h>
#include <win32/windows.h>
#include <wrench/MVTools.h>

#include <cstring>

LXManager* g_pLXManager = nullptr;

namespace {

// The login values are read into fixed buffers of this size, as the stored values
// were written for them.
enum { kCredentialBuffer = 64 };

enum : unsigned long { kMenuCaption = 4602, kChangePasswordItem = 4613 };

const char kAutoLoginKey[] = "SOFTWARE\\Morvane\\lx4 Appl Prefs\\Options\\General";

// The foundation's current language as the numeric identifier the variables use.
long CurrentLanguageId()
{
    const MVString& part = MVGetCurrentLanguage().Part;
    if (part.CompareNoCase("fr") == 0)
        return 1036;
    if (part.CompareNoCase("de") == 0)
        return 1031;
    return 1033;
}

bool ReadLong(HKEY key, const char* name, LONG& value)
{
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return false;
    value = (LONG)data;
    return true;
}

// Reads a stored credential with the whole buffer's size and puts its plain text,
// always terminated, into plain.
bool ReadCredential(HKEY key, const char* name, char (&plain)[kCredentialBuffer])
{
    char stored[kCredentialBuffer] = {};
    DWORD type = 0;
    DWORD size = sizeof(stored);
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(stored), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    stored[kCredentialBuffer - 1] = '\0';
    MVString text = UnscrambleCredential(stored);
    std::strncpy(plain, text.GetBuffer(), kCredentialBuffer - 1);
    plain[kCredentialBuffer - 1] = '\0';
    return true;
}

// The stored automatic login: the chain stops at the first value that cannot be read.
void ReadAutoLogin(char (&user)[kCredentialBuffer], char (&password)[kCredentialBuffer], LONG& mode)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAutoLoginKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    LONG autoLogin = 0;
    if (ReadLong(key, "Auto Login", autoLogin) && autoLogin != 0 && ReadCredential(key, "User", user) &&
        ReadCredential(key, "Password", password)) {
        LONG storedMode = 0;
        if (ReadLong(key, "Session Mode", storedMode))
            mode = storedMode;
    }
    RegCloseKey(key);
}

void CloseSession(MVBusClient* client, MVSession* session)
{
    MVMsgSession close(client);
    close.m_lCommand = MVMsgSession::Close;
    close.m_pSession = session;
    MVBusSend(client, &close);
}

// Publishes one fixed, single-valued variable, replacing one of that name.
void PublishVariable(MVVariableServer* server, const char* name, const MVString& value, bool keepEmpty)
{
    MVStdVariable* existing = server->GetVariable(name);
    if (existing && (!keepEmpty || existing->GetValueCount() >= 1))
        server->RemoveVariable(name);
    MVStdVariable* variable = new MVStdVariable(1);
    if (!variable)
        return;
    variable->SetName(name);
    variable->SetMultiValued(0);
    variable->AddValue(value);
    variable->SetState(MVStdVariable::StateFixed);
    server->AddVariable(variable);
    delete variable;
}

// Makes the bus client's message control when it has none.
MVMessageControl* MessageControl(MVBusClient* client)
{
    if (!client)
        return nullptr;
    if (!client->GetMessageControl()) {
        MVMessageControl* control = new MVMessageControl;
        if (!control)
            return nullptr;
        client->SetMessageControl(control);
    }
    return client->GetMessageControl();
}

// Deletes what the manager owns in the order given, leaving each pointer null.
template <class... T>
void DeleteInOrder(T*&... owned)
{
    ((delete owned, owned = nullptr), ...);
}

} // namespace

void* LXManager::operator new(size_t size) noexcept { return MVAlloc(size); }

void LXManager::operator delete(void* p) noexcept { MVFree(p); }

LXManager::LXManager(MVBusClient* busClient) : MVBaseObject(1), m_pBusClient(busClient)
{
    m_pUniverseCache = new MVObList;
}

LXManager::~LXManager()
{
    Stop();
    // What a manager that was never started still holds (a login without a start).
    DeleteInOrder(m_pProgressBar, m_pGUIObject, m_pQueryDirector, m_pOptions);

    // A start that failed after making the directories leaves them here.
    ReleaseDirectories();

    ClearUniverseCache();
    delete m_pUniverseCache;
    m_pUniverseCache = nullptr;
    m_pCurrentQuery = nullptr;
}

void LXManager::ReleaseDirectories()
{
    MVFileManager* files = MVFileManager::Instance();
    for (MVDirectory** dir : {&m_pDirectoryLXY, &m_pDirectoryUniverse, &m_pDirectoryUserDocument}) {
        if (*dir)
            files->DestroyDirectory(*dir);
        *dir = nullptr;
    }
}

int LXManager::IsQuiet() const
{
    return m_pOptions && m_pOptions->GetErrorDisplayMessages() ? 0 : 1;
}

void LXManager::SetProgressBar(LXProgressStatusBar* bar)
{
    if (m_pProgressBar && m_pProgressBar != bar)
        delete m_pProgressBar;
    m_pProgressBar = bar;
}

int LXManager::Start()
{
    if (SetupDirectories() != 0)
        return 108;
    if (!ConnectExchange())
        return 101;
    m_bStarted = 1;

    MVVariableServer* server = MVVariableServer::GetServer();
    MVStdVariable* language = new MVStdVariable(1);
    if (server && language) {
        language->SetName("MVLANGUAGE");
        language->SetValue(CurrentLanguageId());
        language->SetState(MVStdVariable::StateFixed);
        server->AddVariable(language);
    }
    delete language;
    return 0;
}

int LXManager::SetupDirectories()
{
    MVFileManager* files = MVFileManager::Instance();
    struct Slot {
        MVDirectory*& field;
        const MVDirectory* chosen;
        MVInternalDirectoryId predefined;
    } slots[3] = {
        {m_pDirectoryLXY, m_pOptions ? m_pOptions->GetDirectoryLXY() : nullptr, MV_DIR_QUERY_FILES},
        {m_pDirectoryUniverse, m_pOptions ? m_pOptions->GetDirectoryUniverse() : nullptr, MV_DIR_UNIVERSES},
        {m_pDirectoryUserDocument, m_pOptions ? m_pOptions->GetDirectoryUserDocument() : nullptr,
         MV_DIR_USER_DOCUMENTS},
    };
    int result = 0;
    for (Slot& slot : slots) {
        if (slot.field) {
            files->DestroyDirectory(slot.field);
            slot.field = nullptr;
        }
        slot.field = slot.chosen ? files->CopyDirectory(slot.chosen) : files->CreateDirectory(slot.predefined);
        if (!slot.field)
            result = 108;
    }
    return result;
}

int LXManager::Stop()
{
    if (!m_bStarted)
        return 107;
    if (m_bExchangeConnected)
        DisconnectExchange();

    // The Query Director points at the options: it goes first.
    DeleteInOrder(m_pProgressBar, m_pGUIObject, m_pQueryDirector, m_pOptions);

    ReleaseDirectories();

    if (m_pSession) {
        MVMsgSession close(m_pBusClient);
        close.m_lCommand = MVMsgSession::Close;
        close.m_pSession = m_pBusClient ? m_pBusClient->GetSession() : nullptr;
        if (TRUE == MVBusSend(m_pBusClient, &close))
            m_pSession = nullptr;
    }
    m_bStarted = 0;
    return 0;
}

int LXManager::Login(int autoLoginAllowed)
{
    m_bLoggedIn = 0;
    MVSession* previous = m_pSession;

    char user[kCredentialBuffer] = {};
    char password[kCredentialBuffer] = {};
    LONG mode = 2;
    if (autoLoginAllowed)
        ReadAutoLogin(user, password, mode);

    MVMsgSession login(m_pBusClient);
    login.m_lCommand = MVMsgSession::Login;
    login.m_lReserved2 = 0;
    login.m_user = user;
    login.m_password = password;
    login.m_lMode = mode;
    login.m_lValue1 = 1;
    login.m_lValue2 = 0;
    MVSuccess sent = MVBusSend(m_pBusClient, &login);
    std::memset(password, 0, sizeof(password));
    login.m_password.Empty();

    if (FALSE == sent) {
        // Refused or failed: the previous session stays, and so does its state.
        m_pSession = previous;
        m_bLoggedIn = previous ? 1 : 0;
        return 0;
    }

    m_pSession = m_pBusClient->GetSession();
    if (!m_pSession) {
        // No session arrived: as after a refusal, the previous one stays.
        m_pSession = previous;
        m_bLoggedIn = previous ? 1 : 0;
        return 302;
    }
    if (previous && previous != m_pSession)
        CloseSession(m_pBusClient, previous);

    m_pUniverseManager = m_pSession->GetUniverseManager();
    if (!m_pUniverseManager) {
        // The options and the Query Director were made on the session just closed.
        if (previous != m_pSession) {
            delete m_pQueryDirector;
            m_pQueryDirector = nullptr;
            delete m_pOptions;
            m_pOptions = nullptr;
        }
        return 301;
    }
    m_pUniverseManager->Attach(m_pBusClient);
    RefreshUniverseCache();

    // The old Query Director points at the old options: it goes before them.
    delete m_pQueryDirector;
    m_pQueryDirector = nullptr;
    delete m_pOptions;
    m_pOptions = new LXOptions(m_pSession, TRUE);
    if (!m_pOptions)
        return -2;
    if (m_pOptions->Init() != 0)
        return 110;
    // The working folders are the logged-in user's: the start made them before anyone
    // was logged in, so they are made again for this user (and the options' own).
    if (SetupDirectories() != 0)
        return 108;

    LoadFileVar(m_pOptions->GetFileVar());
    PublishUserVariables();

    m_pQueryDirector = new LXQueryDirector(m_pSession, m_pOptions);
    if (!m_pQueryDirector)
        return -2;
    if (m_pQueryDirector->Init() != 0)
        return 111;

    if (!m_pGUIObject) {
        m_pGUIObject = new MVGUIObject;
        if (!m_pGUIObject)
            return -2;
    }
    m_bLoggedIn = 1;

    LXExcelMenu* menu = XlGetWorksheetMenu(MVLoadResourceString(kMenuCaption));
    if (menu) {
        try {
            XlEnableMenuItem(*menu, MVLoadResourceString(kChangePasswordItem), m_pSession->GetMode() == 1 ? 1 : 0);
        } catch (CException* e) {
            // A menu without the item changes nothing of the login.
            e->Delete();
        }
    }
    EndQueryUpdate();
    return 0;
}

void LXManager::PublishUserVariables()
{
    MVVariableServer* server = MVVariableServer::GetServer();
    if (!server || !m_pSession)
        return;
    MVString user = m_pSession->GetUserName();
    MVString password = m_pSession->GetPassword();
    MVString upperUser(user);
    upperUser.MakeUpper();
    MVString upperPassword(password);
    upperPassword.MakeUpper();
    PublishVariable(server, "MVUSER", user, false);
    PublishVariable(server, "MVPASS", password, true);
    PublishVariable(server, "MVUSER_UPPER", upperUser, false);
    PublishVariable(server, "MVPASS_UPPER", upperPassword, true);
}

int LXManager::LoadFileVar(const MVString& path)
{
    MVVariableServer* server = MVVariableServer::GetServer();
    if (path.IsEmpty() || !server)
        return 0;
    MVFileManager* files = MVFileManager::Instance();
    MVFileDescriptor* file = files->GetFileDescriptor(path, MV_FILE_ANY);
    if (!file)
        return 0;
    int loaded = TRUE == server->LoadFile(file) ? 1 : 0;
    files->DestroyFileDescriptor(file);
    return loaded;
}

int LXManager::ConnectExchange()
{
    // A connection already held is closed first, so that none is left open behind.
    if (m_bExchangeConnected && m_pExchange)
        DisconnectExchange();
    MVMsgHN open(m_pBusClient);
    open.m_lCommand = MVMsgHN::Open;
    if (FALSE == MVBusSend(m_pBusClient, &open)) {
        m_pExchange = nullptr;
        m_bExchangeConnected = 0;
        return 0;
    }
    m_pExchange = open.m_pExchange;
    m_bExchangeConnected = 1;
    return 1;
}

int LXManager::DisconnectExchange()
{
    if (!m_pExchange)
        return 0;
    MVMsgHN close(m_pBusClient);
    close.m_lCommand = MVMsgHN::Close;
    close.m_pExchange = m_pExchange;
    if (FALSE == MVBusSend(m_pBusClient, &close))
        return 0;
    MVMsgHN service(m_pBusClient);
    service.m_lCommand = MVMsgHN::CloseService;
    service.m_pExchange = nullptr;
    int result = TRUE == MVBusSend(m_pBusClient, &service) ? 1 : 0;
    m_bExchangeConnected = 0;
    return result;
}

int LXManager::BeginQueryUpdate()
{
    MVMessageControl* control = MessageControl(m_pBusClient);
    if (!control)
        return -2;
    if (!m_pOptions)
        return -6;
    control->SetQuiet(IsQuiet());
    return 0;
}

int LXManager::EndQueryUpdate()
{
    MVMessageControl* control = MessageControl(m_pBusClient);
    if (!control)
        return -2;
    control->SetQuiet(0);
    return 0;
}
