// The simple controls: texts, buttons, check boxes and radios, edit boxes, column
// lists, combo boxes and progress bars.
#include <easel/ControlHost.h>
#include <easel/Controls.h>
#include <easel/Image.h>

#include "Text.h"

using easel::ToMV;
using easel::ToStd;

// Keeps the state of the simple controls in memory and writes it out as text. The constructors
// hand host, id and kind to the base class. Changes made by selecting a row or entry are passed to
// the host through SendNotification, so the dialog can react. Describe builds one common line in
// the base class, and derived classes put marks before it or rows after it. Rows and entries are
// addressed by position from 0, and -1 stands for no selection.
const char* MVControlKindName(MVControlKind kind)
{
    switch (kind) {
    case MVControlKind::StaticText: return "text";
    case MVControlKind::PushButton: return "button";
    case MVControlKind::Radio: return "radio";
    case MVControlKind::CheckBox: return "check box";
    case MVControlKind::GroupBox: return "group";
    case MVControlKind::Picture: return "picture";
    case MVControlKind::EditBox: return "edit box";
    case MVControlKind::List: return "list";
    case MVControlKind::Tree: return "tree";
    case MVControlKind::ColumnList: return "column list";
    case MVControlKind::ComboBox: return "combo box";
    case MVControlKind::Progress: return "progress";
    }
    return "?";
}

MVControl::MVControl(MVControlHost* host, unsigned short id, MVControlKind kind, const std::string& text)
    : m_host(host), m_id(id), m_kind(kind), m_text(text)
{
}

void MVControl::SetText(const MVString& text) { m_text = ToStd(text); }

MVString MVControl::GetText() const { return ToMV(m_text); }

void MVControl::GetText(MVString& text) const { text = ToMV(m_text); }

void MVControl::SetFocus()
{
    // A control without a host drops the focus request; the host keeps the focus as a control id,
    // not as a pointer.
    if (m_host)
        m_host->SetFocusId(m_id);
}

MVBool MVControl::SetImage(const MVImage* image, int mode)
{
    // A null image is a valid request: it takes the picture away and succeeds, whatever the mode.
    if (!image) {
        m_imageBitmap = 0;
        m_imageIndex = -1;
        m_imageMode = 0;
        return TRUE;
    }
    // The checks come before any field changes, so a refused call leaves the old picture in place.
    if (!image->IsValid() || (mode != MV_IMAGE_PLAIN && mode != MV_IMAGE_CENTER && mode != MV_IMAGE_STRETCH))
        return FALSE;
    // Only the bitmap id and the index are copied; the control keeps no pointer to the image
    // object.
    m_imageBitmap = image->GetBitmapId();
    m_imageIndex = image->GetIndex();
    m_imageMode = mode;
    return TRUE;
}

MVBool MVControl::SendNotification(int code, long item)
{
    // Without a host nobody can handle the notification, so the result is the same FALSE as for
    // one nobody took.
    if (!m_host)
        return FALSE;
    MVControlNotification n(m_id, code, item);
    return m_host->RouteNotification(n);
}

// Builds the common line from id and kind, then adds the parts that apply: a disabled button 12
// with text OK and image 2 of bitmap 5 gives 12 button "OK" [bitmap 5#2] (grey).
std::string MVControl::Describe() const
{
    std::string s = std::to_string(m_id) + " " + MVControlKindName(m_kind);
    // Asks ShownText instead of reading m_text, so a password box shows its mask here and not what
    // was typed.
    std::string text = ShownText();
    if (!text.empty())
        s += " \"" + text + "\"";
    // Bitmap id 0 means no picture, as SetImage(nullptr) leaves it; a negative index drops the #
    // part.
    if (m_imageBitmap)
        s += " [bitmap " + std::to_string(m_imageBitmap) +
             (m_imageIndex >= 0 ? "#" + std::to_string(m_imageIndex) : std::string()) + "]";
    if (!m_enabled)
        s += " (grey)";
    if (!m_visible)
        s += " (hidden)";
    return s;
}

MVRadioButton::MVRadioButton(MVControlHost* host, unsigned short id, const std::string& text, int group)
    : MVControl(host, id, MVControlKind::Radio, text), m_group(group)
{
}

std::string MVRadioButton::Describe() const
{
    return (m_checked ? "(*) " : "( ) ") + MVControl::Describe();
}

