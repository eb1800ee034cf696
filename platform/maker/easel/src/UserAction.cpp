// The user's side of a running dialog: each action changes a control's state as a
// person would, then delivers the control's notification.
#include <easel/DialogStep.h>
#include <easel/Driver.h>
#include <easel/TabDialog.h>
#include <win32/platform.h>
#include <win32/windows.h>

#include <sstream>

namespace {

// Carries out a user's actions on a running dialog and renders a dialog as text.
// MVPerformUserAction first handles the actions aimed at the dialog itself (tab, Enter, Escape,
// close), then finds the target control, refuses it when hidden or greyed, and switches on the
// kind of action. Check boxes, radio buttons and edit boxes are changed before their notification
// is sent, so a handler reads the new state. A refused action returns false and leaves its reason
// in error.
std::string Id(unsigned short id) { return std::to_string(id); }

// Visibility is tested first, so a control that is both hidden and greyed is reported as hidden.
bool Reachable(const MVControl* c, std::string& error)
{
    if (!c->IsVisible()) {
        error = "control " + Id(c->GetId()) + " is hidden";
        return false;
    }
    if (!c->IsEnabled()) {
        error = "control " + Id(c->GetId()) + " is greyed";
        return false;
    }
    return true;
}

// Clears the other radio buttons of the same host and group before setting this one, so the
// handler of the notification finds no second button checked. Buttons of other groups keep their
// state, and only the chosen button notifies, even if it was already checked.
void ChooseRadio(MVRadioButton* r)
{
    for (const auto& other : r->GetHost()->GetControls())
        if (other.get() != r && other->GetKind() == MVControlKind::Radio) {
            auto* o = static_cast<MVRadioButton*>(other.get());
            if (o->GetGroup() == r->GetGroup())
                o->SetCheck(FALSE);
        }
    r->SetCheck(TRUE);
    r->SendNotification(400);
}

// The item an action names, by index in display order or by text.
long FindItem(const MVItemControl* c, const MVUserAction& a, std::string& error)
{
    // An index of 0 or more takes precedence over the text. With three items, index 3 leaves item
    // at -1 and the error says "#3"; with a negative index the error quotes the text instead.
    long item = -1;
    if (a.index >= 0) {
        std::vector<long> all = c->AllItems();
        if (a.index < (long)all.size())
            item = all[a.index];
    } else
        item = c->FindItem(a.text);
    if (item == -1)
        error = "control " + Id(c->GetId()) + " has no item " +
                (a.index >= 0 ? "#" + std::to_string(a.index) : "\"" + a.text + "\"");
    return item;
}

// Works as FindItem does, except that the index is itself the row and needs only a bounds check,
// where an item list must map the position to an item identifier.
long FindRow(const MVColumnList* c, const MVUserAction& a, std::string& error)
{
    long row = a.index >= 0 ? (a.index < c->GetRowCount() ? a.index : -1) : c->FindRow(a.text);
    if (row == -1)
        error = "column list " + Id(c->GetId()) + " has no row " +
                (a.index >= 0 ? "#" + std::to_string(a.index) : "\"" + a.text + "\"");
    return row;
}

// Selects what the action names in a list, tree, column list or combo box; the
// notification follows when the selection changes. The item or row, -1 on failure.
long SelectNamed(MVControl* c, const MVUserAction& a, std::string& error)
{
    // The kind decides the static_cast, so each kind must keep matching the class it is cast to
    // here.
    switch (c->GetKind()) {
    case MVControlKind::List:
    case MVControlKind::Tree: {
        auto* ic = static_cast<MVItemControl*>(c);
        long item = FindItem(ic, a, error);
        if (item != -1)
            ic->SelectItem(item);
        return item;
    }
    case MVControlKind::ColumnList: {
        auto* cl = static_cast<MVColumnList*>(c);
        long row = FindRow(cl, a, error);
        if (row != -1)
            cl->SelectRow(row);
        return row;
    }
    case MVControlKind::ComboBox: {
        auto* cb = static_cast<MVComboBox*>(c);
        int index = a.index >= 0 ? (a.index < cb->GetCount() ? (int)a.index : -1) : cb->Find(a.text);
        // Index 2 in a box of two entries gives -1 and is refused before the selection is touched.
        if (index == -1) {
            error = "combo box " + Id(c->GetId()) + " has no entry " +
                    (a.index >= 0 ? "#" + std::to_string(a.index) : "\"" + a.text + "\"");
            return -1;
        }
        cb->SetCurSel(index);
        return index;
    }
    default:
        error = "control " + Id(c->GetId()) + " (" + MVControlKindName(c->GetKind()) + ") has no items";
        return -1;
    }
}

// Supplies the item for a right click that names none. Kinds without items give -1, the same value
// the callers use for no item.
long SelectedOf(const MVControl* c)
{
    switch (c->GetKind()) {
    case MVControlKind::List:
    case MVControlKind::Tree: return static_cast<const MVItemControl*>(c)->GetSelectedItem();
    case MVControlKind::ColumnList: return static_cast<const MVColumnList*>(c)->GetSelectedRow();
    case MVControlKind::ComboBox: return static_cast<const MVComboBox*>(c)->GetCurSel();
    default: return -1;
    }
}

bool Click(MVControl* c, std::string& error)
{
    switch (c->GetKind()) {
    case MVControlKind::PushButton: c->SendNotification(300); return true;
    case MVControlKind::CheckBox: {
        auto* cb = static_cast<MVCheckBox*>(c);
        // Toggles: any nonzero check state becomes 0, and 0 becomes 1. MVUserAction's Check
        // differs in asking for a given state.
        cb->SetCheck(!cb->GetCheck());
        cb->SendNotification(500);
        return true;
    }
    case MVControlKind::Radio: ChooseRadio(static_cast<MVRadioButton*>(c)); return true;
    default:
        error = "control " + Id(c->GetId()) + " (" + MVControlKindName(c->GetKind()) + ") cannot be clicked";
        return false;
    }
}

// Enter and Escape: the dialog's default or cancel button, else OK or Cancel; a
// dialog without that button still hears the id, as a keyboard user would send it.
bool PressStandard(MVDialog& d, unsigned short id, std::string& error)
{
    // A button that exists but is hidden or greyed stops the key here; the bare id is routed only
    // when the dialog has no such control.
    if (MVControl* c = d.FindUserControl(id)) {
        if (!Reachable(c, error))
            return false;
        return Click(c, error);
    }
    // Carries the same code as a push button's click, so the dialog's handler needs no separate
    // case for the keyboard.
    MVControlNotification n(id, 300);
    d.RouteNotification(n);
    return true;
}

// F1 as the keyboard delivers it: a key press and release on the dialog's window,
// taken from the queue so that the thread's keyboard hooks see them.
bool PressHelpKey(MVDialog& d, std::string& error)
{
    HWND window = d.GetPlatformWindow();
    if (!window || !lx4::win32::DeliverKey(window, VK_F1, true)) {
        error = "dialog " + Id(d.GetDialogTemplate()) + " has no window to press a key on";
        return false;
    }
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

} // namespace

bool MVPerformUserAction(MVDialog& d, const MVUserAction& a, std::string& error)
{
    if (!d.IsRunning() || d.IsEnded()) {
        error = "dialog " + Id(d.GetDialogTemplate()) + " is not open";
        return false;
    }
    using K = MVUserAction::Kind;
    switch (a.kind) {
    case K::ShowTab: {
        auto* td = dynamic_cast<MVTabDialog*>(&d);
        MVTab* tab = td ? td->FindTabByTemplate(a.control) : nullptr;
        if (!tab) {
            error = "dialog " + Id(d.GetDialogTemplate()) + " has no tab " + Id(a.control);
            return false;
        }
        if (!tab->IsAvailable()) {
            error = "tab " + Id(a.control) + " is not shown: it could not be initialised";
            return false;
        }
        td->SetCurrentTab(tab);
        if (td->GetCurrentTab() != tab) {
            error = "tab " + Id(a.control) + " could not be initialised";
            return false;
        }
        return true;
    }
    case K::Enter:
        return PressStandard(d, d.GetDefaultPushButton() ? d.GetDefaultPushButton() : (unsigned short)MV_ID_OK, error);
    case K::Escape:
        return PressStandard(d, d.GetCancelPushButton() ? d.GetCancelPushButton() : (unsigned short)MV_ID_CANCEL, error);
    case K::Help:
        return PressHelpKey(d, error);
    case K::Point:
        return MVPointOutside(a.text, error);
    case K::Close:
        if (d.OnSystemClose()) {
            MVControlNotification n(MV_ID_CANCEL, 300);
            d.RouteNotification(n);
        }
        return true;
    default: break;
    }

    MVControl* c = d.FindUserControl(a.control);
    if (!c) {
        error = "dialog " + Id(d.GetDialogTemplate()) + " has no control " + Id(a.control);
        return false;
    }
    if (!Reachable(c, error))
        return false;

    switch (a.kind) {
    case K::Type: {
        if (c->GetKind() != MVControlKind::EditBox) {
            error = "control " + Id(a.control) + " is not an edit box";
            return false;
        }
        auto* e = static_cast<MVEditBox*>(c);
        if (e->IsReadOnly()) {
            error = "edit box " + Id(a.control) + " is read-only";
            return false;
        }
        e->SetText(MVString(a.text));
        e->SendNotification(200);
        return true;
    }
    case K::Click: return Click(c, error);
    case K::Check: {
        if (c->GetKind() != MVControlKind::CheckBox) {
            error = "control " + Id(a.control) + " is not a check box";
            return false;
        }
        auto* cb = static_cast<MVCheckBox*>(c);
        if ((cb->GetCheck() != 0) == a.on) {
            error = "check box " + Id(a.control) + " is already " + (a.on ? "on" : "off");
            return false;
        }
        cb->SetCheck(a.on);
        cb->SendNotification(500);
        return true;
    }
    case K::Radio:
        if (c->GetKind() != MVControlKind::Radio) {
            error = "control " + Id(a.control) + " is not a radio button";
            return false;
        }
        ChooseRadio(static_cast<MVRadioButton*>(c));
        return true;
    case K::Select: return SelectNamed(c, a, error) != -1;
    case K::Activate: {
        if (c->GetKind() != MVControlKind::List && c->GetKind() != MVControlKind::Tree &&
            c->GetKind() != MVControlKind::ColumnList) {
            error = "control " + Id(a.control) + " has no items to activate";
            return false;
        }
        long item = SelectNamed(c, a, error);
        if (item == -1)
            return false;
        c->SendNotification(1304, item);
        return true;
    }
    case K::EndLabelEdit: {
        if (c->GetKind() != MVControlKind::List && c->GetKind() != MVControlKind::Tree) {
            error = "control " + Id(a.control) + " has no labels to edit";
            return false;
        }
        return static_cast<MVItemControl*>(c)->UserEndLabelEdit(a.text, error);
    }
    case K::RightClick: {
        long item = -1;
        if (a.hasItem) {
            item = SelectNamed(c, a, error);
            if (item == -1)
                return false;
        } else
            item = SelectedOf(c);
        c->SendNotification(1309, item);
        return true;
    }
    default: break;
    }
    error = "unknown action";
    return false;
}

// Writes the caption line, then for a tab dialog the tab line and the current tab's controls, then
// the dialog's own controls and its default button. Other tabs appear by number and title only.
std::string MVDescribeDialog(const MVDialog& d)
{
    std::ostringstream out;
    out << "== dialog " << d.GetDialogTemplate() << " \"" << d.CaptionText() << "\"\n";
    auto controls = [&](const MVControlHost& host) {
        for (const auto& c : host.GetControls()) {
            out << "  " << c->Describe();
            // Tooltips are asked of the host that holds the control, which is why the lambda takes
            // a host and serves both the tab and the dialog.
            MVString tip = host.GetTooltip(c->GetId());
            if (!tip.IsEmpty())
                out << " {" << tip.str() << "}";
            out << "\n";
        }
    };
    if (auto* td = dynamic_cast<const MVTabDialog*>(&d)) {
        out << "  tabs:";
        for (int i = 0; i < td->GetTabCount(); ++i) {
            MVTab* t = td->GetTab(i);
            MVString title;
            t->GetCaption(title);
            // The current tab prints as [7 "General"] and another as 8 "More"; an unavailable one
            // gets " (not shown)" after that.
            out << (t == td->GetCurrentTab() ? " [" : " ") << t->GetDialogTemplate() << " \"" << title.str()
                << "\"" << (t == td->GetCurrentTab() ? "]" : "") << (t->IsAvailable() ? "" : " (not shown)");
        }
        out << "\n";
        if (MVTab* cur = td->GetCurrentTab())
            controls(*cur);
    }
    controls(d);
    if (d.GetDefaultPushButton())
        out << "  default button " << d.GetDefaultPushButton() << "\n";
    return out.str();
}
