// The control surface of the simulated Excel: start and stop with its registrations
// and windows, the add-in loader, the menu set-up file and the toolbar file, input,
// clock and faults, and a view of the workbooks for the host and for tests.
#include <excel/Excel.h>

#include "CApi.h"
#include "State.h"
#include "WorkbookFile.h"
#include "com/Dispatch.h"

#include <excel/xlcall.h>

#include <dlfcn.h>

#include <fstream>
#include <sstream>

namespace xlsim {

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

void DefaultInternational(State& s) {
  s.international.assign(45, IntlElement{});
  auto text = [&](int i, const char* t) { s.international[static_cast<size_t>(i - 1)] = {VT_BSTR, t, 0, false}; };
  auto num = [&](int i, double n) { s.international[static_cast<size_t>(i - 1)] = {VT_R8, {}, n, false}; };
  auto flag = [&](int i, bool b) { s.international[static_cast<size_t>(i - 1)] = {VT_BOOL, {}, 0, b}; };
  num(1, 1);
  num(2, 1);
  text(3, ".");
  text(4, ",");
  text(5, ",");
  text(6, "R");
  text(7, "C");
  text(8, "r");
  text(9, "c");
  text(10, "[");
  text(11, "]");
  text(12, "{");
  text(13, "}");
  text(14, ",");
  text(15, ";");
  text(16, "@");
  text(17, "/");
  text(18, ":");
  text(19, "y");
  text(20, "m");
  text(21, "d");
  text(22, "h");
  text(23, "m");
  text(24, "s");
  text(25, "$");
  text(26, "General");
  num(27, 2);
  num(28, 0);
  num(29, 2);
  num(30, 3);
  num(31, 3);
  num(32, 0);
  flag(33, false);
  flag(34, false);
  flag(35, false);
  flag(36, false);
  flag(37, true);
  flag(38, true);
  flag(39, true);
  flag(40, true);
  flag(41, false);
  flag(42, false);
  flag(43, true);
  flag(44, true);
  flag(45, false);
}

void StartWindows(State& s) {
  RegisterWindowClasses();
  s.main = CreateWindowExA(0, "XLMAIN", "Excel", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  s.desk = CreateWindowExA(0, "XLDESK", "", WS_CHILD, 0, 0, 800, 560, s.main, nullptr, nullptr, nullptr);
  for (const char* cls : {"EXCEL8", "EXCEL4", "EXCEL3", "EXCEL>"})
    s.children.push_back(CreateWindowExA(0, cls, "", WS_CHILD, 0, 0, 800, 20, s.main, nullptr, nullptr, nullptr));
}

std::shared_ptr<Workbook> BookNamed(const std::string& name) {
  for (auto& b : S().workbooks)
    if (EqualsNoCase(b->name(), name)) return b;
  return nullptr;
}

Reference Resolve(const std::string& reference) { return ParseReference(reference, ActiveSheet()); }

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

// Toolbar file: one toolbar per "toolbar" line, its buttons on "button" lines,
// fields separated by tabs.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  std::string f;
  while (std::getline(ss, f, '\t')) out.push_back(f);
  return out;
}

void LoadToolbars(State& s) {
  if (s.options.toolbarFile.empty()) return;
  std::ifstream in(s.options.toolbarFile);
  std::string line;
  std::shared_ptr<ToolbarDef> cur;
  while (std::getline(in, line)) {
    auto f = SplitTabs(line);
    if (f.empty()) continue;
    try {
      if (f[0] == "toolbar" && f.size() >= 7) {
        cur = std::make_shared<ToolbarDef>();
        cur->name = f[1];
        cur->visible = f[2] == "1";
        cur->top = std::stod(f[3]);
        cur->left = std::stod(f[4]);
        cur->width = std::stod(f[5]);
        cur->position = std::stoi(f[6]);
        s.toolbars.push_back(cur);
      } else if (f[0] == "button" && cur && f.size() >= 9) {
        auto b = std::make_shared<ToolbarButtonDef>();
        b->id = std::stol(f[1]);
        b->name = f[2];
        b->macro = f[3];
        b->statusText = f[4];
        b->helpFile = f[5];
        b->helpContext = std::stol(f[6]);
        b->enabled = f[7] == "1";
        b->pushed = f[8] == "1";
        if (f.size() >= 12) {
          b->faceWidth = std::stoi(f[9]);
          b->faceHeight = std::stoi(f[10]);
          std::stringstream px(f[11]);
          std::string v;
          while (std::getline(px, v, ',')) b->face.push_back(static_cast<COLORREF>(std::stoul(v, nullptr, 16)));
          if (b->face.size() != static_cast<size_t>(b->faceWidth) * static_cast<size_t>(b->faceHeight)) {
            b->face.clear();
            b->faceWidth = b->faceHeight = 0;
          }
        }
        cur->buttons.push_back(b);
      }
    } catch (const std::exception&) {
      // A damaged line is skipped; the rest of the file still counts.
    }
  }
}

std::string Clean(std::string t) {
  for (char& ch : t)
    if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
  return t;
}

}  // namespace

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

