// The manager's start, stop and login: the values the login sends, the session kept
// or replaced, the published session variables, the failure codes, and the
// document-exchange connection.
#include "ManagerFixture.h"

#include "lx4/addin/QueryDirector.h"
#include "lx4/excel/MenusToolbars.h"
#include "lx4/excel/Variants.h"
#include "lx4/settings/LXOptions.h"

#include <conduit/DocExchange.h>
#include <conduit/ExchangeMessage.h>
#include <conduit/Session.h>
#include <conduit/SessionMessage.h>
#include <easel/GUI.h>
#include <plinth/MVFileManager.h>
#include <excel/dispids.h>
#include <server/Home.h>

#include "support/ExcelFixture.h"

#include <fstream>
#include <optional>
#include <sstream>

namespace {

// The strings are copies, so a record stays readable after the message it was taken from has gone.
struct SentLogin {
    LONG command;
    std::string user;
    std::string password;
    LONG mode;
    LONG value1;
    LONG value2;
};

// Puts a "SESSION" handler on the bus that records each message and refuses it.
std::vector<SentLogin>& RecordRefusedLogins()
{
    // Static, so the handler can use it without a capture and may still be called after this
    // function returns. Each call empties the same vector, so a reference from an earlier call
    // then shows the new recording.
    static std::vector<SentLogin> sent;
    sent.clear();
    MVBusRegisterHandler("SESSION", [](MVBusClient&, MVMsgDyn& message) {
        // The cast to a reference throws on a message of another type, so a wrong message cannot
        // be recorded as a login.
        auto& msg = dynamic_cast<MVMsgSession&>(message);
        sent.push_back({msg.m_lCommand, msg.m_user.str(), msg.m_password.str(), msg.m_lMode, msg.m_lValue1,
                        msg.m_lValue2});
        // Refusing keeps a session from being made, so a test sees what was sent without logging
        // in.
        return false;
    });
    return sent;
}

// Sends a close for a session that should be closed already. Callers expect any result but TRUE,
// which shows that the session is no longer open; TRUE would mean that this call was the one that
// closed it.
MVSuccess CloseSessionAgain(MVBusClient* client, MVSession* session)
{
    MVMsgSession close(client);
    close.m_lCommand = MVMsgSession::Close;
    close.m_pSession = session;
    return MVBusSend(client, &close);
}

// Returns the whole file unchanged, without newline translation. A file that cannot be opened
// gives an empty string, so a caller that searches for something absent must check for empty text
// first.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

using ManagerLogin = ManagerFixture;

// What is stored decides what the start-up login sends; a command's login sends nothing stored.
TEST_F(ManagerLogin, SendsStoredCredentialsOnlyWhenAutomaticLoginIsOnAndAllowed)
{
    struct Case {
        const char* name;
        std::optional<LONG> autoLogin; // none: the value is missing
        bool storeCredentials;
        int autoLoginAllowed;
        std::string user, password;
        LONG mode;
    };
    // The last row meets every condition, and the rows above it each lack at least one. In rows
    // two to four a Session Mode of 1 is stored but 2 is expected, so the stored mode must be
    // ignored together with the stored user and password.
    const Case cases[] = {
        {"nothing stored", std::nullopt, false, 1, "", "", 2},
        {"Auto Login missing", std::nullopt, true, 1, "", "", 2},
        {"Auto Login 0", 0, true, 1, "", "", 2},
        {"command login", 1, true, 0, "", "", 2},
        {"stored login", 1, true, 1, "ann", "a-password-longer-than-the-user", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lx4::win32::ReloadRegistry();
        auto general = MachineGeneral();
        if (c.storeCredentials) {
            general->SetStringValue("User", ScrambleCredential("ann"));
            // Stored scrambled but compared in plain text below, so the last case passes only if
            // Login unscrambles both values. The lengths differ on purpose: a password cut to the
            // three characters of "ann" would arrive as "a-p".
            general->SetStringValue("Password", ScrambleCredential("a-password-longer-than-the-user"));
            general->SetLongValue("Session Mode", 1);
        }
        if (c.autoLogin)
            general->SetLongValue("Auto Login", *c.autoLogin);
        std::vector<SentLogin>& sent = RecordRefusedLogins();

        // A refused send is not an error to Login, which still returns 0. Only IsLoggedIn and
        // GetSession, checked at the end of the case, show that no login took place.
        EXPECT_EQ(manager->Login(c.autoLoginAllowed), 0);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].command, 1);
        EXPECT_EQ(sent[0].user, c.user);
        EXPECT_EQ(sent[0].password, c.password);
        EXPECT_EQ(sent[0].mode, c.mode);
        EXPECT_EQ(sent[0].value1, 1);
        EXPECT_EQ(sent[0].value2, 0);
        EXPECT_EQ(manager->IsLoggedIn(), 0);
        EXPECT_EQ(manager->GetSession(), nullptr);
    }
}

