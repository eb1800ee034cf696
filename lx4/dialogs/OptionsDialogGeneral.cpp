// The General tab of the options dialog: fills its controls from the options and
// writes them back on OK; right-dependent options are written only when granted.
#include "lx4/dialogs/OptionsDialogGeneral.h"

#include "lx4/addin/Manager.h"
#include "lx4/settings/LXOptions.h"

#include <almanac/MVLanguages.h>
#include <conduit/BusClient.h>
#include <conduit/Session.h>
#include <easel/FileDialog.h>
#include <easel/GUI.h>
#include <easel/MessageBox.h>
#include <plinth/MVModule.h>
#include <wrench/MVTools.h>

namespace {

enum : unsigned short {
    kPicture = 1025,
    kBitmap = 4519,
    kHelpId = 41025,

    kLanguageLabel = 1026,
    kDocumentGroup = 1029,
    kObjectNames = 1030,
    kAutoFit = 1031,
    kHideRangeNames = 1032,
    kDefaultFormatting = 1036,
    kGeneralGroup = 1039,
    kAutoLoad = 1042,
    kDisplayErrors = 1041,
    kLogErrors = 1043,
    kLogFile = 1048,
    kChooseLogFile = 1049,
    kLoginGroup = 1034,
    kLoginOff = 1046,
    kLoginOn = 1047,
    kUniverseGroup = 1045,
    kNoDefaultUniverse = 1050,
    kUseDefaultUniverse = 1051,
    kUniverses = 1052,
    kLanguageTitle = 1053,
    kLanguages = 1054,
};

enum : unsigned long {
    kTextTitleOfFileChooser = 4710,
    kTextLogFileType = 4722,
    kTextLogFileTitle = 4723,
    kTextLanguageChanged = 5055,
    kTextCredentialTooLong = 4786,
    kTextCredentialCharacters = 4787,
    kTextCredentialKeyUnreadable = 4788,
};

// The rights that guard the automatic login and Auto Load.
const long kRightAutoLogin = 121;
// This right is tested twice: OnInit disables the check box without it, and OnAction tests it
// again before writing.
const long kRightAutoLoad = 122;

// The user who may use the add-in but never change how it logs in.
const char kRestrictedUserName[] = "TARN";

} // namespace

// A null bus client is allowed and leaves the session null as well.
LXOptionsTabGeneral::LXOptionsTabGeneral(MVBusClient* busClient, LXOptions* options, MVCommandHandler* handler,
                                         MVTabDialog* dialog)
    : LXOptionsTab(options, handler, dialog), m_pBusClient(busClient),
      m_pSession(busClient ? busClient->GetSession() : nullptr)
{
    SetHeader(kPicture, kBitmap, kHelpId);
    // The name is compared once, here, and OnAction then relies on the flag. Without a session the
    // flag is FALSE, and the right to change the automatic login still decides.
    m_bRestrictedUser = m_pSession && m_pSession->GetUserName() == kRestrictedUserName;
}

// The calls are chained, so the first control that cannot be bound stops the rest and makes OnInit
// fail. The last argument is the text resource of the control; the edit box, the two combos and
// the log file chooser button are bound without one.
MVBool LXOptionsTabGeneral::BindControls()
{
    return BindStaticText(m_pLanguageLabel, kLanguageLabel, 4713) &&
           BindGroupBox(m_pDocumentGroup, kDocumentGroup, 4712) &&
           BindCheckBox(m_pObjectNames, kObjectNames, 4714) && BindCheckBox(m_pAutoFit, kAutoFit, 4715) &&
           BindCheckBox(m_pHideRangeNames, kHideRangeNames, 4716) &&
           BindCheckBox(m_pDefaultFormatting, kDefaultFormatting, 4717) &&
           BindGroupBox(m_pGeneralGroup, kGeneralGroup, 4718) && BindCheckBox(m_pAutoLoad, kAutoLoad, 4719) &&
           BindCheckBox(m_pDisplayErrors, kDisplayErrors, 4720) && BindCheckBox(m_pLogErrors, kLogErrors, 4721) &&
           BindEditBox(m_pLogFile, kLogFile) && BindPushButton(m_pChooseLogFile, kChooseLogFile) &&
           BindGroupBox(m_pLoginGroup, kLoginGroup, 4725) && BindRadioButton(m_pLoginOff, kLoginOff, 4726) &&
           BindRadioButton(m_pLoginOn, kLoginOn, 4727) && BindGroupBox(m_pUniverseGroup, kUniverseGroup, 4728) &&
           BindRadioButton(m_pNoDefaultUniverse, kNoDefaultUniverse, 4729) &&
           BindRadioButton(m_pUseDefaultUniverse, kUseDefaultUniverse, 4730) &&
           BindComboBox(m_pUniverses, kUniverses) && BindStaticText(m_pLanguageTitle, kLanguageTitle, 4724) &&
           BindComboBox(m_pLanguages, kLanguages);
}