Excel& Excel::Start(const StartOptions& options) {
  if (g_excel) Stop();
  g_excel = new Excel();
  auto& slot = Slot();
  slot = std::make_unique<xlsim::State>();
  xlsim::State& s = *slot;
  s.options = options;
  s.version = options.version;
  s.clock = options.startClock;
  DefaultInternational(s);
  s.menuBars.push_back(std::make_shared<MenuBarDef>(MenuBarDef{-4167, {}}));
  s.menuBars.push_back(std::make_shared<MenuBarDef>(MenuBarDef{-4109, {}}));
  LoadToolbars(s);
  StartWindows(s);
  CurrentClock();
  if (options.newWorkbook) NewBook();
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

void Excel::Stop() {
  if (!g_excel) return;
  auto& slot = Slot();
  xlsim::State& s = *slot;
  g_excel->UnloadAddIn();
  std::string ignored;
  g_excel->SaveToolbars(&ignored);
  XlRegisterCallEntry(nullptr);
  if (s.rotCookie) RevokeActiveObject(s.rotCookie, nullptr);
  if (s.classRegistered) lx4::ole::UnregisterProgID("Excel.Application");
  for (auto& b : s.workbooks) b->markClosed();
  s.workbooks.clear();
  for (auto& [book, w] : s.bookWindows) DestroyWindow(w);
  for (HWND w : s.children) DestroyWindow(w);
  if (s.desk) DestroyWindow(s.desk);
  if (s.main) DestroyWindow(s.main);
  for (void* block : s.binaryBlocks) delete[] static_cast<unsigned char*>(block);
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
bool Excel::IsExcel5() const { return S().version.rfind("5.", 0) == 0; }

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
    std::string target = path.empty() ? (b->path().empty() ? std::string() : b->path() + "/" + b->name()) : path;
    if (target.empty()) throw XlError("the workbook has never been saved: give a file name");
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
    SheetType st = type == -4109 ? SheetType::Chart : type == 3 ? SheetType::MacroSheet : SheetType::Worksheet;
    auto s = b->addSheet(name.empty() ? b->freshSheetName(st) : name, st, b->sheets().size());
    xlsim::ActivateSheet(s);
  });
  RunPendingEvents();
  return ok;
}

bool Excel::ActivateSheet(const std::string& name) {
  auto b = ActiveBook();
  auto s = b ? b->findSheet(name) : nullptr;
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
    r.sheet->setSelection(r.areas, r.areas[0].r1, r.areas[0].c1);
  });
  RunPendingEvents();
  return ok;
}

bool Excel::Type(const std::string& reference, const std::string& input, std::string* error) {
  return Guard(error, [&] {
    Reference r = Resolve(reference);
    const Rect& a = r.areas[0];
    r.sheet->checkEditable({a.r1, a.c1, a.r1, a.c1});
    r.sheet->setValue(a.r1, a.c1, ParseTypedInput(input));
    r.sheet->book()->setSaved(false);
  });
}

