// The toolbar combo controls, the commands that hold them and the toolbar manager.
#include <easel/Modifier.h>
#include <easel/ToolbarCombos.h>

#include <algorithm>

CGUIListComboBox::~CGUIListComboBox() = default;

MVBool CGUIListComboBox::Select(int index)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    m_selected = index;
    return TRUE;
}

MVBool CGUIListComboBox::Select(const MVString& text)
{
    return Select(FindItem(text));
}

int CGUIListComboBox::GetSelected() const
{
    return m_selected;
}

MVBool CGUIListComboBox::GetSelected(MVString& text) const
{
    return FindItem(m_selected, text);
}

void CGUIListComboBox::DeselectAll()
{
    m_selected = -1;
}

int CGUIListComboBox::GetCount() const
{
    return (int)m_entries.size();
}

int CGUIListComboBox::GetSelectedCount() const
{
    return m_selected < 0 ? 0 : 1;
}

void CGUIListComboBox::Sort()
{
    // The selection follows its own entry, even among entries of the same text.
    std::vector<size_t> order(m_entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return m_entries[a].text < m_entries[b].text; });
    std::vector<Entry> sorted;
    sorted.reserve(order.size());
    int selected = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        if ((int)order[i] == m_selected)
            selected = (int)i;
        sorted.push_back(m_entries[order[i]]);
    }
    m_entries = std::move(sorted);
    m_selected = selected;
    m_sorted = true;
}

MVBool CGUIListComboBox::IsSorted() const
{
    return m_sorted ? TRUE : FALSE;
}

int CGUIListComboBox::AddItem(const MVArrayMVString& texts)
{
    int last = -1;
    for (int i = 0; i < texts.GetSize(); ++i)
        last = AddItem(texts.GetAt(i));
    return last;
}

int CGUIListComboBox::AddItem(const MVString& text)
{
    int index = GetCount();
    if (m_sorted) {
        auto at = std::upper_bound(m_entries.begin(), m_entries.end(), text.str(),
                                   [](const std::string& t, const Entry& e) { return t < e.text; });
        index = (int)(at - m_entries.begin());
    }
    bool keepSorted = m_sorted;
    int added = AddItem(text, index);
    m_sorted = keepSorted;
    return added;
}

int CGUIListComboBox::AddItem(const MVString& text, int index)
{
    if (index < 0 || index > GetCount())
        return -1;
    m_entries.insert(m_entries.begin() + index, Entry{text.str(), 0});
    if (m_selected >= index)
        ++m_selected;
    m_sorted = false;
    return index;
}

MVBool CGUIListComboBox::DeleteItem(const MVString& text)
{
    return DeleteItem(FindItem(text));
}

MVBool CGUIListComboBox::DeleteItem(int index)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    m_entries.erase(m_entries.begin() + index);
    if (m_selected == index)
        m_selected = -1;
    else if (m_selected > index)
        --m_selected;
    return TRUE;
}

void CGUIListComboBox::DeleteAllItems()
{
    m_entries.clear();
    m_selected = -1;
}

MVBool CGUIListComboBox::FindItem(int index, MVString& text) const
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    text = MVString(m_entries[(size_t)index].text);
    return TRUE;
}

int CGUIListComboBox::FindItem(const MVString& text) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].text == text.str())
            return (int)i;
    return -1;
}

MVBool CGUIListComboBox::SetItemData(int index, intptr_t data)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    m_entries[(size_t)index].data = data;
    return TRUE;
}

intptr_t CGUIListComboBox::GetItemData(int index) const
{
    return index < 0 || index >= GetCount() ? 0 : m_entries[(size_t)index].data;
}

MVBool CGUIListComboBox::SetItemText(int index, const MVString& text)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    m_entries[(size_t)index].text = text.str();
    m_sorted = false;
    return TRUE;
}

CGUIZoomComboBox::~CGUIZoomComboBox() = default;

