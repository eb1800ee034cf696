// MVDialog: a framework dialog made from a template of the resource modules, run
// modally through the process-wide dialog driver (or opened modeless).
#pragma once

#include <easel/CommandHandler.h>
#include <easel/ControlHost.h>
#include <easel/Window.h>
#include <win32/types.h>

#include <string>

class MVDialog : public MVWindow, public MVCommandHandler, public MVControlHost {
public:
    // handler: where notifications the dialog leaves unhandled go next (may be null);
    // owner: the window the dialog is shown over (may be null); modal: FALSE makes a
    // dialog that RunModal only opens; style: reserved, kept as given.
    MVDialog(MVCommandHandler* handler, MVWindow* owner, MVBool modal, long style);
    ~MVDialog() override;

    // Creates the dialog, runs PreInitValues, OnInit and FinishUpdate, and hands it to
    // the dialog driver until it ends. Returns the ending id (1 OK, 2 Cancel); 0 when
    // the initialisation refused (nothing is shown); -1 when the dialog could not be
    // made (no framework, no template, already running). A modeless dialog returns 1
    // once it is open and stays open until EndDialog.
    int RunModal();
    void EndDialog(unsigned short id);

    MVBool IsModal() const { return m_modal; }
    MVBool IsRunning() const { return m_running; }
    MVBool IsEnded() const { return m_ended; }
    unsigned short GetEndId() const { return m_endId; }
    MVWindow* GetOwner() const { return m_owner; }
    long GetStyle() const { return m_style; }

    virtual MVBool OnInit();
    virtual MVBool PreInitValues();
    virtual MVBool FinishUpdate();
    // The user closes the dialog from its frame; TRUE lets the close go on as Cancel.
    virtual MVBool OnSystemClose();
    // Called when the dialog ends.
    virtual void OnTerminate();

    // The platform side of the dialog.
    virtual MVBool CreatePlatform();
    virtual void DestroyPlatform();
    virtual void* OnCreatePlatform();
    virtual void BringToFront();
    virtual void SetDefaultPushButton(unsigned short id);
    virtual void SetCancelPushButton(unsigned short id);
    unsigned short GetDefaultPushButton() const { return m_defaultButton; }
    unsigned short GetCancelPushButton() const { return m_cancelButton; }

    void SetCaption(const MVString& caption) override;
    MVBool GetCaption(MVString& caption) const override;
    void Show(MVBool show) override;
    MVBool IsVisible() const override;

    // The control the user reaches by that id (a tab dialog looks in its current tab
    // first), null when none.
    virtual MVControl* FindUserControl(unsigned short id) const;
    // The template the driver matches steps against; a tab dialog also answers to its
    // current tab's template.
    virtual bool AnswersToTemplate(unsigned short templateId) const;
    // The caption as shown.
    std::string CaptionText() const;
    // The help id of what the user sees (a tab dialog: its current tab's, when it has one).
    virtual unsigned long GetUserHelpId() const { return GetHelpId(); }
    // The dialog's platform window while it runs modally, null otherwise.
    HWND GetPlatformWindow() const;

    MVBool RouteNotification(MVControlNotification& notification) override;

protected:
    // Runs after a successful OnInit; a tab dialog initialises its current tab.
    virtual void InitContent();
    // The framework's own answer to a notification that no handler took.
    virtual void DefaultNotification(MVControlNotification& notification);
    bool PlatformMade() const { return m_platform != nullptr; }
    // True while PreInitValues, OnInit and FinishUpdate run.
    bool IsInitialising() const { return m_initialising; }

private:
    MVCommandHandler* m_handler;
    MVWindow* m_owner;
    bool m_modal;
    long m_style;
    bool m_running = false;
    bool m_initialising = false;
    bool m_ended = false;
    unsigned short m_endId = 0;
    unsigned short m_defaultButton = 0;
    unsigned short m_cancelButton = 0;
    void* m_platform = nullptr;
    class MVDialogFrame* m_pFrame = nullptr;
};
