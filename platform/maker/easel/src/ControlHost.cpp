// Controls made from a dialog template of the resource modules, and their binding.
#include <easel/ControlHost.h>
#include <easel/Driver.h>
#include <plinth/MVModule.h>

#include "Text.h"

#include <algorithm>
#include <cctype>

namespace {

// The cast to unsigned char matters: toupper is undefined for a negative char, which bytes above
// 127 can be.
std::string Upper(std::string s)
{
    for (char& c : s)
        c = (char)std::toupper((unsigned char)c);
    return s;
}

bool HasStyle(const std::string& style, const char* flag)
{
    // Whole-word match, so that BS_AUTORADIOBUTTON does not read as BS_RADIOBUTTON's
    // prefix of something else.
    std::string f = flag;
    // Each hit is tested on both sides, and a rejected one does not end the search. Looking for
    // SS_ICON in "SS_ICONX | SS_ICON", the hit at 0 fails because an X follows it; the search goes
    // on from 7 and accepts the hit at 11.
    size_t pos = 0;
    while ((pos = style.find(f, pos)) != std::string::npos) {
        bool startOk = pos == 0 || !(std::isalnum((unsigned char)style[pos - 1]) || style[pos - 1] == '_');
        size_t end = pos + f.size();
        bool endOk = end >= style.size() || !(std::isalnum((unsigned char)style[end]) || style[end] == '_');
        if (startOk && endOk)
            return true;
        pos = end;
    }
    return false;
}

// The kind of a template control from its class (or statement) and style.
bool KindOf(const std::string& klass, const std::string& style, MVControlKind& kind)
{
    // Class and style are upper-cased here because the comparisons below and HasStyle are
    // case-sensitive. For an unknown class the result is false and kind is left unassigned, so the
    // caller must not read it then.
    std::string k = Upper(klass);
    std::string s = Upper(style);
    if (k == "PUSHBUTTON" || k == "DEFPUSHBUTTON" || k == "PUSHBOX")
        kind = MVControlKind::PushButton;
    else if (k == "RADIOBUTTON" || k == "AUTORADIOBUTTON" || k == "RADIO")
        kind = MVControlKind::Radio;
    else if (k == "CHECKBOX" || k == "AUTOCHECKBOX" || k == "STATE3" || k == "AUTO3STATE" || k == "CHECK")
        kind = MVControlKind::CheckBox;
    else if (k == "GROUPBOX" || k == "GROUP")
        kind = MVControlKind::GroupBox;
    else if (k == "LTEXT" || k == "RTEXT" || k == "CTEXT" || k == "TEXT")
        kind = MVControlKind::StaticText;
    else if (k == "EDITTEXT" || k == "EDIT")
        kind = MVControlKind::EditBox;
    else if (k == "LISTBOX" || k == "LIST")
        kind = MVControlKind::List;
    else if (k == "COMBOBOX" || k == "COMBO")
        kind = MVControlKind::ComboBox;
    else if (k == "ICON" || k == "PICTURE" || k == "BITMAP")
        kind = MVControlKind::Picture;
    else if (k == "SYSTREEVIEW32" || k == "TREE")
        kind = MVControlKind::Tree;
    else if (k == "COLUMNLIST")
        kind = MVControlKind::ColumnList;
    else if (k == "MSCTLS_PROGRESS32" || k == "PROGRESS")
        kind = MVControlKind::Progress;
    else if (k == "SYSLISTVIEW32")
        kind = HasStyle(s, "LVS_REPORT") ? MVControlKind::ColumnList : MVControlKind::List;
    else if (k == "BUTTON") {
        // The generic BUTTON class covers four kinds that only the style tells apart; without a
        // group box, radio or check box style it is a push button.
        if (HasStyle(s, "BS_GROUPBOX"))
            kind = MVControlKind::GroupBox;
        else if (HasStyle(s, "BS_AUTORADIOBUTTON") || HasStyle(s, "BS_RADIOBUTTON"))
            kind = MVControlKind::Radio;
        else if (HasStyle(s, "BS_AUTOCHECKBOX") || HasStyle(s, "BS_CHECKBOX") || HasStyle(s, "BS_3STATE") ||
                 HasStyle(s, "BS_AUTO3STATE"))
            kind = MVControlKind::CheckBox;
        else
            kind = MVControlKind::PushButton;
    } else if (k == "STATIC") {
        // A STATIC control counts as text unless its style says that it holds a bitmap or an icon.
        kind = (HasStyle(s, "SS_BITMAP") || HasStyle(s, "SS_ICON")) ? MVControlKind::Picture
                                                                     : MVControlKind::StaticText;
    } else
        return false;
    return true;
}

} // namespace

