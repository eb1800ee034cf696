// MVWindow's caption, visibility and the command handler's default.
#include <easel/CommandHandler.h>
#include <easel/Window.h>

// Keeps a window's caption and visibility as plain state, and gives command handlers a default
// that answers FALSE, leaving the notification unhandled.
MVBool MVCommandHandler::OnControlNotification(MVControlNotification&) { return FALSE; }

void MVWindow::SetCaption(const MVString& caption)
{
    m_caption = caption;
    m_captionSet = true;
}

// The result tells whether SetCaption was called, so a caption set to empty differs from none.
MVBool MVWindow::GetCaption(MVString& caption) const
{
    caption = m_caption;
    return m_captionSet;
}

void MVWindow::Show(MVBool show) { m_visible = show != 0; }

MVBool MVWindow::IsVisible() const { return m_visible; }