CellInfo Excel::Cell(const std::string& reference) const {
  CellInfo info;
  Guard(nullptr, [&] {
    Reference r = Resolve(reference);
    const CellValue& v = r.sheet->cell(r.areas[0].r1, r.areas[0].c1).value;
    info.text = DisplayText(v);
    info.formula = v.kind == ValueKind::Formula;
    switch (v.kind) {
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
    for (int row = a.r1; row <= std::min(a.r2, r.sheet->usedRows()); ++row) {
      std::vector<std::string> line;
      for (int col = a.c1; col <= std::min(a.c2, std::max(r.sheet->usedCols(), a.c1)); ++col)
        line.push_back(DisplayText(r.sheet->cell(row, col).value));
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
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) *error = dlerror();
    return false;
  }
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
  RunPendingEvents();
  return true;
}

void Excel::UnloadAddIn() {
  xlsim::State& s = S();
  if (!s.addIn) return;
  try {
    if (s.addInOpened) RunMacro("xlAutoClose", nullptr);
  } catch (const XlError&) {
  }
  s.addInOpened = false;
  s.events.clear();
  dlclose(s.addIn);
  s.addIn = nullptr;
  s.addInPath.clear();
}

bool Excel::AddInLoaded() const { return S().addIn != nullptr; }

bool Excel::RunCommand(const std::string& name, long* result) {
  bool found = false;
  Guard(nullptr, [&] { found = RunMacro(name, result); });
  RunPendingEvents();
  return found;
}

bool Excel::LoadMenuSetup(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read the set-up file " + path;
    return false;
  }
  auto bar = S().menuBars.front();  // the worksheet menu bar
  std::shared_ptr<MenuDef> menu;
  std::shared_ptr<MenuItemDef> submenu;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t sp = line.find(' ');
    std::string word = line.substr(0, sp), rest = sp == std::string::npos ? "" : line.substr(sp + 1);
    std::string caption = rest.substr(0, rest.find('|'));
    std::string macro = rest.find('|') == std::string::npos ? "" : rest.substr(rest.find('|') + 1);
    auto item = std::make_shared<MenuItemDef>(MenuItemDef{caption, macro, true, {}, false});
    if (word == "menu") {
      menu = std::make_shared<MenuDef>(MenuDef{caption, true, {}});
      bar->menus.push_back(menu);
      submenu = nullptr;
    } else if (word == "item" && menu) {
      menu->items.push_back(item);
      submenu = nullptr;
    } else if (word == "submenu" && menu) {
      item->submenu = true;
      menu->items.push_back(item);
      submenu = item;
    } else if (word == "subitem" && submenu) {
      submenu->items.push_back(item);
    } else if (word == "end") {
      submenu = nullptr;
    } else {
      if (error) *error = "line " + std::to_string(number) + " of the set-up file is not understood";
      return false;
    }
  }
  return true;
}

bool Excel::ChooseMenuItem(const std::vector<std::string>& path) {
  if (path.size() < 2) return false;
  // Turning to the menu bar is a system command on the main window, which the
  // thread's hooks see before the menu opens.
  PostMessageA(S().main, WM_SYSCOMMAND, 0xF100 /* SC_KEYMENU */, 0);
  PumpMessages();
  for (auto& menu : S().menuBars.front()->menus) {
    if (!EqualsNoCase(menu->caption, path[0])) continue;
    const std::vector<std::shared_ptr<MenuItemDef>>* items = &menu->items;
    std::shared_ptr<MenuItemDef> found;
    for (size_t i = 1; i < path.size(); ++i) {
      found = nullptr;
      for (auto& it : *items)
        if (EqualsNoCase(it->caption, path[i])) found = it;
      if (!found || !found->enabled) return false;
      items = &found->items;
    }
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

bool Excel::SaveToolbars(std::string* error) {
  xlsim::State& s = S();
  if (s.options.toolbarFile.empty()) return true;
  std::ostringstream out;
  for (auto& t : s.toolbars) {
    if (t->deleted) continue;
    out << "toolbar\t" << Clean(t->name) << '\t' << (t->visible ? 1 : 0) << '\t' << t->top << '\t' << t->left << '\t'
        << t->width << '\t' << t->position << '\n';
    for (auto& b : t->buttons) {
      out << "button\t" << b->id << '\t' << Clean(b->name) << '\t' << Clean(b->macro) << '\t' << Clean(b->statusText) << '\t'
          << Clean(b->helpFile) << '\t' << b->helpContext << '\t' << (b->enabled ? 1 : 0) << '\t' << (b->pushed ? 1 : 0);
      if (b->faceWidth > 0) {
        out << '\t' << b->faceWidth << '\t' << b->faceHeight << '\t';
        for (size_t i = 0; i < b->face.size(); ++i) out << (i ? "," : "") << std::hex << b->face[i] << std::dec;
      }
      out << '\n';
    }
  }
  lx4::win32::CreateParentFolders(s.options.toolbarFile);
  if (!lx4::win32::WriteFileAtomically(s.options.toolbarFile, out.str(), 0600)) {
    if (error) *error = "cannot write the toolbar file " + s.options.toolbarFile;
    return false;
  }
  return true;
}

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
  s.clock += seconds / 86400.0;
  RunPendingEvents();
}

void Excel::RunPendingEvents() { xlsim::RunPendingEvents(); }

std::vector<std::string> Excel::PendingTimers() const {
  std::vector<std::string> out;
  for (auto& t : S().timers) out.push_back(t.macro);
  return out;
}

void Excel::FailCall(ObjectKind kind, LONG dispid, int nth, Fault fault, HRESULT hr) {
  S().faults.push_back({kind, dispid, std::max(nth, 1), fault, hr});
}

void Excel::ClearFaults() { S().faults.clear(); }

const std::vector<std::string>& Excel::MacrosRun() const { return S().macrosRun; }

}  // namespace lx4::excel
