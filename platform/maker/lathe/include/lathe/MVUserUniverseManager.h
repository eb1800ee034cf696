// The logged-in user's universe manager: the universes this user may use, listed
// between BeginUse and EndUse, and opened by their place in that list.
#pragma once

#include <lathe/MVUniverse.h>

class MVBusClient;

class MVUserUniverseManager : public MVBaseObject {
public:
    MVUserUniverseManager() : MVBaseObject(1) {}
    ~MVUserUniverseManager() override = default;

    // Ties the manager to the bus client it serves.
    virtual MVSuccess Attach(MVBusClient* client) = 0;
    // BeginUse reads the user's universes afresh into the list; uses may nest, and
    // each BeginUse is matched by one EndUse (an unmatched EndUse fails).
    virtual MVSuccess BeginUse(MVBusClient* client) = 0;
    virtual MVSuccess EndUse() = 0;
    // The list as last read (owned by the manager; empty before the first BeginUse).
    virtual MVUniverseInfoList* GetUniverseList() = 0;
    // Opens the universe at index of the list; the caller deletes it. Null outside
    // the list or when its database cannot be opened.
    virtual MVUniverse* OpenUniverse(int index, MVBusClient* client) = 0;
    // The entry of the list with that identifier, null when the user has none.
    virtual MVUniverseInfo* GetUniverseInfo(const MVUniqueUniverseID& id) = 0;
};
