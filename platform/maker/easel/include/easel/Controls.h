// The controls of a dialog or tab: one class per kind, made from the dialog's
// template when the dialog is created and handed out by the bind operations.
#pragma once

#include <plinth/MVString.h>
#include <plinth/MVTypes.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class MVControlHost;
class MVImage;
class MVImageList;

enum class MVControlKind {
    StaticText,
    PushButton,
    Radio,
    CheckBox,
    GroupBox,
    Picture,
    EditBox,
    List,
    Tree,
    ColumnList,
    ComboBox,
    Progress,
};

const char* MVControlKindName(MVControlKind kind);

// Picture display modes: 0 as it is, 3 centred, 4 stretched to the control.
enum : int { MV_IMAGE_PLAIN = 0, MV_IMAGE_CENTER = 3, MV_IMAGE_STRETCH = 4 };

class MVControl {
public:
    MVControl(MVControlHost* host, unsigned short id, MVControlKind kind, const std::string& text);
    virtual ~MVControl() = default;
    MVControl(const MVControl&) = delete;
    MVControl& operator=(const MVControl&) = delete;

    unsigned short GetId() const { return m_id; }
    MVControlKind GetKind() const { return m_kind; }
    MVControlHost* GetHost() const { return m_host; }

    // Enable (TRUE) or grey (FALSE).
    void Enable(MVBool enable) { m_enabled = enable != 0; }
    MVBool IsEnabled() const { return m_enabled; }
    void Show(MVBool show) { m_visible = show != 0; }
    void Hide() { m_visible = false; }
    MVBool IsVisible() const { return m_visible; }

    // Setting a text never notifies.
    void SetText(const MVString& text);
    MVString GetText() const;
    void GetText(MVString& text) const;
    const std::string& Text() const { return m_text; }

    void SetFocus();

    // Image of a picture or push button; null removes it. FALSE for an image that
    // did not load or a mode other than 0, 3 and 4. The control keeps its own copy.
    MVBool SetImage(const MVImage* image, int mode);
    // Bitmap and index of the image shown, bitmap 0 when none.
    unsigned short GetImageBitmap() const { return m_imageBitmap; }
    int GetImageIndex() const { return m_imageIndex; }
    int GetImageMode() const { return m_imageMode; }

    // A text describing the control's state for people (the terminal driver).
    virtual std::string Describe() const;
    // The text as people may see it.
    virtual std::string ShownText() const { return m_text; }

    // Delivers a notification to the host's handler, as the control does when the
    // user acts on it (the drivers use it).
    MVBool SendNotification(int code, long item = -1);

protected:

    MVControlHost* m_host;
    unsigned short m_id;
    MVControlKind m_kind;
    std::string m_text;
    bool m_enabled = true;
    bool m_visible = true;
    unsigned short m_imageBitmap = 0;
    int m_imageIndex = -1;
    int m_imageMode = 0;
};

class MVStaticText : public MVControl {
public:
    using MVControl::MVControl;
};

class MVPushButton : public MVControl {
public:
    using MVControl::MVControl;
};

class MVGroupBox : public MVControl {
public:
    using MVControl::MVControl;
};

class MVPicture : public MVControl {
public:
    using MVControl::MVControl;
};

class MVRadioButton : public MVControl {
public:
    MVRadioButton(MVControlHost* host, unsigned short id, const std::string& text, int group);
    // Setting the check never notifies and leaves the other radios of the group alone.
    void SetCheck(MVBool checked) { m_checked = checked != 0; }
    MVBool GetCheck() const { return m_checked; }
    // Radios of one group share this number (consecutive radios of the template).
    int GetGroup() const { return m_group; }
    std::string Describe() const override;

private:
    bool m_checked = false;
    int m_group;
};

class MVCheckBox : public MVControl {
public:
    MVCheckBox(MVControlHost* host, unsigned short id, const std::string& text);
    void SetCheck(MVBool checked) { m_checked = checked != 0; }
    MVBool GetCheck() const { return m_checked; }
    std::string Describe() const override;

private:
    bool m_checked = false;
};

class MVEditBox : public MVControl {
public:
    MVEditBox(MVControlHost* host, unsigned short id, const std::string& text);
    void SetReadOnly(MVBool readOnly) { m_readOnly = readOnly != 0; }
    MVBool IsReadOnly() const { return m_readOnly; }
    // Adds a line at the end of a multi-line box (lines end with CR LF).
    void AppendLine(const MVString& line);
    // A password box (ES_PASSWORD in its template) never shows its text.
    void SetPassword(MVBool password) { m_password = password != 0; }
    MVBool IsPassword() const { return m_password; }
    std::string ShownText() const override;
    std::string Describe() const override;

private:
    bool m_readOnly = false;
    bool m_password = false;
};

// Lists and trees: items with handles, texts, images, item data and state. A list
// holds root items only. Handles are never reused within a control, so a stale
// handle is refused rather than meeting another item.
class MVItemControl : public MVControl {
public:
    MVItemControl(MVControlHost* host, unsigned short id, MVControlKind kind, const std::string& text);

    // The image list is not owned; items keep image indexes into it.
    void SetImageList(MVImageList* images);
    MVImageList* GetImageList() const { return m_imageList; }

    // Deletes every item; the selection goes without a notification.
    MVBool Clear();
    // The new item's handle, or -1 when refused (a list refuses children; an unknown
    // parent, -1 included, is refused).
    long InsertRootItem(const MVString& text, int image = -1, int selectedImage = -1);
    long InsertItem(long parent, const MVString& text, int image = -1, int selectedImage = -1);
    MVBool DeleteItem(long item);

