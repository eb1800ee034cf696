// The query system's session: the logged-in user with the rights and session mode of
// the system store, the password held in memory only, the user's universe manager and
// the document stores.
#pragma once

#include "UniverseManager.h"

#include <conduit/DocExchange.h>
#include <conduit/Session.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace server {

class Session : public MVSession {
public:
    Session(std::int64_t userId, std::string user, std::string password, MVSessionMode mode,
            std::set<long> rights);
    ~Session() override;

    MVString GetUserName() const override { return m_user; }
    MVString GetPassword() const override { return m_password; }
    MVSessionMode GetMode() const override { return m_mode; }
    int HasRight(long right) const override { return m_rights.count(right) ? 1 : 0; }
    MVUserUniverseManager* GetUniverseManager() override { return m_universes.get(); }
    MVSuccess ChangePassword(MVBusClient* client) override;
    MVDocumentStore* GetDocumentStore(BOOL repository, long kind) override;

    std::int64_t userId() const { return m_userId; }
    // The open session that handed out this store; null when none did.
    static Session* OwnerOfStore(const MVDocumentStore* store);

private:
    std::int64_t m_userId;
    std::string m_user;
    std::string m_password;
    MVSessionMode m_mode;
    std::set<long> m_rights;
    std::unique_ptr<UniverseManager> m_universes;
    std::map<std::pair<bool, long>, std::unique_ptr<MVDocumentStore>> m_stores;
};

} // namespace server
