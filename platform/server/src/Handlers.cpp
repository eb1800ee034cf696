// The bus handlers of the query system: "SESSION" (login and close) and "HN" (the
// document-exchange connection). Sessions and exchange objects are owned here.
#include <server/Server.h>

#include "DataProvider.h"
#include "DocExchange.h"
#include "LocalDatabase.h"
#include "LoginPrompt.h"
#include "Session.h"
#include "SystemStore.h"

#include <server/Home.h>

#include <conduit/BusClient.h>
#include <conduit/ExchangeMessage.h>
#include <conduit/SessionMessage.h>
#include <plinth/MVFileManager.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace server {

namespace {

// A login dialog that keeps failing is given up after this many answers.
const int kLoginAttempts = 3;

std::map<MVSession*, std::unique_ptr<Session>>& Sessions() {
    static std::map<MVSession*, std::unique_ptr<Session>> sessions;
    return sessions;
}

// Exchange objects stay alive after their connection closes: the add-in keeps the
// pointer it was given and only forgets it when it connects again.
std::vector<std::unique_ptr<DocExchange>>& Exchanges() {
    static std::vector<std::unique_ptr<DocExchange>> exchanges;
    return exchanges;
}

bool IsKnownMode(long mode) { return mode == 1 || mode == 2; }

// Checks the credentials against the store; the session when they hold.
std::unique_ptr<Session> TryLogin(const Credentials& c, LoginProblem& problem) {
    problem = LoginProblem::None;
    if (c.user.empty() || c.password.empty())
        return nullptr;
    SystemStore store;
    auto user = store.checkPassword(c.user, c.password);
    if (!user) {
        problem = LoginProblem::WrongCredentials;
        return nullptr;
    }
    if (!IsKnownMode(c.mode) || !store.allowsMode(user->id, c.mode)) {
        problem = LoginProblem::ModeNotAllowed;
        return nullptr;
    }
    auto rights = store.rightsOf(user->id);
    // Null when the foundation heap refuses the session: the login then fails.
    return std::unique_ptr<Session>(
        new Session(user->id, user->name, c.password, c.mode, std::set<long>(rights.begin(), rights.end())));
}

bool Login(MVBusClient& client, MVMsgSession& msg) {
    Credentials c{msg.m_user.str(), msg.m_password.str(), msg.m_lMode};
    LoginProblem problem;
    std::unique_ptr<Session> session = TryLogin(c, problem);
    // Missing or wrong credentials: the person answers the session's own dialog.
    for (int attempt = 0; !session && attempt < kLoginAttempts; ++attempt) {
        Credentials proposed{c.user, std::string(), IsKnownMode(c.mode) ? c.mode : 1};
        auto answer = PromptLogin(proposed, problem);
        if (!answer)
            return false;
        c = *answer;
        session = TryLogin(c, problem);
    }
    if (!session)
        return false;
    std::filesystem::create_directories(UserDir(session->GetUserName().str()));
    MVFileManager::Instance()->SetCurrentUser(session->GetUserName());
    Session* raw = session.get();
    Sessions()[raw] = std::move(session);
    client.SetSession(raw);
    return true;
}

bool Close(MVBusClient& client, MVMsgSession& msg) {
    auto it = Sessions().find(msg.m_pSession);
    if (it == Sessions().end())
        return false;
    if (client.GetSession() == msg.m_pSession)
        client.SetSession(nullptr);
    Sessions().erase(it);
    return true;
}

bool HandleSession(MVBusClient& client, MVMsgDyn& message) {
    auto* msg = dynamic_cast<MVMsgSession*>(&message);
    if (!msg)
        return false;
    switch (msg->m_lCommand) {
    case MVMsgSession::Login: return Login(client, *msg);
    case MVMsgSession::Close: return Close(client, *msg);
    default: return false;
    }
}

bool HandleExchange(MVBusClient&, MVMsgDyn& message) {
    auto* msg = dynamic_cast<MVMsgHN*>(&message);
    if (!msg)
        return false;
    switch (msg->m_lCommand) {
    case MVMsgHN::Open: {
        std::unique_ptr<DocExchange> exchange(new DocExchange);
        if (!exchange)
            return false;
        msg->m_pExchange = exchange.get();
        Exchanges().push_back(std::move(exchange));
        return true;
    }
    case MVMsgHN::Close: {
        for (auto& e : Exchanges())
            if (e.get() == msg->m_pExchange && e->isOpen()) {
                e->close();
                return true;
            }
        return false;
    }
    case MVMsgHN::CloseService:
        // Ends the service's side; it holds nothing beyond the closed connections.
        return msg->m_pExchange == nullptr;
    default: return false;
    }
}

} // namespace

void InstallHandlers() {
    MVBusRegisterHandler("SESSION", HandleSession);
    MVBusRegisterHandler("HN", HandleExchange);
    MVBusRegisterHandler("LDB", HandleLocalDatabase);
    InstallDataProviderHandlers();
}

namespace {
// Linking the query system is enough for a process to be served.
struct AutoInstall {
    AutoInstall() { InstallHandlers(); }
} s_autoInstall;
} // namespace

} // namespace server
