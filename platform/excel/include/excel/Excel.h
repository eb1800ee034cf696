// The control surface of the simulated Excel, for the host program and for tests:
// start and stop it, configure what it reports, load the add-in, run its commands,
// drive the user interface and the clock, inject faults and inspect the workbooks.
#pragma once

#include <ole/ole.h>
#include <win32/windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lx4::excel {

// The kinds of automation object, for fault injection and diagnostics.
enum class ObjectKind {
  Application, Workbooks, Workbook, Sheets, Worksheet, Window, Range, Areas, Names, Name,
  Interior, Font, Borders, Border, MenuBars, MenuBar, Menus, Menu, MenuItems, MenuItem,
  Toolbars, Toolbar, ToolbarButtons, ToolbarButton
};

struct StartOptions {
  std::string version = "7.0";  // "5.0" for the Excel 5 ways
  bool registerClass = true;    // false: "Excel.Application" is not a known class
  bool registerRunning = true;  // false: no Application in the running-object table
  bool newWorkbook = true;      // start with one workbook "Book1" holding "Sheet1"
  bool realClock = false;       // false: a settable clock starting at startClock
  double startClock = 36526.5;  // 1 Jan 2000, noon, as an OLE date
  std::string toolbarFile;      // where toolbars are kept between runs; empty: not kept
};

// A cell value as the control surface shows it.
struct CellInfo {
  std::string text;  // the shown text
  int type = 0;      // VT_EMPTY, VT_R8, VT_BSTR, VT_BOOL, VT_DATE, VT_ERROR
  bool formula = false;
};

class Excel {
 public:
  // Starts the process-wide simulated Excel on the calling thread; an Excel already
  // running is stopped first.
  static Excel& Start(const StartOptions& options = {});
  // Stops it: unloads the add-in (xlAutoClose), closes every workbook, destroys its
  // windows, revokes its registrations and releases its Application.
  static void Stop();
  static Excel* Running();
  // Every automation object alive (the Application the table holds counts while
  // running).
  static long LiveObjects();

  // Excel's Application (borrowed; AddRef to keep it).
  IDispatch* Application();
  HWND MainWindow() const;
  HWND DeskWindow() const;

  // What Application reports.
  void SetVersion(const std::string& version);
  const std::string& Version() const;
  bool IsExcel5() const;
  // Elements of Application.International (1-based): text, number or truth value.
  void SetInternationalText(int index, const std::string& text);
  void SetInternationalNumber(int index, double value);
  void SetInternationalBool(int index, bool value);
  // The Windows version Excel runs on, as GetVersionExA reports it (platform id 2 is
  // Windows NT).
  void SetOperatingSystem(DWORD major, DWORD minor, DWORD build, DWORD platformId);
  // Excel's reference style (xlA1 or xlR1C1).
  void SetReferenceStyle(int style);
  int ReferenceStyle() const;
  std::string StatusBarText() const;  // empty while Excel shows its own
  bool ScreenUpdating() const;
  std::string OnSheetActivate() const;
  std::string OnSheetDeactivate() const;

