// Message, confirm and question boxes answered through the dialog driver.
#include <easel/Driver.h>
#include <easel/GUI.h>
#include <easel/MessageBox.h>

#include "Text.h"

// Asks a question through the current dialog driver and turns the button pressed into a value.
// Four buttons sit at fixed indexes, 0 Yes, 1 No, 2 Cancel and 3 OK, and the confirm and question
// constructors change which are shown, what they are worth and which are default and cancel. Popup
// hands all this to the driver, gets an index back, maps it to that button's value and records the
// box with its answer.
MVMessageBox::MVMessageBox(int type) : MVBaseObject(0), m_type(type)
{
    const char* texts[ButtonCount] = {"Yes", "No", "Cancel", "OK"};
    const int values[ButtonCount] = {MV_ANSWER_ACCEPT, MV_ANSWER_DECLINE, MV_ANSWER_DECLINE, 1};
    for (int i = 0; i < ButtonCount; ++i) {
        m_buttons[i].text = texts[i];
        m_buttons[i].value = values[i];
    }
    m_buttons[3].visible = true;
}

MVMessageBox::~MVMessageBox() = default;

const char* MVMessageBox::Kind() const { return "message"; }

// An index outside the four buttons is ignored, here and in the setters below.
void MVMessageBox::ShowButton(int index, MVBool show)
{
    if (index >= 0 && index < ButtonCount)
        m_buttons[index].visible = show != 0;
}

void MVMessageBox::EnableButton(int index, MVBool enable)
{
    if (index >= 0 && index < ButtonCount)
        m_buttons[index].enabled = enable != 0;
}

void MVMessageBox::SetButtonValue(int index, int value)
{
    if (index >= 0 && index < ButtonCount)
        m_buttons[index].value = value;
}

void MVMessageBox::SetButtonText(int index, const MVString& text)
{
    if (index >= 0 && index < ButtonCount)
        m_buttons[index].text = text.str();
}

void MVMessageBox::SetDefaultButton(int index)
{
    if (index >= 0 && index < ButtonCount)
        m_default = index;
}

void MVMessageBox::SetCancelButton(int index)
{
    if (index >= 0 && index < ButtonCount)
        m_cancel = index;
}

// An index out of range gives a shared default button, so the reference is valid in either case.
const MVMessageBox::Button& MVMessageBox::GetButton(int index) const
{
    static const Button none;
    return index >= 0 && index < ButtonCount ? m_buttons[index] : none;
}

int MVMessageBox::Popup(const MVString& text)
{
    return Popup(text, easel::ToMV(easel::ResourceText(MV_MESSAGE_CAPTION_STRING, "box caption")));
}

int MVMessageBox::Popup(const MVString& text, const MVString& caption)
{
    MVDialogDriver& driver = MVGetDialogDriver();
    MVShownEntry shown{MVShownEntry::Kind::Box};
    shown.text = text.str();
    shown.caption = caption.str();
    shown.detail = Kind();
    // The fallback answer when the framework is not started, the box is dismissed, or the button
    // named cannot be pressed.
    int cancelValue = m_buttons[m_cancel].value;
    if (!MVGUIIsInitialized()) {
        driver.ReportError(std::string(Kind()) + " box \"" + shown.text +
                           "\" shown before the dialog framework was started");
        return cancelValue;
    }
    MVBoxRequest request{Kind(), m_type, shown.text, shown.caption, m_buttons, m_default, m_cancel};
    int pressed = driver.AnswerBox(request);
    int answer = cancelValue;
    // The driver's index counts only for a button that is shown and enabled. An index of -1 means
    // dismissed and is no error; others that fail the test are reported.
    if (pressed >= 0 && pressed < ButtonCount && m_buttons[pressed].visible && m_buttons[pressed].enabled)
        answer = m_buttons[pressed].value;
    else if (pressed != -1)
        driver.ReportError("button " + std::to_string(pressed) + " of the box \"" + shown.text +
                           "\" cannot be pressed");
    shown.answer = answer;
    MVRecordShown(shown);
    return answer;
}

MVConfirmBox::MVConfirmBox(int type) : MVMessageBox(type)
{
    m_buttons[2].visible = true; // Cancel, value 1
    // OK starts with value 1, the same as Cancel has here, so without this line the two answers
    // could not be told apart.
    m_buttons[3].value = MV_ANSWER_ACCEPT;
    m_default = 3;
    m_cancel = 2;
}

const char* MVConfirmBox::Kind() const { return "confirm"; }

MVQuestionBox::MVQuestionBox(int type) : MVMessageBox(type)
{
    m_buttons[0].visible = true; // Yes, value 2
    m_buttons[1].visible = true; // No, value 1
    // The base constructor shows OK, which has to be hidden again; dismissing this box then counts
    // as No.
    m_buttons[3].visible = false;
    m_default = 0;
    m_cancel = 1;
}

const char* MVQuestionBox::Kind() const { return "question"; }
