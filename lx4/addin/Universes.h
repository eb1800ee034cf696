// The universe cache entry of LXManager and the universe look-ups that need no
// manager: the header fields of a previous-version request and a universe by key.
// The cache operations themselves are members of LXManager (Manager.h).
#pragma once

#include <lathe/MVUniqueUniverseID.h>
#include <plinth/MVBaseObject.h>
#include <plinth/MVString.h>

class MVBusClient;
class MVFileDescriptor;
class MVUniverse;
class MVUniverseInfo;

// One universe of the logged-in user as the cache keeps it.
class LXUniverseEntry : public MVBaseObject {
public:
    explicit LXUniverseEntry(const MVUniverseInfo& info);
    ~LXUniverseEntry() override = default;

    MVString m_domain;       // "." for a personal universe
    MVString m_longName;     // the name shown in lists
    MVString m_universeName; // the folder name
    MVUniqueUniverseID m_id;
    int m_state = 0;         // 0 to 5
    MVString m_description;
};

// The machine setting naming the user whose refreshes need no repository mode.
MVString LXGetUnrestrictedRefreshUser();

// The universe key (the field tagged "$") and the title (tagged '"') of a request
// file of the previous version; a field that is missing or empty leaves its string
// as it was. 1 after reading, 0 without a file or when it cannot be read.
int ReadRequestHeader(MVFileDescriptor* file, MVString& universeKey, MVString& title);

// The universe whose name matches key among the user's universes, opened (the caller
// deletes it), and its identifier: 1, or 0 when none or it cannot be opened.
int FindUniverseByKey(MVBusClient* client, const MVString& key, MVUniverse*& universe, MVUniqueUniverseID& id);
