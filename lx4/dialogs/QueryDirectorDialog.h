// LXQueryDirectorDialog: the Query Director, where the user manages every query range
// of the active workbook in three tabs (Definition, Update, Output). While it exists
// it is the Query Director's open dialog, so that log entries and range changes reach
// it at once. Also the tabs' common base LXQDirTab and the Output tab.
#pragma once

#include <easel/Controls.h>
#include <easel/Image.h>
#include <easel/TabDialog.h>
#include <plinth/MVTypes.h>

class MVSession;
class LXQueryDirector;
class LXLogEntry;
class LXQDirTabDefinition;
class LXQDirTabUpdate;
struct DynamicRangeStruct;

// Where a range change came from, so that the tab that made it is not told again.
enum { LX_QDIR_SOURCE_OTHER = 0, LX_QDIR_SOURCE_DEFINITION = 1, LX_QDIR_SOURCE_UPDATE = 2 };

class LXQDirTab : public MVTab {
public:
    LXQDirTab(MVSession* session, LXQueryDirector* director, MVCommandHandler* handler, MVTabDialog* dialog);
    ~LXQDirTab() override;

    // Starts the tab (Start). The framework destroys the controls of a tab that fails
    // to start, so such a tab forgets every control it bound, counts as never shown,
    // and the user is told.
    MVBool OnInit() final;
    MVBool PreInitValues() override { return TRUE; }
    MVBool FinishUpdate() override { return TRUE; }

    MVBool WasInitialized() const { return m_bInitialized; }

protected:
    // The tab's own start: binds and fills its controls, then ShowHeader.
    virtual MVBool Start() = 0;
    // Drops the pointers to the tab's controls; each tab adds its own.
    virtual void ForgetControls() { m_pHeaderPicture = nullptr; }
    // Marks the tab shown, applies the help id and shows the header bitmap; FALSE
    // when the bitmap or the picture control is missing.
    MVBool ShowHeader();

    MVSession* m_pSession;
    LXQueryDirector* m_pDirector;
    MVImage* m_pHeaderImage = nullptr;
    MVPicture* m_pHeaderPicture = nullptr;
    unsigned short m_nPictureId = 0;
    unsigned short m_nBitmapId = 0;
    unsigned short m_nHelpId = 0;
    MVBool m_bInitialized = FALSE;
};

// The activity log of the session, with Clear and Stop.
class LXQDirTabOutput : public LXQDirTab {
public:
    LXQDirTabOutput(MVSession* session, LXQueryDirector* director, MVCommandHandler* handler,
                    MVTabDialog* dialog);

    MVBool OnControlNotification(MVControlNotification& notification) override;
    void OnAction(unsigned short) override {}

    // Appends an entry written while the dialog is open; an empty text adds nothing.
    void AddLine(const LXLogEntry& entry);

protected:
    MVBool Start() override;
    void ForgetControls() override;

private:
    MVStaticText* m_pTitle = nullptr;
    MVStaticText* m_pLabel = nullptr;
    MVEditBox* m_pLog = nullptr;
    MVPushButton* m_pClear = nullptr;
};

class LXQueryDirectorDialog : public MVTabDialog {
public:
    // Registers itself as the director's open dialog; owner may be null.
    LXQueryDirectorDialog(MVSession* session, LXQueryDirector* director, MVWindow* owner);
    ~LXQueryDirectorDialog() override;

    MVBool OnInit() override;
    MVBool PreInitValues() override { return TRUE; }
    MVBool FinishUpdate() override { return TRUE; }
    MVBool OnControlNotification(MVControlNotification& notification) override;

    void AddLogEntry(const LXLogEntry& entry);
    // Fills the Definition tree and the Update list again.
    void RefreshTabs();
    // Shows the range in the tabs other than the one the change came from.
    int SyncEntry(DynamicRangeStruct* range, int source);
    // Takes the range out of the Update list and runs the Definition tab's removal.
    int RemoveEntry(DynamicRangeStruct* range);

    LXQDirTabDefinition* GetDefinitionTab() const { return m_pDefinitionTab; }
    LXQDirTabUpdate* GetUpdateTab() const { return m_pUpdateTab; }
    LXQDirTabOutput* GetOutputTab() const { return m_pOutputTab; }

private:
    void DeleteTabs();

    MVSession* m_pSession;
    LXQueryDirector* m_pDirector;
    LXQDirTabDefinition* m_pDefinitionTab = nullptr;
    LXQDirTabUpdate* m_pUpdateTab = nullptr;
    LXQDirTabOutput* m_pOutputTab = nullptr;
    MVPushButton* m_pOK = nullptr;
    MVPushButton* m_pCancel = nullptr;
    MVPushButton* m_pHelp = nullptr;
};
