// Lists and trees: items by handle under their parents, selection, label editing.
#include <easel/Controls.h>
#include <easel/Image.h>

#include "Text.h"

#include <algorithm>

using easel::ToMV;
using easel::ToStd;

// Keeps items in m_items by handle, while m_roots and each item's children vector hold the sibling
// order; a parent of -1 stands for the root level. Insertion and deletion must keep the map and
// these vectors in step, because the tree walks look up listed handles with at(), which throws on
// a missing one. Selection and label editing are kept as handles and fall back to -1 when their
// item goes. A selection change and a finished label edit are stored first and then announced
// through SendNotification.
MVItemControl::MVItemControl(MVControlHost* host, unsigned short id, MVControlKind kind, const std::string& text)
    : MVControl(host, id, kind, text), m_flat(kind == MVControlKind::List)
{
}

MVListControl::MVListControl(MVControlHost* host, unsigned short id, const std::string& text)
    : MVItemControl(host, id, MVControlKind::List, text)
{
}

MVTreeControl::MVTreeControl(MVControlHost* host, unsigned short id, const std::string& text)
    : MVItemControl(host, id, MVControlKind::Tree, text)
{
}

void MVItemControl::SetImageList(MVImageList* images) { m_imageList = images; }

// An index of -1 means no image and is the lowest value accepted.
bool MVItemControl::ValidImage(int image) const
{
    if (image < -1)
        return false;
    // Without a list the index is kept for the list given later.
    return image == -1 || !m_imageList || image < m_imageList->GetImageCount();
}

// The handle counter runs on, so a handle from before the clear does not come back as that of a
// new item. The lost selection is not announced.
MVBool MVItemControl::Clear()
{
    m_items.clear();
    m_roots.clear();
    m_selected = -1;
    m_editing = -1;
    return TRUE;
}

// Expects parent to be -1 or an existing handle, since m_items[parent] would otherwise create an
// empty item for it; InsertItem checks this first. Images are tested before a handle is taken, so
// a refused insertion changes nothing and returns -1.
long MVItemControl::Insert(long parent, const MVString& text, int image, int selectedImage)
{
    if (!ValidImage(image) || !ValidImage(selectedImage))
        return -1;
    long handle = m_nextHandle++;
    Item item;
    item.text = ToStd(text);
    item.parent = parent;
    item.image = image;
    item.selectedImage = selectedImage;
    m_items[handle] = item;
    if (parent == -1)
        m_roots.push_back(handle);
    else
        m_items[parent].children.push_back(handle);
    return handle;
}

long MVItemControl::InsertRootItem(const MVString& text, int image, int selectedImage)
{
    return Insert(-1, text, image, selectedImage);
}

long MVItemControl::InsertItem(long parent, const MVString& text, int image, int selectedImage)
{
    if (m_flat || !IsItem(parent))
        return -1;
    return Insert(parent, text, image, selectedImage);
}

// Removes an item with its whole subtree, children first, and drops the selection or the edit if
// it was on one of them. The parent's child list is left alone: DeleteItem has already cut the top
// handle out of it, and the inner lists go with their items.
void MVItemControl::Erase(long item)
{
    auto it = m_items.find(item);
    if (it == m_items.end())
        return;
    std::vector<long> children = it->second.children;
    for (long c : children)
        Erase(c);
    if (m_selected == item)
        m_selected = -1;
    if (m_editing == item)
        m_editing = -1;
    m_items.erase(item);
}

MVBool MVItemControl::DeleteItem(long item)
{
    auto it = m_items.find(item);
    if (it == m_items.end())
        return FALSE;
    long parent = it->second.parent;
    std::vector<long>& siblings = parent == -1 ? m_roots : m_items[parent].children;
    // Without this step a list would keep a handle whose item is gone, and the at() lookups in
    // AllItems would throw.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    Erase(item);
    return TRUE;
}

MVBool MVItemControl::SetItemText(long item, const MVString& text)
{
    auto it = m_items.find(item);
    if (it == m_items.end())
        return FALSE;
    it->second.text = ToStd(text);
    return TRUE;
}

