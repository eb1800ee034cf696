// The data-provider tree of a document (MVDataProviderTree, its entries MVDPTreeTab)
// and a provider's automatic-refresh settings (MVDPAutoRefresh): plain records kept
// with a document's data providers.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>
#include <wrench/MVDateTime.h>

#include <cstdint>

// Holds values for other code to act on: nothing here parses a tree, follows a pointer or starts a
// refresh. A tree object hands out its entry list by reference, and callers fill that list with
// tab objects they keep alive themselves. Each tab pairs a text with an integer wide enough to
// hold a pointer. The refresh settings stand apart from both and share no state with them.
class MVDPTreeTab : public MVBaseObject {
public:
    MVDPTreeTab() : MVBaseObject(1) {}
    ~MVDPTreeTab() override {}

    MVSuccess GetTreeData(MVString& data) const {
        data = m_treeData;
        return MVSuccess(1);
    }
    MVSuccess SetTreeData(const MVString& data) {
        m_treeData = data;
        return MVSuccess(1);
    }
    // Cannot fail: the result is a constant success, so a caller must test the value itself, which
    // is 0 until one is set.
    MVSuccess GetTreePointer(intptr_t& pointer) const {
        pointer = m_treePointer;
        return MVSuccess(1);
    }
    MVSuccess SetTreePointer(intptr_t pointer) {
        m_treePointer = pointer;
        return MVSuccess(1);
    }

private:
    MVString m_treeData;
    intptr_t m_treePointer = 0;
};

class MVDataProviderTree : public MVBaseObject {
public:
    MVDataProviderTree() : MVBaseObject(1) {}
    ~MVDataProviderTree() override {}

    // The entries (MVDPTreeTab pointers, not owned).
    MVPtrList& GetEntries() { return m_entries; }

private:
    // The tree's own node: a root object holding the node below it.
    struct TreeNode : MVBaseObject {
        // The child is a member by value, so it is built and destroyed together with its node.
        TreeNode() : MVBaseObject(1), m_child(1) {}
        MVBaseObject m_child;
    };
    MVPtrList m_entries;
    TreeNode m_tree;
};

// Each setter stores its one value unchecked and touches no other field, so callers must keep the
// combination consistent.
class MVDPAutoRefresh : public MVBaseObject {
public:
    MVDPAutoRefresh() : MVBaseObject(1) {}
    ~MVDPAutoRefresh() override {}

    void SetRefreshNow(MVBool v) { m_bRefreshNow = v; }
    void GetRefreshNow(MVBool& v) const { v = m_bRefreshNow; }
    void SetAutoRefresh(MVBool v) { m_bAutoRefresh = v; }
    void GetAutoRefresh(MVBool& v) const { v = m_bAutoRefresh; }
    void SetEveryOnce(MVBool v) { m_bEveryOnce = v; }
    void GetEveryOnce(MVBool& v) const { v = m_bEveryOnce; }
    void SetEveryTime(long v) { m_lEveryTime = v; }
    void GetEveryTime(long& v) const { v = m_lEveryTime; }
    void SetHourMinute(long v) { m_lHourMinute = v; }
    void GetHourMinute(long& v) const { v = m_lHourMinute; }
    void SetEditable(MVBool v) { m_bEditable = v; }
    void GetEditable(MVBool& v) const { v = m_bEditable; }
    void SetRefreshable(MVBool v) { m_bRefreshable = v; }
    void GetRefreshable(MVBool& v) const { v = m_bRefreshable; }
    void SetAtFrom(long v) { m_lAtFrom = v; }
    void GetAtFrom(long& v) const { v = m_lAtFrom; }

    void SetDateToRefresh(const MVDate& d) { m_date = d; }
    void GetDateToRefresh(MVDate& d) const { d = m_date; }
    void SetTimeToRefresh(const MVTime& t) { m_time = t; }
    void GetTimeToRefresh(MVTime& t) const { t = m_time; }

private:
    MVBool m_bRefreshNow = FALSE;
    MVBool m_bAutoRefresh = FALSE;
    MVBool m_bEveryOnce = FALSE;
    long m_lEveryTime = 0;
    long m_lHourMinute = 0;
    // Editable and refreshable start TRUE while the other flags start FALSE. The setters here do
    // not consult this flag, so honouring it is up to the caller.
    MVBool m_bEditable = TRUE;
    MVBool m_bRefreshable = TRUE;
    long m_lAtFrom = 0;
    // Date and time are separate fields: moving a refresh to another day through SetDateToRefresh
    // leaves the earlier time in place.
    MVDate m_date;
    MVTime m_time;
};
