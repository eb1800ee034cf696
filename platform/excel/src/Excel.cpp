// The control surface of the simulated Excel: start and stop with its registrations
// and windows, the add-in loader, the menu set-up file and the toolbar file, input,
// clock and faults, and a view of the workbooks for the host and for tests.
#include <excel/Excel.h>

#include "CApi.h"
#include "CommandBarFiles.h"
#include "International.h"
#include "State.h"
#include "WorkbookFile.h"
#include "com/Dispatch.h"

#include <excel/xlcall.h>

#include <dlfcn.h>


namespace xlsim {

// Owns the one State of the process. The pointer is empty until Excel::Start fills it and again
// after Excel::Stop resets it.
std::unique_ptr<State>& Slot() {
  static std::unique_ptr<State> state;
  return state;
}

namespace {

// Excel's published class identifier for its Application.
const CLSID kExcelClsid = {0x00024500, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

LRESULT CALLBACK ExcelWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

const char* const kClasses[] = {"XLMAIN", "XLDESK", "EXCEL8", "EXCEL4", "EXCEL3", "EXCEL>", "EXCEL7"};

void RegisterWindowClasses() {
  for (const char* name : kClasses) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ExcelWindowProc;
    wc.lpszClassName = name;
    RegisterClassA(&wc);  // a second start finds them registered
  }
}

void StartWindows(State& s) {
  RegisterWindowClasses();
  s.main = CreateWindowExA(0, "XLMAIN", "Excel", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  s.desk = CreateWindowExA(0, "XLDESK", "", WS_CHILD, 0, 0, 800, 560, s.main, nullptr, nullptr, nullptr);
  // The order matters: ClickToolbarButton takes children[2] as the EXCEL3 window. EXCEL7 windows
  // are not made here but by SyncBookWindows, one for each workbook.
  for (const char* cls : {"EXCEL8", "EXCEL4", "EXCEL3", "EXCEL>"})
    s.children.push_back(CreateWindowExA(0, cls, "", WS_CHILD, 0, 0, 800, 20, s.main, nullptr, nullptr, nullptr));
}

std::shared_ptr<Workbook> BookNamed(const std::string& name) {
  for (auto& b : S().workbooks)
    if (EqualsNoCase(b->name(), name)) return b;
  return nullptr;
}

// A reference without a sheet name is taken on the active sheet.
Reference Resolve(const std::string& reference) { return ParseReference(reference, ActiveSheet()); }

// Turns the two failures of the model, XlError and CallFailure, into a false result with an
// optional text. Other exceptions pass through to the caller. Work done by f before it threw is
// not undone.
bool Guard(std::string* error, const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (const XlError& e) {
    if (error) *error = e.what();
  } catch (const CallFailure&) {
    if (error) *error = "the call failed";
  }
  return false;
}

}  // namespace

// Brings the EXCEL7 windows in line with the list of workbooks: a workbook keeps the window it has
// and gets its title refreshed, a new one gets a window, and windows of workbooks no longer listed
// are destroyed. Keeping the handles stable matters to whoever holds one.
void SyncBookWindows() {
  State& s = S();
  std::map<const Workbook*, HWND> next;
  for (auto& b : s.workbooks) {
    auto it = s.bookWindows.find(b.get());
    HWND w = it != s.bookWindows.end() ? it->second : nullptr;
    if (!w) w = CreateWindowExA(0, "EXCEL7", b->name().c_str(), WS_CHILD, 0, 0, 800, 500, s.desk, nullptr, nullptr, nullptr);
    else SetWindowTextA(w, b->name().c_str());
    next[b.get()] = w;
  }
  // The old keys are only compared as addresses, never followed, because the workbook behind a
  // dropped key may already be gone.
  for (auto& [book, w] : s.bookWindows)
    if (!next.count(book)) DestroyWindow(w);
  s.bookWindows = std::move(next);
}

}  // namespace xlsim

namespace lx4::excel {

using namespace xlsim;

namespace {
Excel* g_excel = nullptr;
}

Excel::Excel() = default;
Excel::~Excel() = default;

// Builds the State step by step: options first, since later steps read them, then menu bars,
// toolbars, windows and the first workbook, and last the registrations through which other code
// can reach Excel.
Excel& Excel::Start(const StartOptions& options) {
  if (g_excel) Stop();
  g_excel = new Excel();
  auto& slot = Slot();
  slot = std::make_unique<xlsim::State>();
  xlsim::State& s = *slot;
  // Has to come before LoadToolbarFile, which finds the name of its file in the options.
  s.options = options;
  s.version = options.version;
  s.clock = options.startClock;
  DefaultInternational(s);
  // The worksheet menu bar (-4167) must stay first, as ChooseMenuItem looks in menuBars.front().
  // The second is the chart menu bar (-4109).
  s.menuBars.push_back(std::make_shared<MenuBarDef>(MenuBarDef{-4167, {}}));
  s.menuBars.push_back(std::make_shared<MenuBarDef>(MenuBarDef{-4109, {}}));
  LoadToolbarFile(s);
  StartWindows(s);
  CurrentClock();
  if (options.newWorkbook) NewBook();
  // Drops whatever was queued while the first workbook was made, so a fresh Excel starts with no
  // event waiting.
  s.events.clear();
  s.application = NewApplication();
  if (options.registerClass) {
    lx4::ole::RegisterProgID("Excel.Application", kExcelClsid);
    s.classRegistered = true;
  }
  if (options.registerRunning) RegisterActiveObject(s.application, kExcelClsid, ACTIVEOBJECT_STRONG, &s.rotCookie);
  XlRegisterCallEntry(&xlsim::CallEntry);
  return *g_excel;
}

// Takes Excel down roughly in reverse order of Start. Without a running Excel it does nothing, so
// it may be called twice.
void Excel::Stop() {
  if (!g_excel) return;
  auto& slot = Slot();
  xlsim::State& s = *slot;
  // Comes first because xlAutoClose may still call back: the C entry, the workbooks and the
  // windows have to exist while it runs.
  g_excel->UnloadAddIn();
  std::string ignored;
  // A toolbar file that cannot be written does not hold up the shutdown; its error text is
  // dropped.
  g_excel->SaveToolbars(&ignored);
  XlRegisterCallEntry(nullptr);
  if (s.rotCookie) RevokeActiveObject(s.rotCookie, nullptr);
  if (s.classRegistered) lx4::ole::UnregisterProgID("Excel.Application");
  // Workbooks are shared, so one may outlive the clear below through another holder; the mark
  // tells such a holder that the workbook is closed.
  for (auto& b : s.workbooks) b->markClosed();
  s.workbooks.clear();
  for (auto& [book, w] : s.bookWindows) DestroyWindow(w);
  for (HWND w : s.children) DestroyWindow(w);
  if (s.desk) DestroyWindow(s.desk);
  if (s.main) DestroyWindow(s.main);
  // Blocks handed out by xlGetBinaryName and not given back. Free takes a block off this set
  // before deleting it, so none is deleted twice.
  for (void* block : s.binaryBlocks) delete[] static_cast<unsigned char*>(block);
  // Copied out because s refers into the slot and is dangling once the slot is reset.
  IDispatch* app = s.application;
  s.application = nullptr;
  slot.reset();
  if (app) app->Release();
  delete g_excel;
  g_excel = nullptr;
}

Excel* Excel::Running() { return g_excel; }

IDispatch* Excel::Application() { return S().application; }
HWND Excel::MainWindow() const { return S().main; }
HWND Excel::DeskWindow() const { return S().desk; }

void Excel::SetVersion(const std::string& version) { S().version = version; }
const std::string& Excel::Version() const { return S().version; }
// Tests the start of the text only: "5.0" matches, "7.0" and "15.0" do not.
bool Excel::IsExcel5() const { return S().version.rfind("5.", 0) == 0; }

// Index is 1-based: index 5 is kept in element 4. A list that is too short grows up to the index,
// leaving default elements in between; an index below 1 is ignored. The number and truth value
// setters work the same way.
void Excel::SetInternationalText(int index, const std::string& text) {
  auto& intl = S().international;
  if (index < 1) return;
  if (static_cast<size_t>(index) > intl.size()) intl.resize(static_cast<size_t>(index));
  intl[static_cast<size_t>(index - 1)] = {VT_BSTR, text, 0, false};
}
void Excel::SetInternationalNumber(int index, double value) {
  auto& intl = S().international;
  if (index < 1) return;
  if (static_cast<size_t>(index) > intl.size()) intl.resize(static_cast<size_t>(index));
  intl[static_cast<size_t>(index - 1)] = {VT_R8, {}, value, false};
}
void Excel::SetInternationalBool(int index, bool value) {
  auto& intl = S().international;
  if (index < 1) return;
  if (static_cast<size_t>(index) > intl.size()) intl.resize(static_cast<size_t>(index));
  intl[static_cast<size_t>(index - 1)] = {VT_BOOL, {}, 0, value};
}
void Excel::SetOperatingSystem(DWORD major, DWORD minor, DWORD build, DWORD platformId) {
  lx4::win32::SetVersion(major, minor, build, platformId);
}
void Excel::SetReferenceStyle(int style) { S().referenceStyle = style; }
int Excel::ReferenceStyle() const { return S().referenceStyle; }
std::string Excel::StatusBarText() const { return S().statusBar; }
bool Excel::ScreenUpdating() const { return S().screenUpdating; }
std::string Excel::OnSheetActivate() const { return S().onSheetActivate; }
std::string Excel::OnSheetDeactivate() const { return S().onSheetDeactivate; }

std::string Excel::NewWorkbook() {
  auto b = NewBook();
  RunPendingEvents();
  return b->name();
}

// The text in e comes either from the reader or from an exception that Guard caught, and is passed
// on only on failure. Pending events run in both cases.
bool Excel::OpenWorkbook(const std::string& path, std::string* error) {
  std::string e;
  bool ok = Guard(&e, [&] {
    if (!OpenWorkbookFile(path, e)) throw XlError(e);
  });
  if (!ok && error) *error = e;
  RunPendingEvents();
  return ok;
}

bool Excel::SaveWorkbook(const std::string& name, const std::string& path, std::string* error) {
  return Guard(error, [&] {
    auto b = name.empty() ? ActiveBook() : BookNamed(name);
    if (!b) throw XlError("no workbook named '" + name + "'");
    // A given path wins. Otherwise the workbook goes back where it came from: path "/data" and
    // name "Book1.xls" give "/data/Book1.xls". With neither, the save fails.
    std::string target = path.empty() ? (b->path().empty() ? std::string() : b->path() + "/" + b->name()) : path;
    if (target.empty()) throw XlError("the workbook has never been saved: give a file name");
    // Runs before the file is written, so that changes it makes to the workbook are included.
    RunOnSave(*b);
    std::string e;
    if (!SaveWorkbookFile(*b, target, e)) throw XlError(e);
  });
}

bool Excel::CloseWorkbook(const std::string& name, std::string* error) {
  bool ok = Guard(error, [&] {
    auto b = name.empty() ? ActiveBook() : BookNamed(name);
    if (!b) throw XlError("no workbook named '" + name + "'");
    CloseBook(b);
  });
  RunPendingEvents();
  return ok;
}

std::vector<std::string> Excel::WorkbookNames() const {
  std::vector<std::string> out;
  for (auto& b : S().workbooks) out.push_back(b->name());
  return out;
}

std::string Excel::ActiveWorkbookName() const {
  auto b = ActiveBook();
  return b ? b->name() : std::string();
}

bool Excel::ActivateWorkbook(const std::string& name) {
  auto b = BookNamed(name);
  if (!b) return false;
  ActivateBook(b);
  RunPendingEvents();
  return true;
}

std::vector<std::string> Excel::SheetNames() const {
  std::vector<std::string> out;
  if (auto b = ActiveBook())
    for (auto& s : b->sheets()) out.push_back(s->name());
  return out;
}

bool Excel::AddSheet(const std::string& name, int type, std::string* error) {
  bool ok = Guard(error, [&] {
    auto b = ActiveBook();
    if (!b) throw XlError("no workbook is open");
    // Only -4109 and 3 are told apart; any other type number makes a worksheet. The sheet goes
    // after the last one and becomes active.
    SheetType st = type == -4109 ? SheetType::Chart : type == 3 ? SheetType::MacroSheet : SheetType::Worksheet;
    auto s = b->addSheet(name.empty() ? b->freshSheetName(st) : name, st, b->sheets().size());
    // The qualification is needed: inside this class the plain name would find the member
    // function, which takes a name and not a sheet.
    xlsim::ActivateSheet(s);
  });
  RunPendingEvents();
  return ok;
}

bool Excel::ActivateSheet(const std::string& name) {
  auto b = ActiveBook();
  auto s = b ? b->findSheet(name) : nullptr;
  // A hidden sheet cannot be activated; it counts as a failure just like an unknown name.
  if (!s || !s->visible()) return false;
  xlsim::ActivateSheet(s);
  RunPendingEvents();
  return true;
}

std::string Excel::ActiveSheetName() const {
  auto s = ActiveSheet();
  return s ? s->name() : std::string();
}

bool Excel::SetSheetVisible(const std::string& name, bool visible) {
  auto b = ActiveBook();
  auto s = b ? b->findSheet(name) : nullptr;
  if (!s) return false;
  s->setVisible(visible);
  return true;
}

bool Excel::ProtectSheet(const std::string& name, bool protect) {
  auto b = ActiveBook();
  auto s = b ? b->findSheet(name) : nullptr;
  if (!s) return false;
  s->setProtected(protect);
  return true;
}

bool Excel::Select(const std::string& reference, std::string* error) {
  bool ok = Guard(error, [&] {
    Reference r = Resolve(reference);
    if (ActiveSheet() != r.sheet) xlsim::ActivateSheet(r.sheet);
    // All areas are selected, but the active cell is the top left cell of the first area.
    r.sheet->setSelection(r.areas, r.areas[0].r1, r.areas[0].c1);
  });
  RunPendingEvents();
  return ok;
}

// Selects like Select, then posts the button's press and release and dispatches them itself. It
// differs in never calling RunPendingEvents, so sheet events queued by the click stay queued until
// a later call runs them.
bool Excel::ClickCells(const std::string& reference, std::string* error) {
  xlsim::State& s = S();
  bool ok = Guard(error, [&] {
    Reference r = Resolve(reference);
    if (ActiveSheet() != r.sheet) xlsim::ActivateSheet(r.sheet);
    r.sheet->setSelection(r.areas, r.areas[0].r1, r.areas[0].c1);
  });
  if (!ok) return false;
  HWND target = s.main;
  if (auto b = ActiveBook()) {
    auto it = s.bookWindows.find(b.get());
    if (it != s.bookWindows.end()) target = it->second;
  }
  // A point in the middle of the sheet's area, away from its tabs and scroll bar.
  const LPARAM point = MAKELPARAM(200, 200);
  PostMessageA(target, WM_LBUTTONDOWN, MK_LBUTTON, point);
  PostMessageA(target, WM_LBUTTONUP, 0, point);
  MSG msg;
  // Takes mouse messages only; anything else in the queue stays there for the message loop that is
  // running.
  while (PeekMessageA(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

bool Excel::Type(const std::string& reference, const std::string& input, std::string* error) {
  return Guard(error, [&] {
    Reference r = Resolve(reference);
    // Only the top left cell of the first area is checked and written: typing into "B2:D5" changes
    // B2 alone.
    const Rect& a = r.areas[0];
    r.sheet->checkEditable({a.r1, a.c1, a.r1, a.c1});
    r.sheet->setValue(a.r1, a.c1, ParseTypedInput(input));
    r.sheet->book()->setSaved(false);
  });
}

std::vector<std::string> Excel::TakeFileNotices() {
  std::vector<std::string> out;
  out.swap(S().fileNotices);
  return out;
}

// A reference that cannot be resolved gives the default CellInfo, with empty text and type
// VT_EMPTY, so it looks the same as an empty cell.
CellInfo Excel::Cell(const std::string& reference) const {
  CellInfo info;
  Guard(nullptr, [&] {
    Reference r = Resolve(reference);
    const CellValue v = r.sheet->cell(r.areas[0].r1, r.areas[0].c1).value();
    info.text = DisplayText(v);
    // Whether it is a formula is read from the value itself, whereas the type below is that of the
    // shown result: a formula yielding a number reports VT_R8 with formula true.
    info.formula = v.kind == ValueKind::Formula;
    switch (v.shown().kind) {
      case ValueKind::Empty: info.type = VT_EMPTY; break;
      case ValueKind::Number: info.type = VT_R8; break;
      case ValueKind::Text:
      case ValueKind::Formula: info.type = VT_BSTR; break;
      case ValueKind::Bool: info.type = VT_BOOL; break;
      case ValueKind::Date: info.type = VT_DATE; break;
      case ValueKind::Error: info.type = VT_ERROR; break;
    }
  });
  return info;
}

std::vector<std::vector<std::string>> Excel::Table(const std::string& reference) const {
  std::vector<std::vector<std::string>> rows;
  Guard(nullptr, [&] {
    Reference r = Resolve(reference);
    const Rect& a = r.areas[0];
    // Cut off at the used rows, so that a reference to whole columns does not produce every row of
    // the sheet.
    for (int row = a.r1; row <= std::min(a.r2, r.sheet->usedRows()); ++row) {
      std::vector<std::string> line;
      // Also cut off at the used columns, but at least the first column stays: columns 5 to 6 with
      // 2 used columns give min(6, max(2, 5)) = 5, one cell per row.
      for (int col = a.c1; col <= std::min(a.c2, std::max(r.sheet->usedCols(), a.c1)); ++col)
        line.push_back(DisplayText(r.sheet->cell(row, col).value()));
      rows.push_back(std::move(line));
    }
  });
  return rows;
}

std::vector<std::pair<std::string, std::string>> Excel::DefinedNames() const {
  std::vector<std::pair<std::string, std::string>> out;
  if (auto b = ActiveBook())
    for (auto& n : b->names()) out.emplace_back(n->name, RefersToText(*n));
  return out;
}

bool Excel::LoadAddIn(const std::string& path, std::string* error, bool open) {
  xlsim::State& s = S();
  if (s.addIn) {
    if (error) *error = "an add-in is already loaded";
    return false;
  }
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a command;
  // RTLD_LOCAL keeps the library's symbols from serving other libraries.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) *error = dlerror();
    return false;
  }
  // Set before xlAutoOpen runs, since RunMacro looks for the macro in the loaded add-in; the
  // failure path below takes it back.
  s.addIn = handle;
  s.addInPath = path;
  s.addInOpened = false;
  if (!open) return true;
  long result = 0;
  if (!RunMacro("xlAutoOpen", &result)) {
    dlclose(handle);
    s.addIn = nullptr;
    if (error) *error = "the library has no xlAutoOpen";
    return false;
  }
  s.addInOpened = true;
  s.addInOpenResult = result;
  RunPendingEvents();
  return true;
}

long Excel::AddInOpenResult() const { return S().addInOpenResult; }

// Calls xlAutoClose only when this Excel also opened the add-in, and unloads even if that macro
// ends in an XlError.
void Excel::UnloadAddIn() {
  xlsim::State& s = S();
  if (!s.addIn) return;
  try {
    if (s.addInOpened) RunMacro("xlAutoClose", nullptr);
  } catch (const XlError&) {
  }
  s.addInOpened = false;
  // Queued events may name macros of the library, so they go before it is closed.
  s.events.clear();
  dlclose(s.addIn);
  s.addIn = nullptr;
  s.addInPath.clear();
}

bool Excel::AddInLoaded() const { return S().addIn != nullptr; }

// False also results when the macro ends in an XlError or CallFailure, since found then keeps its
// initial value. Pending events run afterwards in each case.
bool Excel::RunCommand(const std::string& name, long* result) {
  bool found = false;
  Guard(nullptr, [&] { found = RunMacro(name, result); });
  RunPendingEvents();
  return found;
}

bool Excel::LoadMenuSetup(const std::string& path, std::string* error) {
  return LoadMenuSetupFile(S(), path, error);
}

bool Excel::ChooseMenuItem(const std::vector<std::string>& path) {
  if (path.size() < 2) return false;
  // Turning to the menu bar is a system command on the main window, which the
  // thread's hooks see before the menu opens.
  PostMessageA(S().main, WM_SYSCOMMAND, 0xF100 /* SC_KEYMENU */, 0);
  // Hooks and event macros run here, so the menu is searched only afterwards, in the state they
  // leave it.
  PumpMessages();
  for (auto& menu : S().menuBars.front()->menus) {
    if (!EqualsNoCase(menu->caption, path[0])) continue;
    const std::vector<std::shared_ptr<MenuItemDef>>* items = &menu->items;
    std::shared_ptr<MenuItemDef> found;
    // Goes down one level per caption. For three captions the second must name a submenu, whose
    // items are searched for the third; a disabled entry on the way ends the search.
    for (size_t i = 1; i < path.size(); ++i) {
      found = nullptr;
      for (auto& it : *items)
        if (EqualsNoCase(it->caption, path[i])) found = it;
      if (!found || !found->enabled) return false;
      items = &found->items;
    }
    // The path has to end on an item with a macro; stopping at a submenu chooses nothing.
    if (!found || found->submenu || found->macro.empty()) return false;
    return RunCommand(found->macro);
  }
  return false;
}

bool Excel::ClickToolbarButton(const std::string& toolbar, const std::string& button) {
  // The pointer moves over the toolbar area, then presses and releases.
  xlsim::State& s = S();
  HWND area = s.children.size() > 2 ? s.children[2] : s.main;  // the EXCEL3 child
  PostMessageA(area, WM_MOUSEMOVE, 0, 0);
  PostMessageA(area, WM_LBUTTONDOWN, 0, 0);
  PostMessageA(area, WM_LBUTTONUP, 0, 0);
  PumpMessages();
  for (auto& t : S().toolbars) {
    // Deleted toolbars remain in the list and are passed over, as are hidden ones. The toolbar's
    // name is matched without regard to case, the button's name exactly.
    if (t->deleted || !EqualsNoCase(t->name, toolbar) || !t->visible) continue;
    for (auto& b : t->buttons)
      if (b->id != 0 && b->name == button) return b->enabled && !b->macro.empty() && RunCommand(b->macro);
  }
  return false;
}

std::vector<std::string> Excel::ToolbarNames() const {
  std::vector<std::string> out;
  for (auto& t : S().toolbars)
    if (!t->deleted) out.push_back(t->name);
  return out;
}

bool Excel::SaveToolbars(std::string* error) { return SaveToolbarFile(S(), error); }

// The key goes to the window of the active workbook, or to the main window when there is none, and
// is then pumped through at once.
void Excel::PlayKey(UINT virtualKey) {
  xlsim::State& s = S();
  HWND target = s.main;
  if (auto b = ActiveBook()) {
    auto it = s.bookWindows.find(b.get());
    if (it != s.bookWindows.end()) target = it->second;
  }
  lx4::win32::DeliverKey(target, virtualKey, true);
  PumpMessages();
}

// Empties the whole queue of the thread before event macros run, so those macros start after the
// messages have been handled.
void Excel::PumpMessages() {
  CurrentClock();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  RunPendingEvents();
}

double Excel::Now() const { return CurrentClock(); }

void Excel::AdvanceClock(double seconds) {
  xlsim::State& s = S();
  // The clock counts in days: 43200 seconds add 0.5, which moves 36526.5 to 36527.0.
  s.clock += seconds / 86400.0;
  RunPendingEvents();
}

// Without the qualification this would call itself.
void Excel::RunPendingEvents() { xlsim::RunPendingEvents(); }

std::vector<std::string> Excel::PendingTimers() const {
  std::vector<std::string> out;
  for (auto& t : S().timers) out.push_back(t.macro);
  return out;
}

void Excel::FailCall(ObjectKind kind, LONG dispid, int nth, Fault fault, HRESULT hr) {
  // An nth below 1 counts as 1, the next call. Faults add up until ClearFaults.
  S().faults.push_back({kind, dispid, std::max(nth, 1), fault, hr});
}

void Excel::ClearFaults() {
  S().faults.clear();
  // Zero means that no such fault is set. The text that FailedCall returns is kept.
  S().anyFaultAt = 0;
}

long Excel::CallCount() const { return S().callCount; }

void Excel::FailAnyCall(long nth, Fault fault, HRESULT hr) {
  xlsim::State& s = S();
  // Stored as an absolute call number: after 40 calls, nth 3 gives 43. A second request replaces
  // the first.
  s.anyFaultAt = s.callCount + std::max(nth, 1L);
  s.anyFault = fault;
  s.anyFaultResult = hr;
}

std::string Excel::FailedCall() const { return S().failedCall; }

const std::vector<std::string>& Excel::MacrosRun() const { return S().macrosRun; }

}  // namespace lx4::excel