TEST_F(ManagerLogin, CompleteLoginMakesTheSessionObjectsAndPublishesTheUser)
{
    LoginAs("ann", "Secret-1");
    ASSERT_NE(manager->GetSession(), nullptr);
    EXPECT_EQ(manager->GetSession(), client->GetSession());
    EXPECT_NE(manager->GetOptions(), nullptr);
    EXPECT_NE(manager->GetQueryDirector(), nullptr);
    EXPECT_NE(manager->GetGUIObject(), nullptr);
    EXPECT_NE(manager->GetUniverseManager(), nullptr);
    // The maker's libraries may speak again after the login.
    ASSERT_NE(client->GetMessageControl(), nullptr);
    EXPECT_EQ(client->GetMessageControl()->IsQuiet(), 0);

    MVVariableServer* server = MVVariableServer::GetServer();
    const std::pair<const char*, const char*> expected[] = {
        {"MVUSER", "ann"}, {"MVPASS", "Secret-1"}, {"MVUSER_UPPER", "ANN"}, {"MVPASS_UPPER", "SECRET-1"}};
    for (auto [name, value] : expected) {
        MVStdVariable* variable = server->GetVariable(name);
        ASSERT_NE(variable, nullptr) << name;
        // Asserted before the value is read, since GetValueAt(0) needs a value to be there. The
        // count of exactly one also catches a login that appends to a variable.
        ASSERT_EQ(variable->GetValueCount(), 1) << name;
        EXPECT_EQ(variable->GetValueAt(0), value) << name;
        EXPECT_EQ(variable->GetState(), 2) << name;
    }
}

TEST_F(ManagerLogin, LoggingInAgainReplacesTheSessionAndTheVariables)
{
    // An "MVPASS" without a value from elsewhere: the login's own takes its place.
    MVStdVariable empty(1);
    empty.SetName("MVPASS");
    MVVariableServer::GetServer()->AddVariable(&empty);

    LoginAs("ann", "Secret-1");
    MVSession* first = manager->GetSession();
    LXQueryDirector* firstDirector = manager->GetQueryDirector();
    MVGUIObject* gui = manager->GetGUIObject();
    // Counted after the first login, so the four login variables are already included. An equal
    // count after the second login shows that they were replaced and not added again.
    int variables = MVVariableServer::GetServer()->GetCount();

    ASSERT_EQ(manager->Login(1), 0);
    EXPECT_EQ(manager->IsLoggedIn(), 1);
    EXPECT_NE(manager->GetSession(), first);
    EXPECT_EQ(manager->GetSession(), client->GetSession());
    // The old session was closed: the system no longer knows it.
    EXPECT_FALSE(TRUE == CloseSessionAgain(client, first));
    EXPECT_NE(manager->GetQueryDirector(), firstDirector);
    EXPECT_EQ(manager->GetGUIObject(), gui);
    EXPECT_EQ(MVVariableServer::GetServer()->GetCount(), variables);
    EXPECT_EQ(MVVariableServer::GetServer()->GetVariable("MVPASS")->GetValueAt(0), "Secret-1");
}

