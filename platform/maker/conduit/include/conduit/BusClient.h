// The message-bus client and the bus entry points: create and delete a client, send a
// message synchronously, and register the handlers that serve messages by name or kind.
#pragma once

#include <conduit/Message.h>
#include <conduit/MessageControl.h>
#include <plinth/MVTypes.h>

#include <functional>
#include <memory>
#include <string>

class MVSession;

// The start callback of a client: 1 when the application's start succeeded.
typedef int (*MVBusStartProc)();

class MVBusClient {
public:
    MVBusClient(long application, long flags, long options)
        : m_application(application), m_flags(flags), m_options(options) {}
    ~MVBusClient();
    MVBusClient(const MVBusClient&) = delete;
    MVBusClient& operator=(const MVBusClient&) = delete;

    // The session the client holds: set by a successful login, cleared when it is closed.
    MVSession* GetSession() const { return m_pSession; }
    void SetSession(MVSession* session) { m_pSession = session; }

    // The client owns its message control; setting a new one deletes the old one.
    MVMessageControl* GetMessageControl() const { return m_pMessageControl; }
    void SetMessageControl(MVMessageControl* control);

    long GetApplication() const { return m_application; }
    long GetFlags() const { return m_flags; }
    long GetOptions() const { return m_options; }

private:
    long m_application;
    long m_flags;
    long m_options;
    MVSession* m_pSession = nullptr;
    MVMessageControl* m_pMessageControl = nullptr;
};

// Calls the start callback; a callback that returns 0 gives no client (null).
MVBusClient* MVBusCreateClient(long application, long flags, MVBusStartProc start, long options);
void MVBusDeleteClient(MVBusClient* client, long flags);

// Sends synchronously to the handler registered for the message's name, or for its
// kind when it has no name or no handler serves the name. No client, no handler or a
// failing handler is an unsuccessful send.
MVSuccess MVBusSend(MVBusClient* client, MVMsgDyn* message);

// A handler serves one message name or kind; it returns true on success.
using MVBusHandler = std::function<bool(MVBusClient& client, MVMsgDyn& message)>;

// Registers (or, with an empty handler, removes) the handler for a name or kind.
void MVBusRegisterHandler(const std::string& nameOrKind, MVBusHandler handler);
bool MVBusHasHandler(const std::string& nameOrKind);