MVControlHost::~MVControlHost() = default;

// Appends one control to m_controls, which owns it and keeps template order. A new control kind
// needs its own case in the switch: otherwise a null pointer would be stored, and FindControl
// dereferences every entry.
void MVControlHost::MakeControl(unsigned short id, MVControlKind kind, const std::string& text)
{
    bool radio = kind == MVControlKind::Radio;
    std::unique_ptr<MVControl> c;
    switch (kind) {
    case MVControlKind::StaticText: c = std::make_unique<MVStaticText>(this, id, kind, text); break;
    case MVControlKind::PushButton: c = std::make_unique<MVPushButton>(this, id, kind, text); break;
    case MVControlKind::GroupBox: c = std::make_unique<MVGroupBox>(this, id, kind, text); break;
    case MVControlKind::Picture: c = std::make_unique<MVPicture>(this, id, kind, text); break;
    case MVControlKind::Radio:
        // Neighbouring radios share a group number, and a radio after anything else opens the next
        // group. From a fresh host, the order radio, radio, text, radio gives the groups 1, 1 and
        // 2.
        if (!m_lastWasRadio)
            ++m_radioGroup;
        c = std::make_unique<MVRadioButton>(this, id, text, m_radioGroup);
        break;
    case MVControlKind::CheckBox: c = std::make_unique<MVCheckBox>(this, id, text); break;
    case MVControlKind::EditBox: c = std::make_unique<MVEditBox>(this, id, text); break;
    case MVControlKind::List: c = std::make_unique<MVListControl>(this, id, text); break;
    case MVControlKind::Tree: c = std::make_unique<MVTreeControl>(this, id, text); break;
    case MVControlKind::ColumnList: c = std::make_unique<MVColumnList>(this, id, text); break;
    case MVControlKind::ComboBox: c = std::make_unique<MVComboBox>(this, id, text); break;
    case MVControlKind::Progress: c = std::make_unique<MVProgressControl>(this, id, text); break;
    }
    // Updated only after the switch, since the radio case still needs to know what the previous
    // control was.
    m_lastWasRadio = radio;
    m_controls.push_back(std::move(c));
}

// Rebuilds the controls from the template numbered m_templateId. The old controls are destroyed
// first, so pointers bound earlier dangle and must be bound again after this call. When the
// template isn't found, the host stays empty and not created, and error holds the reason.
bool MVControlHost::CreateControls(std::string& error)
{
    DestroyControls();
    const MVDialogTemplate* t = MVFindDialogTemplate(m_templateId);
    if (!t) {
        error = "dialog template " + std::to_string(m_templateId) + " is not in the loaded resource modules";
        return false;
    }
    for (const MVDialogControl& dc : t->controls) {
        MVControlKind kind;
        if (!KindOf(dc.kind.str(), dc.style.str(), kind)) {
            // One unknown class does not fail the dialog: the control is reported and left out,
            // and the remaining ones are still made. Binding its id later gives FALSE, unless
            // another control has the same id.
            MVGetDialogDriver().ReportError("template " + std::to_string(m_templateId) + ": control " +
                                            std::to_string(dc.id) + " has the unknown class \"" +
                                            dc.kind.str() + "\"");
            // MakeControl is not called for this control, so the run of radios has to be broken
            // here, as any other non-radio would break it.
            m_lastWasRadio = false;
            continue;
        }
        // A radio marked as the start of a group begins a new one.
        if (kind == MVControlKind::Radio && HasStyle(Upper(dc.style.str()), "WS_GROUP"))
            m_lastWasRadio = false;
        // Clearing the flag beforehand lets WS_GROUP split radios that stand side by side: four in
        // a row with the style on the third get the groups 1, 1, 2, 2.
        MakeControl(dc.id, kind, dc.text.str());
        // MakeControl has just appended this control, so back() is the edit box, and the kind test
        // makes the cast valid.
        if (kind == MVControlKind::EditBox && HasStyle(Upper(dc.style.str()), "ES_PASSWORD"))
            static_cast<MVEditBox*>(m_controls.back().get())->SetPassword(TRUE);
    }
    m_created = true;
    return true;
}

// Adds a control from code instead of from a template. Existing controls stay, so a radio added
// right after another radio joins its group.
void MVControlHost::AddOwnControl(unsigned short id, MVControlKind kind, const std::string& text)
{
    MakeControl(id, kind, text);
    m_created = true;
}

// Frees the controls and sets all the state that goes with them back to the start, tooltips and
// focus included. The group counter and radio flag must be reset too, so that a rebuilt dialog
// numbers its radio groups from 1 again. The template id is kept.
void MVControlHost::DestroyControls()
{
    m_controls.clear();
    m_tooltips.clear();
    m_focusId = 0;
    m_created = false;
    m_radioGroup = 0;
    m_lastWasRadio = false;
}

