// Workbooks, Workbook, Sheets/Worksheets, the sheet objects (worksheets, chart sheets,
// macro sheets) and the workbook Window.
#include "Object.h"

#include "../State.h"
#include "../WorkbookFile.h"

namespace xlsim {

namespace {

// COM-style objects for workbooks, sheets and windows are defined here as thin wrappers over the
// simulator's own model. A wrapper class pairs a shared pointer to the model, where it needs one,
// with a static member table that maps a dispatch id to get, put or method lambdas. A lambda reads
// its arguments from Args, works on the model and writes its result to a VARIANT; errors leave as
// exceptions through Fail or CallFailure. Navigation runs from the workbook collection to a
// workbook, then to its sheets or window, and on to ranges. Since state lives in the model,
// separate wrappers for one workbook see the same changes.
class WorkbooksObject : public Object<WorkbooksObject> {
 public:
  WorkbooksObject() : Object(ObjectKind::Workbooks) {}
  static const MemberTable& Table();
};

class WorkbookObject : public Object<WorkbookObject> {
 public:
  explicit WorkbookObject(std::shared_ptr<Workbook> b) : Object(ObjectKind::Workbook), book(std::move(b)) {}
  static const MemberTable& Table();
  // The shared pointer keeps the Workbook in memory after it is closed, so the pointer alone
  // cannot tell whether the book is still usable; the closed flag does.
  void checkAlive() const override {
    if (book->closed()) Fail("The workbook is closed");
  }
  std::shared_ptr<Workbook> book;
};

// Stores the book and a filter flag instead of a list of sheets, so a collection held by a client
// follows later additions, deletions and renames.
class SheetsObject : public Object<SheetsObject> {
 public:
  SheetsObject(std::shared_ptr<Workbook> b, bool ws) : Object(ObjectKind::Sheets), book(std::move(b)), worksheetsOnly(ws) {}
  static const MemberTable& Table();
  void checkAlive() const override {
    if (book->closed()) Fail("The workbook is closed");
  }
  // Worksheets holds worksheets and macro sheets; Sheets every sheet.
  std::vector<std::shared_ptr<Sheet>> list() const {
    // Builds a fresh filtered copy in book order. Positions therefore depend on the flag: with
    // worksheet, chart, worksheet in the book, the last sheet is the second entry here when
    // worksheetsOnly is set and the third when it is not.
    std::vector<std::shared_ptr<Sheet>> out;
    for (auto& s : book->sheets())
      if (!worksheetsOnly || s->type() != SheetType::Chart) out.push_back(s);
    return out;
  }
  std::shared_ptr<Workbook> book;
  bool worksheetsOnly;
};

// One wrapper serves worksheets, chart sheets and macro sheets. Members that need cells test
// hasCells() first, because a chart sheet reaches the same table.
class SheetObject : public Object<SheetObject> {
 public:
  explicit SheetObject(std::shared_ptr<Sheet> s) : Object(ObjectKind::Worksheet), sheet(std::move(s)) {}
  static const MemberTable& Table();
  void checkAlive() const override {
    if (sheet->removed()) Fail("The sheet was deleted");
  }
  std::shared_ptr<Sheet> sheet;
};

// Keeps no window state: the caption comes from the workbook, and selection and active cell are
// read from whichever sheet is active at the time of the call.
class WindowObject : public Object<WindowObject> {
 public:
  explicit WindowObject(std::shared_ptr<Workbook> b) : Object(ObjectKind::Window), book(std::move(b)) {}
  static const MemberTable& Table();
  void checkAlive() const override {
    if (book->closed()) Fail("The window is closed");
  }
  std::shared_ptr<Workbook> book;
};

// Reads an optional sheet argument. Null means that no object was given, which Add treats as an
// absent Before or After; an object other than a sheet of this simulator is a type mismatch.
std::shared_ptr<Sheet> SheetArg(const Args& a, size_t i) {
  IDispatch* d = a.object(i);
  if (!d) return nullptr;
  if (auto* o = dynamic_cast<SheetObject*>(ExcelObject::From(d))) return o->sheet;
  throw CallFailure{DISP_E_TYPEMISMATCH};
}

// Callers dereference the result without a test, so a workbook with no active sheet has to fail
// here.
std::shared_ptr<Sheet> BookActiveSheet(const Workbook& b) {
  auto s = b.activeSheet();
  if (!s) Fail("The workbook has no active sheet");
  return s;
}

// Shared by SaveAs, Save and Close. RunOnSave comes before the write so that anything it changes
// in the book can still reach the file.
void SaveBookAs(Workbook& book, const std::string& path) {
  RunOnSave(book);
  std::string error;
  if (!SaveWorkbookFile(book, path, error)) Fail("SaveAs method of Workbook class failed: " + error);
}

}  // namespace

const MemberTable& WorkbooksObject::Table() {
  using namespace XlDispid;
  // Built on the first call and shared by all instances. The lambdas capture nothing and must find
  // their instance through the ExcelObject argument.
  static const MemberTable t = {
      {XlDispid::Count, {.get = [](ExcelObject&, Args&, VARIANT* r) { SetInt(r, static_cast<long>(S().workbooks.size())); }}},
      {XlDispid::Item,
       {.get = [](ExcelObject&, Args& a, VARIANT* r) {
          auto& books = S().workbooks;
          size_t i = IndexIn(books, a.at(0), [](auto& b) { return b->name(); });
          SetObject(r, NewWorkbookObject(books[i]));
        }}},
      {XlDispid::Add, {.method = [](ExcelObject&, Args&, VARIANT* r) { SetObject(r, NewWorkbookObject(NewBook())); }}},
      {XlDispid::Open,
       {.method = [](ExcelObject&, Args& a, VARIANT* r) {
          std::string error;
          auto book = OpenWorkbookFile(a.text(0), error);
          if (!book) Fail("Open method of Workbooks class failed: " + error);
          SetObject(r, NewWorkbookObject(book));
        }}},
      {XlDispid::Close,
       {.method = [](ExcelObject&, Args&, VARIANT* r) {
          // Iterates over a copy of the list, since closing a book may change S().workbooks and
          // invalidate iterators into it.
          auto books = S().workbooks;
          // All books are checked before the first is closed. With a saved book followed by an
          // unsaved one, the call fails and both stay open.
          for (auto& b : books)
            if (!b->saved()) Fail("Close method of Workbooks class failed: '" + b->name() + "' has unsaved changes");
          for (auto& b : books) CloseBook(b);
          SetEmpty(r);
        }}},
  };
  return t;
}

const MemberTable& WorkbookObject::Table() {
  using namespace XlDispid;
  static const MemberTable t = {
      {XlDispid::Name, {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetText(r, As<WorkbookObject>(o).book->name()); }}},
      {XlDispid::Path, {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetText(r, As<WorkbookObject>(o).book->path()); }}},
      {XlDispid::FullName,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          auto& b = *As<WorkbookObject>(o).book;
          // A workbook without a path has just its name. Otherwise path "/data" and name "a.xlsx"
          // give "/data/a.xlsx".
          SetText(r, b.path().empty() ? b.name() : b.path() + "/" + b.name());
        }}},
      {XlDispid::Saved,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetBool(r, As<WorkbookObject>(o).book->saved()); },
        .put = [](ExcelObject& o, Args& a) { As<WorkbookObject>(o).book->setSaved(Args::Boolean(a.value())); }}},
      {XlDispid::SaveAs,
       {.method = [](ExcelObject& o, Args& a, VARIANT* r) {
          // The format is checked before SaveBookAs, so a refused format neither runs the save
          // hook nor touches a file. The two accepted values lead to the same write.
          if (a.has(1)) {
            long format = a.integer(1);
            if (format != -4143 && format != 51) Fail("SaveAs method of Workbook class failed: unsupported file format");
          }
          SaveBookAs(*As<WorkbookObject>(o).book, a.text(0));
          SetEmpty(r);
        }}},
      {XlDispid::Save,
       {.method = [](ExcelObject& o, Args&, VARIANT* r) {
          auto& b = *As<WorkbookObject>(o).book;
          if (b.path().empty()) Fail("Save method of Workbook class failed: the workbook was never saved; use SaveAs");
          // Rebuilds the full name from path and name in the same way as FullName.
          SaveBookAs(b, b.path() + "/" + b.name());
          SetEmpty(r);
        }}},
      {XlDispid::Close,
       {.method = [](ExcelObject& o, Args& a, VARIANT* r) {
          auto book = As<WorkbookObject>(o).book;
          // Excel would ask whether to save changes; there is no one to ask here.
          if (!a.has(0) && !book->saved())
            Fail("Close method of Workbook class failed: the workbook has unsaved changes and SaveChanges was not given");
          // With SaveChanges True, an explicit file name wins over the book's own path. A failed
          // save throws before CloseBook, so the workbook stays open; with SaveChanges False the
          // save is skipped and unsaved changes are dropped.
          if (a.has(0) && a.boolean(0)) {
            if (a.has(1)) SaveBookAs(*book, a.text(1));
            else if (!book->path().empty()) SaveBookAs(*book, book->path() + "/" + book->name());
            else Fail("Close method of Workbook class failed: no file name to save to");
          }
          CloseBook(book);
          SetEmpty(r);
        }}},
      {XlDispid::Worksheets,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          IDispatch* c = NewSheets(As<WorkbookObject>(o).book, true);
          // Without an argument the result is the collection itself; with one, the collection's
          // item is looked up, so Worksheets(x) and Worksheets.Item(x) take the same filtered
          // list.
          if (!a.has(0)) return SetObject(r, c);
          ItemOf(c, a.at(0), r, "Worksheets method of Workbook class failed");
        }}},
      {XlDispid::Sheets,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          IDispatch* c = NewSheets(As<WorkbookObject>(o).book, false);
          if (!a.has(0)) return SetObject(r, c);
          ItemOf(c, a.at(0), r, "Sheets method of Workbook class failed");
        }}},
      {XlDispid::Names, {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetObject(r, NewNames(As<WorkbookObject>(o).book)); }}},
      {XlDispid::Activate,
       {.method = [](ExcelObject& o, Args&, VARIANT* r) {
          ActivateBook(As<WorkbookObject>(o).book);
          SetEmpty(r);
        }}},
      {XlDispid::Windows,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          // A workbook has one window here.
          if (a.has(0) && a.integer(0) != 1) throw CallFailure{DISP_E_BADINDEX};
          SetObject(r, NewWindow(As<WorkbookObject>(o).book));
        }}},
  };
  return t;
}

