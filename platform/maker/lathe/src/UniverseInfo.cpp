// The universe identifier's archive form and the universe list.
#include <lathe/MVUniverseInfo.h>

// The domain number goes first, then the universe number; operator>> reads them in that order, so
// change both together.
MVArchiveOut& operator<<(MVArchiveOut& ar, const MVUniqueUniverseID& id) {
    ar.WriteInt32(id.GetDomainNumber());
    ar.WriteInt32(id.GetUniverseNumber());
    return ar;
}

MVArchiveIn& operator>>(MVArchiveIn& ar, MVUniqueUniverseID& id) {
    int32_t domain = 0, universe = 0;
    // A short read of either number empties id, so a half-read pair never gets through.
    if (ar.ReadInt32(domain) && ar.ReadInt32(universe))
        id = MVUniqueUniverseID(domain, universe);
    else
        id.Empty();
    return ar;
}

MVUniverseInfoList::~MVUniverseInfoList() { RemoveAll(); }

MVUniverseInfo* MVUniverseInfoList::GetAt(int index) const {
    return index >= 0 && index < GetSize() ? m_items[(size_t)index] : nullptr;
}

// An empty key matches nothing, not even an entry with an empty name.
MVBool MVUniverseInfoList::MatchAt(int index, const MVString& key) const {
    MVUniverseInfo* info = GetAt(index);
    return info && !key.IsEmpty() && info->GetUniverseName().CompareNoCase(key) == 0 ? TRUE : FALSE;
}

MVUniqueUniverseID MVUniverseInfoList::GetUniqueIDAt(int index) const {
    MVUniverseInfo* info = GetAt(index);
    return info ? info->GetUniqueID() : MVUniqueUniverseID();
}

// The list takes ownership: RemoveAll deletes what is added here.
void MVUniverseInfoList::Add(MVUniverseInfo* info) {
    if (info)
        m_items.push_back(info);
}

void MVUniverseInfoList::RemoveAll() {
    for (MVUniverseInfo* i : m_items)
        delete i;
    // Drops the deleted pointers, which the destructor's RemoveAll would otherwise delete again.
    m_items.clear();
}
