// The base of every bus message: a name (or, for resource messages, a resource kind)
// that selects the handler, and the client it was built on. Reply fields live in the
// derived messages and are filled in place by the handler.
#pragma once

#include <plinth/MVBaseObject.h>

#include <string>

class MVBusClient;

class MVMsgDyn : public MVBaseObject {
public:
    MVMsgDyn(MVBusClient* client = nullptr, const char* name = nullptr)
        : MVBaseObject(1), m_pClient(client), m_name(name ? name : "") {}
    ~MVMsgDyn() override = default;

    MVBusClient* GetBusClient() const { return m_pClient; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetKind() const { return m_kind; }

protected:
    // Resource messages are dispatched on their kind when they carry no name.
    void SetKind(const char* kind) { m_kind = kind ? kind : ""; }

private:
    MVBusClient* m_pClient;
    std::string m_name;
    std::string m_kind;
};