const MemberTable& SheetsObject::Table() {
  using namespace XlDispid;
  static const MemberTable t = {
      {XlDispid::Count, {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetInt(r, static_cast<long>(As<SheetsObject>(o).list().size())); }}},
      {XlDispid::Item,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          // The list is taken once, because the index found is valid for this copy alone.
          auto list = As<SheetsObject>(o).list();
          size_t i = IndexIn(list, a.at(0), [](auto& s) { return s->name(); });
          SetObject(r, NewSheetObject(list[i]));
        }}},
      {XlDispid::Add,
       {.method = [](ExcelObject& o, Args& a, VARIANT* r) {
          auto& self = As<SheetsObject>(o);
          auto& book = *self.book;
          // Add(Before, After, Count, Type): before the given sheet, after it, or
          // before the active sheet.
          auto before = SheetArg(a, 0), after = SheetArg(a, 1);
          long count = a.integer(2, 1);
          long type = a.integer(3, -4167);
          // Types 3 and 4 both make a macro sheet. Any unrecognized value falls through to
          // Worksheet, which the next check relies on: 7 gives Worksheet but is not -4167, so it
          // is refused.
          SheetType st = type == -4109 ? SheetType::Chart : type == 3 || type == 4 ? SheetType::MacroSheet : SheetType::Worksheet;
          if (type != -4167 && st == SheetType::Worksheet) Fail("Add method of Sheets class failed: unknown sheet type");
          if (self.worksheetsOnly && st == SheetType::Chart) Fail("Add method of Worksheets class failed");
          // Positions are zero-based and counted in the book's full sheet list, charts included,
          // even when called on Worksheets, because addSheet works on the whole book.
          auto pos = [&](const std::shared_ptr<Sheet>& s) {
            auto& all = book.sheets();
            return static_cast<size_t>(std::find(all.begin(), all.end(), s) - all.begin());
          };
          // Before takes precedence if both are given. With sheets A, B, C, Before B gives 1 and
          // After B gives 2; with neither, the active sheet's position is used, or 0 if there is
          // none.
          size_t at = before ? pos(before) : after ? pos(after) + 1 : (book.activeSheet() ? pos(book.activeSheet()) : 0);
          std::shared_ptr<Sheet> added;
          // The name is requested anew in each round, so it can take the sheets just added into
          // account. The last one added is activated and returned.
          for (long i = 0; i < count; ++i) added = book.addSheet(book.freshSheetName(st), st, at);
          ActivateSheet(added);
          SetObject(r, NewSheetObject(added));
        }}},
  };
  return t;
}

