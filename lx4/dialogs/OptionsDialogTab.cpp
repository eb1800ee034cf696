// The options dialog's tab base: the header picture and the initialised flag.
#include "lx4/dialogs/OptionsDialogTab.h"

#include <easel/GUI.h>

LXOptionsTab::LXOptionsTab(LXOptions* options, MVCommandHandler* handler, MVTabDialog* dialog)
    : MVTab(handler, dialog), m_pOptions(options)
{
}

LXOptionsTab::~LXOptionsTab() { delete m_pHeaderImage; }

void LXOptionsTab::SetHeader(unsigned short pictureId, unsigned short bitmapId, unsigned short helpId)
{
    m_pictureId = pictureId;
    m_bitmapId = bitmapId;
    m_helpId = helpId;
}

MVBool LXOptionsTab::OnInit()
{
    MVEnableScreenUpdate(FALSE);
    SetHelpId(m_helpId);
    // A new run of the dialog makes the controls again: the old image goes with them.
    delete m_pHeaderImage;
    m_pHeaderImage = new MVImage(m_bitmapId, 1);
    MVBool ok = BindPicture(m_pHeaderPicture, m_pictureId) && m_pHeaderImage->IsValid() &&
                m_pHeaderPicture->SetImage(m_pHeaderImage, MV_IMAGE_CENTER);
    // Only a tab that is shown may write on OK: a tab whose start failed loses its
    // controls, and its OnAction must not read them.
    m_bInitialized = ok;
    MVEnableScreenUpdate(TRUE);
    return ok;
}