MVCheckBox::MVCheckBox(MVControlHost* host, unsigned short id, const std::string& text)
    : MVControl(host, id, MVControlKind::CheckBox, text)
{
}

std::string MVCheckBox::Describe() const { return (m_checked ? "[x] " : "[ ] ") + MVControl::Describe(); }

MVEditBox::MVEditBox(MVControlHost* host, unsigned short id, const std::string& text)
    : MVControl(host, id, MVControlKind::EditBox, text)
{
}

void MVEditBox::AppendLine(const MVString& line)
{
    // The break goes in front of the new line and only after existing text, so adding a and then b
    // gives a, CR LF, b with no break at the end.
    if (!m_text.empty())
        m_text += "\r\n";
    m_text += ToStd(line);
}

// The mask has a fixed eight stars, so it does not give away the length of the password; an empty
// password still shows as empty. m_text is unchanged, and GetText returns the real text.
std::string MVEditBox::ShownText() const { return m_password && !m_text.empty() ? "********" : m_text; }

std::string MVEditBox::Describe() const
{
    std::string s = MVControl::Describe();
    return m_readOnly ? s + " (read-only)" : s;
}

MVColumnList::MVColumnList(MVControlHost* host, unsigned short id, const std::string& text)
    : MVControl(host, id, MVControlKind::ColumnList, text)
{
}

int MVColumnList::AddColumn(const MVString& title, int width)
{
    m_columns.push_back({ToStd(title), width});
    // Rows added earlier grow too. Each row must hold one text per column, because SetRowText and
    // GetRowText check the column against m_columns only and then index the row's texts.
    for (Row& r : m_rows)
        r.texts.resize(m_columns.size());
    return (int)m_columns.size() - 1;
}

MVString MVColumnList::GetColumnTitle(int column) const
{
    if (column < 0 || column >= (int)m_columns.size())
        return MVString();
    return ToMV(m_columns[column].title);
}

int MVColumnList::GetColumnWidth(int column) const
{
    if (column < 0 || column >= (int)m_columns.size())
        return 0;
    return m_columns[column].width;
}

long MVColumnList::AddRow(const MVString& text)
{
    // The row's text goes into column 0, so at least one column must exist first; otherwise the
    // row is refused with -1.
    if (m_columns.empty())
        return -1;
    Row r;
    // Sizes the row to the present columns; the texts after the first start empty and are filled
    // by SetRowText.
    r.texts.resize(m_columns.size());
    r.texts[0] = ToStd(text);
    m_rows.push_back(r);
    return (long)m_rows.size() - 1;
}

MVBool MVColumnList::DeleteRow(long row)
{
    if (row < 0 || row >= (long)m_rows.size())
        return FALSE;
    m_rows.erase(m_rows.begin() + row);
    // Keeps the selection on the same row after the later ones move up: with row 3 selected,
    // deleting row 1 makes it 2. Deleting the selected row leaves none selected. No notification
    // is sent in either case.
    if (m_selected == row)
        m_selected = -1;
    else if (m_selected > row)
        --m_selected;
    return TRUE;
}

void MVColumnList::Clear()
{
    // Removes the rows but keeps the columns, so new rows can be added at once.
    m_rows.clear();
    m_selected = -1;
}

MVBool MVColumnList::SetRowText(long row, int column, const MVString& text)
{
    if (row < 0 || row >= (long)m_rows.size() || column < 0 || column >= (int)m_columns.size())
        return FALSE;
    m_rows[row].texts[column] = ToStd(text);
    return TRUE;
}

MVBool MVColumnList::GetRowText(long row, int column, MVString& text) const
{
    // On a bad row or column the caller's text stays as it was; only the return value tells of the
    // failure.
    if (row < 0 || row >= (long)m_rows.size() || column < 0 || column >= (int)m_columns.size())
        return FALSE;
    text = ToMV(m_rows[row].texts[column]);
    return TRUE;
}

MVString MVColumnList::GetRowText(long row, int column) const
{
    MVString s;
    // The result is dropped, so a bad position gives the same empty string as an empty cell. Use
    // the other overload where the difference matters.
    GetRowText(row, column, s);
    return s;
}

MVBool MVColumnList::SetRowData(long row, intptr_t data)
{
    if (row < 0 || row >= (long)m_rows.size())
        return FALSE;
    m_rows[row].data = data;
    return TRUE;
}

