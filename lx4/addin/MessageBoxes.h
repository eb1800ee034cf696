// The add-in's message and confirm boxes: the dialog framework's own, made on the
// stack and shown with Popup (text, title string 5050).
#pragma once

#include <easel/MessageBox.h>

class LXMessageBox : public MVMessageBox {
public:
    using MVMessageBox::MVMessageBox;
    ~LXMessageBox() override;
};

// For OK/Cancel questions.
class LXConfirmBox : public MVConfirmBox {
public:
    using MVConfirmBox::MVConfirmBox;
    ~LXConfirmBox() override;
};