MVBool LXOptionsTabGeneral::OnInit()
{
    SetHelpId(kHelpId);
    // From here on the controls are used without null tests, which holds only because all of them
    // were bound.
    if (!m_pOptions || !BindControls())
        return FALSE;
    MVEnableScreenUpdate(FALSE);

    m_pObjectNames->SetCheck(m_pOptions->GetDocumentObjectNames());
    m_pAutoFit->SetCheck(m_pOptions->GetDocumentAutoFit());
    m_pHideRangeNames->SetCheck(m_pOptions->GetDocumentHideRangeNames());
    m_pDefaultFormatting->SetCheck(m_pOptions->GetDocumentUseDefaultFormatting());
    m_pAutoLoad->SetCheck(m_pOptions->GetAutoLoad());
    m_pDisplayErrors->SetCheck(m_pOptions->GetErrorDisplayMessages());
    m_pLogErrors->SetCheck(m_pOptions->GetErrorLogMessages());
    m_pLogFile->SetText(m_pOptions->GetErrorLogFile());
    // This must follow the setting of the log check box, because it reads the control and not the
    // option.
    ShowLogFileState();

    MVBool autoLogin = m_pOptions->GetSecurityAutoLogin();
    // The two radios are set as opposites, so exactly one is checked at the start, and OnAction
    // needs to read only the On radio.
    m_pLoginOn->SetCheck(autoLogin);
    m_pLoginOff->SetCheck(!autoLogin);
    MVBool useDefault = m_pOptions->GetDataUseDefaultUniverse();
    m_pUseDefaultUniverse->SetCheck(useDefault);
    m_pNoDefaultUniverse->SetCheck(!useDefault);
    // The combo starts in the same state that a click on either universe radio would give it.
    m_pUniverses->Enable(useDefault);

    MVListMVString languages;
    GetPresentLanguageList(languages);
    const MVString& current = MVGetCurrentLanguage().Name;
    // Each language is added, and the one whose name equals the current language is selected. If
    // no name matches, this loop selects nothing.
    for (MVPosition pos = languages.GetHeadPosition(); pos;) {
        const MVString& name = languages.GetNext(pos);
        int index = m_pLanguages->AddString(name);
        if (name == current)
            m_pLanguages->SetCurSel(index);
    }

    // Disabling is only the visible half: the radios still show the stored choice, and OnAction
    // tests the same right again before it writes. With no manager they stay enabled, but OnAction
    // then writes no login option.
    if (g_pLXManager && !g_pLXManager->HasRight(kRightAutoLogin)) {
        m_pLoginGroup->Enable(FALSE);
        m_pLoginOff->Enable(FALSE);
        m_pLoginOn->Enable(FALSE);
    }
    if (g_pLXManager && !g_pLXManager->HasRight(kRightAutoLoad))
        m_pAutoLoad->Enable(FALSE);

    FillUniverseCombo();
    MVEnableScreenUpdate(TRUE);
    return LXOptionsTab::OnInit();
}

