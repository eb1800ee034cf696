// The user's universe manager and the universes it opens, over the system store and
// the universes' SQLite databases.
#pragma once

#include <lathe/MVUserUniverseManager.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace server {

// Holds one user's universe list and use count, and produces Universe objects that carry their own
// info, items and data path. The list is loaded by the outermost BeginUse, or by the first
// GetUniverseInfo if nothing was loaded before, and OpenUniverse works by index into it.
class UniverseManager : public MVUserUniverseManager {
public:
    explicit UniverseManager(std::int64_t userId) : m_userId(userId) {}

    MVSuccess Attach(MVBusClient* client) override;
    MVSuccess BeginUse(MVBusClient* client) override;
    MVSuccess EndUse() override;
    // The pointer stays the same for the manager's lifetime, but a reload replaces the entries
    // behind it.
    MVUniverseInfoList* GetUniverseList() override { return &m_list; }
    MVUniverse* OpenUniverse(int index, MVBusClient* client) override;
    MVUniverseInfo* GetUniverseInfo(const MVUniqueUniverseID& id) override;

    MVBusClient* GetBusClient() const { return m_client; }
    int GetUseCount() const { return m_uses; }

private:
    void Reload();

    std::int64_t m_userId;
    MVBusClient* m_client = nullptr;
    // Nested uses: only going from 0 to 1 reloads the list.
    int m_uses = 0;
    bool m_loaded = false;
    MVUniverseInfoList m_list;
};

class Universe : public MVUniverse {
public:
    Universe(const MVUniverseInfo& info, MVString dataPath);
    ~Universe() override;

    const MVUniverseInfo& GetInfo() const override { return m_info; }
    MVArrayLong* GetItemIDs() override;
    void ReleaseItemIDs(MVArrayLong* ids) override;
    MVItemOfClass* GetItem(long id) override;
    long GetItemNumber(long id) override;
    MVString GetDataPath() const override { return m_dataPath; }

    // Takes ownership of the item. Its id must be new to this universe, as m_items has one slot
    // per id.
    void AddItem(MVItemOfClass* item) { m_items[item->GetID()] = item; m_order.push_back(item->GetID()); }
    // Identifier arrays handed out and not yet given back.
    int OutstandingIDArrays() const { return (int)m_outstanding.size(); }

private:
    MVUniverseInfo m_info;
    MVString m_dataPath;
    std::map<long, MVItemOfClass*> m_items; // owned
    // Keeps the order of adding, which the map loses by sorting on id.
    std::vector<long> m_order;
    std::vector<MVArrayLong*> m_outstanding;
};

} // namespace server