MVBool MVItemControl::GetItemText(long item, MVString& text) const
{
    auto it = m_items.find(item);
    if (it == m_items.end())
        return FALSE;
    text = ToMV(it->second.text);
    return TRUE;
}

// An unknown handle leaves s as constructed with no sign of failure; the form with two arguments
// reports it.
MVString MVItemControl::GetItemText(long item) const
{
    MVString s;
    GetItemText(item, s);
    return s;
}

// Both indexes are checked before either is stored, so one bad index leaves the old pair in place.
MVBool MVItemControl::SetItemImage(long item, int image, int selectedImage)
{
    auto it = m_items.find(item);
    if (it == m_items.end() || !ValidImage(image) || !ValidImage(selectedImage))
        return FALSE;
    it->second.image = image;
    it->second.selectedImage = selectedImage;
    return TRUE;
}

int MVItemControl::GetItemImage(long item) const
{
    auto it = m_items.find(item);
    return it == m_items.end() ? -1 : it->second.image;
}

int MVItemControl::GetItemSelectedImage(long item) const
{
    auto it = m_items.find(item);
    return it == m_items.end() ? -1 : it->second.selectedImage;
}

MVBool MVItemControl::SetItemData(long item, intptr_t data)
{
    auto it = m_items.find(item);
    if (it == m_items.end())
        return FALSE;
    it->second.data = data;
    return TRUE;
}

intptr_t MVItemControl::GetItemData(long item) const
{
    auto it = m_items.find(item);
    return it == m_items.end() ? 0 : it->second.data;
}

MVBool MVItemControl::SetItemState(long item, int state)
{
    auto it = m_items.find(item);
    if (it == m_items.end())
        return FALSE;
    it->second.state = state;
    return TRUE;
}

int MVItemControl::GetItemState(long item) const
{
    auto it = m_items.find(item);
    return it == m_items.end() ? 0 : it->second.state;
}

long MVItemControl::GetParentItem(long item) const
{
    auto it = m_items.find(item);
    return it == m_items.end() ? -1 : it->second.parent;
}

// Passing -1 asks for the first root, so a walk over the items can start here and go on with
// GetNextItem.
long MVItemControl::GetChildItem(long item) const
{
    if (item == -1)
        return m_roots.empty() ? -1 : m_roots.front();
    auto it = m_items.find(item);
    if (it == m_items.end() || it->second.children.empty())
        return -1;
    return it->second.children.front();
}

// Throws for an unknown handle, which is why the callers test IsItem first.
const std::vector<long>& MVItemControl::Siblings(long item) const
{
    long parent = m_items.at(item).parent;
    return parent == -1 ? m_roots : m_items.at(parent).children;
}

long MVItemControl::GetPreviousItem(long item) const
{
    if (!IsItem(item))
        return -1;
    const std::vector<long>& s = Siblings(item);
    auto it = std::find(s.begin(), s.end(), item);
    return it == s.begin() ? -1 : *(it - 1);
}

long MVItemControl::GetNextItem(long item) const
{
    if (!IsItem(item))
        return -1;
    const std::vector<long>& s = Siblings(item);
    auto it = std::find(s.begin(), s.end(), item);
    return (it == s.end() || it + 1 == s.end()) ? -1 : *(it + 1);
}

// Counts direct children only; -1 counts the roots and an unknown handle gives 0.
long MVItemControl::GetChildCount(long item) const
{
    if (item == -1)
        return (long)m_roots.size();
    auto it = m_items.find(item);
    return it == m_items.end() ? 0 : (long)it->second.children.size();
}

MVBool MVItemControl::Expand(long item, MVBool expand)
{
    auto it = m_items.find(item);
    if (it == m_items.end())
        return FALSE;
    it->second.expanded = expand != 0;
    return TRUE;
}

MVBool MVItemControl::IsExpanded(long item) const
{
    auto it = m_items.find(item);
    return it != m_items.end() && it->second.expanded;
}