void CGUIZoomComboBox::SetZoomValues(const MVArrayLong& values)
{
    m_values = values;
}

MVBool CGUIZoomComboBox::SetZoomRange(long minimum, long maximum)
{
    if (minimum > maximum)
        return FALSE;
    m_minimum = minimum;
    m_maximum = maximum;
    m_zoom = std::clamp(m_zoom, m_minimum, m_maximum);
    return TRUE;
}

MVBool CGUIZoomComboBox::SetZoom(long zoom)
{
    if (zoom < m_minimum || zoom > m_maximum)
        return FALSE;
    m_zoom = zoom;
    return TRUE;
}

long CGUIZoomComboBox::GetZoom() const
{
    return m_zoom;
}

CGUIFontsComboBox::~CGUIFontsComboBox() = default;

MVBool CGUIFontsComboBox::SetFont(const MVString& name, long size)
{
    if (name.IsEmpty() || size < 1)
        return FALSE;
    m_name = name;
    m_size = size;
    // The linked sizes show this size, or none when they do not offer it.
    if (m_pSizes && !m_pSizes->Select(MVString(std::to_string(size))))
        m_pSizes->DeselectAll();
    return TRUE;
}

void CGUIFontsComboBox::GetFont(MVString& name, long& size) const
{
    name = m_name;
    size = m_size;
}

MVString CGUIFontsComboBox::GetFontName() const
{
    return m_name;
}

long CGUIFontsComboBox::GetFontSize() const
{
    return m_size;
}

void CGUIFontsComboBox::LinkASizesCombo(CGUISizesComboBox* sizes)
{
    m_pSizes = sizes;
}

CGUILineComboBox::~CGUILineComboBox() = default;

void CGUILineComboBox::SetLineStyle(MVBorderLineType style)
{
    m_style = style;
}

MVBorderLineType CGUILineComboBox::GetLineStyle() const
{
    return m_style;
}

MVCommandForZoomComboBox::MVCommandForZoomComboBox(CGUIZoomComboBox* combo) : m_pCombo(combo) {}
MVCommandForZoomComboBox::~MVCommandForZoomComboBox() = default;
CGUIZoomComboBox* MVCommandForZoomComboBox::GetComboBox() const { return m_pCombo; }

MVCommandForFontsComboBox::MVCommandForFontsComboBox(CGUIFontsComboBox* combo) : m_pCombo(combo) {}
MVCommandForFontsComboBox::~MVCommandForFontsComboBox() = default;
CGUIFontsComboBox* MVCommandForFontsComboBox::GetComboBox() const { return m_pCombo; }

MVCommandForSizesComboBox::MVCommandForSizesComboBox(CGUISizesComboBox* combo) : m_pCombo(combo) {}
MVCommandForSizesComboBox::~MVCommandForSizesComboBox() = default;
CGUISizesComboBox* MVCommandForSizesComboBox::GetComboBox() const { return m_pCombo; }

MVCommandForDrillDepthComboBox::MVCommandForDrillDepthComboBox(CGUIDrillDepthComboBox* combo) : m_pCombo(combo) {}
MVCommandForDrillDepthComboBox::~MVCommandForDrillDepthComboBox() = default;
CGUIDrillDepthComboBox* MVCommandForDrillDepthComboBox::GetComboBox() const { return m_pCombo; }

MVCommandForLineComboBox::MVCommandForLineComboBox(CGUILineComboBox* combo) : m_pCombo(combo) {}
MVCommandForLineComboBox::~MVCommandForLineComboBox() = default;
CGUILineComboBox* MVCommandForLineComboBox::GetComboBox() const { return m_pCombo; }

MVToolBarManager::MVToolBarManager() : MVBaseObject(1) {}
MVToolBarManager::~MVToolBarManager() = default;

MVModifier::MVModifier(long keys) : MVBaseObject(1), m_lKeys(keys) {}
MVModifier::~MVModifier() = default;
