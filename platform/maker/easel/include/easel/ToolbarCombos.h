// The combo controls of the framework's toolbars (zoom, fonts, sizes, drill depth and
// line style), the commands that stand for them on a toolbar, and the toolbar
// manager. A command forwards each call to the combo control behind it; the
// forwarding members are the header's, so that whoever builds against it carries them.
#pragma once

#include <easel/ContextMenu.h>
#include <plinth/MVBaseObject.h>
#include <plinth/MVCollections.h>
#include <plinth/MVString.h>
#include <plinth/MVTypes.h>

#include <cstdint>
#include <string>
#include <vector>

enum MVBorderLineType {
    MV_LINE_NONE = 0,
    MV_LINE_THIN = 1,
    MV_LINE_MEDIUM = 2,
    MV_LINE_THICK = 3,
    MV_LINE_DOUBLE = 4,
    MV_LINE_DOTTED = 5,
    MV_LINE_DASHED = 6
};

// A combo holding a list of texts with one selected entry (or none).
class CGUIListComboBox {
public:
    CGUIListComboBox() = default;
    virtual ~CGUIListComboBox();

    // FALSE when there is no such entry; the selection is then unchanged.
    MVBool Select(int index);
    MVBool Select(const MVString& text);
    // The selected index, -1 when none.
    int GetSelected() const;
    // FALSE (and text unchanged) when nothing is selected.
    MVBool GetSelected(MVString& text) const;
    void DeselectAll();
    int GetCount() const;
    int GetSelectedCount() const;
    // Sorts the entries by text; the selection follows its entry, and later
    // additions without an index keep the order.
    void Sort();
    MVBool IsSorted() const;
    // The index of the last entry added (-1 when nothing was added).
    int AddItem(const MVArrayMVString& texts);
    int AddItem(const MVString& text);
    // At index (0 to the count); -1 when the index is outside.
    int AddItem(const MVString& text, int index);
    MVBool DeleteItem(const MVString& text);
    MVBool DeleteItem(int index);
    void DeleteAllItems();
    // The text at index; FALSE outside the list.
    MVBool FindItem(int index, MVString& text) const;
    // The index of the first entry with that text, -1 when none.
    int FindItem(const MVString& text) const;
    MVBool SetItemData(int index, intptr_t data);
    intptr_t GetItemData(int index) const;
    MVBool SetItemText(int index, const MVString& text);

private:
    struct Entry {
        std::string text;
        intptr_t data = 0;
    };
    std::vector<Entry> m_entries;
    int m_selected = -1;
    bool m_sorted = false;
};

class CGUISizesComboBox : public CGUIListComboBox {};
class CGUIDrillDepthComboBox : public CGUIListComboBox {};

// The zoom combo: its offered percentages, the range a typed value must fall in, and
// the current zoom (100 at first).
class CGUIZoomComboBox {
public:
    virtual ~CGUIZoomComboBox();
    void SetZoomValues(const MVArrayLong& values);
    const MVArrayLong& GetZoomValues() const { return m_values; }
    // FALSE when minimum is above maximum.
    MVBool SetZoomRange(long minimum, long maximum);
    // FALSE (and the zoom unchanged) outside the range.
    MVBool SetZoom(long zoom);
    long GetZoom() const;

private:
    MVArrayLong m_values;
    long m_minimum = 10;
    long m_maximum = 400;
    long m_zoom = 100;
};

// The fonts combo: the current font's name and size; a linked sizes combo shows the
// size of the font set here.
class CGUIFontsComboBox {
public:
    virtual ~CGUIFontsComboBox();
    // FALSE (and nothing changed) for an empty name or a size below 1.
    MVBool SetFont(const MVString& name, long size);
    void GetFont(MVString& name, long& size) const;
    MVString GetFontName() const;
    long GetFontSize() const;
    // The sizes combo is not owned; null unlinks.
    void LinkASizesCombo(CGUISizesComboBox* sizes);

private:
    MVString m_name;
    long m_size = 10;
    CGUISizesComboBox* m_pSizes = nullptr;
};

class CGUILineComboBox {
public:
    virtual ~CGUILineComboBox();
    void SetLineStyle(MVBorderLineType style);
    MVBorderLineType GetLineStyle() const;

private:
    MVBorderLineType m_style = MV_LINE_THIN;
};

// The toolbar commands. Each stands for one combo control (not owned); a command
// without a control answers as an empty control would.
class MVCommandForZoomComboBox {
public:
    explicit MVCommandForZoomComboBox(CGUIZoomComboBox* combo = nullptr);
    virtual ~MVCommandForZoomComboBox();
    CGUIZoomComboBox* GetComboBox() const;

    void SetZoomValues(const MVArrayLong& values) { if (CGUIZoomComboBox* c = GetComboBox()) c->SetZoomValues(values); }
    MVBool SetZoomRange(long minimum, long maximum) { CGUIZoomComboBox* c = GetComboBox(); return c ? c->SetZoomRange(minimum, maximum) : FALSE; }
    MVBool SetZoom(long zoom) { CGUIZoomComboBox* c = GetComboBox(); return c ? c->SetZoom(zoom) : FALSE; }
    long GetZoom() const { CGUIZoomComboBox* c = GetComboBox(); return c ? c->GetZoom() : 0; }

private:
    CGUIZoomComboBox* m_pCombo;
};

class MVCommandForFontsComboBox {
public:
    explicit MVCommandForFontsComboBox(CGUIFontsComboBox* combo = nullptr);
    virtual ~MVCommandForFontsComboBox();
    CGUIFontsComboBox* GetComboBox() const;

