// The state of the running simulated Excel that its automation objects share: the
// workbooks, Application settings, the copy buffer, command bars, windows, clock,
// timers, queued event macros, the loaded add-in and the faults waiting to fire.
#pragma once

#include <excel/Excel.h>
#include <ole/ole.h>

#include "model/Workbook.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace xlsim {

using lx4::excel::ObjectKind;

struct IntlElement {
  VARTYPE vt = VT_BSTR;
  std::string text;
  double num = 0;
  bool flag = false;
};

struct MenuItemDef {
  std::string caption;
  std::string macro;
  bool enabled = true;
  std::vector<std::shared_ptr<MenuItemDef>> items;  // a submenu's items
  bool submenu = false;
};
struct MenuDef {
  std::string caption;
  bool enabled = true;
  std::vector<std::shared_ptr<MenuItemDef>> items;
};
struct MenuBarDef {
  int id;  // xlWorksheet, xlChart...
  std::vector<std::shared_ptr<MenuDef>> menus;
};

struct ToolbarButtonDef {
  long id = 0;  // 0: a gap
  std::string name;
  std::string macro;
  std::string statusText;
  std::string helpFile;
  long helpContext = 0;
  bool enabled = true;
  bool pushed = false;
  int faceWidth = 0, faceHeight = 0;  // a pasted face, when wider than 0
  std::vector<COLORREF> face;
  bool removed = false;
};
struct ToolbarDef {
  std::string name;
  bool visible = true;
  double top = 0, left = 0, width = 0;
  int position = -4160;
  std::vector<std::shared_ptr<ToolbarButtonDef>> buttons;
  bool deleted = false;
};

struct CopyBuffer {
  bool active = false;
  std::vector<std::vector<Cell>> cells;
};

struct PendingFault {
  ObjectKind kind;
  DISPID dispid;
  int remaining;
  lx4::excel::Excel::Fault fault;
  HRESULT hr;
};

struct Timer {
  double when;
  std::string macro;
};

struct State {
  lx4::excel::StartOptions options;
  std::string version;
  std::vector<IntlElement> international;  // index 0 is element 1
  int referenceStyle = 1;
  std::string statusBar;  // empty: Excel's own
  bool displayStatusBar = true;
  bool screenUpdating = true;
  int calculation = -4105;
  std::string onSheetActivate, onSheetDeactivate;

  std::vector<std::shared_ptr<Workbook>> workbooks;
  std::weak_ptr<Workbook> activeBook;
  int nextBookNumber = 1;
  CopyBuffer copy;

  std::vector<std::shared_ptr<MenuBarDef>> menuBars;
  std::vector<std::shared_ptr<ToolbarDef>> toolbars;

  HWND main = nullptr, desk = nullptr;
  std::vector<HWND> children;  // EXCEL8, EXCEL4, EXCEL3, EXCEL>
  std::map<const Workbook*, HWND> bookWindows;

  double clock = 0;
  std::vector<Timer> timers;
  std::deque<std::string> events;
  int macroDepth = 0;
  std::vector<std::string> macrosRun;
  // What opened files held that the workbooks cannot, one line each, until the host
  // takes them to tell the user.
  std::vector<std::string> fileNotices;

  void* addIn = nullptr;
  std::string addInPath;
  bool addInOpened = false;  // xlAutoOpen was called, so xlAutoClose is due
  long addInOpenResult = 0;  // what xlAutoOpen returned

  std::vector<PendingFault> faults;
  long callCount = 0;
  long anyFaultAt = 0;  // the call count at which FailAnyCall's fault fires; 0: none
  lx4::excel::Excel::Fault anyFault = lx4::excel::Excel::Fault::ExcelError;
  HRESULT anyFaultResult = E_FAIL;
  std::string failedCall;
  std::set<void*> binaryBlocks;  // handed out by xlGetBinaryName, freed by xlFree

  IDispatch* application = nullptr;
  DWORD rotCookie = 0;
  bool classRegistered = false;
};

// Excel's clock as an OLE date: the host's settable clock, or the real time.
double CurrentClock();

// The running Excel's state; raises an Excel error when none runs.
State& S();
bool Running();

// Workbooks and activation, shared by the objects and the control surface.
std::shared_ptr<Workbook> ActiveBook();
std::shared_ptr<Sheet> ActiveSheet();
std::shared_ptr<Workbook> NewBook();
void ActivateBook(const std::shared_ptr<Workbook>& book);
// Makes a sheet the active sheet of its workbook (and the workbook active); queues
// the sheet-event macros when the active sheet changes.
void ActivateSheet(const std::shared_ptr<Sheet>& sheet);
void CloseBook(const std::shared_ptr<Workbook>& book);
std::shared_ptr<Workbook> BookOf(const Sheet& sheet);
void SyncBookWindows();

// Macros: runs an exported command of the add-in by name (false when none) and the
// queued event macros when no macro is running.
bool RunMacro(const std::string& name, long* result);
void RunPendingEvents();
// Runs the loaded add-in's on-save command "fOnSave" before the workbook is saved, as
// Excel runs an add-in's on-save command. The command works on the active workbook,
// so only a save of that one runs it; a save made while a macro runs (the add-in's own
// work) does not. A missing or failing command does not stop the save.
void RunOnSave(const Workbook& book);

// A reference text of Application.Range: areas with optional sheet prefixes, quoted
// sheet names, unions by commas, and defined names of the active workbook.
struct Reference {
  std::shared_ptr<Sheet> sheet;
  std::vector<Rect> areas;
};
Reference ParseReference(const std::string& text, const std::shared_ptr<Sheet>& defaultSheet);

// Object factories.
IDispatch* NewApplication();
IDispatch* NewWorkbooks();
IDispatch* NewWorkbookObject(const std::shared_ptr<Workbook>& book);
IDispatch* NewSheets(const std::shared_ptr<Workbook>& book, bool worksheetsOnly);
IDispatch* NewSheetObject(const std::shared_ptr<Sheet>& sheet);
IDispatch* NewWindow(const std::shared_ptr<Workbook>& book);
enum class RangeMode { Cells, Rows, Columns };
IDispatch* NewRange(const std::shared_ptr<Sheet>& sheet, std::vector<Rect> areas, RangeMode mode = RangeMode::Cells);
// The sheet and areas of a Range object of ours, or null.
const Reference* RangeOf(IDispatch* d);
IDispatch* NewNames(const std::shared_ptr<Workbook>& book);
IDispatch* NewName(const std::shared_ptr<Workbook>& book, const std::shared_ptr<DefinedName>& name);
IDispatch* NewMenuBars();
IDispatch* NewToolbars();

// Text of the R1C1 letters Excel uses (International elements 6 and 7).
std::string RowLetter();
std::string ColumnLetter();

}  // namespace xlsim
