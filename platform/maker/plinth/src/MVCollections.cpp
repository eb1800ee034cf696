// The string-keyed dictionary's look-up and walk.
#include <plinth/MVCollections.h>

MVBool MVMapStringToPtr::Lookup(const MVString& key, void*& value) const
{
    auto it = m_map.find(key.str());
    if (it == m_map.end()) return FALSE;
    value = it->second;
    return TRUE;
}

// A position is the address of an entry; the entry's key finds it back.
MVPosition MVMapStringToPtr::GetStartPosition() const
{
    return m_map.empty() ? nullptr : (MVPosition)(const void*)&*m_map.begin();
}

void MVMapStringToPtr::GetNextAssoc(MVPosition& pos, MVString& key, void*& value) const
{
    if (!pos) return;
    const auto* entry = reinterpret_cast<const std::pair<const std::string, void*>*>(pos);
    auto it = m_map.find(entry->first);
    if (it == m_map.end()) {  // the entry was removed while walking
        pos = nullptr;
        return;
    }
    key = MVString(it->first);
    value = it->second;
    ++it;
    pos = it == m_map.end() ? nullptr : (MVPosition)(const void*)&*it;
}
