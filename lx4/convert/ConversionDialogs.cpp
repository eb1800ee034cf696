// The conversion's new-name dialog, which only lets OK through for a valid name that
// no query file of the folder has, and its progress panel.
#include "lx4/convert/ConversionDialogs.h"

#include "lx4/addin/Manager.h"

#include <plinth/MVFileManager.h>
#include <wrench/MVTools.h>

namespace {

// These control numbers and template numbers must match the dialog resources, because the Bind
// calls in OnInit find their controls by them.
enum : unsigned short {
    kNameTemplate = 4588,
    kPanelTemplate = 4589,
    kPanelBitmap = 4590,
    kNameEdit = 1312,
    kPromptLabel = 1313,
    kWarningLabel = 1314,
    kPictureControl = 1317,
    kProgressControl = 1318,
    kTextLabel = 1319,
};

enum : unsigned long {
    kNameHelpId = 41030,
    kNameCaption = 4883,
    kPromptText = 4884,
    kWarningText = 4885,
    kPanelCaption = 4886,
};

const int kImageDisplayMode = 3;

}  // namespace

// The proposed name only goes into the caption and is not put into the edit box. The folder is
// borrowed and has to outlive the dialog.
LXNewQueryName::LXNewQueryName(const MVString& proposedName, MVDirectory* folder)
    : MVDialog(nullptr, nullptr, TRUE, 0), m_ProposedName(proposedName), m_pFolder(folder)
{
    SetDialogTemplate(kNameTemplate);
    SetHelpId(kNameHelpId);
}

LXNewQueryName::~LXNewQueryName() = default;

MVBool LXNewQueryName::OnInit()
{
    MVString caption;
    caption.SPrintf(MVLoadResourceString(kNameCaption), m_ProposedName);
    SetCaption(caption);
    // The chain stops at the first control that cannot be bound, so the pointers used below are
    // set whenever this point is passed.
    if (!BindPushButton(m_pOK, MV_ID_OK, 4880) || !BindPushButton(m_pCancel, MV_ID_CANCEL, 4881) ||
        !BindPushButton(m_pHelp, MV_ID_HELP, 4882) || !BindStaticText(m_pPromptLabel, kPromptLabel, kPromptText) ||
        !BindStaticText(m_pWarningLabel, kWarningLabel, kWarningText) || !BindEditBox(m_pNameEdit, kNameEdit))
        return FALSE;
    // Nothing has been typed yet, so there is neither a warning to show nor a name to accept; the
    // first text change decides both.
    m_pWarningLabel->Hide();
    m_pOK->Enable(FALSE);
    return TRUE;
}

// Normalises the caller's string in place, so that the name tested against the folder is also the
// one stored in m_NewName.
bool LXNewQueryName::IsFreeName(MVString& name) const
{
    if (name.IsEmpty() || LXManager::NormalizeQueryName(name, 1) != 1)
        return false;
    MVFileManager* files = MVFileManager::Instance();
    MVFileDescriptor* file = m_pFolder ? files->GetFileDescriptor(m_pFolder, name, MV_FILE_QUERY) : nullptr;
    // Without a folder or a descriptor the name cannot be checked, so it is not offered.
    const bool free = file && !files->FileExists(file);
    if (file)
        files->DestroyFileDescriptor(file);
    return free;
}

// Each text change tests the name again. OK is disabled while the text is unusable, but m_NewName
// then still holds an earlier accepted name, so callers should read it only after the dialog ended
// with OK.
MVBool LXNewQueryName::OnControlNotification(MVControlNotification& notification)
{
    const unsigned short id = notification.GetControlID();
    const int code = notification.GetCode();
    if (id == MV_ID_OK || id == MV_ID_CANCEL) {
        if (code == MV_NOTIFY_CLICKED)
            EndDialog(id);
        return TRUE;
    }
    if (id == kNameEdit) {
        if (code == MV_NOTIFY_TEXT_CHANGED) {
            MVString name = m_pNameEdit->GetText();
            const bool free = IsFreeName(name);
            if (free)
                m_NewName = name;
            m_pWarningLabel->Show(!free);
            m_pOK->Enable(free);
        }
        return TRUE;
    }
    return FALSE;
}

LXConversionPanel::LXConversionPanel(long total) : MVDialog(nullptr, nullptr, FALSE, 0), m_nTotal(total)
{
    SetDialogTemplate(kPanelTemplate);
    SetHelpId(0);
}

// The modeless panel may still be on screen here, so it is ended before the image its picture
// control shows is deleted.
LXConversionPanel::~LXConversionPanel()
{
    if (IsRunning())
        EndDialog(1);
    delete m_pImage;
}

MVBool LXConversionPanel::OnInit()
{
    SetCaption(MVLoadResourceString(kPanelCaption));
    if (!BindStaticText(m_pTextLabel, kTextLabel) || !BindPicture(m_pPicture, kPictureControl) ||
        !BindProgress(m_pProgress, kProgressControl))
        return FALSE;
    m_pTextLabel->SetText(MVString());
    if (!m_pImage)
        m_pImage = new MVImage(kPanelBitmap, 1);
    // An image that fails to load only leaves the picture empty; the panel still starts.
    if (m_pImage->IsValid())
        m_pPicture->SetImage(m_pImage, kImageDisplayMode);
    m_pProgress->SetRange(0, m_nTotal);
    m_pProgress->SetPos(0);
    return TRUE;
}

MVBool LXConversionPanel::OnControlNotification(MVControlNotification&) { return FALSE; }

// The control pointer is null until OnInit has bound it, and a call before that does nothing.
int LXConversionPanel::SetProgress(long position)
{
    if (m_pProgress)
        m_pProgress->SetPos(position);
    return 0;
}

int LXConversionPanel::SetText(const MVString& text)
{
    if (m_pTextLabel)
        m_pTextLabel->SetText(text);
    return 0;
}
