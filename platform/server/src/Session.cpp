// The session's own operations: rights, stores and the password change.
#include "Session.h"

#include "LoginPrompt.h"
#include "SystemStore.h"

#include <server/Server.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace server {

namespace {
// The sessions alive in this process, so that a store can be traced to its session.
std::set<Session*>& LiveSessions() {
    // Holds plain pointers and owns no session. The constructor inserts and the destructor erases,
    // so an entry lasts exactly as long as its session.
    static std::set<Session*> sessions;
    return sessions;
}
} // namespace

Session::Session(std::int64_t userId, std::string user, std::string password, MVSessionMode mode,
                 std::set<long> rights)
    : m_userId(userId), m_user(std::move(user)), m_password(std::move(password)), m_mode(mode),
      m_rights(std::move(rights)), m_universes(new UniverseManager(userId)) {
    LiveSessions().insert(this);
}

Session::~Session() { LiveSessions().erase(this); }

// Gives one entry per session, so a user with two open sessions appears twice. The order follows
// the sessions' addresses and carries no meaning.
std::vector<std::string> OpenSessionUsers() {
    std::vector<std::string> users;
    for (Session* s : LiveSessions())
        users.push_back(s->GetUserName().str());
    return users;
}

Session* Session::OwnerOfStore(const MVDocumentStore* store) {
    if (!store)
        return nullptr;
    // Compares addresses only and never dereferences the given store.
    for (Session* s : LiveSessions())
        for (const auto& [key, owned] : s->m_stores)
            if (owned.get() == store)
                return s;
    return nullptr;
}

MVDocumentStore* Session::GetDocumentStore(BOOL repository, long kind) {
    // The comparison folds any non-zero BOOL into true, so 1 and -1 reach the same slot. The first
    // request for a pair creates the store; later ones get the same pointer, which the session
    // keeps owning.
    auto& slot = m_stores[{repository != FALSE, kind}];
    if (!slot)
        slot.reset(new MVDocumentStore(repository ? TRUE : FALSE, kind, MVString(m_user)));
    return slot.get();
}

MVSuccess Session::ChangePassword(MVBusClient*) {
    // Empty after a cancel and also when the dialog could not be shown; both count as failure.
    auto change = PromptPasswordChange(m_user);
    if (!change)
        return MVSuccess::Failed();
    try {
        SystemStore store;
        if (!store.checkPassword(m_user, change->oldPassword)) {
            std::fprintf(stderr, "session: the old password of \"%s\" does not match\n", m_user.c_str());
            return MVSuccess::Failed();
        }
        store.setPassword(m_userId, change->newPassword);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "session: the password of \"%s\" was not changed: %s\n", m_user.c_str(), e.what());
        return MVSuccess::Failed();
    }
    // Comes after the store has taken the new password. If setPassword throws, the session keeps
    // the old one, in line with what is stored.
    m_password = change->newPassword;
    return MVSuccess::Ok();
}

} // namespace server