TEST_F(ManagerLogin, RefusingTheLoginDialogKeepsWhateverStateThereWas)
{
    // Before any login: logged out, nothing reported.
    script.Click(7310, 2);
    EXPECT_EQ(manager->Login(0), 0);
    EXPECT_EQ(manager->IsLoggedIn(), 0);
    EXPECT_EQ(manager->GetSession(), nullptr);

    // While logged in: the session and the logged-in state stay.
    LoginAs("ann", "Secret-1");
    MVSession* session = manager->GetSession();
    LXOptions* options = manager->GetOptions();
    script.Click(7310, 2);
    // Refusal returns 0, as a successful login does, so the result alone cannot tell them apart.
    // IsLoggedIn can: it was 0 after the first refusal and is 1 here, because the earlier login
    // still stands.
    EXPECT_EQ(manager->Login(0), 0);
    EXPECT_EQ(manager->IsLoggedIn(), 1);
    EXPECT_EQ(manager->GetSession(), session);
    EXPECT_EQ(manager->GetOptions(), options);
    // Checked once at the end, so it covers both refusals: neither may raise a message box.
    EXPECT_TRUE(script.BoxTexts().empty());
}

TEST_F(ManagerLogin, UnwritableLogFileEndsTheLoginWith111)
{
    home.addUser("ann", "Secret-1", server::AllRights());
    StoreAutoLogin("ann", "Secret-1");
    auto general = UserGeneral();
    general->SetLongValue("Log Error Messages", 1);
    // A folder cannot be opened as the log file.
    general->SetStringValue("Log File", home.path().c_str());

    EXPECT_EQ(manager->Login(1), 111);
    EXPECT_EQ(manager->IsLoggedIn(), 0);
    // The session and the options are made before the log file is opened, and the failure leaves
    // them in place. A session pointer is therefore no proof of a login; callers must ask
    // IsLoggedIn.
    EXPECT_NE(manager->GetSession(), nullptr);
    EXPECT_NE(manager->GetOptions(), nullptr);
}

TEST_F(ManagerLogin, ThePasswordNeverReachesTheLogFile)
{
    home.addUser("ann", "Secret-1", server::AllRights());
    StoreAutoLogin("ann", "Secret-1");
    auto general = UserGeneral();
    const std::filesystem::path log = home.path() / "lx4.log";
    general->SetLongValue("Log Error Messages", 1);
    general->SetLongValue("Display Error Messages", 0);
    general->SetStringValue("Log File", log.c_str());

    ASSERT_EQ(manager->Login(1), 0);
    // Reports an error between two logins, so that the log is in use both before and after the
    // session is replaced.
    manager->ShowErrorCode(111);
    ASSERT_EQ(manager->Login(1), 0);
    // The log is read only once the manager has gone, so anything written by the second login or
    // by the destructor is searched too. Both pointers are cleared because they would otherwise
    // name a deleted object.
    delete manager;
    manager = nullptr;
    g_pLXManager = nullptr;

    std::string text = ReadFile(log);
    // An empty text would pass both searches below without proving anything.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("Secret-1"), std::string::npos);
    // The search is case-sensitive and the login also publishes an upper-case password, so that
    // spelling needs its own check.
    EXPECT_EQ(text.find("SECRET-1"), std::string::npos);
}

using ManagerLifecycle = ManagerFixture;

TEST_F(ManagerLifecycle, StopBeforeStartChangesNothing)
{
    EXPECT_EQ(manager->Stop(), 107);
    EXPECT_EQ(manager->IsStarted(), 0);
    EXPECT_EQ(manager->GetDirectoryLXY(), nullptr);
}