// Passing -1 clears the selection and is announced like any other change. Selecting the item that
// is already selected succeeds without a notification.
MVBool MVItemControl::SelectItem(long item)
{
    if (item != -1 && !IsItem(item))
        return FALSE;
    if (item == m_selected)
        return TRUE;
    // Stored before the notification, so a handler that asks for the selection sees the new item.
    m_selected = item;
    SendNotification(1302, item);
    return TRUE;
}

// A limit of zero or less becomes 255. Switching editing off abandons an edit in progress, and the
// limit is applied when an edit ends, not to labels already there.
void MVItemControl::EnableLabelEdit(MVBool enable, int limit)
{
    m_labelEdit = enable != 0;
    m_labelLimit = limit > 0 ? limit : 255;
    if (!m_labelEdit)
        m_editing = -1;
}

// Only marks the item; the new text arrives later through UserEndLabelEdit.
MVBool MVItemControl::EditLabel(long item)
{
    if (!m_labelEdit || !IsItem(item))
        return FALSE;
    m_editing = item;
    return TRUE;
}

// Takes the text a person typed as the new label. If no edit was started, the selected item is
// renamed; with neither, the call fails and error says why.
bool MVItemControl::UserEndLabelEdit(const std::string& text, std::string& error)
{
    if (!m_labelEdit) {
        error = "labels of control " + std::to_string(m_id) + " cannot be edited";
        return false;
    }
    long item = m_editing != -1 ? m_editing : m_selected;
    if (item == -1) {
        error = "no item of control " + std::to_string(m_id) + " is being edited or selected";
        return false;
    }
    // Cleared before the notification, so that an edit which a handler starts with EditLabel is
    // not wiped on return.
    m_editing = -1;
    m_items[item].text = easel::TruncateChars(text, m_labelLimit);
    SendNotification(1308, item);
    return true;
}

// Gives the handles in tree order, each parent before its children, whether or not the parents are
// expanded.
std::vector<long> MVItemControl::AllItems() const
{
    std::vector<long> out;
    // Pushed in reverse so that the first sibling is on top of the stack: roots A and B, where A
    // has a child A1, come out as A, A1, B.
    std::vector<long> stack(m_roots.rbegin(), m_roots.rend());
    while (!stack.empty()) {
        long h = stack.back();
        stack.pop_back();
        out.push_back(h);
        const std::vector<long>& c = m_items.at(h).children;
        stack.insert(stack.end(), c.rbegin(), c.rend());
    }
    return out;
}

// In a tree, text with a backslash is a path from the root: "A\B" finds the child B of the root A.
// Other text, and any text in a flat list, is compared with whole labels in tree order. The first
// match wins and -1 means none.
long MVItemControl::FindItem(const std::string& text) const
{
    if (!m_flat && text.find('\\') != std::string::npos) {
        long parent = -1;
        size_t pos = 0;
        while (true) {
            size_t next = text.find('\\', pos);
            std::string part = text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
            const std::vector<long>& level = parent == -1 ? m_roots : m_items.at(parent).children;
            // The first sibling with this text is taken for good: with two roots named A, only the
            // children of the first are searched for the next part.
            auto it = std::find_if(level.begin(), level.end(),
                                   [&](long h) { return m_items.at(h).text == part; });
            if (it == level.end())
                return -1;
            parent = *it;
            if (next == std::string::npos)
                return parent;
            pos = next + 1;
        }
    }
    for (long h : AllItems())
        if (m_items.at(h).text == text)
            return h;
    return -1;
}

// Counts the steps up to the root level, so a root has depth 0.
int MVItemControl::Depth(long item) const
{
    int depth = 0;
    for (long p = GetParentItem(item); p != -1; p = GetParentItem(p))
        ++depth;
    return depth;
}

std::string MVItemControl::Describe() const
{
    std::string s = MVControl::Describe();
    if (m_labelEdit)
        s += " (labels editable)";
    int index = 0;
    for (long h : AllItems()) {
        const Item& it = m_items.at(h);
        // The number after # is the place in tree order, not the handle. Each level indents by two
        // spaces, so a grandchild of a root gets four.
        s += "\n    " + std::string(h == m_selected ? "> " : "  ") + std::string(2 * Depth(h), ' ') + "#" +
             std::to_string(index++) + " " + it.text;
    }
    return s;
}