// When several controls share an id, the first in template order is found and the later ones can't
// be reached this way. The host still owns the result.
MVControl* MVControlHost::FindControl(unsigned short id) const
{
    for (const auto& c : m_controls)
        if (c->GetId() == id)
            return c.get();
    return nullptr;
}

template <class T>
MVBool MVControlHost::Bind(T*& control, unsigned short id, MVControlKind kind, unsigned short captionId)
{
    // Cleared first, so a failed bind leaves null and not a stale pointer from an earlier set of
    // controls.
    control = nullptr;
    MVControl* c = FindControl(id);
    // The kind must match exactly, because the static_cast below checks nothing itself.
    if (!c || c->GetKind() != kind)
        return FALSE;
    // A caption id of 0 keeps the text that the control got from the template.
    if (captionId != 0)
        c->SetText(easel::ToMV(easel::ResourceText(captionId, "control caption")));
    control = static_cast<T*>(c);
    return TRUE;
}

// This and the following wrappers each pair a pointer type with the kind that MakeControl builds
// as that class. The pairs must stay in step with its switch, or the cast in Bind would yield a
// pointer of the wrong type.
MVBool MVControlHost::BindStaticText(MVStaticText*& c, unsigned short id, unsigned short caption)
{
    return Bind(c, id, MVControlKind::StaticText, caption);
}
MVBool MVControlHost::BindPushButton(MVPushButton*& c, unsigned short id, unsigned short caption)
{
    return Bind(c, id, MVControlKind::PushButton, caption);
}
MVBool MVControlHost::BindRadioButton(MVRadioButton*& c, unsigned short id, unsigned short caption)
{
    return Bind(c, id, MVControlKind::Radio, caption);
}
MVBool MVControlHost::BindCheckBox(MVCheckBox*& c, unsigned short id, unsigned short caption)
{
    return Bind(c, id, MVControlKind::CheckBox, caption);
}
MVBool MVControlHost::BindGroupBox(MVGroupBox*& c, unsigned short id, unsigned short caption)
{
    return Bind(c, id, MVControlKind::GroupBox, caption);
}
MVBool MVControlHost::BindPicture(MVPicture*& c, unsigned short id, unsigned short caption)
{
    return Bind(c, id, MVControlKind::Picture, caption);
}
MVBool MVControlHost::BindEditBox(MVEditBox*& c, unsigned short id, unsigned short caption)
{
    return Bind(c, id, MVControlKind::EditBox, caption);
}
MVBool MVControlHost::BindList(MVListControl*& c, unsigned short id, unsigned short caption)
{
    return Bind(c, id, MVControlKind::List, caption);
}
MVBool MVControlHost::BindTree(MVTreeControl*& c, unsigned short id, unsigned short caption)
{
    return Bind(c, id, MVControlKind::Tree, caption);
}
// A SYSLISTVIEW32 control binds here only if its style has LVS_REPORT; without it KindOf makes it
// a plain list, which BindList accepts.
MVBool MVControlHost::BindColumnList(MVColumnList*& c, unsigned short id, unsigned short caption)
{
    return Bind(c, id, MVControlKind::ColumnList, caption);
}
MVBool MVControlHost::BindComboBox(MVComboBox*& c, unsigned short id, unsigned short caption)
{
    return Bind(c, id, MVControlKind::ComboBox, caption);
}
MVBool MVControlHost::BindProgress(MVProgressControl*& c, unsigned short id, unsigned short caption)
{
    return Bind(c, id, MVControlKind::Progress, caption);
}

// Keeps one text per control id, a later call replacing the earlier one. The id is not checked
// against the controls. CreateControls empties the list, so tooltips have to be set after it.
void MVControlHost::SetTooltip(unsigned short controlId, const MVString& text)
{
    for (auto& t : m_tooltips)
        if (t.first == controlId) {
            t.second = text.str();
            return;
        }
    m_tooltips.emplace_back(controlId, text.str());
}

void MVControlHost::SetTooltipByCmd(unsigned short controlId, unsigned short stringId)
{
    SetTooltip(controlId, easel::ToMV(easel::ResourceText(stringId, "tooltip")));
}

// A control without a tooltip gives an empty string, the same as one whose tooltip was set to
// empty.
MVString MVControlHost::GetTooltip(unsigned short controlId) const
{
    for (const auto& t : m_tooltips)
        if (t.first == controlId)
            return easel::ToMV(t.second);
    return MVString();
}
