// The data-access status object with its fetch dialog, the progress dialog, and the
// Esc test that lets the user stop a fetch.
#include "lx4/addin/StatusBar.h"

#include "lx4/excel/WindowHooks.h"
#include "lx4/excel/WindowSearch.h"

#include <win32/commctrl.h>
#include <wrench/MVTools.h>

#include <cstdio>

namespace {

enum : UINT { kFetchTemplate = 4570, kProgressTemplate = 4571 };
enum : int {
    kTimeBar = 1237,
    kRowBar = 1241,
    kMinTimeLabel = 1236,
    kMaxTimeLabel = 1238,
    kMinRowsLabel = 1240,
    kMaxRowsLabel = 1242,
    kProgressBar = 1245,
    kProgressLabel = 1244,
};

// The common progress control takes its range as two 16-bit values.
void SetBarRange(CWnd& dialog, int id, LONG low, LONG high)
{
    // A template without this control is tolerated: the message is then not sent.
    if (CWnd* bar = dialog.GetDlgItem(id))
        bar->SendMessage(PBM_SETRANGE, 0, MAKELPARAM((WORD)low, (WORD)high));
}

void SetBarPos(CWnd& dialog, int id, LONG pos)
{
    if (CWnd* bar = dialog.GetDlgItem(id))
        bar->SendMessage(PBM_SETPOS, (WPARAM)(LONG_PTR)pos, 0);
}

// The parent as a window object of the dialog's own, or the framework's shared one
// when another object already stands for that window.
CWnd* ParentObject(CWnd& own, HWND parent)
{
    if (!parent)
        return nullptr;
    // Opening again over the same parent finds the handle already attached and does not attach it
    // twice.
    if (own.GetSafeHwnd() == parent || own.Attach(parent))
        return &own;
    return CWnd::FromHandle(parent);
}

} // namespace

BOOL LXTakeEscapeKey()
{
    MSG msg;
    // The call does not wait, and the null window handle covers all windows of the calling thread.
    // One key-down is taken for each call, whatever its key: with A, B and Esc waiting, the first
    // two calls answer FALSE and the third TRUE.
    if (!PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
        return FALSE;
    return msg.wParam == VK_ESCAPE ? TRUE : FALSE;
}

// ---- the dialogs over a parent ----------------------------------------------

LXStatusDialog::LXStatusDialog(UINT templateId, HWND parent)
    : CDialog(templateId, nullptr), m_nTemplate(templateId), m_hParent(parent)
{
}

LXStatusDialog::~LXStatusDialog()
{
    // A dialog deleted while its window exists still goes through DestroyWindow, which gives the
    // parent its input back.
    if (GetSafeHwnd())
        DestroyWindow();
    // The parent's window belongs to someone else. Without the detach, the destructor of the CWnd
    // member would destroy the window it still holds.
    m_parentWnd.Detach();
}

// The call reaches the Create below, so opening the dialog also disables the parent.
BOOL LXStatusDialog::Open()
{
    return Create(MAKEINTRESOURCEA(m_nTemplate), ParentObject(m_parentWnd, m_hParent));
}

BOOL LXStatusDialog::Create(LPCSTR templateName, CWnd* parent)
{
    // The owner takes no input while the dialog is open.
    if (m_hParent)
        ::EnableWindow(m_hParent, FALSE);
    BOOL created = CDialog::Create(templateName, parent);
    // No window means no later DestroyWindow call from the destructor to enable the parent again,
    // so a failed creation must undo the disabling here.
    if (!created && m_hParent)
        ::EnableWindow(m_hParent, TRUE);
    return created;
}

BOOL LXStatusDialog::DestroyWindow()
{
    // The parent is enabled before the dialog's window goes. If it were still disabled at that
    // moment, Windows would activate some other window, possibly another application's.
    if (m_hParent)
        ::EnableWindow(m_hParent, TRUE);
    return CDialog::DestroyWindow();
}

// ---- the fetch dialog --------------------------------------------------------

LXFetchStatusBar::LXFetchStatusBar(HWND parent, LONG minTime, LONG maxTime, LONG currentTime, LONG minRows,
                                   LONG maxRows, LONG currentRow)
    : LXStatusDialog(kFetchTemplate, parent), m_lMinTime(minTime), m_lMaxTime(maxTime),
      m_lCurrentTime(currentTime), m_lMinRows(minRows), m_lMaxRows(maxRows), m_lCurrentRow(currentRow)
{
}

// Shows the values held so far, since the setters do not touch the controls before the window
// exists. Each range is set before its position because a progress control holds a position to its
// current range: with the default 0 to 100, a position of 250 sent too early would become 100.
BOOL LXFetchStatusBar::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetBarRange(*this, kTimeBar, m_lMinTime, m_lMaxTime);
    SetBarPos(*this, kTimeBar, m_lCurrentTime);
    SetBarRange(*this, kRowBar, m_lMinRows, m_lMaxRows);
    SetBarPos(*this, kRowBar, m_lCurrentRow);
    SetDlgItemText(1243, MVLoadResourceString(4869));
    SetDlgItemText(1234, MVLoadResourceString(4870));
    SetDlgItemText(1239, MVLoadResourceString(4871));
    WriteLabels();
    return TRUE;
}

