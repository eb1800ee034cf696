// The bus: clients, the process-wide handler table and the synchronous send.
#include <conduit/BusClient.h>

#include <cstdio>
#include <exception>
#include <map>

namespace {

// The table is built on the first call, so a handler registered from another file's static
// initializer still finds it constructed.
std::map<std::string, MVBusHandler>& Handlers() {
    static std::map<std::string, MVBusHandler> table;
    return table;
}

} // namespace

// Only the message control is deleted; the session pointer is left alone, so a session still set
// here must be released elsewhere.
MVBusClient::~MVBusClient() { delete m_pMessageControl; }

void MVBusClient::SetMessageControl(MVMessageControl* control) {
    // Setting the control already held must not delete it, or the client would keep a dangling
    // pointer.
    if (control != m_pMessageControl)
        delete m_pMessageControl;
    m_pMessageControl = control;
}

MVBusClient* MVBusCreateClient(long application, long flags, MVBusStartProc start, long options) {
    // The application's start (its resources, its start-up window) must succeed
    // before it may talk on the bus.
    if (start && start() == 0)
        return nullptr;
    return new MVBusClient(application, flags, options);
}

void MVBusDeleteClient(MVBusClient* client, long) { delete client; }

MVSuccess MVBusSend(MVBusClient* client, MVMsgDyn* message) {
    if (!client || !message)
        return MVSuccess::Failed();
    auto& table = Handlers();
    // A message named "HN" with no "HN" handler and an empty kind stays at end() through both
    // lookups and fails.
    auto it = message->GetName().empty() ? table.end() : table.find(message->GetName());
    if (it == table.end() && !message->GetKind().empty())
        it = table.find(message->GetKind());
    if (it == table.end())
        return MVSuccess::Failed();
    // Copy the handler: a handler may re-register while it runs.
    MVBusHandler handler = it->second;
    // Exceptions stop here and become a failed send, but reply fields the handler had already
    // filled keep their values.
    try {
        return MVSuccess(handler(*client, *message) ? 1 : 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bus: the handler of \"%s\" failed: %s\n",
                     message->GetName().empty() ? message->GetKind().c_str() : message->GetName().c_str(),
                     e.what());
        return MVSuccess::Failed();
    } catch (...) {
        std::fprintf(stderr, "bus: the handler of \"%s\" failed\n",
                     message->GetName().empty() ? message->GetKind().c_str() : message->GetName().c_str());
        return MVSuccess::Failed();
    }
}

void MVBusRegisterHandler(const std::string& nameOrKind, MVBusHandler handler) {
    // Registering a name again replaces its handler, and removing one that is absent does nothing.
    if (handler)
        Handlers()[nameOrKind] = std::move(handler);
    else
        Handlers().erase(nameOrKind);
}

bool MVBusHasHandler(const std::string& nameOrKind) { return Handlers().count(nameOrKind) != 0; }
