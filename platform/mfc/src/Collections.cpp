// CMapPtrToPtr. Positions are the map's nodes; iteration runs in key order.
#include <mfc/afx.h>

// Wraps an ordered map behind lookup and POSITION-style iteration. A caller takes GetStartPosition
// and passes it to GetNextAssoc until the position becomes null.
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)

CMapPtrToPtr::CMapPtrToPtr(int blockSize) : blockSize_(blockSize > 0 ? blockSize : 10) {}

// On a miss, value keeps whatever the caller had in it.
BOOL CMapPtrToPtr::Lookup(void* key, void*& value) const {
  auto it = map_.find(key);
  if (it == map_.end()) return FALSE;
  value = it->second;
  return TRUE;
}

POSITION CMapPtrToPtr::GetStartPosition() const {
  if (map_.empty()) return nullptr;
  return reinterpret_cast<POSITION>(const_cast<std::pair<void* const, void*>*>(&*map_.begin()));
}

// The position must be non-null and its node still in the map. A node address is no iterator, so
// the key is looked up again to find the successor. With keys 1 and 2, the first call yields 1 and
// moves to node 2; the second yields 2 and sets next to null.
void CMapPtrToPtr::GetNextAssoc(POSITION& next, void*& key, void*& value) const {
  auto* node = reinterpret_cast<std::pair<void* const, void*>*>(next);
  key = node->first;
  value = node->second;
  auto it = map_.find(key);
  ++it;
  next = it == map_.end() ? nullptr
                          : reinterpret_cast<POSITION>(const_cast<std::pair<void* const, void*>*>(&*it));
}