    MVBool SetItemText(long item, const MVString& text);
    MVBool GetItemText(long item, MVString& text) const;
    MVString GetItemText(long item) const;
    MVBool SetItemImage(long item, int image, int selectedImage = -1);
    int GetItemImage(long item) const;
    int GetItemSelectedImage(long item) const;
    MVBool SetItemData(long item, intptr_t data);
    intptr_t GetItemData(long item) const;
    MVBool SetItemState(long item, int state);
    int GetItemState(long item) const;

    // -1 for a root item or an unknown handle.
    long GetParentItem(long item) const;
    // First child of item; of the root when item is -1.
    long GetChildItem(long item) const;
    long GetPreviousItem(long item) const;
    long GetNextItem(long item) const;
    long GetChildCount(long item) const;
    long GetItemCount() const { return (long)m_items.size(); }

    MVBool Expand(long item, MVBool expand = TRUE);
    MVBool IsExpanded(long item) const;

    // Notifies the selection change (1302) when the selection really changes.
    MVBool SelectItem(long item);
    // Drops the selection without a notification.
    void ClearSelection() { m_selected = -1; }
    long GetSelectedItem() const { return m_selected; }

    void EnableLabelEdit(MVBool enable, int limit = 255);
    MVBool IsLabelEditEnabled() const { return m_labelEdit; }
    int GetLabelEditLimit() const { return m_labelLimit; }
    // Starts editing the item's label; the user ends the edit.
    MVBool EditLabel(long item);
    long GetEditedItem() const { return m_editing; }

    // Items in display order (parents before their children), for the drivers.
    std::vector<long> AllItems() const;
    // Item by text: the first in display order; a text with backslashes names a
    // path from a root item ("Domain\Universe\Query"). -1 when none.
    long FindItem(const std::string& text) const;
    bool IsItem(long item) const { return m_items.count(item) != 0; }
    int Depth(long item) const;
    std::string Describe() const override;

    // The user's side: ends the label edit with text (cut to the limit) and notifies.
    bool UserEndLabelEdit(const std::string& text, std::string& error);

private:
    struct Item {
        std::string text;
        long parent = -1;
        std::vector<long> children;
        int image = -1;
        int selectedImage = -1;
        intptr_t data = 0;
        int state = 0;
        bool expanded = false;
    };
    long Insert(long parent, const MVString& text, int image, int selectedImage);
    bool ValidImage(int image) const;
    const std::vector<long>& Siblings(long item) const;
    void Erase(long item);

    std::map<long, Item> m_items;
    std::vector<long> m_roots;
    long m_nextHandle = 1;
    long m_selected = -1;
    long m_editing = -1;
    MVImageList* m_imageList = nullptr;
    bool m_labelEdit = false;
    int m_labelLimit = 255;
    bool m_flat;
};

class MVListControl : public MVItemControl {
public:
    MVListControl(MVControlHost* host, unsigned short id, const std::string& text);
};

class MVTreeControl : public MVItemControl {
public:
    MVTreeControl(MVControlHost* host, unsigned short id, const std::string& text);
};

// A list of rows under titled columns; each row has a text per column and a datum.
class MVColumnList : public MVControl {
public:
    MVColumnList(MVControlHost* host, unsigned short id, const std::string& text);

    // Index of the new column.
    int AddColumn(const MVString& title, int width);
    int GetColumnCount() const { return (int)m_columns.size(); }
    MVString GetColumnTitle(int column) const;
    int GetColumnWidth(int column) const;

    // Index of the new row (its first column's text), -1 when the list has no column.
    long AddRow(const MVString& text);
    MVBool DeleteRow(long row);
    void Clear();
    long GetRowCount() const { return (long)m_rows.size(); }
    MVBool SetRowText(long row, int column, const MVString& text);
    MVBool GetRowText(long row, int column, MVString& text) const;
    MVString GetRowText(long row, int column) const;
    MVBool SetRowData(long row, intptr_t data);
    intptr_t GetRowData(long row) const;

    // Notifies 1002 when the selection really changes; -1 clears it.
    MVBool SelectRow(long row);
    long GetSelectedRow() const { return m_selected; }
    long GetSelectedCount() const { return m_selected < 0 ? 0 : 1; }
    // Row whose first column reads text, -1 when none.
    long FindRow(const std::string& text) const;
    std::string Describe() const override;

private:
    struct Column {
        std::string title;
        int width;
    };
    struct Row {
        std::vector<std::string> texts;
        intptr_t data = 0;
    };
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    long m_selected = -1;
};

class MVComboBox : public MVControl {
public:
    MVComboBox(MVControlHost* host, unsigned short id, const std::string& text);

    // Index of the new entry at the end.
    int AddString(const MVString& text);
    void ResetContent();
    int GetCount() const { return (int)m_entries.size(); }
    MVBool GetString(int index, MVString& text) const;
    MVString GetString(int index) const;
    MVBool SetItemData(int index, intptr_t data);
    intptr_t GetItemData(int index) const;
    // Index of the entry whose text equals text, -1 when none.
    int FindStringExact(const MVString& text) const;
    int Find(const std::string& text) const;
    // Notifies 1002 when the selection really changes; -1 clears it.
    MVBool SetCurSel(int index);
    int GetCurSel() const { return m_selected; }
    std::string Describe() const override;

private:
    struct Entry {
        std::string text;
        intptr_t data = 0;
    };
    std::vector<Entry> m_entries;
    int m_selected = -1;
};

class MVProgressControl : public MVControl {
public:
    MVProgressControl(MVControlHost* host, unsigned short id, const std::string& text);
    void SetRange(long low, long high);
    void SetPos(long pos) { m_pos = pos; }
    long GetPos() const { return m_pos; }
    long GetLow() const { return m_low; }
    long GetHigh() const { return m_high; }
    std::string Describe() const override;

private:
    long m_low = 0;
    long m_high = 100;
    long m_pos = 0;
};
