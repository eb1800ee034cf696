// The session's own dialogs, run modally through the dialog driver: the login (user,
// password and session mode) and the password change. The passwords read here go only
// to the caller; they are never written anywhere.
#include "LoginPrompt.h"

#include "DialogButtons.h"

#include <easel/Dialog.h>
#include <wrench/MVTools.h>

#include <cstdio>

namespace server {

namespace {

// Collects a login or a password change from the person at a modal dialog. PromptLogin and
// PromptPasswordChange each build a dialog object, run it and copy its result out only when the
// modal loop ends with MV_ID_OK. Inside, OnInit binds the controls and fills them;
// OnControlNotification keeps the OK button in step with the edits and, on acceptance, copies the
// texts into a member before emptying the password edits. The control pointers get their values in
// OnInit, so nothing may use them before it has succeeded.
enum : unsigned short {
    kLoginTemplate = 7310,
    kPasswordTemplate = 7320,
    kProblemText = 1010,
    kFirstLabel = 1011,
    kSecondLabel = 1012,
    kThirdLabel = 1013,
    kFirstEdit = 1001,
    kSecondEdit = 1002,
    kThirdEdit = 1003,
    // Shares its number with kThirdEdit: the radio button belongs to the login template and the
    // third edit to the password template, so the two are not used in the same dialog.
    kRepositoryRadio = 1003,
    kLocalRadio = 1004,
};

// String resource numbers, loaded directly or handed to the Bind calls together with the control
// they belong to.
enum : unsigned long {
    kLoginCaption = 7311,
    kUserLabel = 7312,
    kPasswordLabel = 7313,
    kWrongCredentials = 7314,
    kModeNotAllowed = 7315,
    kModeGroup = 7316,
    kRepositoryMode = 7317,
    kLocalMode = 7318,
    kPleaseLogIn = 7319,
    kPasswordCaption = 7321,
    kOldPasswordLabel = 7322,
    kNewPasswordLabel = 7323,
    kConfirmLabel = 7324,
    kPasswordsDiffer = 7325,
    kOkText = 7326,
    kCancelText = 7327,
};

// m_answer enters as the proposal and leaves as the answer: only the OK path overwrites it. After
// a cancel it still holds the proposal, so the modal result has to be looked at before answer() is
// used.
class LoginDialog : public MVDialog {
public:
    LoginDialog(const Credentials& proposed, LoginProblem problem)
        : MVDialog(nullptr, nullptr, TRUE, 0), m_answer(proposed), m_problem(problem) {
        SetDialogTemplate(kLoginTemplate);
    }

    // Binds each control before using one, and gives up with FALSE at the first that fails,
    // because the lines after the test dereference the bound pointers.
    MVBool OnInit() override {
        SetCaption(MVLoadResourceString(kLoginCaption));
        MVStaticText *userLabel, *passwordLabel;
        MVGroupBox* group;
        if (!BindStaticText(m_problemText, kProblemText) || !BindStaticText(userLabel, kFirstLabel, kUserLabel) ||
            !BindStaticText(passwordLabel, kSecondLabel, kPasswordLabel) || !BindEditBox(m_user, kFirstEdit) ||
            !BindEditBox(m_password, kSecondEdit) || !BindGroupBox(group, kThirdLabel, kModeGroup) ||
            !BindRadioButton(m_repository, kRepositoryRadio, kRepositoryMode) ||
            !BindRadioButton(m_local, kLocalRadio, kLocalMode) || !BindPushButton(m_ok, MV_ID_OK, kOkText) ||
            !BindPushButton(m_cancel, MV_ID_CANCEL, kCancelText))
            return FALSE;
        // A problem of None ends in the last branch and shows the plain request to log in.
        unsigned long problem = m_problem == LoginProblem::WrongCredentials ? kWrongCredentials
                                : m_problem == LoginProblem::ModeNotAllowed ? kModeNotAllowed
                                                                            : kPleaseLogIn;
        m_problemText->SetText(MVLoadResourceString(problem));
        m_user->SetText(MVString(m_answer.user));
        // A password in the proposal is not shown; it has to be typed at each showing.
        m_password->SetText("");
        // Mode 2 checks the local button and any other value the repository one, so exactly one of
        // the pair starts checked.
        m_repository->SetCheck(m_answer.mode != 2);
        m_local->SetCheck(m_answer.mode == 2);
        SetDefaultPushButton(MV_ID_OK);
        SetCancelPushButton(MV_ID_CANCEL);
        // With a user proposed only the password is left to type, so the focus starts there.
        SetFocusId(m_answer.user.empty() ? kFirstEdit : kSecondEdit);
        UpdateOk();
        return TRUE;
    }

    MVBool OnControlNotification(MVControlNotification& n) override {
        switch (n.GetControlID()) {
        case kFirstEdit:
            // The user name alone decides whether OK is enabled. Changes in the password edit and
            // the radio buttons fall to the default branch, and an empty password is passed on to
            // the caller.
            if (n.GetCode() == MV_NOTIFY_TEXT_CHANGED)
                UpdateOk();
            return TRUE;
        case MV_ID_OK:
        case MV_ID_CANCEL:
            return EndOnOkCancel(
                *this, n,
                [&] {
                    if (m_user->GetText().IsEmpty())
                        return false; // nothing to log in with: stay open
                    m_answer.user = m_user->GetText().str();
                    m_answer.password = m_password->GetText().str();
                    // The reverse of the two SetCheck calls in OnInit: local gives 2, otherwise 1.
                    m_answer.mode = m_local->GetCheck() ? 2 : 1;
                    // Has to follow the copy into m_answer, or the caller would get an empty
                    // password.
                    m_password->SetText("");
                    return true;
                },
                [&] { m_password->SetText(""); });
        default: return FALSE;
        }
    }