TEST_F(ManagerLifecycle, StartHoldsDirectoriesAndExchangeAndPublishesTheLanguage)
{
    ASSERT_EQ(manager->Start(), 0);
    EXPECT_EQ(manager->IsStarted(), 1);
    ASSERT_NE(manager->GetDirectoryLXY(), nullptr);
    ASSERT_NE(manager->GetDirectoryUniverse(), nullptr);
    ASSERT_NE(manager->GetDirectoryUserDocument(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(manager->GetDirectoryLXY()->GetFullName().str()));
    EXPECT_EQ(manager->IsExchangeConnected(), 1);
    EXPECT_NE(manager->GetExchange(), nullptr);

    MVStdVariable* language = MVVariableServer::GetServer()->GetVariable("MVLANGUAGE");
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->GetLongValue(), 1033);
    EXPECT_EQ(language->GetState(), 2);

    // Logging in first gives Stop a session to close. The pointer is kept here because GetSession
    // returns null after the stop, and the last check still needs it.
    LoginAs("ann", "Secret-1");
    MVSession* session = manager->GetSession();
    ASSERT_EQ(manager->Stop(), 0);
    EXPECT_EQ(manager->IsStarted(), 0);
    EXPECT_EQ(manager->IsExchangeConnected(), 0);
    EXPECT_EQ(manager->GetDirectoryLXY(), nullptr);
    EXPECT_EQ(manager->GetOptions(), nullptr);
    EXPECT_EQ(manager->GetQueryDirector(), nullptr);
    EXPECT_EQ(manager->GetSession(), nullptr);
    EXPECT_EQ(client->GetSession(), nullptr);
    EXPECT_FALSE(TRUE == CloseSessionAgain(client, session));
}

TEST_F(ManagerLifecycle, StartFailsWith101WithoutAnExchangeConnection)
{
    // Taken before Start, so the final comparison covers whatever the failed start took.
    long outstanding = MVFileManager::Instance()->GetOutstandingCount();
    // Refuses every exchange message, so Start cannot get its connection.
    MVBusRegisterHandler("HN", [](MVBusClient&, MVMsgDyn&) { return false; });
    EXPECT_EQ(manager->Start(), 101);
    EXPECT_EQ(manager->IsStarted(), 0);
    // The manager that did not start gives its directories back when it goes.
    delete manager;
    manager = nullptr;
    g_pLXManager = nullptr;
    EXPECT_EQ(MVFileManager::Instance()->GetOutstandingCount(), outstanding);
}

TEST_F(ManagerLifecycle, ReconnectingClosesTheConnectionAlreadyHeld)
{
    // The exchange calls return 1 for success, unlike Start, Stop and Login, where 0 is success.
    ASSERT_EQ(manager->ConnectExchange(), 1);
    MVDocExchange* first = manager->GetExchange();
    ASSERT_EQ(manager->ConnectExchange(), 1);
    EXPECT_NE(manager->GetExchange(), first);

    // Tries to close the first connection by hand. The bus must refuse, because ConnectExchange
    // has closed it already.
    MVMsgHN close(client);
    close.m_lCommand = MVMsgHN::Close;
    close.m_pExchange = first;
    EXPECT_FALSE(TRUE == MVBusSend(client, &close)) << "the first connection is still open";
}

TEST_F(ManagerLifecycle, AFailedCloseLeavesTheConnectionFlagged)
{
    ASSERT_EQ(manager->ConnectExchange(), 1);
    MVBusRegisterHandler("HN", [](MVBusClient&, MVMsgDyn&) { return false; });
    EXPECT_EQ(manager->DisconnectExchange(), 0);
    // The flag follows the real outcome of the close. As it stays set after a failure, a later
    // call can try again, which succeeds once the handlers are back.
    EXPECT_EQ(manager->IsExchangeConnected(), 1);
    server::InstallHandlers();
    EXPECT_EQ(manager->DisconnectExchange(), 1);
    EXPECT_EQ(manager->IsExchangeConnected(), 0);
    // The object stays remembered; with nothing open there is nothing to close.
    EXPECT_NE(manager->GetExchange(), nullptr);
}

