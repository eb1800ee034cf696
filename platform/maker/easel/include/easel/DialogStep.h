// What the user does: actions on a running dialog's controls, and the steps of a
// script (each naming the dialog template, box, chooser or menu it expects). A step
// also reads from one text line, the form host scripts and the terminal use.
#pragma once

#include <string>

class MVDialog;

struct MVUserAction {
    enum class Kind {
        Type,         // replace an edit box's text (200)
        Click,        // a push button (300), check box (toggle, 500) or radio (400)
        Check,        // set a check box on or off (500); refused when already so
        Radio,        // choose a radio; the others of its group clear (400)
        Select,       // a list or tree item, column-list row or combo entry (1302/1002)
        Activate,     // select, then activate a list or tree item (1304)
        EndLabelEdit, // end the label edit of the edited (or selected) item (1308)
        RightClick,   // optionally select an item first, then right-click (1309)
        ShowTab,      // bring a tab dialog's tab of that template to the front
        Enter,        // the default push button (or OK)
        Escape,       // the cancel push button (or Cancel)
        Close,        // the frame's close box
        Help,         // F1 pressed over the dialog
        Point,        // a click outside the dialog, on what the text names (cells of the sheet)
    };
    Kind kind = Kind::Click;
    unsigned short control = 0;
    std::string text;   // the text typed, the item's text
    long index = -1;    // the item by index (display order) when not -1
    bool on = true;     // Check
    bool hasItem = false;
};

// Performs the action on the running dialog: changes the control's state, then
// delivers the notification. False (with the reason) when the user could not do it:
// no such control, disabled, hidden, read-only, not of a kind that takes the action.
bool MVPerformUserAction(MVDialog& dialog, const MVUserAction& action, std::string& error);
// The dialog and its controls as text, for people.
std::string MVDescribeDialog(const MVDialog& dialog);

struct MVDialogStep {
    enum class Target { Dialog, Box, File, Folder, Menu };
    Target target = Target::Dialog;
    unsigned short templateId = 0; // Dialog: the template expected
    MVUserAction action;           // Dialog
    // Box: the button by value (value >= 0), else by text ("default" for the
    // default button). Menu: the item by id (value > 0), else by text.
    int value = -1;
    std::string text;
    std::string path;   // File, Folder
    bool cancel = false; // File, Folder, Menu: the user cancels

    static MVDialogStep Type(unsigned short templateId, unsigned short control, const std::string& text);
    static MVDialogStep Click(unsigned short templateId, unsigned short control);
    static MVDialogStep Check(unsigned short templateId, unsigned short control, bool on);
    static MVDialogStep Radio(unsigned short templateId, unsigned short control);
    static MVDialogStep Select(unsigned short templateId, unsigned short control, const std::string& item);
    static MVDialogStep SelectIndex(unsigned short templateId, unsigned short control, long index);
    static MVDialogStep Activate(unsigned short templateId, unsigned short control, const std::string& item);
    static MVDialogStep EndLabelEdit(unsigned short templateId, unsigned short control, const std::string& text);
    static MVDialogStep RightClick(unsigned short templateId, unsigned short control);
    static MVDialogStep RightClickItem(unsigned short templateId, unsigned short control, const std::string& item);
    static MVDialogStep ShowTab(unsigned short tabTemplateId);
    static MVDialogStep Enter(unsigned short templateId);
    static MVDialogStep Escape(unsigned short templateId);
    static MVDialogStep Close(unsigned short templateId);
    static MVDialogStep Help(unsigned short templateId);
    static MVDialogStep Point(unsigned short templateId, const std::string& target);
    static MVDialogStep Answer(int value);
    static MVDialogStep AnswerText(const std::string& buttonText);
    static MVDialogStep ChooseFile(const std::string& path);
    static MVDialogStep CancelFile();
    static MVDialogStep ChooseFolder(const std::string& path);
    static MVDialogStep CancelFolder();
    static MVDialogStep ChooseMenuItem(unsigned short id);
    static MVDialogStep ChooseMenuText(const std::string& text);
    static MVDialogStep DismissMenu();

    // Reads a step from a line:
    //   <template> type <id> <text>     <template> click <id>
    //   <template> check <id> on|off    <template> radio <id>
    //   <template> select <id> <text>|#<index>
    //   <template> activate <id> <text>|#<index>
    //   <template> label <id> <text>    <template> rightclick <id> [<text>|#<index>]
    //   <tab template> tab              <template> enter|escape|close|f1
    //   <template> point <target>
    //   box <value>|<button text>|default
    //   file <path>    file             (no path: cancel)
    //   folder <path>  folder
    //   menu <id>|<text>  menu
    static bool Parse(const std::string& line, MVDialogStep& step, std::string& error);
    // Reads an action on the current dialog (a step line without its template).
    static bool ParseAction(const std::string& line, MVUserAction& action, std::string& error);
    std::string Describe() const;
};
