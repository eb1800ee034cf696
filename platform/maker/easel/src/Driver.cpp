// The process-wide dialog driver and the record of what was shown.
#include <easel/Driver.h>
#include <easel/ScriptedDriver.h>

#include <iostream>

namespace {

// Holds two things for the whole process: the driver that answers dialogs and the record of what
// was shown. Until a driver is set, a built-in scripted one is used. MVRecordShown adds an entry
// and tells the current driver, while ReportError adds a failure without telling it.
MVScriptedDriver& DefaultDriver()
{
    static MVScriptedDriver driver;
    return driver;
}

MVDialogDriver* g_driver = nullptr;

std::vector<MVShownEntry>& Record()
{
    // Created on the first call, so static objects of other files can use the record while they
    // are being set up.
    static std::vector<MVShownEntry> record;
    return record;
}

} // namespace

const char* MVShownKindName(MVShownEntry::Kind kind)
{
    switch (kind) {
    case MVShownEntry::Kind::Dialog: return "dialog";
    case MVShownEntry::Kind::Modeless: return "modeless dialog";
    case MVShownEntry::Kind::Tab: return "tab";
    case MVShownEntry::Kind::Box: return "box";
    case MVShownEntry::Kind::FileChooser: return "file chooser";
    case MVShownEntry::Kind::FolderChooser: return "folder chooser";
    case MVShownEntry::Kind::ContextMenu: return "context menu";
    case MVShownEntry::Kind::Help: return "help";
    case MVShownEntry::Kind::StartupWindow: return "start-up window";
    case MVShownEntry::Kind::Failure: return "failure";
    }
    return "?";
}

void MVDialogDriver::Notice(const MVShownEntry&) {}

void MVDialogDriver::ReportError(const std::string& message)
{
    std::cerr << "dialog framework: " << message << std::endl;
    MVShownEntry e{MVShownEntry::Kind::Failure};
    e.text = message;
    // Added directly and not through MVRecordShown, so a driver that reports an error from its
    // Notice does not trigger Notice again.
    Record().push_back(e);
}

MVDialogDriver* MVSetDialogDriver(MVDialogDriver* driver)
{
    // Never null: the built-in driver stands in when none was set, so the result can be passed
    // back later to restore it.
    MVDialogDriver* previous = g_driver ? g_driver : &DefaultDriver();
    // Only the pointer is kept, so the driver must outlive its use here; null goes back to the
    // built-in one.
    g_driver = driver;
    return previous;
}

MVDialogDriver& MVGetDialogDriver() { return g_driver ? *g_driver : DefaultDriver(); }

namespace {
MVPointHandler& PointHandler()
{
    static MVPointHandler handler;
    return handler;
}
} // namespace

void MVSetPointHandler(MVPointHandler handler) { PointHandler() = std::move(handler); }

bool MVPointOutside(const std::string& target, std::string& error)
{
    // A copy: the handler may run a dialog that installs another.
    MVPointHandler handler = PointHandler();
    if (!handler) {
        error = "nothing outside the dialogs can be pointed at here";
        return false;
    }
    return handler(target, error);
}

const std::vector<MVShownEntry>& MVGetShownRecord() { return Record(); }

void MVClearShownRecord() { Record().clear(); }

void MVRecordShown(const MVShownEntry& entry)
{
    // Stored first, so a driver looking at the record from Notice finds the new entry already
    // there.
    Record().push_back(entry);
    MVGetDialogDriver().Notice(entry);
}