TEST_F(ManagerLogin, ASuccessfulSendWithoutASessionIs302)
{
    // Reports success but sets no session in the message. Login must check the session as well as
    // the result, and it stops before making the options.
    MVBusRegisterHandler("SESSION", [](MVBusClient&, MVMsgDyn&) { return true; });
    EXPECT_EQ(manager->Login(0), 302);
    EXPECT_EQ(manager->IsLoggedIn(), 0);
    EXPECT_EQ(manager->GetOptions(), nullptr);
}

TEST_F(ManagerLogin, QueryUpdatesQuietTheMakersLibrariesOnlyWhenTheAddinIsQuiet)
{
    // Before a login there is no session to work with, and the call fails with -6.
    EXPECT_EQ(manager->BeginQueryUpdate(), -6);
    // Stored before the login, which is what makes the options object.
    UserGeneral()->SetLongValue("Display Error Messages", 0);
    LoginAs("ann", "Secret-1");
    EXPECT_EQ(manager->BeginQueryUpdate(), 0);
    EXPECT_EQ(client->GetMessageControl()->IsQuiet(), 1);
    EXPECT_EQ(manager->EndQueryUpdate(), 0);
    EXPECT_EQ(client->GetMessageControl()->IsQuiet(), 0);

    // Changes the live options without a new login, and the next BeginQueryUpdate must follow
    // them. It returns 0 whether or not it quiets the libraries, so only IsQuiet shows the
    // difference.
    manager->GetOptions()->SetErrorDisplayMessages(TRUE);
    EXPECT_EQ(manager->BeginQueryUpdate(), 0);
    EXPECT_EQ(client->GetMessageControl()->IsQuiet(), 0);
}

using ManagerInExcel = ManagerFixtureOn<ExcelFixture>;

// The password can be changed only in a session with the repository.
TEST_F(ManagerInExcel, LoginEnablesChangePasswordOnlyInRepositoryMode)
{
    AttachAddin();
    // The process id keeps test processes that run side by side from sharing the file.
    const std::string setup = testing::TempDir() + "manager-menu-" + std::to_string(getpid()) + ".txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Excel loads it.
    std::ofstream(setup) << "menu LX4\n"
                            "item Change Password...|LX_ChangePassword\n"
                            "end\n";
    ASSERT_TRUE(excel().LoadMenuSetup(setup));
    std::remove(setup.c_str());
    home.addUser("ann", "Secret-1", server::AllRights());

    // Mode 1 comes twice so that the item must also be enabled again after mode 2 has disabled it.
    for (LONG mode : {1, 2, 1}) {
        SCOPED_TRACE(mode);
        StoreAutoLogin("ann", "Secret-1", mode);
        ASSERT_EQ(manager->Login(1), 0);
        LXExcelMenu menu = *XlGetWorksheetMenu("LX4");
        LXVariant enabled = XlGetMenuItem(menu, "Change Password...")->GetProperty(XlDispid::Enabled);
        // A true VARIANT_BOOL is -1, so the value is compared with 0 and not with 1.
        EXPECT_EQ(enabled.boolVal != 0, mode == 1);
    }
}

namespace {

// A session the query system would hand over without a universe manager.
class SessionWithoutUniverses : public MVSession {
public:
    MVString GetUserName() const override { return "ann"; }
    MVString GetPassword() const override { return "Secret-1"; }
    MVSessionMode GetMode() const override { return 1; }
    int HasRight(long) const override { return 1; }
    MVUserUniverseManager* GetUniverseManager() override { return nullptr; }
    MVSuccess ChangePassword(MVBusClient*) override { return MVSuccess::Failed(); }
    MVDocumentStore* GetDocumentStore(BOOL, long) override { return nullptr; }
};

const unsigned short kPasswordDialog = 7320;

} // namespace