// Ties the log path and its chooser button to the log check box as it stands now, ticked or not
// yet saved.
void LXOptionsTabGeneral::ShowLogFileState()
{
    MVBool log = m_pLogErrors->GetCheck();
    m_pLogFile->Enable(log);
    m_pChooseLogFile->Enable(log);
}

void LXOptionsTabGeneral::FillUniverseCombo()
{
    // This method is public and could be called before OnInit has bound the combo.
    if (!m_pUniverses)
        return;
    if (g_pLXManager) {
        for (MVPosition pos = g_pLXManager->GetFirstUniverse(); pos; pos = g_pLXManager->GetNextUniverse(pos)) {
            int index = m_pUniverses->AddString(g_pLXManager->GetUniverseLongName(pos));
            // The cache position is stored with the entry so that OnAction can ask the manager for
            // the universe's domain and name without searching by text. An entry that could not be
            // added has a negative index and gets no position.
            if (index >= 0)
                m_pUniverses->SetItemData(index, (intptr_t)pos);
        }
    }
    // A stored default counts only when both its repository and its universe name are set. With
    // neither stored and three universes listed, entry 0 is selected; with an empty list the value
    // stays -1.
    int selected = -1;
    if (m_pOptions && !m_pOptions->GetDataDefaultRepositoryName().IsEmpty() &&
        !m_pOptions->GetDataDefaultUniverseName().IsEmpty())
        selected = m_pUniverses->FindStringExact(m_pOptions->GetDataDefaultUniverseName());
    else if (m_pUniverses->GetCount() > 0)
        selected = 0;
    m_pUniverses->SetCurSel(selected);
}

void LXOptionsTabGeneral::ChooseLogFile()
{
    MVFileDialog chooser(TRUE, MVLoadResourceString(kTextLogFileTitle), MVLoadResourceString(kTextTitleOfFileChooser));
    chooser.AddFileType(MV_FILE_DIALOG_ANY, MVLoadResourceString(kTextLogFileType));
    chooser.SetFileName("LX4.log");
    // The chosen path goes only into the edit box; the option is written in OnAction. A null
    // result leaves the box as it was.
    if (MVFileDescriptor* file = chooser.Run()) {
        m_pLogFile->SetText(file->GetFullName());
        MVFileManager::Instance()->DestroyFileDescriptor(file);
    }
}

MVBool LXOptionsTabGeneral::OnControlNotification(MVControlNotification& notification)
{
    unsigned short id = notification.GetControlID();
    int code = notification.GetCode();
    // Both error check boxes arrive here, but ShowLogFileState looks only at the log box, so a
    // change of the display box alters nothing.
    if ((id == kDisplayErrors || id == kLogErrors) && code == MV_NOTIFY_CHECK_CHANGED) {
        ShowLogFileState();
        return TRUE;
    }
    if (id == kChooseLogFile && code == MV_NOTIFY_CLICKED) {
        ChooseLogFile();
        return TRUE;
    }
    if ((id == kNoDefaultUniverse || id == kUseDefaultUniverse) && code == MV_NOTIFY_RADIO_CLICKED) {
        // Reading the use-default radio instead of the clicked id lets one line serve both radios.
        m_pUniverses->Enable(m_pUseDefaultUniverse->GetCheck());
        return TRUE;
    }
    return FALSE;
}

