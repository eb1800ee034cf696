// The user's universes from the system store; an opened universe carries its items
// and the path of its database, which must open read-only.
#include "UniverseManager.h"

#include "SystemStore.h"

#include <server/Home.h>

#include <algorithm>
#include <cstdio>

namespace server {

namespace {

// Lists a user's universes from the system store and opens them as objects holding their items and
// data path. BeginUse loads the list on the outermost use, and OpenUniverse takes an index into
// that list and reads the universe's record and items anew. Failures come back as null or a failed
// result, with exceptions from the store caught before they reach the caller. An opened Universe
// owns its items and tracks the id arrays it hands out.
MVItemKind ToKind(ItemKind k) {
    switch (k) {
    case ItemKind::Class: return MVItemClass;
    case ItemKind::Dimension: return MVItemDimension;
    case ItemKind::Measure: return MVItemMeasure;
    case ItemKind::Detail: return MVItemDetail;
    }
    return MVItemClass;
}

} // namespace

MVSuccess UniverseManager::Attach(MVBusClient* client) {
    if (!client)
        return MVSuccess::Failed();
    m_client = client;
    return MVSuccess::Ok();
}

void UniverseManager::Reload() {
    m_list.RemoveAll();
    SystemStore store;
    // An entry that cannot be allocated is left out (Add ignores null).
    for (const UniverseRecord& u : store.universesFor(m_userId))
        m_list.Add(new MVUniverseInfo(MVUniqueUniverseID(static_cast<LONG>(u.domainId), static_cast<LONG>(u.id)),
                                      u.domain, u.name, u.longName, u.description, u.state));
    m_loaded = true;
}

MVSuccess UniverseManager::BeginUse(MVBusClient* client) {
    // Only fills an empty slot; a client already attached stays, whereas Attach replaces it.
    if (client && !m_client)
        m_client = client;
    // The outermost use reads the list afresh: rights to universes may have changed.
    if (m_uses == 0) {
        try {
            Reload();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "universes: cannot read the universe list: %s\n", e.what());
            // The count has not been raised yet, so a failed BeginUse needs no matching EndUse.
            return MVSuccess::Failed();
        }
    }
    ++m_uses;
    return MVSuccess::Ok();
}

MVSuccess UniverseManager::EndUse() {
    // An unmatched EndUse fails here instead of driving the count to -1, which would make the next
    // BeginUse skip its reload.
    if (m_uses == 0)
        return MVSuccess::Failed();
    --m_uses;
    return MVSuccess::Ok();
}

MVUniverseInfo* UniverseManager::GetUniverseInfo(const MVUniqueUniverseID& id) {
    if (!id.IsValid())
        return nullptr;
    // Lets lookups work before the first BeginUse.
    if (!m_loaded) {
        try {
            Reload();
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    for (int i = 0; i < m_list.GetSize(); ++i)
        if (m_list.GetUniqueIDAt(i) == id)
            return m_list.GetAt(i);
    return nullptr;
}

MVUniverse* UniverseManager::OpenUniverse(int index, MVBusClient*) {
    MVUniverseInfo* info = m_list.GetAt(index);
    if (!info)
        return nullptr;
    try {
        SystemStore store;
        // The list may be older than the store, so a universe deleted since then gives null. The
        // data file name is also found only in this record.
        auto record = store.universe(info->GetUniqueID().GetUniverseNumber());
        if (!record)
            return nullptr;
        auto path = UniverseDataDir() / record->dataFile;
        // The universe's data are only ever read: refuse a database that does not open so.
        {
            Database probe(path, Database::Mode::ReadOnly);
            // SQLite defers reading the file after opening it; this query forces a read, so a file
            // that is no database fails here.
            probe.exec("SELECT count(*) FROM sqlite_master");
        }
        // The maker's objects live on the foundation heap, whose allocations may fail.
        std::unique_ptr<Universe> universe(new Universe(*info, MVString(path.string())));
        if (!universe)
            return nullptr;
        for (const UniverseItemRecord& r : store.items(record->id)) {
            auto* item = new MVItemOfClass;
            if (!item)
                return nullptr;
            item->Set(static_cast<long>(r.id), r.number, ToKind(r.kind), static_cast<long>(r.parentId), r.name,
                      r.expression, r.sourceTable, r.dataType, r.description);
            universe->AddItem(item);
        }
        // From here the caller owns the universe.
        return universe.release();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "universes: cannot open \"%s\": %s\n", info->GetUniverseName().GetBuffer(), e.what());
        return nullptr;
    }
}

Universe::Universe(const MVUniverseInfo& info, MVString dataPath)
    : m_info(info.GetUniqueID(), info.GetDomainName(), info.GetUniverseName(), info.GetLongName(),
             info.GetDescription(), info.GetState()),
      m_dataPath(std::move(dataPath)) {}

// Also frees arrays never given back, so pointers from GetItem and GetItemIDs end with the
// universe.
Universe::~Universe() {
    for (auto& [id, item] : m_items)
        delete item;
    for (MVArrayLong* a : m_outstanding)
        delete a;
}

// Each call builds a new array in the order items were added; ReleaseItemIDs takes it back.
MVArrayLong* Universe::GetItemIDs() {
    auto* ids = new MVArrayLong;
    for (long id : m_order)
        ids->Add(id);
    m_outstanding.push_back(ids);
    return ids;
}

void Universe::ReleaseItemIDs(MVArrayLong* ids) {
    auto it = std::find(m_outstanding.begin(), m_outstanding.end(), ids);
    // A null, foreign or already released pointer is not in the list and is ignored, which
    // prevents a double delete.
    if (it == m_outstanding.end())
        return;
    m_outstanding.erase(it);
    delete ids;
}

MVItemOfClass* Universe::GetItem(long id) {
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

long Universe::GetItemNumber(long id) {
    MVItemOfClass* item = GetItem(id);
    return item ? item->GetNumber() : -1;
}

} // namespace server