const MemberTable& SheetObject::Table() {
  using namespace XlDispid;
  static const MemberTable t = {
      {XlDispid::Type,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          // The reverse of the mapping in Add, except that a macro sheet reports 3 even when it
          // was created with type 4.
          switch (As<SheetObject>(o).sheet->type()) {
            case SheetType::Worksheet: return SetInt(r, -4167);
            case SheetType::Chart: return SetInt(r, -4109);
            case SheetType::MacroSheet: return SetInt(r, 3);
          }
        }}},
      {XlDispid::Name,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetText(r, As<SheetObject>(o).sheet->name()); },
        .put =
            [](ExcelObject& o, Args& a) {
              auto& s = *As<SheetObject>(o).sheet;
              std::string n = Args::Text(a.value());
              // The check comes before any change, so a name rejected by exception leaves the old
              // name and the saved flag as they were.
              s.book()->checkSheetName(n, &s);
              s.setName(n);
              s.book()->setSaved(false);
            }}},
      {XlDispid::Visible,
       {.get =
            [](ExcelObject& o, Args&, VARIANT* r) {
              auto& sheet = *As<SheetObject>(o).sheet;
              // Tested first because visible() is a plain yes or no and could not express the
              // third state.
              if (sheet.veryHidden()) return SetInt(r, XlConst::xlVeryHidden);
              SetBool(r, sheet.visible());
            },
        .put =
            [](ExcelObject& o, Args& a) {
              auto sheet = As<SheetObject>(o).sheet;
              // True (-1 or 1) shows the sheet; False hides it, xlVeryHidden (2) hides it for good.
              long x = Args::Integer(a.value());
              bool v = x == -1 || x == 1;
              // The count includes this sheet, so 1 means it is the last visible one. A sheet that
              // is already hidden skips the test, as hiding it again or making it very hidden
              // takes no visible sheet away.
              if (!v && sheet->visible()) {
                size_t shown = 0;
                for (auto& s : sheet->book()->sheets()) shown += s->visible() ? 1 : 0;
                if (shown <= 1) Fail("Unable to set the Visible property of the Worksheet class: a workbook must keep one visible sheet");
              }
              // For xlVeryHidden v is false, so the check above and the activation below treat it
              // like ordinary hiding.
              if (x == XlConst::xlVeryHidden) sheet->setVeryHidden();
              else sheet->setVisible(v);
              sheet->book()->setSaved(false);
              // Hiding the active sheet activates the next visible one.
              if (!v && sheet->book()->activeSheet() == sheet)
                for (auto& s : sheet->book()->sheets())
                  if (s->visible()) {
                    // The scan starts at the front of the book: with A, B and C visible and C
                    // active, hiding C activates A.
                    ActivateSheet(s);
                    break;
                  }
            }}},
      {XlDispid::ProtectContents, {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetBool(r, As<SheetObject>(o).sheet->protectedContents()); }}},
      {XlDispid::Protect,
       {.method = [](ExcelObject& o, Args& a, VARIANT* r) {
          // Protect(Password, DrawingObjects, Contents, ...): contents protected unless False.
          As<SheetObject>(o).sheet->setProtected(a.boolean(2, true));
          SetEmpty(r);
        }}},
      {XlDispid::Unprotect,
       {.method = [](ExcelObject& o, Args&, VARIANT* r) {
          As<SheetObject>(o).sheet->setProtected(false);
          SetEmpty(r);
        }}},
      {XlDispid::Activate,
       {.method = [](ExcelObject& o, Args&, VARIANT* r) {
          // A hidden sheet can be made the active one (it stays hidden): the add-in
          // keeps its properties on such a sheet and reaches its cells this way.
          ActivateSheet(As<SheetObject>(o).sheet);
          SetEmpty(r);
        }}},
      {XlDispid::Select,
       {.method = [](ExcelObject& o, Args&, VARIANT* r) {
          auto sheet = As<SheetObject>(o).sheet;
          // Unlike Activate, Select refuses a hidden sheet.
          if (!sheet->visible()) Fail("Select method of Worksheet class failed: the sheet is hidden");
          ActivateSheet(sheet);
          SetEmpty(r);
        }}},
      {XlDispid::Cells,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          auto sheet = As<SheetObject>(o).sheet;
          if (!sheet->hasCells()) Fail("Cells method of Chart class failed: a chart sheet has no cells");
          if (!a.has(0)) return SetObject(r, NewRange(sheet, {Rect{1, 1, kRows, kCols}}));
          // The column defaults to 1, so Cells(5) is A5. Rows and columns count from 1.
          long row = a.integer(0), col = a.integer(1, 1);
          // The bounds are tested on the long values, before they are narrowed to int.
          if (row < 1 || row > kRows || col < 1 || col > kCols) Fail("Cells method of Worksheet class failed");
          int rr = static_cast<int>(row), cc = static_cast<int>(col);
          SetObject(r, NewRange(sheet, {Rect{rr, cc, rr, cc}}));
        }}},
      {XlDispid::Range,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          auto sheet = As<SheetObject>(o).sheet;
          if (!sheet->hasCells()) Fail("Range method of Chart class failed: a chart sheet has no cells");
          // Turns one argument into a reference, from either a Range object or text. Both must lie
          // on this sheet, so text that names another sheet fails as well.
          auto one = [&](size_t i) -> Reference {
            if (IDispatch* d = a.object(i)) {
              const Reference* ref = RangeOf(d);
              if (!ref || ref->sheet != sheet) Fail("Range method of Worksheet class failed");
              return *ref;
            }
            Reference ref = ParseReference(a.text(i), sheet);
            if (ref.sheet != sheet) Fail("Range method of Worksheet class failed");
            return ref;
          };
          Reference first = one(0);
          // A single argument keeps all its areas, while the two-argument form below uses the
          // first area of each.
          if (!a.has(1)) return SetObject(r, NewRange(sheet, first.areas));
          Reference second = one(1);
          Rect x = first.areas[0], y = second.areas[0];
          // The result is the smallest rectangle covering both corners, in whatever order they are
          // given: "B5" and "D2" give rows 2 to 5 and columns 2 to 4, which is B2:D5.
          SetObject(r, NewRange(sheet, {Rect{std::min(x.r1, y.r1), std::min(x.c1, y.c1), std::max(x.r2, y.r2), std::max(x.c2, y.c2)}}));
        }}},
      {XlDispid::Delete,
       {.method = [](ExcelObject& o, Args&, VARIANT* r) {
          auto sheet = As<SheetObject>(o).sheet;
          auto book = BookOf(*sheet);
          // Must be read before the removal, as afterwards the deleted sheet can no longer be
          // compared with the active one. The book pointer is also taken early, so that it
          // outlasts the sheet's link to its book.
          bool wasActive = book && book->activeSheet() == sheet;
          sheet->book()->removeSheet(sheet);
          if (wasActive && book->activeSheet()) ActivateSheet(book->activeSheet());
          SetBool(r, true);
        }}},
      {XlDispid::Index,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          auto sheet = As<SheetObject>(o).sheet;
          auto& all = sheet->book()->sheets();
          // Counts from 1 over all sheets, charts included, so it can differ from the sheet's
          // position in Worksheets.
          SetInt(r, static_cast<long>(std::find(all.begin(), all.end(), sheet) - all.begin()) + 1);
        }}},
  };
  return t;
}

