// The OK and Cancel buttons of the server's own dialogs.
#pragma once

#include <easel/Dialog.h>

namespace server {

// For a notification of OK or Cancel: a click on OK ends the dialog with MV_ID_OK once
// `accept` agrees (false keeps it open); a click on Cancel runs `cancelled` and ends
// it with MV_ID_CANCEL. Anything but a click is left unhandled.
template <class Accept, class Cancelled>
MVBool EndOnOkCancel(MVDialog& dialog, MVControlNotification& n, Accept accept, Cancelled cancelled) {
    if (n.GetCode() != MV_NOTIFY_CLICKED)
        return FALSE;
    if (n.GetControlID() == MV_ID_OK) {
        if (accept())
            dialog.EndDialog(MV_ID_OK);
    } else {
        cancelled();
        dialog.EndDialog(MV_ID_CANCEL);
    }
    return TRUE;
}

template <class Accept>
MVBool EndOnOkCancel(MVDialog& dialog, MVControlNotification& n, Accept accept) {
    return EndOnOkCancel(dialog, n, accept, [] {});
}

} // namespace server
