// Helpers of the query system's tests: a bus client and the "SESSION" messages.
#pragma once

#include <conduit/BusClient.h>
#include <conduit/Session.h>
#include <conduit/SessionMessage.h>

#include <memory>

namespace servertest {

// Creates bus clients that delete themselves through the bus, and sends them session messages:
// command 1 logs in, command 2 closes a session. Both senders return true only when the bus
// answers exactly TRUE, so callers learn that a send failed but not why.
inline int StartOk() { return 1; }

struct ClientDeleter {
    void operator()(MVBusClient* c) const { MVBusDeleteClient(c, 0); }
};
using Client = std::unique_ptr<MVBusClient, ClientDeleter>;
inline Client NewClient() { return Client(MVBusCreateClient(6, 1, StartOk, 1)); }

inline bool Login(MVBusClient* client, const char* user, const char* password, long mode = 1) {
    MVMsgSession msg(client);
    msg.m_lCommand = 1;
    msg.m_user = user;
    msg.m_password = password;
    msg.m_lMode = mode;
    msg.m_lValue1 = 1;
    msg.m_lValue2 = 0;
    return TRUE == MVBusSend(client, &msg);
}

inline bool Close(MVBusClient* client, MVSession* session) {
    MVMsgSession msg(client);
    msg.m_lCommand = 2;
    msg.m_pSession = session;
    return TRUE == MVBusSend(client, &msg);
}

} // namespace servertest
