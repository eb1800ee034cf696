// Context menus answered through the dialog driver.
#include <easel/ContextMenu.h>
#include <easel/Driver.h>
#include <easel/GUI.h>

#include "Text.h"

// Collects menu items in display order and has the installed dialog driver pick one. Popup writes
// down the whole menu as text before asking, checks the driver's answer against the enabled items,
// and records the menu with the answer it finally returns. Separators sit in the same list with id
// 0, the value that also means no choice.
void MVContextMenu::AppendItem(unsigned short id, const MVString& text, MVBool enabled)
{
    m_items.push_back({id, text.str(), enabled != 0});
}

void MVContextMenu::AppendItem(unsigned short stringId, MVBool enabled)
{
    m_items.push_back({stringId, easel::ResourceText(stringId, "menu item"), enabled != 0});
}

void MVContextMenu::AppendSeparator() { m_items.push_back({0, "", false}); }

MVBool MVContextMenu::EnableItem(unsigned short id, MVBool enable)
{
    // Id 0 is skipped so that a separator can't be enabled; with duplicate ids only the first item
    // changes.
    for (Item& i : m_items)
        if (i.id != 0 && i.id == id) {
            i.enabled = enable != 0;
            return TRUE;
        }
    return FALSE;
}

unsigned short MVContextMenu::Popup()
{
    MVDialogDriver& driver = MVGetDialogDriver();
    MVShownEntry shown{MVShownEntry::Kind::ContextMenu};
    for (const Item& i : m_items)
        shown.text += (i.id ? i.text + (i.enabled ? "" : " (grey)") : std::string("-")) + "\n";
    if (!MVGUIIsInitialized()) {
        driver.ReportError("context menu shown before the dialog framework was started");
        return 0;
    }
    unsigned short chosen = driver.ChooseMenuItem(*this);
    if (chosen != 0) {
        bool ok = false;
        for (const Item& i : m_items)
            if (i.id == chosen && i.enabled)
                ok = true;
        // An absent or greyed id becomes 0, so callers get an enabled item's id or nothing.
        if (!ok) {
            driver.ReportError("menu item " + std::to_string(chosen) + " is not an enabled item of the menu");
            chosen = 0;
        }
    }
    shown.answer = chosen;
    MVRecordShown(shown);
    return chosen;
}