void LXOptionsTabGeneral::OnAction(unsigned short action)
{
    if (action != MV_ID_OK || !IsTabInitialized() || !m_pOptions)
        return;

    int language = m_pLanguages->GetCurSel();
    if (language >= 0) {
        MVString name = m_pLanguages->GetString(language);
        if (name != MVGetCurrentLanguage().Name && TRUE == SetLanguageAs(name)) {
            MVMessageBox box;
            box.Popup(MVLoadResourceString(kTextLanguageChanged));
        }
    }

    m_pOptions->SetDocumentObjectNames(m_pObjectNames->GetCheck() ? TRUE : FALSE);
    m_pOptions->SetDocumentHideRangeNames(m_pHideRangeNames->GetCheck() ? TRUE : FALSE);
    m_pOptions->SetDocumentUseDefaultFormatting(m_pDefaultFormatting->GetCheck() ? TRUE : FALSE);
    m_pOptions->SetDocumentAutoFit(m_pAutoFit->GetCheck() ? TRUE : FALSE);

    if (g_pLXManager && g_pLXManager->HasRight(kRightAutoLoad))
        m_pOptions->SetAutoLoad(m_pAutoLoad->GetCheck() ? TRUE : FALSE);

    m_pOptions->SetErrorDisplayMessages(m_pDisplayErrors->GetCheck() ? TRUE : FALSE);
    m_pOptions->SetErrorLogMessages(m_pLogErrors->GetCheck() ? TRUE : FALSE);
    // An unticked log keeps the path it had, for the day it is ticked again.
    if (m_pLogErrors->GetCheck())
        m_pOptions->SetErrorLogFile(m_pLogFile->GetText());

    if (!m_bRestrictedUser && g_pLXManager && g_pLXManager->HasRight(kRightAutoLogin)) {
        const MVBool loginOn = m_pLoginOn->GetCheck() ? TRUE : FALSE;
        m_pOptions->SetSecurityAutoLogin(loginOn);
        // A login no longer made keeps no credentials. Those of a login that is made are
        // the running session's: the tab asks for none.
        if (!loginOn) {
            m_pOptions->SetSecurityAutoLoginUserName(MVString());
            m_pOptions->SetSecurityAutoLoginPassword(MVString());
        } else if (MVSession* session = m_pBusClient ? m_pBusClient->GetSession() : nullptr) {
            const MVBool userKept = m_pOptions->SetSecurityAutoLoginUserName(session->GetUserName());
            const LXCredentialRefusal userRefusal = m_pOptions->GetLastCredentialRefusal();
            const MVBool passwordKept = m_pOptions->SetSecurityAutoLoginPassword(session->GetPassword());
            const LXCredentialRefusal passwordRefusal = m_pOptions->GetLastCredentialRefusal();
            m_pOptions->SetSecurityAutoLoginSessionMode(session->GetMode());
            if (!userKept || !passwordKept) {
                const auto refused = [&](LXCredentialRefusal why) {
                    return (!userKept && userRefusal == why) || (!passwordKept && passwordRefusal == why);
                };
                MVMessageBox box;
                if (refused(LX_CREDENTIAL_TOO_LONG) || refused(LX_CREDENTIAL_UNSTORABLE_CHARACTERS)) {
                    // A credential that can never be kept would leave the stored pair
                    // stale and the next automatic login failing: the login is turned
                    // off, keeping no credentials.
                    m_pOptions->SetSecurityAutoLogin(FALSE);
                    m_pOptions->SetSecurityAutoLoginUserName(MVString());
                    m_pOptions->SetSecurityAutoLoginPassword(MVString());
                    box.Popup(MVLoadResourceString(refused(LX_CREDENTIAL_TOO_LONG) ? kTextCredentialTooLong
                                                                                   : kTextCredentialCharacters));
                } else {
                    // An unreadable key is the machine's fault, not the credentials':
                    // the user's choice and the pair stored before stay as they were
                    // (the automatic login works again once the key file is mended).
                    box.Popup(MVLoadResourceString(kTextCredentialKeyUnreadable));
                }
            }
        }
    }

    m_pOptions->SetDataUseDefaultUniverse(m_pUseDefaultUniverse->GetCheck() ? TRUE : FALSE);

    int universe = m_pUniverses->GetCurSel();
    if (universe >= 0 && g_pLXManager) {
        auto position = (MVPosition)m_pUniverses->GetItemData(universe);
        m_pOptions->SetDataDefaultRepositoryName(g_pLXManager->GetUniverseDomain(position));
        m_pOptions->SetDataDefaultUniverseName(g_pLXManager->GetUniverseLongName(position));
    }
}
