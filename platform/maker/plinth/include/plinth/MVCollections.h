// The maker's collections: string and pointer lists walked by position, arrays of
// strings, shorts, longs, unsigned longs and pointers, and a string-keyed
// dictionary of pointers walked by position. Pointer collections never own what
// they point to.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVString.h>

#include <map>
#include <vector>

// A doubly linked list walked by MVPosition (a node handle, null past the end).
template <typename T>
class MVListOf {
public:
    MVListOf() = default;
    MVListOf(const MVListOf& other) { for (Node* n = other.m_head; n; n = n->next) AddTail(n->value); }
    MVListOf& operator=(const MVListOf& other)
    {
        if (this != &other) {
            RemoveAll();
            for (Node* n = other.m_head; n; n = n->next) AddTail(n->value);
        }
        return *this;
    }
    ~MVListOf() { RemoveAll(); }

    int GetCount() const { return m_count; }
    MVBool IsEmpty() const { return m_count == 0; }

    MVPosition AddHead(const T& v)
    {
        Node* n = new Node{v, nullptr, m_head};
        if (m_head) m_head->prev = n; else m_tail = n;
        m_head = n;
        ++m_count;
        return ToPos(n);
    }
    MVPosition AddTail(const T& v)
    {
        Node* n = new Node{v, m_tail, nullptr};
        if (m_tail) m_tail->next = n; else m_head = n;
        m_tail = n;
        ++m_count;
        return ToPos(n);
    }
    void RemoveAll()
    {
        while (m_head) { Node* n = m_head->next; delete m_head; m_head = n; }
        m_tail = nullptr;
        m_count = 0;
    }

    MVPosition GetHeadPosition() const { return ToPos(m_head); }
    MVPosition GetTailPosition() const { return ToPos(m_tail); }

    // Element at pos; pos moves to the next node (null after the last).
    T& GetNext(MVPosition& pos) { Node* n = FromPos(pos); pos = ToPos(n->next); return n->value; }
    const T& GetNext(MVPosition& pos) const { Node* n = FromPos(pos); pos = ToPos(n->next); return n->value; }
    T& GetPrev(MVPosition& pos) { Node* n = FromPos(pos); pos = ToPos(n->prev); return n->value; }
    T& GetAt(MVPosition pos) { return FromPos(pos)->value; }
    const T& GetAt(MVPosition pos) const { return FromPos(pos)->value; }
    T& GetHead() { return m_head->value; }
    T& GetTail() { return m_tail->value; }

    void RemoveAt(MVPosition pos)
    {
        Node* n = FromPos(pos);
        if (n->prev) n->prev->next = n->next; else m_head = n->next;
        if (n->next) n->next->prev = n->prev; else m_tail = n->prev;
        delete n;
        --m_count;
    }
    MVPosition Find(const T& v) const
    {
        for (Node* n = m_head; n; n = n->next)
            if (n->value == v) return ToPos(n);
        return nullptr;
    }
    MVPosition FindIndex(int index) const
    {
        if (index < 0 || index >= m_count) return nullptr;
        Node* n = m_head;
        while (index--) n = n->next;
        return ToPos(n);
    }

private:
    struct Node {
        T value;
        Node* prev;
        Node* next;
    };
    static MVPosition ToPos(Node* n) { return reinterpret_cast<MVPosition>(n); }
    static Node* FromPos(MVPosition p) { return reinterpret_cast<Node*>(p); }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
};

class MVListMVString : public MVListOf<MVString> {};
class MVObList : public MVListOf<void*> {};
typedef MVObList MVPtrList;

// A growable array with bounds-checked access (GetAt outside the array gives a
// default value, SetAtGrow grows it).
template <typename T>
class MVArrayOf {
public:
    int GetSize() const { return (int)m_items.size(); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    MVBool IsEmpty() const { return m_items.empty(); }
    void SetSize(int n) { m_items.resize(n > 0 ? (size_t)n : 0); }

    int Add(const T& v) { m_items.push_back(v); return GetSize() - 1; }
    T GetAt(int i) const { return (i >= 0 && i < GetSize()) ? m_items[(size_t)i] : T(); }
    MVBool SetAt(int i, const T& v)
    {
        if (i < 0 || i >= GetSize()) return FALSE;
        m_items[(size_t)i] = v;
        return TRUE;
    }
    void SetAtGrow(int i, const T& v)
    {
        if (i < 0) return;
        if (i >= GetSize()) SetSize(i + 1);
        m_items[(size_t)i] = v;
    }
    MVBool InsertAt(int i, const T& v)
    {
        if (i < 0 || i > GetSize()) return FALSE;
        m_items.insert(m_items.begin() + i, v);
        return TRUE;
    }
    MVBool RemoveAt(int i)
    {
        if (i < 0 || i >= GetSize()) return FALSE;
        m_items.erase(m_items.begin() + i);
        return TRUE;
    }
    void RemoveAll() { m_items.clear(); }
    // Checked element access for in-place changes; the index must be valid.
    T& ElementAt(int i) { return m_items.at((size_t)i); }
    const T& operator[](int i) const { return m_items.at((size_t)i); }
    T& operator[](int i) { return m_items.at((size_t)i); }

private:
    std::vector<T> m_items;
};

class MVArrayMVString : public MVArrayOf<MVString> {};
class MVArrayShort : public MVArrayOf<short> {};
class MVArrayLong : public MVArrayOf<long> {};
class MVArrayULong : public MVArrayOf<unsigned long> {};
class MVArrayLPVoid : public MVArrayOf<void*> {};

// Walks an array: the postfix ++ returns the current element and advances.
template <typename A, typename T>
class MVIterArrayOf {
public:
    explicit MVIterArrayOf(const A& array) : m_array(array), m_pos(0) {}
    MVBool More() const { return m_pos < m_array.GetSize(); }
    T operator++(int) { return More() ? m_array.GetAt(m_pos++) : T(); }
    void Reset() { m_pos = 0; }

private:
    const A& m_array;
    int m_pos;
};

typedef MVIterArrayOf<MVArrayULong, unsigned long> MVIterArrayULong;
typedef MVIterArrayOf<MVArrayLPVoid, void*> MVIterArrayLPVoid;

// The maker's first-level objects, known to the foundation only by pointer.
class MVFirst;
class MVArrayLPMVFirst : public MVArrayOf<MVFirst*> {};
typedef MVIterArrayOf<MVArrayLPMVFirst, MVFirst*> MVIterArrayLPMVFirst;

// A dictionary from text to pointer, in key order, walked by position.
class MVMapStringToPtr {
public:
    int GetCount() const { return (int)m_map.size(); }
    MVBool IsEmpty() const { return m_map.empty(); }
    void SetAt(const MVString& key, void* value) { m_map[key.str()] = value; }
    MVBool Lookup(const MVString& key, void*& value) const;
    MVBool RemoveKey(const MVString& key) { return m_map.erase(key.str()) ? TRUE : FALSE; }
    void RemoveAll() { m_map.clear(); }

    MVPosition GetStartPosition() const;
    // Key and value at pos; pos moves to the next entry (null after the last).
    void GetNextAssoc(MVPosition& pos, MVString& key, void*& value) const;

private:
    std::map<std::string, void*> m_map;
};
typedef MVMapStringToPtr MVDictionary;
