// The dialog driver: the process-wide player of the user's side of every modal
// dialog, box, chooser and context menu, and the record of everything shown.
#pragma once

#include <easel/ContextMenu.h>
#include <easel/MessageBox.h>

#include <functional>
#include <string>
#include <vector>

class MVDialog;

// One thing the framework showed.
struct MVShownEntry {
    enum class Kind {
        Dialog,        // a modal dialog: id = template
        Modeless,      // a modeless dialog opened: id = template
        Tab,           // a tab shown for the first time: id = its template
        Box,           // a message, confirm or question box: detail = its kind
        FileChooser,   // detail = "open" or "save"
        FolderChooser,
        ContextMenu,   // text = the items, one per line
        Help,          // the Help button of a dialog: id = help id
        StartupWindow, // id = bitmap
        Failure,       // the framework or the driver could not do what was asked
    };
    explicit MVShownEntry(Kind k = Kind::Dialog) : kind(k) {}
    Kind kind;
    unsigned long id = 0;
    std::string caption;
    std::string text;
    std::string detail;
    // The answer: the box's value, the menu item's id, 1 for a file or folder chosen
    // and 0 for a cancel; for dialogs the ending id once they ended.
    int answer = 0;
};

const char* MVShownKindName(MVShownEntry::Kind kind);

struct MVBoxRequest {
    const char* kind; // "message", "confirm", "question"
    int type;
    std::string text;
    std::string caption;
    const MVMessageBox::Button* buttons; // MVMessageBox::ButtonCount of them
    int defaultButton;
    int cancelButton;
};

struct MVFileRequest {
    bool save;
    std::string title;
    std::string secondText;
    std::string start;         // the folder it opens in, empty for the current one
    std::string proposedName;
    std::vector<std::string> types; // descriptions of the kinds offered
};

struct MVFolderRequest {
    std::string title;
    std::string start;
};

class MVDialogDriver {
public:
    virtual ~MVDialogDriver() = default;

    // Plays the user on a running modal dialog until it ends; when it returns with
    // the dialog still open, the run ends with Cancel.
    virtual void RunDialog(MVDialog& dialog) = 0;
    // Index of the button pressed, -1 to close the box (its cancel button).
    virtual int AnswerBox(const MVBoxRequest& box) = 0;
    // False when the user cancelled; else the chosen path.
    virtual bool ChooseFile(const MVFileRequest& request, std::string& path) = 0;
    virtual bool ChooseFolder(const MVFolderRequest& request, std::string& path) = 0;
    // Id of the chosen item, 0 for none.
    virtual unsigned short ChooseMenuItem(const MVContextMenu& menu) = 0;

    // Everything recorded passes here too.
    virtual void Notice(const MVShownEntry& entry);
    // A failure of the framework itself (no template, no framework started); it is
    // recorded and written to the error output.
    virtual void ReportError(const std::string& message);
};

// Installs a driver (not owned) and returns the one before; null puts back the
// default driver, which has no step for anything and so fails every dialog loudly.
MVDialogDriver* MVSetDialogDriver(MVDialogDriver* driver);

// The user points at something outside the dialogs (cells of the host's sheet, by
// their reference) and clicks it while a dialog runs. The program that shows those
// things installs the handler (an empty one removes it); false with the reason when
// the user cannot point there.
using MVPointHandler = std::function<bool(const std::string& target, std::string& error)>;
void MVSetPointHandler(MVPointHandler handler);
bool MVPointOutside(const std::string& target, std::string& error);
MVDialogDriver& MVGetDialogDriver();

const std::vector<MVShownEntry>& MVGetShownRecord();
void MVClearShownRecord();
// Adds an entry and passes it to the driver's Notice.
void MVRecordShown(const MVShownEntry& entry);