intptr_t MVColumnList::GetRowData(long row) const
{
    // A bad row yields 0, which the caller cannot tell from a stored 0.
    if (row < 0 || row >= (long)m_rows.size())
        return 0;
    return m_rows[row].data;
}

MVBool MVColumnList::SelectRow(long row)
{
    // -1 is accepted and clears the selection; anything lower, or past the last row, is refused.
    if (row < -1 || row >= (long)m_rows.size())
        return FALSE;
    // Selecting the current row again succeeds without a notification, so a handler that sets the
    // same row again does not call itself without end.
    if (row == m_selected)
        return TRUE;
    // Stored before the notification goes out, so a handler that asks for the selection already
    // sees the new row. The handler's answer does not affect the result.
    m_selected = row;
    SendNotification(1002, row);
    return TRUE;
}

long MVColumnList::FindRow(const std::string& text) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].texts[0] == text)
            return (long)i;
    return -1;
}

std::string MVColumnList::Describe() const
{
    std::string s = MVControl::Describe();
    for (size_t r = 0; r < m_rows.size(); ++r) {
        // Each row gets its own indented line, with > before the selected one: a selected row 0
        // holding a and b reads > #0 | a | b.
        s += "\n    " + std::string(m_selected == (long)r ? "> " : "  ") + "#" + std::to_string(r);
        for (const std::string& t : m_rows[r].texts)
            s += " | " + t;
    }
    return s;
}

MVComboBox::MVComboBox(MVControlHost* host, unsigned short id, const std::string& text)
    : MVControl(host, id, MVControlKind::ComboBox, text)
{
}

int MVComboBox::AddString(const MVString& text)
{
    // A new entry goes to the end with data 0 until SetItemData changes it, so the positions of
    // earlier entries stay valid.
    m_entries.push_back({ToStd(text), 0});
    return (int)m_entries.size() - 1;
}

void MVComboBox::ResetContent()
{
    m_entries.clear();
    m_selected = -1;
}

MVBool MVComboBox::GetString(int index, MVString& text) const
{
    if (index < 0 || index >= (int)m_entries.size())
        return FALSE;
    text = ToMV(m_entries[index].text);
    return TRUE;
}

MVString MVComboBox::GetString(int index) const
{
    // A bad index comes back as an empty string, since the result of the other overload is not
    // passed on.
    MVString s;
    GetString(index, s);
    return s;
}

MVBool MVComboBox::SetItemData(int index, intptr_t data)
{
    if (index < 0 || index >= (int)m_entries.size())
        return FALSE;
    m_entries[index].data = data;
    return TRUE;
}

intptr_t MVComboBox::GetItemData(int index) const
{
    if (index < 0 || index >= (int)m_entries.size())
        return 0;
    return m_entries[index].data;
}

int MVComboBox::FindStringExact(const MVString& text) const { return Find(ToStd(text)); }

int MVComboBox::Find(const std::string& text) const
{
    // With duplicate texts the first entry is found; the comparison is exact and minds case.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].text == text)
            return (int)i;
    return -1;
}

MVBool MVComboBox::SetCurSel(int index)
{
    if (index < -1 || index >= (int)m_entries.size())
        return FALSE;
    // No change means no notification, as in the column list.
    if (index == m_selected)
        return TRUE;
    m_selected = index;
    // The control's own text follows the selection, and -1 empties it. Both are set before the
    // notification, so a handler reads matching values.
    m_text = index >= 0 ? m_entries[index].text : std::string();
    SendNotification(1002, index);
    return TRUE;
}

std::string MVComboBox::Describe() const
{
    std::string s = MVControl::Describe();
    for (size_t i = 0; i < m_entries.size(); ++i)
        s += "\n    " + std::string(m_selected == (int)i ? "> " : "  ") + "#" + std::to_string(i) + " " +
             m_entries[i].text;
    return s;
}

MVProgressControl::MVProgressControl(MVControlHost* host, unsigned short id, const std::string& text)
    : MVControl(host, id, MVControlKind::Progress, text)
{
}

void MVProgressControl::SetRange(long low, long high)
{
    m_low = low;
    m_high = high;
}

std::string MVProgressControl::Describe() const
{
    // Position and range follow the common line, for example 40 of 0..100.
    return MVControl::Describe() + " " + std::to_string(m_pos) + " of " + std::to_string(m_low) + ".." +
           std::to_string(m_high);
}
