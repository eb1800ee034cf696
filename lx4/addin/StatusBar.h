// The data-access status bars: the factory LX4CreateDAStatusbar and LXStatusBar, the
// status object a data provider drives while it fetches (with its modeless fetch
// dialog LXFetchStatusBar and the Esc test), the progress dialog LXProgressStatusBar
// of the add-in's own long operations (both kept over a disabled parent by
// LXStatusDialog), and the windowless dialog LXExcelDialog.
#pragma once

#include <courier/MVAppDAStatus.h>
#include <easel/Dialog.h>
#include <mfc/afxwin.h>
#include <plinth/MVString.h>
#include <win32/windows.h>

// The status object for one fetch, shown over Excel's "EXCEL8" window; null when it
// cannot be made.
extern "C" MVAppDAStatus* LX4CreateDAStatusbar();

// A modeless status dialog over a parent window, which takes no input while the
// dialog is open.
class LXStatusDialog : public CDialog {
public:
    ~LXStatusDialog() override;

    // Creates the dialog modeless over the parent window.
    BOOL Open();
    BOOL Create(LPCSTR templateName, CWnd* parent = nullptr) override;
    BOOL DestroyWindow() override;

protected:
    LXStatusDialog(UINT templateId, HWND parent);

private:
    UINT m_nTemplate;
    HWND m_hParent;
    CWnd m_parentWnd;
};

// The modeless fetch dialog (template 4570): a time bar and a row bar with their
// bounds written beside them.
class LXFetchStatusBar : public LXStatusDialog {
public:
    LXFetchStatusBar(HWND parent, LONG minTime, LONG maxTime, LONG currentTime, LONG minRows, LONG maxRows,
                     LONG currentRow);

    BOOL OnInitDialog() override;

    void SetMinMaxTime(LONG minimum, LONG maximum);
    void SetMinMaxRows(LONG minimum, LONG maximum);
    void SetCurrentTime(LONG time);
    void SetCurrentRow(LONG row);

private:
    void WriteValue(int controlId, LONG value);
    void WriteLabels();

    LONG m_lMinTime, m_lMaxTime, m_lCurrentTime;
    LONG m_lMinRows, m_lMaxRows, m_lCurrentRow;
};

// The modeless progress dialog (template 4571): one bar and a label.
class LXProgressStatusBar : public LXStatusDialog {
public:
    LXProgressStatusBar(HWND parent, LONG maximum, const MVString& label);

    BOOL OnInitDialog() override;

    void SetMax(LONG maximum);
    void SetCurrentPos(LONG position);
    void SetLabel(const MVString& label);

private:
    LONG m_lMax;
    LONG m_lPos = 0;
    MVString m_label;
};

// The status object of one fetch: it keeps the bounds and positions the data provider
// reports and shows them in a fetch dialog while the state is MVDA_FETCHING.
class LXStatusBar : public MVAppDAStatus {
public:
    explicit LXStatusBar(HWND parent);
    ~LXStatusBar() override;

    void SetMinMaxTime(long minimum, long maximum) override;
    void SetMinMaxRows(long minimum, long maximum) override;
    void SetCurrentState(tagMVDAState state) override;
    void SetCurrentTime(long time) override;
    void SetCurrentRow(long row) override;
    void SetEndingRowTime(long rows, long time) override;
    MVBool IsCancelled() override;
    void Delete() override;
    virtual void SetDAName(const MVString& name);

    LXFetchStatusBar* GetFetchDialog() const { return m_pDialog; }
    int GetState() const { return m_nState; }
    const MVString& GetDAName() const { return m_name; }

private:
    void CloseDialog();

    LXFetchStatusBar* m_pDialog = nullptr;
    int m_nState = 5;
    MVString m_name;
    LONG m_lMinTime = 0, m_lMaxTime = 0, m_lCurrentTime = 0;
    LONG m_lMinRows = 0, m_lMaxRows = 0, m_lCurrentRow = 0;
    HWND m_hParent;
};

// The status object the factory made last (null once it is deleted).
LXStatusBar* LXGetLatestStatusBar();

// The Esc test of a fetch: removes the first key-down waiting in the thread's queue
// and answers TRUE when its key was Esc.
BOOL LXTakeEscapeKey();

// A dialog of the maker's framework with no window of its own.
class LXExcelDialog : public MVDialog {
public:
    LXExcelDialog(MVCommandHandler* handler, MVWindow* owner, MVBool modal, long style)
        : MVDialog(handler, owner, modal, style) {}
    ~LXExcelDialog() override = default;

    MVBool CreatePlatform() override { return TRUE; }
    void DestroyPlatform() override {}
    void Show(MVBool) override {}
    void BringToFront() override {}
    void SetCaption(const MVString&) override {}
    void SetTooltip(unsigned short, const MVString&) override {}
    void SetTooltipByCmd(unsigned short, unsigned short) override {}
    void SetDefaultPushButton(unsigned short) override {}
    void SetCancelPushButton(unsigned short) override {}
    void OnTerminate() override {}
    MVBool OnInit() override { return TRUE; }
    MVBool OnSystemClose() override { return TRUE; }
    MVBool IsVisible() const override { return TRUE; }
    MVBool GetCaption(MVString&) const override { return 0; }
    void* OnCreatePlatform() override { return nullptr; }
};
