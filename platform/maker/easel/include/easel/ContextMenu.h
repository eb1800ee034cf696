// MVContextMenu: a pop-up menu of items and separators, answered through the dialog
// driver.
#pragma once

#include <plinth/MVString.h>
#include <plinth/MVTypes.h>

#include <string>
#include <vector>

class MVContextMenu {
public:
    MVContextMenu() = default;
    virtual ~MVContextMenu() = default;

    // id must not be 0 (0 is the answer for no choice).
    void AppendItem(unsigned short id, const MVString& text, MVBool enabled = TRUE);
    // The text is the resource string of that number.
    void AppendItem(unsigned short stringId, MVBool enabled = TRUE);
    void AppendSeparator();
    MVBool EnableItem(unsigned short id, MVBool enable);

    // Shows the menu at the mouse; the id of the chosen item, 0 when the user chose
    // nothing.
    unsigned short Popup();

    struct Item {
        unsigned short id = 0; // 0 for a separator
        std::string text;
        bool enabled = true;
    };
    const std::vector<Item>& GetItems() const { return m_items; }

private:
    std::vector<Item> m_items;
};
