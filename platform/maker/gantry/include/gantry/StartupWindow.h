// MVStartupWindow: the window the application shows while it starts, a picture and
// a title from the resource modules.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVTypes.h>

#include <string>

class MVStartupWindow : public MVBaseObject {
public:
    // owner: the window it is shown over (0 for none); bitmapId: its picture;
    // titleId: the string shown under the picture.
    MVStartupWindow(long owner, unsigned short bitmapId, unsigned short titleId);
    ~MVStartupWindow() override;

    // Shows the window; fails (and says why through the dialog driver) when its
    // picture or title is not in the loaded resource modules.
    MVSuccess Open();
    void Close();
    MVBool IsOpen() const { return m_open; }

    long GetOwner() const { return m_owner; }
    unsigned short GetBitmapId() const { return m_bitmapId; }
    unsigned short GetTitleId() const { return m_titleId; }
    const std::string& GetTitle() const { return m_title; }

    // How many start-up windows are open in the process.
    static int GetOpenCount();

private:
    long m_owner;
    unsigned short m_bitmapId;
    unsigned short m_titleId;
    std::string m_title;
    bool m_open = false;
};
