// The start-up window: open while the application starts, recorded with the dialog
// framework so that drivers and tests see it.
#include <gantry/StartupWindow.h>

#include <easel/Driver.h>
#include <easel/Image.h>
#include <plinth/MVModule.h>

namespace {
// Tracks start-up windows as open or closed, with a count for the whole process that Open raises
// and Close lowers. Open checks the title and the picture before changing anything, so a failure
// leaves the window closed and the count as it was. On success it records the window with the
// dialog framework.
int g_open = 0;
}

MVStartupWindow::MVStartupWindow(long owner, unsigned short bitmapId, unsigned short titleId)
    : MVBaseObject(0), m_owner(owner), m_bitmapId(bitmapId), m_titleId(titleId)
{
}

MVStartupWindow::~MVStartupWindow() { Close(); }

MVSuccess MVStartupWindow::Open()
{
    // Opening an open window succeeds without counting or recording it twice.
    if (m_open)
        return MVSuccess::Ok();
    MVString title;
    if (!MVFindResourceString(m_titleId, title)) {
        MVGetDialogDriver().ReportError("start-up window: string " + std::to_string(m_titleId) +
                                        " is not in the loaded resource modules");
        return MVSuccess::Failed();
    }
    // The temporary image only proves that the bitmap can be found; it is not kept.
    if (!MVImage(m_bitmapId, 1).IsValid()) {
        MVGetDialogDriver().ReportError("start-up window: bitmap " + std::to_string(m_bitmapId) +
                                        " is not in the loaded resource modules");
        return MVSuccess::Failed();
    }
    m_title = title.str();
    m_open = true;
    ++g_open;
    MVShownEntry shown(MVShownEntry::Kind::StartupWindow);
    shown.id = m_bitmapId;
    shown.text = m_title;
    MVRecordShown(shown);
    return MVSuccess::Ok();
}

void MVStartupWindow::Close()
{
    // Lets the destructor follow an explicit Close without lowering the count again.
    if (!m_open)
        return;
    m_open = false;
    --g_open;
}

int MVStartupWindow::GetOpenCount() { return g_open; }
