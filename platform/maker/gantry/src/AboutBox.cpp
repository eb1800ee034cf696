// The about box: picture, title and version from the resource modules, closed with OK.
#include <gantry/AboutBox.h>

#include <easel/Image.h>
#include <plinth/MVModule.h>

namespace {
// Its controls and texts.
const unsigned short kPicture = 100, kTitle = 101, kVersion = 102;
const unsigned short kPictureBitmap = 132, kTitleString = 272, kCaptionString = 7401, kVersionString = 7402;
} // namespace

MVAboutBox::MVAboutBox(MVWindow* owner) : MVDialog(nullptr, owner, TRUE, 0)
{
    SetDialogTemplate(MV_ABOUT_TEMPLATE);
}

// The box owns the image; deleting it is harmless when OnInit never created one, as the pointer is
// then null.
MVAboutBox::~MVAboutBox() { delete m_image; }

MVBool MVAboutBox::OnInit()
{
    MVPushButton* ok;
    MVPicture* picture;
    MVStaticText* title;
    MVStaticText* version;
    MVString caption;
    // The chain stops at the first control or string that fails, before the caption or image is
    // touched.
    if (!BindPushButton(ok, MV_ID_OK) || !BindPicture(picture, kPicture) ||
        !BindStaticText(title, kTitle, kTitleString) || !BindStaticText(version, kVersion, kVersionString) ||
        !MVFindResourceString(kCaptionString, caption))
        return FALSE;
    SetCaption(caption);
    // Frees the image of an earlier OnInit, so a repeated call does not leak it.
    delete m_image;
    m_image = new MVImage(kPictureBitmap, 1);
    if (!picture->SetImage(m_image, MV_IMAGE_CENTER))
        return FALSE;
    // OK serves as both default and cancel button, so Enter and Escape both end the dialog with
    // MV_ID_OK.
    SetDefaultPushButton(MV_ID_OK);
    SetCancelPushButton(MV_ID_OK);
    return TRUE;
}

MVBool MVAboutBox::OnControlNotification(MVControlNotification& n)
{
    if (n.GetControlID() == MV_ID_OK && n.GetCode() == MV_NOTIFY_CLICKED) {
        EndDialog(MV_ID_OK);
        return TRUE;
    }
    return FALSE;
}
