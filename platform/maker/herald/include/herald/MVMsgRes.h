// The resource message: asks the query system to create, open, register, unregister,
// release or save a resource of one kind ("LDB", a query's local result database).
// Create and open reply with the database in the message.
#pragma once

#include <conduit/Message.h>
#include <win32/types.h>

class MVContainer;
class MVLDB;

class MVMsgRes : public MVMsgDyn {
public:
    enum {
        Create = 1,     // a new, empty database (no storage needed)
        Open = 2,       // the database saved in the storage
        Register = 3,   // the database is in use by the message's client
        Unregister = 4, // ... and no longer is
        Release = 5,    // the database is deleted
        Save = 6,       // the database is saved into the storage
    };

    // kind selects the handler ("LDB"); param is kept with the message (0).
    MVMsgRes(MVBusClient* client, const char* kind, long param = 0)
        : MVMsgDyn(client, nullptr), m_lParam(param)
    {
        SetKind(kind);
    }

    void SetCommand(long command) { m_lCommand = command; }
    long GetCommand() const { return m_lCommand; }
    void SetStorage(MVContainer* storage) { m_pStorage = storage; }
    MVContainer* GetStorage() const { return m_pStorage; }
    void SetLDB(MVLDB* ldb) { m_pLDB = ldb; }
    MVLDB* GetLDB() const { return m_pLDB; }
    long GetParam() const { return m_lParam; }

    LONG m_lCommand = 0;
    LONG m_lParam = 0;
    MVContainer* m_pStorage = nullptr;
    MVLDB* m_pLDB = nullptr;
};