const MemberTable& WindowObject::Table() {
  using namespace XlDispid;
  static const MemberTable t = {
      {XlDispid::Caption, {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetText(r, As<WindowObject>(o).book->name()); }}},
      {XlDispid::RangeSelection,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          // A prefix test: "5.0" matches and "15.0" does not. For such versions the member is
          // reported as nonexistent, not as a failed call.
          if (S().version.rfind("5.", 0) == 0) throw CallFailure{DISP_E_MEMBERNOTFOUND};
          auto sheet = BookActiveSheet(*As<WindowObject>(o).book);
          if (!sheet->hasCells()) {
            // A chart sheet: the range selection is that of the last worksheet seen.
            for (auto& s : sheet->book()->sheets())
              if (s->hasCells()) return SetObject(r, NewRange(s, s->selection()));
            // Reached when the book consists of chart sheets alone.
            Fail("RangeSelection method of Window class failed");
          }
          SetObject(r, NewRange(sheet, sheet->selection()));
        }}},
      {XlDispid::Selection,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          auto sheet = BookActiveSheet(*As<WindowObject>(o).book);
          // On a chart sheet the sheet object itself is the selection, whereas ActiveCell returns
          // Nothing.
          if (!sheet->hasCells()) return SetObject(r, NewSheetObject(sheet));
          SetObject(r, NewRange(sheet, sheet->selection()));
        }}},
      {XlDispid::ActiveCell,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          auto sheet = BookActiveSheet(*As<WindowObject>(o).book);
          if (!sheet->hasCells()) return SetNothing(r);
          SetObject(r, NewRange(sheet, {Rect{sheet->activeRow(), sheet->activeCol(), sheet->activeRow(), sheet->activeCol()}}));
        }}},
      {XlDispid::Activate,
       {.method = [](ExcelObject& o, Args&, VARIANT* r) {
          ActivateBook(As<WindowObject>(o).book);
          SetEmpty(r);
        }}},
  };
  return t;
}

// The wrapper classes are local to this source file, so other code creates them through these
// functions. Each call makes a new wrapper; two for the same workbook are distinct objects over
// one shared model.
IDispatch* NewWorkbooks() { return new WorkbooksObject(); }
IDispatch* NewWorkbookObject(const std::shared_ptr<Workbook>& book) { return new WorkbookObject(book); }
IDispatch* NewSheets(const std::shared_ptr<Workbook>& book, bool worksheetsOnly) { return new SheetsObject(book, worksheetsOnly); }
IDispatch* NewSheetObject(const std::shared_ptr<Sheet>& sheet) { return new SheetObject(sheet); }
IDispatch* NewWindow(const std::shared_ptr<Workbook>& book) { return new WindowObject(book); }

}  // namespace xlsim
