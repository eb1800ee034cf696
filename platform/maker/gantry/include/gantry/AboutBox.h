// MVAboutBox: the application's about box, a modal dialog of the framework (template
// 7400: the start-up picture, the title and the version, and OK).
#pragma once

#include <easel/Dialog.h>

enum : unsigned short { MV_ABOUT_TEMPLATE = 7400 };

class MVAboutBox : public MVDialog {
public:
    explicit MVAboutBox(MVWindow* owner = nullptr);
    ~MVAboutBox() override;

    MVBool OnInit() override;
    MVBool OnControlNotification(MVControlNotification& notification) override;

private:
    MVImage* m_image = nullptr;
};
