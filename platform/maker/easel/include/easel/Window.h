// MVWindow: what every framework window has, a caption, a help id and visibility.
#pragma once

#include <plinth/MVString.h>
#include <plinth/MVTypes.h>

class MVWindow {
public:
    MVWindow() = default;
    virtual ~MVWindow() = default;
    MVWindow(const MVWindow&) = delete;
    MVWindow& operator=(const MVWindow&) = delete;

    virtual void SetCaption(const MVString& caption);
    // FALSE when the window has no caption to give.
    virtual MVBool GetCaption(MVString& caption) const;
    void SetHelpId(unsigned long helpId) { m_helpId = helpId; }
    unsigned long GetHelpId() const { return m_helpId; }
    virtual void Show(MVBool show);
    virtual MVBool IsVisible() const;

protected:
    MVString m_caption;
    bool m_captionSet = false;
    unsigned long m_helpId = 0;
    bool m_visible = false;
};
