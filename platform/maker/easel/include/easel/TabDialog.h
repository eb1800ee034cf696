// MVTabDialog and MVTab: a dialog of tabs, each tab with its own template. Only the
// current tab is initialised when the dialog opens; another tab is initialised the
// first time it is shown.
#pragma once

#include <easel/Dialog.h>

#include <string>
#include <vector>

class MVTab;

class MVTabDialog : public MVDialog {
public:
    MVTabDialog(MVCommandHandler* handler, MVWindow* owner, MVBool modal, long style);
    // title, then modal, handler, owner, style, tabsOnTop (kept), flags (reserved).
    MVTabDialog(const MVString& title, MVBool modal, MVCommandHandler* handler, MVWindow* owner, long style,
                MVBool tabsOnTop, long flags);
    ~MVTabDialog() override;

    // Tells every inserted tab, in order, the id the dialog closes with (OnAction).
    void EndTabs(unsigned short id);
    // Makes the tab current; while the dialog runs the tab is initialised first when
    // it never was. A tab whose initialisation fails is not shown.
    void SetCurrentTab(MVTab* tab);
    MVTab* GetCurrentTab() const { return m_current; }
    int GetTabCount() const { return (int)m_tabs.size(); }
    MVTab* GetTab(int index) const;
    MVTab* FindTabByTemplate(unsigned short templateId) const;

    MVControl* FindUserControl(unsigned short id) const override;
    bool AnswersToTemplate(unsigned short templateId) const override;
    MVBool CreatePlatform() override;
    unsigned long GetUserHelpId() const override;

    // Used by MVTab.
    bool AddTab(MVTab* tab);
    void RemoveTab(MVTab* tab);

protected:
    void InitContent() override;
    void DefaultNotification(MVControlNotification& notification) override;

private:
    bool ShowTab(MVTab* tab);

    std::vector<MVTab*> m_tabs;
    MVTab* m_current = nullptr;
    bool m_tabsOnTop = true;
    long m_flags = 0;
};

class MVTab : public MVWindow, public MVCommandHandler, public MVControlHost {
public:
    // handler: where notifications the tab leaves unhandled go next (may be null).
    MVTab(MVCommandHandler* handler, MVTabDialog* owner);
    ~MVTab() override;

    // Adds the tab to its dialog, after the tabs inserted before it.
    MVBool Insert();

    virtual MVBool OnInit();
    virtual void OnAction(unsigned short action);
    virtual MVBool PreInitValues();
    virtual MVBool FinishUpdate();

    // The tab's title is its caption.
    void SetTitle(const MVString& title) { SetCaption(title); }

    MVTabDialog* GetTabDialog() const { return m_owner; }
    MVBool IsInitialized() const { return m_initialized; }
    // FALSE once its initialisation failed: the tab is not shown.
    MVBool IsAvailable() const { return !m_failed; }

    MVBool RouteNotification(MVControlNotification& notification) override;

private:
    friend class MVTabDialog;
    bool Initialize();
    // Forgets a former run: the tab is initialised again when next shown.
    void Reset();
    void Detach() { m_owner = nullptr; }

    MVCommandHandler* m_handler;
    MVTabDialog* m_owner;
    bool m_initialized = false;
    bool m_failed = false;
};
