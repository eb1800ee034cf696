// The running Excel's shared state: workbooks and activation with the sheet-event
// queue, macros run by name, and the reading of reference texts.
#include "State.h"

#include <dlfcn.h>
#include <link.h>

#include <chrono>

namespace xlsim {

// Tracks which workbook and sheet are active, queues and runs the macros tied to activation and
// timers, and turns reference texts into areas. The state sits in a single slot, and S() throws
// when that slot is empty. A change of active sheet only queues macro names; RunPendingEvents
// later runs them through RunMacro, whose depth count keeps queued macros from starting inside a
// running one. ParseReference resolves texts against the sheet it is handed, so it also serves a
// workbook still being loaded.
std::unique_ptr<State>& Slot();

State& S() {
  auto& s = Slot();
  if (!s) throw XlError("Excel is not running");
  return *s;
}

bool Running() { return Slot() != nullptr; }

double CurrentClock() {
  State& s = S();
  if (s.options.realClock) {
    using namespace std::chrono;
    // Seconds become a fraction of a day: 43200 seconds after the epoch give 25569.5, noon UTC on
    // 1 January 1970. The result is kept in s.clock, the field RunPendingEvents compares timers
    // with.
    double secs = duration<double>(system_clock::now().time_since_epoch()).count();
    s.clock = 25569.0 + secs / 86400.0;  // the Unix epoch as an OLE date
  }
  return s.clock;
}

std::shared_ptr<Workbook> ActiveBook() {
  // The state holds the active workbook weakly, so it may be gone, or closed but still held
  // elsewhere; both count as no active workbook.
  auto b = S().activeBook.lock();
  if (b && !b->closed()) return b;
  return nullptr;
}

std::shared_ptr<Sheet> ActiveSheet() {
  auto b = ActiveBook();
  return b ? b->activeSheet() : nullptr;
}

std::shared_ptr<Workbook> BookOf(const Sheet& sheet) {
  if (sheet.removed()) return nullptr;
  // Only listed workbooks are found, so a sheet of a workbook still being loaded gives null.
  for (auto& b : S().workbooks)
    if (b.get() == sheet.book()) return b;
  return nullptr;
}

namespace {
void QueueSheetChange(const std::shared_ptr<Sheet>& before, const std::shared_ptr<Sheet>& after) {
  if (before == after) return;
  State& s = S();
  // Deactivation is queued ahead of activation, and an empty macro name means none is set.
  if (before && !s.onSheetDeactivate.empty()) s.events.push_back(s.onSheetDeactivate);
  if (after && !s.onSheetActivate.empty()) s.events.push_back(s.onSheetActivate);
}
}  // namespace

std::shared_ptr<Workbook> NewBook() {
  State& s = S();
  // Read before activeBook changes; read later, it would equal the new sheet and no event would be
  // queued.
  auto before = ActiveSheet();
  auto book = std::make_shared<Workbook>("Book" + std::to_string(s.nextBookNumber++));
  auto sheet = book->addSheet("Sheet1", SheetType::Worksheet, 0);
  book->setActiveSheet(sheet);
  book->setSaved(true);
  s.workbooks.push_back(book);
  s.activeBook = book;
  SyncBookWindows();
  QueueSheetChange(before, sheet);
  return book;
}

void ActivateBook(const std::shared_ptr<Workbook>& book) {
  auto before = ActiveSheet();
  S().activeBook = book;
  QueueSheetChange(before, book->activeSheet());
}

void ActivateSheet(const std::shared_ptr<Sheet>& sheet) {
  auto before = ActiveSheet();
  auto book = BookOf(*sheet);
  // Thrown before anything is changed, so a refused sheet leaves the activation as it was.
  if (!book) throw XlError("The sheet is not in an open workbook");
  book->setActiveSheet(sheet);
  S().activeBook = book;
  QueueSheetChange(before, sheet);
}

void CloseBook(const std::shared_ptr<Workbook>& book) {
  State& s = S();
  auto before = ActiveSheet();
  auto& books = s.workbooks;
  books.erase(std::remove(books.begin(), books.end(), book), books.end());
  // Holders of the workbook can outlive its place in the list; the mark makes ActiveBook pass over
  // it.
  book->markClosed();
  // Closing an inactive workbook leaves the active one alone. Otherwise the last in the list takes
  // over: closing active Book3 after Book1 and Book2 activates Book2.
  if (s.activeBook.lock() == book || s.activeBook.expired())
    s.activeBook = books.empty() ? std::weak_ptr<Workbook>() : std::weak_ptr<Workbook>(books.back());
  SyncBookWindows();
  auto after = ActiveSheet();
  if (before != after) {
    if (before && !s.onSheetDeactivate.empty()) s.events.push_back(s.onSheetDeactivate);
    if (after && !s.onSheetActivate.empty()) s.events.push_back(s.onSheetActivate);
  }
}

// Returns false, leaving result untouched, when no add-in is loaded or it has no such export of
// its own. An exception in the macro becomes an XlError. result may be null.
bool RunMacro(const std::string& name, long* result) {
  State& s = S();
  if (!s.addIn) return false;
  dlerror();
  void* sym = dlsym(s.addIn, name.c_str());
  if (!sym) return false;
  // Only the add-in's own exports are its commands: a name found in a library it
  // depends on (the C library, say) is not run, whoever supplied the name.
  Dl_info info{};
  struct link_map* map = nullptr;
  if (!dladdr(sym, &info) || dlinfo(s.addIn, RTLD_DI_LINKMAP, &map) != 0 || !map || !info.dli_fname ||
      std::string(info.dli_fname) != map->l_name)
    return false;
  using Command = int (*)();
  // Logged before the call, so a macro that throws is still listed and one it runs in turn comes
  // after it.
  s.macrosRun.push_back(name);
  // A count, not a flag, since a macro may run another; each way out below must lower it or queued
  // events would stay blocked.
  ++s.macroDepth;
  int r = 0;
  try {
    r = reinterpret_cast<Command>(sym)();
  } catch (...) {
    // An exception leaving a command would have ended Excel; here it is refused.
    --s.macroDepth;
    throw XlError("The macro '" + name + "' ended with an unhandled exception");
  }
  --s.macroDepth;
  if (result) *result = r;
  return true;
}

void RunPendingEvents() {
  State& s = S();
  if (s.macroDepth > 0) return;
  // Due timers join the queue in time order.
  std::stable_sort(s.timers.begin(), s.timers.end(), [](const Timer& a, const Timer& b) { return a.when < b.when; });
  // The tolerance of 1e-9 day, about 0.09 ms, absorbs rounding. At clock 10.5, timers for 10.7,
  // 10.2 and 10.5 queue the last two, 10.2 first, and leave 10.7 waiting.
  while (!s.timers.empty() && s.timers.front().when <= s.clock + 1e-9) {
    s.events.push_back(s.timers.front().macro);
    s.timers.erase(s.timers.begin());
  }
  while (!s.events.empty() && s.macroDepth == 0) {
    // Copied and removed before the run, because the macro may add events itself; those are run by
    // this same loop.
    std::string macro = s.events.front();
    s.events.pop_front();
    try {
      if (!RunMacro(macro, nullptr)) s.macrosRun.push_back(macro + " (not found)");
    } catch (const XlError&) {
    }
  }
}

void RunOnSave(const Workbook& book) {
  State& s = S();
  if (!s.addIn || s.macroDepth > 0 || ActiveBook().get() != &book) return;
  try {
    RunMacro("fOnSave", nullptr);
  } catch (const XlError&) {
  }
}

std::string RowLetter() {
  auto& intl = S().international;
  return intl.size() >= 6 && !intl[5].text.empty() ? UpperAscii(intl[5].text) : "R";
}
std::string ColumnLetter() {
  auto& intl = S().international;
  return intl.size() >= 7 && !intl[6].text.empty() ? UpperAscii(intl[6].text) : "C";
}

namespace {
// Splits at commas outside quotes.
std::vector<std::string> SplitUnion(const std::string& text) {
  std::vector<std::string> parts;
  std::string cur;
  bool quoted = false;
  for (char ch : text) {
    // A doubled quote flips the flag twice and so changes nothing: 'It''s, ok'!A1,B2 splits only
    // at the second comma.
    if (ch == '\'') quoted = !quoted;
    if (ch == ',' && !quoted) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  parts.push_back(cur);
  return parts;
}
}  // namespace

// Throws XlError for whatever it cannot resolve; OpenWorkbookFile relies on that to tell
// references from constants.
Reference ParseReference(const std::string& textIn, const std::shared_ptr<Sheet>& defaultSheet) {
  std::string text = textIn;
  if (!text.empty() && text[0] == '=') text = text.substr(1);
  auto fail = [&]() -> Reference { throw XlError("Range method failed: '" + textIn + "' is not a valid reference"); };
  if (text.empty()) return fail();
  Reference ref;
  for (std::string part : SplitUnion(text)) {
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    while (!part.empty() && part.back() == ' ') part.pop_back();
    // A prefix holds for its own part only: with Sheet1 as default, "Sheet2!A1,B1" puts B1 on
    // Sheet1 and fails as a union across two sheets.
    std::shared_ptr<Sheet> sheet = defaultSheet;
    // The last "!" is the separator, so one inside a quoted sheet name stays part of the name.
    size_t bang = part.rfind('!');
    if (bang != std::string::npos) {
      std::string sheetName = part.substr(0, bang);
      if (sheetName.size() >= 2 && sheetName.front() == '\'' && sheetName.back() == '\'') {
        std::string unq;
        for (size_t i = 1; i + 1 < sheetName.size(); ++i) {
          unq += sheetName[i];
          // Keeps the first quote of a pair and skips the second: 'It''s' becomes It's.
          if (sheetName[i] == '\'' && sheetName[i + 1] == '\'') ++i;
        }
        sheetName = unq;
      }
      if (!sheetName.empty() && sheetName[0] == '[') return fail();  // other workbooks
      // The sheet's own workbook: while a file is being opened it is not yet among
      // Excel's workbooks.
      Workbook* book = defaultSheet && !defaultSheet->removed() ? defaultSheet->book() : ActiveBook().get();
      if (!book) return fail();
      sheet = book->findSheet(sheetName);
      if (!sheet) return fail();
      part = part.substr(bang + 1);
    }
    if (!sheet || !sheet->hasCells()) return fail();
    // Tried before names, so a text that reads as an A1 area is never looked up as a name.
    if (auto area = ParseA1Area(part)) {
      if (ref.sheet && ref.sheet != sheet) return fail();
      ref.sheet = sheet;
      ref.areas.push_back(*area);
      continue;
    }
    // A defined name of the workbook.
    auto name = sheet->removed() ? nullptr : sheet->book()->findName(part);
    if (!name || !name->isReference || name->refError()) return fail();
    for (auto& p : name->parts) {
      if (ref.sheet && ref.sheet != p.sheet) return fail();
      ref.sheet = p.sheet;
      ref.areas.insert(ref.areas.end(), p.ref->areas.begin(), p.ref->areas.end());
    }
  }
  return ref;
}

}  // namespace xlsim