void LXFetchStatusBar::WriteValue(int controlId, LONG value)
{
    // Sixteen characters are enough for the longest 32-bit value, -2147483648, which takes eleven
    // and the closing null.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", (int)value);
    SetDlgItemText(controlId, text);
}

void LXFetchStatusBar::WriteLabels()
{
    WriteValue(kMinTimeLabel, m_lMinTime);
    WriteValue(kMaxTimeLabel, m_lMaxTime);
    WriteValue(kMinRowsLabel, m_lMinRows);
    WriteValue(kMaxRowsLabel, m_lMaxRows);
}

// Later bounds rewrite only the labels: the bars keep the range they opened with.
void LXFetchStatusBar::SetMinMaxTime(LONG minimum, LONG maximum)
{
    m_lMinTime = minimum;
    m_lMaxTime = maximum;
    // Without a window the new bounds are just kept, and OnInitDialog writes them when the dialog
    // opens.
    if (GetSafeHwnd()) {
        WriteValue(kMinTimeLabel, m_lMinTime);
        WriteValue(kMaxTimeLabel, m_lMaxTime);
    }
}

void LXFetchStatusBar::SetMinMaxRows(LONG minimum, LONG maximum)
{
    m_lMinRows = minimum;
    m_lMaxRows = maximum;
    if (GetSafeHwnd()) {
        WriteValue(kMinRowsLabel, m_lMinRows);
        WriteValue(kMaxRowsLabel, m_lMaxRows);
    }
}

void LXFetchStatusBar::SetCurrentTime(LONG time)
{
    m_lCurrentTime = time;
    if (GetSafeHwnd())
        SetBarPos(*this, kTimeBar, time);
}

void LXFetchStatusBar::SetCurrentRow(LONG row)
{
    m_lCurrentRow = row;
    if (GetSafeHwnd())
        SetBarPos(*this, kRowBar, row);
}

// ---- the progress dialog -----------------------------------------------------

LXProgressStatusBar::LXProgressStatusBar(HWND parent, LONG maximum, const MVString& label)
    : LXStatusDialog(kProgressTemplate, parent), m_lMax(maximum), m_label(label)
{
}

// A maximum, position or label set before the dialog opened is applied here, again with the range
// ahead of the position.
BOOL LXProgressStatusBar::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetBarRange(*this, kProgressBar, 0, m_lMax);
    SetBarPos(*this, kProgressBar, m_lPos);
    SetDlgItemText(kProgressLabel, m_label);
    return TRUE;
}

// Unlike the bounds of the fetch dialog, a later maximum does change the bar's range; its lower
// end stays 0.
void LXProgressStatusBar::SetMax(LONG maximum)
{
    m_lMax = maximum;
    if (GetSafeHwnd())
        SetBarRange(*this, kProgressBar, 0, maximum);
}

void LXProgressStatusBar::SetCurrentPos(LONG position)
{
    m_lPos = position;
    if (GetSafeHwnd())
        SetBarPos(*this, kProgressBar, position);
}

void LXProgressStatusBar::SetLabel(const MVString& label)
{
    m_label = label;
    if (GetSafeHwnd())
        SetDlgItemText(kProgressLabel, m_label);
}