    MVBool SetFont(const MVString& name, long size) { CGUIFontsComboBox* c = GetComboBox(); return c ? c->SetFont(name, size) : FALSE; }
    void GetFont(MVString& name, long& size) const { if (CGUIFontsComboBox* c = GetComboBox()) c->GetFont(name, size); }
    MVString GetFontName() const { CGUIFontsComboBox* c = GetComboBox(); return c ? c->GetFontName() : MVString(); }
    long GetFontSize() const { CGUIFontsComboBox* c = GetComboBox(); return c ? c->GetFontSize() : 0; }
    void LinkASizesCombo(CGUISizesComboBox* sizes) { if (CGUIFontsComboBox* c = GetComboBox()) c->LinkASizesCombo(sizes); }

private:
    CGUIFontsComboBox* m_pCombo;
};

// The sizes and drill-depth commands forward the same list operations, each as a
// member of its own class.
#define MV_LIST_COMBO_COMMAND_MEMBERS(Combo)                                                               \
    MVBool Select(int index) { Combo* c = GetComboBox(); return c ? c->Select(index) : FALSE; }             \
    MVBool Select(const MVString& text) { Combo* c = GetComboBox(); return c ? c->Select(text) : FALSE; }   \
    int GetSelected() const { Combo* c = GetComboBox(); return c ? c->GetSelected() : -1; }                 \
    MVBool GetSelected(MVString& text) const { Combo* c = GetComboBox(); return c ? c->GetSelected(text) : FALSE; } \
    void DeselectAll() { if (Combo* c = GetComboBox()) c->DeselectAll(); }                                   \
    int GetCount() const { Combo* c = GetComboBox(); return c ? c->GetCount() : 0; }                         \
    int GetSelectedCount() const { Combo* c = GetComboBox(); return c ? c->GetSelectedCount() : 0; }         \
    void Sort() { if (Combo* c = GetComboBox()) c->Sort(); }                                                 \
    MVBool IsSorted() const { Combo* c = GetComboBox(); return c ? c->IsSorted() : FALSE; }                  \
    int AddItem(const MVArrayMVString& texts) { Combo* c = GetComboBox(); return c ? c->AddItem(texts) : -1; } \
    int AddItem(const MVString& text) { Combo* c = GetComboBox(); return c ? c->AddItem(text) : -1; }         \
    int AddItem(const MVString& text, int index) { Combo* c = GetComboBox(); return c ? c->AddItem(text, index) : -1; } \
    MVBool DeleteItem(const MVString& text) { Combo* c = GetComboBox(); return c ? c->DeleteItem(text) : FALSE; } \
    MVBool DeleteItem(int index) { Combo* c = GetComboBox(); return c ? c->DeleteItem(index) : FALSE; }      \
    void DeleteAllItems() { if (Combo* c = GetComboBox()) c->DeleteAllItems(); }                             \
    MVBool FindItem(int index, MVString& text) const { Combo* c = GetComboBox(); return c ? c->FindItem(index, text) : FALSE; } \
    int FindItem(const MVString& text) const { Combo* c = GetComboBox(); return c ? c->FindItem(text) : -1; } \
    MVBool SetItemData(int index, intptr_t data) { Combo* c = GetComboBox(); return c ? c->SetItemData(index, data) : FALSE; } \
    intptr_t GetItemData(int index) const { Combo* c = GetComboBox(); return c ? c->GetItemData(index) : 0; } \
    MVBool SetItemText(int index, const MVString& text) { Combo* c = GetComboBox(); return c ? c->SetItemText(index, text) : FALSE; }

class MVCommandForSizesComboBox {
public:
    explicit MVCommandForSizesComboBox(CGUISizesComboBox* combo = nullptr);
    virtual ~MVCommandForSizesComboBox();
    CGUISizesComboBox* GetComboBox() const;
    MV_LIST_COMBO_COMMAND_MEMBERS(CGUISizesComboBox)

private:
    CGUISizesComboBox* m_pCombo;
};

class MVCommandForDrillDepthComboBox {
public:
    explicit MVCommandForDrillDepthComboBox(CGUIDrillDepthComboBox* combo = nullptr);
    virtual ~MVCommandForDrillDepthComboBox();
    CGUIDrillDepthComboBox* GetComboBox() const;
    MV_LIST_COMBO_COMMAND_MEMBERS(CGUIDrillDepthComboBox)

private:
    CGUIDrillDepthComboBox* m_pCombo;
};

class MVCommandForLineComboBox {
public:
    explicit MVCommandForLineComboBox(CGUILineComboBox* combo = nullptr);
    virtual ~MVCommandForLineComboBox();
    CGUILineComboBox* GetComboBox() const;

    void SetLineStyle(MVBorderLineType style) { if (CGUILineComboBox* c = GetComboBox()) c->SetLineStyle(style); }
    MVBorderLineType GetLineStyle() const { CGUILineComboBox* c = GetComboBox(); return c ? c->GetLineStyle() : MV_LINE_NONE; }

private:
    CGUILineComboBox* m_pCombo;
};

// The application's toolbars by name (pointers not owned) and the context menu the
// toolbars share.
class MVToolBarManager : public MVBaseObject {
public:
    MVToolBarManager();
    ~MVToolBarManager() override;

    MVDictionary& GetToolBarsDictionnary() { return m_toolbars; }
    MVContextMenu* GetContextualMenu() { return &m_contextMenu; }

private:
    MVDictionary m_toolbars;
    MVContextMenu m_contextMenu;
};