TEST_F(ManagerLogin, AChangedPasswordIsWhatThePasswordVariablesHold)
{
    LoginAs("ann", "Secret-1");
    script.Type(kPasswordDialog, 1001, "Secret-1")
        .Type(kPasswordDialog, 1002, "Other-2")
        .Type(kPasswordDialog, 1003, "Other-2")
        .Click(kPasswordDialog, 1);
    ASSERT_EQ(manager->ChangePassword(), 0);
    MVVariableServer* server = MVVariableServer::GetServer();
    for (auto [name, value] : {std::pair{"MVPASS", "Other-2"}, std::pair{"MVPASS_UPPER", "OTHER-2"}}) {
        MVStdVariable* variable = server->GetVariable(name);
        ASSERT_NE(variable, nullptr) << name;
        ASSERT_EQ(variable->GetValueCount(), 1) << name;
        EXPECT_EQ(variable->GetValueAt(0), value) << name;
    }
    EXPECT_EQ(server->GetVariable("MVUSER")->GetValueAt(0), "ann");
}

TEST_F(ManagerLogin, AReloginWithoutUniversesLeavesNothingOnTheClosedSession)
{
    LoginAs("ann", "Secret-1");
    MVSession* first = manager->GetSession();
    SessionWithoutUniverses bare;
    static SessionWithoutUniverses* handed;
    handed = &bare;
    MVBusRegisterHandler("SESSION", [](MVBusClient& c, MVMsgDyn& message) {
        auto& msg = dynamic_cast<MVMsgSession&>(message);
        if (msg.m_lCommand == MVMsgSession::Login)
            c.SetSession(handed);
        return true;
    });

    EXPECT_EQ(manager->Login(0), 301);
    EXPECT_EQ(manager->IsLoggedIn(), 0);
    EXPECT_EQ(manager->GetSession(), &bare);
    // The options and the Query Director were made on the session now closed.
    EXPECT_EQ(manager->GetOptions(), nullptr);
    EXPECT_EQ(manager->GetQueryDirector(), nullptr);

    server::InstallHandlers();
    client->SetSession(nullptr);
    CloseSessionAgain(client, first);
}

TEST_F(ManagerLogin, ASuccessfulSendWithoutASessionKeepsThePreviousOne)
{
    LoginAs("ann", "Secret-1");
    MVSession* session = manager->GetSession();
    LXOptions* options = manager->GetOptions();
    // The send succeeds, yet no session comes with it.
    MVBusRegisterHandler("SESSION", [](MVBusClient& c, MVMsgDyn&) {
        c.SetSession(nullptr);
        return true;
    });
    EXPECT_EQ(manager->Login(0), 302);
    EXPECT_EQ(manager->GetSession(), session);
    EXPECT_EQ(manager->IsLoggedIn(), 1);
    EXPECT_EQ(manager->GetOptions(), options);

    server::InstallHandlers();
    client->SetSession(session);
}

TEST_F(ManagerLogin, WorkingFoldersThatCannotBeMadeEndTheLoginWith108)
{
    home.addUser("ann", "Secret-1", server::AllRights());
    StoreAutoLogin("ann", "Secret-1");
    // A file where the user's query folder belongs.
    std::filesystem::create_directories(server::UserDir("ann"));
    std::ofstream(server::UserDir("ann") / "queries") << "not a folder";

    EXPECT_EQ(manager->Login(1), 108);
    EXPECT_EQ(manager->IsLoggedIn(), 0);
}

// A login that failed after its session arrived leaves a session, yet nobody logged in.
TEST_F(ManagerLogin, TheWalksOverEveryRangeNeedACompleteLogin)
{
    home.addUser("ann", "Secret-1", server::AllRights());
    StoreAutoLogin("ann", "Secret-1");
    auto general = UserGeneral();
    general->SetLongValue("Log Error Messages", 1);
    general->SetStringValue("Log File", home.path().c_str());
    ASSERT_EQ(manager->Login(1), 111);
    ASSERT_NE(manager->GetSession(), nullptr);

    EXPECT_EQ(manager->RefreshAll(), 14);
    EXPECT_EQ(manager->UpdateWorkbook(), 14);
}
