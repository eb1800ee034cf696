// The session a successful login hands to the bus client: who is logged in, in which
// mode, with which rights, and the services that exist only for a logged-in user (the
// universe manager, the document stores, the password change).
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVString.h>
#include <win32/types.h>

class MVBusClient;
class MVUserUniverseManager;
class MVDocumentStore;

// The mode a session is opened in: 1 with the repository, 2 on the user's own files.
typedef LONG MVSessionMode;

class MVSession : public MVBaseObject {
public:
    MVSession() : MVBaseObject(1) {}
    ~MVSession() override = default;

    virtual MVString GetUserName() const = 0;
    virtual MVString GetPassword() const = 0;
    virtual MVSessionMode GetMode() const = 0;
    // 1 when the right of that number is granted, else 0.
    virtual int HasRight(long right) const = 0;
    // The user's universe manager, owned by the session; null when it has none.
    virtual MVUserUniverseManager* GetUniverseManager() = 0;
    // Asks the user for the old and the new password (the session's own dialog).
    virtual MVSuccess ChangePassword(MVBusClient* client) = 0;
    // The repository's store (repository TRUE) or the other users' (FALSE), owned by
    // the session; kind selects the documents it holds.
    virtual MVDocumentStore* GetDocumentStore(BOOL repository, long kind) = 0;
};
