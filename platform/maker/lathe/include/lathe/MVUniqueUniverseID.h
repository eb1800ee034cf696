// MVUniqueUniverseID, what designates one universe of the repository: its domain's
// number (0 for a personal universe) and the universe's own number. Queries keep it
// in their files through the archive operators.
#pragma once

#include <plinth/MVArchive.h>
#include <win32/types.h>

class MVUniqueUniverseID {
public:
    MVUniqueUniverseID() = default;
    MVUniqueUniverseID(LONG domain, LONG universe) : m_lDomain(domain), m_lUniverse(universe) {}

    // 1 when the identifier designates a universe, else 0.
    int IsValid() const { return m_lUniverse > 0 && m_lDomain >= 0 ? 1 : 0; }
    LONG GetDomainNumber() const { return m_lDomain; }
    LONG GetUniverseNumber() const { return m_lUniverse; }
    void Empty() { m_lDomain = m_lUniverse = 0; }

    bool operator==(const MVUniqueUniverseID& o) const {
        return m_lDomain == o.m_lDomain && m_lUniverse == o.m_lUniverse;
    }
    bool operator!=(const MVUniqueUniverseID& o) const { return !(*this == o); }

private:
    LONG m_lDomain = 0;
    LONG m_lUniverse = 0;
};

// Two 32-bit numbers, domain then universe. A read that fails leaves the identifier
// empty (not valid) and the archive failed.
MVArchiveOut& operator<<(MVArchiveOut& ar, const MVUniqueUniverseID& id);
MVArchiveIn& operator>>(MVArchiveIn& ar, MVUniqueUniverseID& id);
