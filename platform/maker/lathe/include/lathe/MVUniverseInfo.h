// What the universe library tells about a universe without opening it
// (MVUniverseInfo), and the list of them a user's universe manager hands out.
#pragma once

#include <lathe/MVUniqueUniverseID.h>

#include <plinth/MVBaseObject.h>
#include <plinth/MVString.h>

#include <vector>

class MVUniverseInfo : public MVBaseObject {
public:
    MVUniverseInfo() : MVBaseObject(1) {}
    MVUniverseInfo(const MVUniqueUniverseID& id, const MVString& domain, const MVString& universe,
                   const MVString& longName, const MVString& description, int state)
        : MVBaseObject(1), m_id(id), m_domain(domain), m_universe(universe), m_longName(longName),
          m_description(description), m_state(state) {}

    const MVUniqueUniverseID& GetUniqueID() const { return m_id; }
    // The domain's name, "." for a personal universe.
    const MVString& GetDomainName() const { return m_domain; }
    // The universe's folder name, and the name shown in lists.
    const MVString& GetUniverseName() const { return m_universe; }
    const MVString& GetLongName() const { return m_longName; }
    const MVString& GetDescription() const { return m_description; }
    // 0 to 5.
    int GetState() const { return m_state; }
    MVBool IsPersonal() const { return m_domain == "." ? TRUE : FALSE; }

private:
    MVUniqueUniverseID m_id;
    MVString m_domain;
    MVString m_universe;
    MVString m_longName;
    MVString m_description;
    int m_state = 0;
};

class MVUniverseInfoList {
public:
    MVUniverseInfoList() = default;
    MVUniverseInfoList(const MVUniverseInfoList&) = delete;
    MVUniverseInfoList& operator=(const MVUniverseInfoList&) = delete;
    ~MVUniverseInfoList();

    int GetSize() const { return (int)m_items.size(); }
    int GetCount() const { return GetSize(); }
    // The entry at index (owned by the list), null outside the list.
    MVUniverseInfo* GetAt(int index) const;
    // TRUE when the entry at index has the key: the universe's name, without regard
    // to case (as the folder it names).
    MVBool MatchAt(int index, const MVString& key) const;
    // The entry's identifier; an empty one outside the list.
    MVUniqueUniverseID GetUniqueIDAt(int index) const;

    // Takes ownership.
    void Add(MVUniverseInfo* info);
    void RemoveAll();

private:
    std::vector<MVUniverseInfo*> m_items;
};
