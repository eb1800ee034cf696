// Message, confirm and question boxes: modal boxes of four buttons, answered through
// the dialog driver. Each button has a text, a value (the answer), and can be shown,
// hidden, enabled, made the default or the cancel button.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVString.h>

#include <string>
#include <vector>

// The caption string every box of the add-in uses.
enum : unsigned short { MV_MESSAGE_CAPTION_STRING = 5050 };

// Types of box: the look of its icon.
enum : int { MV_BOX_INFORMATION = 0, MV_BOX_WARNING = 1, MV_BOX_ERROR = 2 };

// The answers of the confirm and question boxes.
enum : int { MV_ANSWER_DECLINE = 1, MV_ANSWER_ACCEPT = 2 };

class MVMessageBox : public MVBaseObject {
public:
    // A message box shows one button: the fourth, "OK", with the value 1.
    explicit MVMessageBox(int type = MV_BOX_INFORMATION);
    ~MVMessageBox() override;

    void SetType(int type) { m_type = type; }
    int GetType() const { return m_type; }

    static const int ButtonCount = 4;
    void ShowButton(int index, MVBool show);
    void EnableButton(int index, MVBool enable);
    void SetButtonValue(int index, int value);
    void SetButtonText(int index, const MVString& text);
    void SetDefaultButton(int index);
    void SetCancelButton(int index);

    // Shows the box with the text and caption (the string 5050 when the caption is
    // left out) and returns the value of the button the user pressed; the cancel
    // button's value when the box is closed.
    int Popup(const MVString& text);
    int Popup(const MVString& text, const MVString& caption);

    struct Button {
        std::string text;
        int value = 0;
        bool visible = false;
        bool enabled = true;
    };
    const Button& GetButton(int index) const;
    int GetDefaultButton() const { return m_default; }
    int GetCancelButton() const { return m_cancel; }

protected:
    // The kind recorded for the box ("message", "confirm", "question").
    virtual const char* Kind() const;
    Button m_buttons[ButtonCount];
    int m_default = 3;
    int m_cancel = 3;

private:
    int m_type;
};

// OK (value 2, default) and Cancel (value 1, cancel button).
class MVConfirmBox : public MVMessageBox {
public:
    explicit MVConfirmBox(int type = MV_BOX_WARNING);

protected:
    const char* Kind() const override;
};

// Yes (value 2, default) and No (value 1, cancel button).
class MVQuestionBox : public MVMessageBox {
public:
    explicit MVQuestionBox(int type = MV_BOX_WARNING);

protected:
    const char* Kind() const override;
};
