// The notification a control sends to its dialog or tab, and the handler interface
// that receives it.
#pragma once

#include <plinth/MVTypes.h>

// Notification codes.
enum : int {
    MV_NOTIFY_TEXT_CHANGED = 200,
    MV_NOTIFY_CLICKED = 300,
    MV_NOTIFY_RADIO_CLICKED = 400,
    MV_NOTIFY_CHECK_CHANGED = 500,
    MV_NOTIFY_ROW_SELECTION_CHANGED = 1002, // column lists and combo boxes
    MV_NOTIFY_SELECTION_CHANGED = 1302,     // lists and trees
    MV_NOTIFY_ITEM_ACTIVATED = 1304,
    MV_NOTIFY_LABEL_EDIT_ENDED = 1308,
    MV_NOTIFY_RIGHT_CLICK = 1309,
};

// The standard push buttons.
enum : unsigned short { MV_ID_OK = 1, MV_ID_CANCEL = 2, MV_ID_HELP = 57670 };

class MVControlNotification {
public:
    MVControlNotification(unsigned short controlId, int code, long item = -1)
        : m_controlId(controlId), m_code(code), m_item(item) {}

    unsigned short GetControlID() const { return m_controlId; }
    int GetCode() const { return m_code; }
    // The list or tree item (or column-list row) concerned, -1 when none.
    long GetItem() const { return m_item; }

private:
    unsigned short m_controlId;
    int m_code;
    long m_item;
};

class MVCommandHandler {
public:
    virtual ~MVCommandHandler() = default;
    // TRUE when the notification was handled.
    virtual MVBool OnControlNotification(MVControlNotification& notification);
};