// ---- the status object -------------------------------------------------------

namespace {
// A plain reference that owns nothing: the factory sets it and the destructor of the object it
// points to clears it.
LXStatusBar* g_pLatest = nullptr;
}

LXStatusBar* LXGetLatestStatusBar() { return g_pLatest; }

extern "C" MVAppDAStatus* LX4CreateDAStatusbar()
{
    // Makes this module's MFC state current until the function returns, whichever module the call
    // came from.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    HWND main = nullptr;
    HWND child = nullptr;
    // When the main window is not found, child stays null and the status object works without a
    // parent: its dialog then has no window to disable.
    if (XlFindMainWindow(main))
        XlFindExcel8Child(main, child);
    LXStatusBar* status = new LXStatusBar(child);
    if (!status)
        return nullptr;
    g_pLatest = status;
    return status;
}

LXStatusBar::LXStatusBar(HWND parent) : m_hParent(parent) {}

LXStatusBar::~LXStatusBar()
{
    CloseDialog();
    // An older object must not clear the entry of a newer one: if A and then B were made, deleting
    // A leaves B as the latest.
    if (g_pLatest == this)
        g_pLatest = nullptr;
}

// May be called with no dialog open, as the destructor and SetCurrentState both do. The pointer is
// cleared so that the setters stop forwarding to the deleted dialog.
void LXStatusBar::CloseDialog()
{
    if (!m_pDialog)
        return;
    m_pDialog->DestroyWindow();
    delete m_pDialog;
    m_pDialog = nullptr;
}

void LXStatusBar::SetDAName(const MVString& name) { m_name = name; }

// Unchanged bounds return early and leave the labels alone. New ones are stored even with no
// dialog open, because the next fetch dialog is built from the stored values.
void LXStatusBar::SetMinMaxTime(long minimum, long maximum)
{
    if (minimum == m_lMinTime && maximum == m_lMaxTime)
        return;
    if (m_pDialog)
        m_pDialog->SetMinMaxTime(minimum, maximum);
    m_lMinTime = minimum;
    m_lMaxTime = maximum;
}

void LXStatusBar::SetMinMaxRows(long minimum, long maximum)
{
    if (minimum == m_lMinRows && maximum == m_lMaxRows)
        return;
    if (m_pDialog)
        m_pDialog->SetMinMaxRows(minimum, maximum);
    m_lMinRows = minimum;
    m_lMaxRows = maximum;
}

// The old dialog is closed on each call, even when the state was already MVDA_FETCHING. A repeated
// fetching state therefore builds a new dialog, whose bars take the latest bounds as their range.
void LXStatusBar::SetCurrentState(tagMVDAState state)
{
    m_nState = (int)state;
    CloseDialog();
    if (m_nState != MVDA_FETCHING)
        return;
    // Values reported ahead of the state are not lost: rows 0 to 500 and current row 20, followed
    // by MVDA_FETCHING, open the row bar at 20 of 500.
    m_pDialog = new LXFetchStatusBar(m_hParent, m_lMinTime, m_lMaxTime, m_lCurrentTime, m_lMinRows, m_lMaxRows,
                                     m_lCurrentRow);
    if (m_pDialog && !m_pDialog->Open()) {
        // Without its window the fetch goes on unseen.
        delete m_pDialog;
        m_pDialog = nullptr;
    }
}

void LXStatusBar::SetCurrentTime(long time)
{
    if (m_pDialog)
        m_pDialog->SetCurrentTime(time);
    m_lCurrentTime = time;
}

void LXStatusBar::SetCurrentRow(long row)
{
    if (m_pDialog)
        m_pDialog->SetCurrentRow(row);
    m_lCurrentRow = row;
}

// The fetch dialog has no place for these values, so they are dropped.
void LXStatusBar::SetEndingRowTime(long, long) {}

// Each call uses up one waiting key-down of the thread, so asking has an effect on the input
// queue.
MVBool LXStatusBar::IsCancelled() { return LXTakeEscapeKey(); }

// The object must come from new and must not be touched after this call. Its destructor closes an
// open dialog and so enables the parent again.
void LXStatusBar::Delete() { delete this; }