  // Workbooks. Errors are reported through the error text and a false result.
  std::string NewWorkbook();
  bool OpenWorkbook(const std::string& path, std::string* error = nullptr);
  bool SaveWorkbook(const std::string& name, const std::string& path, std::string* error = nullptr);
  bool CloseWorkbook(const std::string& name, std::string* error = nullptr);
  std::vector<std::string> WorkbookNames() const;
  std::string ActiveWorkbookName() const;
  bool ActivateWorkbook(const std::string& name);
  // Sheets of the active workbook.
  std::vector<std::string> SheetNames() const;
  bool AddSheet(const std::string& name, int type = -4167, std::string* error = nullptr);
  bool ActivateSheet(const std::string& name);  // queues the sheet-event macros
  std::string ActiveSheetName() const;
  bool SetSheetVisible(const std::string& name, bool visible);
  bool ProtectSheet(const std::string& name, bool protect);
  // Cells of the active workbook, by reference text ("Sheet1!B2", or a cell of the
  // active sheet). Select moves the selection and the active cell.
  bool Select(const std::string& reference, std::string* error = nullptr);
  // The user clicks the cells: the selection moves there, and the active workbook's
  // window receives the mouse button's press and release (so that hooks see them).
  // Event macros wait, since a macro (a dialog of the add-in) may be running.
  bool ClickCells(const std::string& reference, std::string* error = nullptr);
  bool Type(const std::string& reference, const std::string& input, std::string* error = nullptr);
  CellInfo Cell(const std::string& reference) const;
  // The cells of a range as rows of shown texts.
  std::vector<std::vector<std::string>> Table(const std::string& reference) const;
  std::vector<std::pair<std::string, std::string>> DefinedNames() const;  // name, RefersTo
  // What the files opened since the last call held that the workbooks cannot keep,
  // one line per file and kind, for the host to tell the user.
  std::vector<std::string> TakeFileNotices();

  // The add-in: loads a shared library and calls xlAutoOpen; runs exported commands.
  // With open false the library only becomes the one whose commands Excel runs by
  // name (for a process that has the add-in linked in and opens it itself); unloading
  // then calls no xlAutoClose.
  bool LoadAddIn(const std::string& path, std::string* error = nullptr, bool open = true);
  void UnloadAddIn();
  bool AddInLoaded() const;
  // What the add-in's xlAutoOpen returned (1 when it opened).
  long AddInOpenResult() const;
  // Runs an exported command by name (as Application.Run does). False when no loaded
  // add-in exports it; the command's result goes to result.
  bool RunCommand(const std::string& name, long* result = nullptr);

  // The add-in's menu on the worksheet menu bar, from a set-up file of lines
  // "menu <caption>", "item <caption>|<macro>", "submenu <caption>",
  // "subitem <caption>|<macro>", "end" (closing a submenu).
  bool LoadMenuSetup(const std::string& path, std::string* error = nullptr);
  // Chooses a menu item (menu caption, item caption[, subitem caption]): runs its
  // macro when enabled; false when disabled or not found.
  bool ChooseMenuItem(const std::vector<std::string>& path);
  bool ClickToolbarButton(const std::string& toolbar, const std::string& button);
  std::vector<std::string> ToolbarNames() const;
  // Keeps the toolbars now (also done at Stop when a toolbar file is set).
  bool SaveToolbars(std::string* error = nullptr);

  // The user interface: a key on the active workbook's window, pumping the queue
  // (which runs the hooks and queued event macros), the clock and its timers.
  void PlayKey(UINT virtualKey);
  void PumpMessages();
  double Now() const;
  void AdvanceClock(double seconds);  // runs the OnTime macros now due
  // Event macros waiting to run (sheet events, due timers): run when no macro runs.
  void RunPendingEvents();
  std::vector<std::string> PendingTimers() const;

  // Faults: the nth call (1-based, counted from now) of the member of that kind of
  // object fails, as an Excel error (DISP_E_EXCEPTION with EXCEPINFO) or as a call
  // failure with the given HRESULT.
  enum class Fault { ExcelError, CallFailure };
  void FailCall(ObjectKind kind, LONG dispid, int nth, Fault fault = Fault::ExcelError, HRESULT hr = E_FAIL);
  void ClearFaults();
  // Every automation call Excel answers is counted; FailAnyCall makes the nth call
  // from now (whatever its member) fail once, so that a test can sweep over all the
  // calls of a job. FailedCall names the member of the last fault that fired.
  long CallCount() const;
  void FailAnyCall(long nth, Fault fault = Fault::ExcelError, HRESULT hr = E_FAIL);
  std::string FailedCall() const;

  // Every macro Excel ran by name, in order (commands, event macros, timers).
  const std::vector<std::string>& MacrosRun() const;


 private:
  Excel();
  ~Excel();
};

}  // namespace lx4::excel