    const Credentials& answer() const { return m_answer; }

private:
    void UpdateOk() { m_ok->Enable(!m_user->GetText().IsEmpty()); }

    Credentials m_answer;
    LoginProblem m_problem;
    // The control pointers are null until the Bind calls fill them, and this class never deletes
    // them.
    MVStaticText* m_problemText = nullptr;
    MVEditBox* m_user = nullptr;
    MVEditBox* m_password = nullptr;
    MVRadioButton* m_repository = nullptr;
    MVRadioButton* m_local = nullptr;
    MVPushButton* m_ok = nullptr;
    MVPushButton* m_cancel = nullptr;
};

// Built like LoginDialog, but OK depends on three edits through Acceptable(). Whether the old
// password is the right one is not decided here: m_change only carries the typed texts to the
// caller, and stays empty unless OK is accepted.
class PasswordDialog : public MVDialog {
public:
    PasswordDialog() : MVDialog(nullptr, nullptr, TRUE, 0) { SetDialogTemplate(kPasswordTemplate); }

    MVBool OnInit() override {
        SetCaption(MVLoadResourceString(kPasswordCaption));
        MVStaticText *a, *b, *c;
        if (!BindStaticText(m_problemText, kProblemText) || !BindStaticText(a, kFirstLabel, kOldPasswordLabel) ||
            !BindStaticText(b, kSecondLabel, kNewPasswordLabel) || !BindStaticText(c, kThirdLabel, kConfirmLabel) ||
            !BindEditBox(m_old, kFirstEdit) || !BindEditBox(m_new, kSecondEdit) ||
            !BindEditBox(m_confirm, kThirdEdit) || !BindPushButton(m_ok, MV_ID_OK, kOkText) ||
            !BindPushButton(m_cancel, MV_ID_CANCEL, kCancelText))
            return FALSE;
        m_problemText->SetText("");
        SetDefaultPushButton(MV_ID_OK);
        SetCancelPushButton(MV_ID_CANCEL);
        SetFocusId(kFirstEdit);
        UpdateOk();
        return TRUE;
    }

    MVBool OnControlNotification(MVControlNotification& n) override {
        switch (n.GetControlID()) {
        case kFirstEdit:
        case kSecondEdit:
        case kThirdEdit:
            if (n.GetCode() == MV_NOTIFY_TEXT_CHANGED)
                UpdateOk();
            return TRUE;
        case MV_ID_OK:
        case MV_ID_CANCEL:
            return EndOnOkCancel(
                *this, n,
                [&] {
                    // The rule is tested again at the moment of acceptance and does not rely on
                    // the button's state; false keeps the dialog open.
                    if (!Acceptable())
                        return false;
                    m_change.oldPassword = m_old->GetText().str();
                    m_change.newPassword = m_new->GetText().str();
                    // Empties the edits that the two lines above read, so it must stay after them.
                    Clear();
                    return true;
                },
                [&] { Clear(); });
        default: return FALSE;
        }
    }

    const PasswordChange& change() const { return m_change; }

private:
    // The confirmation needs no emptiness test of its own: with new "abc" and an empty
    // confirmation the comparison already fails. A new password equal to the old one passes.
    bool Acceptable() const {
        return !m_old->GetText().IsEmpty() && !m_new->GetText().IsEmpty() && m_new->GetText() == m_confirm->GetText();
    }
    // The mismatch text waits until something is typed in the confirmation. New "abc" with
    // confirmation "ab" shows it and disables OK; with an empty confirmation OK is disabled too,
    // but without the text.
    void UpdateOk() {
        bool differ = !m_confirm->GetText().IsEmpty() && m_new->GetText() != m_confirm->GetText();
        m_problemText->SetText(differ ? MVLoadResourceString(kPasswordsDiffer) : MVString());
        m_ok->Enable(Acceptable());
    }
    // Used by both the accept and the cancel callback, so the three edits are emptied either way.
    void Clear() {
        m_old->SetText("");
        m_new->SetText("");
        m_confirm->SetText("");
    }

    PasswordChange m_change;
    MVStaticText* m_problemText = nullptr;
    MVEditBox* m_old = nullptr;
    MVEditBox* m_new = nullptr;
    MVEditBox* m_confirm = nullptr;
    MVPushButton* m_ok = nullptr;
    MVPushButton* m_cancel = nullptr;
};

} // namespace

// A result of -1 means the dialog could not be shown. It is reported on stderr, but the caller
// gets nullopt for it just as for a cancel.
std::optional<Credentials> PromptLogin(const Credentials& proposed, LoginProblem problem) {
    LoginDialog dialog(proposed, problem);
    int result = dialog.RunModal();
    if (result == -1)
        std::fprintf(stderr, "session: the login dialog cannot be shown (is the \"sqlmv\" module loaded?)\n");
    if (result != MV_ID_OK)
        return std::nullopt;
    // Copies the credentials out, since answer() refers into the dialog, which ends with this
    // function.
    return dialog.answer();
}

// Returns the typed texts without comparing the old password with anything; that is left to the
// caller.
std::optional<PasswordChange> PromptPasswordChange(const std::string&) {
    PasswordDialog dialog;
    int result = dialog.RunModal();
    if (result == -1)
        std::fprintf(stderr, "session: the password dialog cannot be shown (is the \"sqlmv\" module loaded?)\n");
    if (result != MV_ID_OK)
        return std::nullopt;
    return dialog.change();
}

} // namespace server
