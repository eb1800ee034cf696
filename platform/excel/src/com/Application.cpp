// Excel's Application object: version, international settings, reference style,
// the active objects, Range and Union, Run, the status bar, screen updating,
// calculation, the sheet-event macros and the command bars.
#include "Object.h"

#include "../State.h"

namespace xlsim {

namespace {

// Answers the Application members out of the shared state S(). A call arrives through
// ExcelObject::Invoke, which finds the member in the static table and runs its get, put or method
// lambda; the lambdas read or change S(), or wrap an active object in a new automation object. The
// class has no fields of its own, so all its instances show the same settings. A refused call
// leaves by Fail or a thrown CallFailure, which Invoke turns into an automation error.
class ApplicationObject : public Object<ApplicationObject> {
 public:
  ApplicationObject() : Object(ObjectKind::Application) {}
  static const MemberTable& Table();
};

// The sheet must not be null; the Selection getter tests that first. Callers cannot count on a
// Range, as a sheet without cells is answered as the sheet object.
IDispatch* SelectionOf(const std::shared_ptr<Sheet>& sheet) {
  if (!sheet->hasCells()) return NewSheetObject(sheet);  // a chart sheet selects itself
  return NewRange(sheet, sheet->selection());
}

// With an index, answers that one setting; without one, an array of them all. The index counts
// from 1, so 1 reads intl[0], and an index outside the list gives an empty value instead of an
// error.
void International(Args& a, VARIANT* r) {
  auto& intl = S().international;
  // Here i counts from 0. Each setting keeps its own type, which is why the array below is one of
  // variants.
  auto element = [&](size_t i, VARIANT* out) {
    const IntlElement& e = intl[i];
    switch (e.vt) {
      case VT_BOOL: SetBool(out, e.flag); break;
      case VT_R8: SetDouble(out, e.num); break;
      default: SetText(out, e.text);
    }
  };
  if (a.has(0)) {
    long i = a.integer(0);
    if (i < 1 || static_cast<size_t>(i) > intl.size()) {
      SetEmpty(r);
      return;
    }
    element(static_cast<size_t>(i - 1), r);
    return;
  }
  // The lower bound is 1, so that array element n and International(n) are the same setting.
  SAFEARRAY* arr = SafeArrayCreateVector(VT_VARIANT, 1, static_cast<ULONG>(intl.size()));
  for (size_t i = 0; i < intl.size(); ++i) {
    VARIANT v;
    VariantInit(&v);
    element(i, &v);
    LONG idx = static_cast<LONG>(i + 1);
    SafeArrayPutElement(arr, &idx, &v);
    // SafeArrayPutElement stores a copy of its own, so a text in v has to be freed on each pass or
    // it would leak.
    VariantClear(&v);
  }
  V_VT(r) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(r) = arr;
}

// Application.Range(Cell1[, Cell2]): a reference text or a Range; with two, the block
// from one to the other.
void RangeOfApp(Args& a, VARIANT* r) {
  // An object must be one that RangeOf knows, otherwise the call is a type mismatch. Anything else
  // is converted to text and parsed with the active sheet as context.
  auto single = [&](size_t i) -> Reference {
    if (IDispatch* d = a.object(i)) {
      if (const Reference* ref = RangeOf(d)) return *ref;
      throw CallFailure{DISP_E_TYPEMISMATCH};
    }
    return ParseReference(a.text(i), ActiveSheet());
  };
  Reference first = single(0);
  // With one argument all areas of the reference are kept; only the two-argument form reduces each
  // side to its first area.
  if (!a.has(1)) {
    SetObject(r, NewRange(first.sheet, first.areas));
    return;
  }
  Reference second = single(1);
  if (first.sheet != second.sheet) Fail("Range method of Application class failed: the cells are on different sheets");
  // Both references need at least one area. The corners may come in either order: row 5, column 3
  // and row 2, column 7 give rows 2 to 5, columns 3 to 7.
  Rect x = first.areas[0], y = second.areas[0];
  Rect box{std::min(x.r1, y.r1), std::min(x.c1, y.c1), std::max(x.r2, y.r2), std::max(x.c2, y.c2)};
  SetObject(r, NewRange(first.sheet, {box}));
}

// Appends the areas in argument order without merging them, so a range passed twice contributes
// its areas twice.
void Union(Args& a, VARIANT* r) {
  if (a.count() < 2) throw CallFailure{DISP_E_PARAMNOTOPTIONAL};
  Reference all;
  for (size_t i = 0; i < a.count(); ++i) {
    // An argument left out between two others is skipped: Union(a, , b) joins a and b.
    if (!a.has(i)) continue;
    const Reference* ref = RangeOf(a.object(i));
    if (!ref) throw CallFailure{DISP_E_TYPEMISMATCH};
    // The first range fixes the sheet, and each later one must belong to that same sheet object.
    if (all.sheet && all.sheet != ref->sheet) Fail("Union method of Application class failed: the ranges are on different sheets");
    all.sheet = ref->sheet;
    all.areas.insert(all.areas.end(), ref->areas.begin(), ref->areas.end());
  }
  SetObject(r, NewRange(all.sheet, all.areas));
}

// Arguments after the macro name are not read. The answer is 0 unless RunMacro sets another
// result.
void Run(Args& a, VARIANT* r) {
  std::string macro = a.text(0);
  long result = 0;
  if (!RunMacro(macro, &result)) Fail("The macro '" + macro + "' cannot be found.");
  SetInt(r, result);
}

// For members that cannot answer without a sheet: it fails instead of returning null. ActiveSheet,
// ActiveCell and Selection do their own test and answer Nothing.
std::shared_ptr<Sheet> RequireSheet() {
  auto s = ActiveSheet();
  if (!s) Fail("There is no active sheet");
  return s;
}

}  // namespace

// Built on the first call and then shared. A member given only a get cannot be set, as Invoke
// refuses the put. The xlsim:: prefix on calls such as Union picks the function, since the using
// directive also brings in the member id of that name.
const MemberTable& ApplicationObject::Table() {
  using namespace XlDispid;
  static const MemberTable t = {
      {XlDispid::Version, {.get = [](ExcelObject&, Args&, VARIANT* r) { SetText(r, S().version); }}},
      {XlDispid::International, {.get = [](ExcelObject&, Args& a, VARIANT* r) { xlsim::International(a, r); }}},
      {XlDispid::ReferenceStyle,
       {.get = [](ExcelObject&, Args&, VARIANT* r) { SetInt(r, S().referenceStyle); },
        .put =
            [](ExcelObject&, Args& a) {
              long v = Args::Integer(a.value());
              // The test stands before the store, so a refused value leaves the old style in
              // force.
              if (v != 1 && v != -4150) Fail("Unable to set the ReferenceStyle property of the Application class");
              S().referenceStyle = static_cast<int>(v);
            }}},
      {XlDispid::Workbooks,
       {.get =
            [](ExcelObject&, Args& a, VARIANT* r) {
              // With an index the collection is only a step on the way, and the answer is the item
              // that ItemOf finds in it.
              IDispatch* books = NewWorkbooks();
              if (!a.has(0)) return SetObject(r, books);
              ItemOf(books, a.at(0), r, "Workbooks method of Application class failed");
            }}},
      {XlDispid::ActiveWorkbook,
       {.get = [](ExcelObject&, Args&, VARIANT* r) {
          // Having no active workbook is a normal state, answered as Nothing and not as an error;
          // ActiveWindow follows the same rule.
          auto b = ActiveBook();
          b ? SetObject(r, NewWorkbookObject(b)) : SetNothing(r);
        }}},
      {XlDispid::ActiveWindow,
       {.get = [](ExcelObject&, Args&, VARIANT* r) {
          auto b = ActiveBook();
          b ? SetObject(r, NewWindow(b)) : SetNothing(r);
        }}},
      {XlDispid::ActiveSheet,
       {.get = [](ExcelObject&, Args&, VARIANT* r) {
          auto s = ActiveSheet();
          s ? SetObject(r, NewSheetObject(s)) : SetNothing(r);
        }}},
      {XlDispid::ActiveCell,
       {.get = [](ExcelObject&, Args&, VARIANT* r) {
          auto s = ActiveSheet();
          if (!s) return SetNothing(r);
          // No sheet at all gives Nothing, but a sheet without cells is an error.
          if (!s->hasCells()) Fail("ActiveCell method of Application class failed: the active sheet has no cells");
          SetObject(r, NewRange(s, {Rect{s->activeRow(), s->activeCol(), s->activeRow(), s->activeCol()}}));
        }}},
      {XlDispid::Selection,
       {.get = [](ExcelObject&, Args&, VARIANT* r) {
          auto s = ActiveSheet();
          s ? SetObject(r, SelectionOf(s)) : SetNothing(r);
        }}},
      {XlDispid::Range, {.get = [](ExcelObject&, Args& a, VARIANT* r) { RangeOfApp(a, r); }}},
      {XlDispid::Union, {.method = [](ExcelObject&, Args& a, VARIANT* r) { xlsim::Union(a, r); }}},
      {XlDispid::Run, {.method = [](ExcelObject&, Args& a, VARIANT* r) { xlsim::Run(a, r); }}},
      {XlDispid::StatusBar,
       {.get =
            [](ExcelObject&, Args&, VARIANT* r) {
              // An empty text means that Excel owns the status bar, which reads as False. Putting
              // an empty text therefore has the same effect as putting False.
              S().statusBar.empty() ? SetBool(r, false) : SetText(r, S().statusBar);
            },
        .put =
            [](ExcelObject&, Args& a) {
              // False gives the status bar back to Excel.
              if (V_VT(a.value()) == VT_BOOL) S().statusBar.clear();
              else S().statusBar = Args::Text(a.value());
            }}},
      {XlDispid::DisplayStatusBar,
       {.get = [](ExcelObject&, Args&, VARIANT* r) { SetBool(r, S().displayStatusBar); },
        .put = [](ExcelObject&, Args& a) { S().displayStatusBar = Args::Boolean(a.value()); }}},
      {XlDispid::ScreenUpdating,
       {.get = [](ExcelObject&, Args&, VARIANT* r) { SetBool(r, S().screenUpdating); },
        .put = [](ExcelObject&, Args& a) { S().screenUpdating = Args::Boolean(a.value()); }}},
      {XlDispid::Calculation,
       {.get = [](ExcelObject&, Args&, VARIANT* r) { SetInt(r, S().calculation); },
        .put =
            [](ExcelObject&, Args& a) {
              long v = Args::Integer(a.value());
              // Only these three modes are accepted. The put just stores the mode; no calculation
              // is started here.
              if (v != -4105 && v != -4135 && v != 2) Fail("Unable to set the Calculation property of the Application class");
              S().calculation = static_cast<int>(v);
            }}},
      {XlDispid::OnSheetActivate,
       {.get = [](ExcelObject&, Args&, VARIANT* r) { SetText(r, S().onSheetActivate); },
        .put = [](ExcelObject&, Args& a) { S().onSheetActivate = Args::Text(a.value()); }}},
      {XlDispid::OnSheetDeactivate,
       {.get = [](ExcelObject&, Args&, VARIANT* r) { SetText(r, S().onSheetDeactivate); },
        .put = [](ExcelObject&, Args& a) { S().onSheetDeactivate = Args::Text(a.value()); }}},
      {XlDispid::Worksheets,
       {.get = [](ExcelObject&, Args&, VARIANT* r) {
          auto b = ActiveBook();
          // A sheet collection needs a workbook to belong to, so this fails where ActiveWorkbook
          // would answer Nothing.
          if (!b) Fail("Worksheets method of Application class failed: no workbook is open");
          SetObject(r, NewSheets(b, true));
        }}},
      {XlDispid::Sheets,
       {.get = [](ExcelObject&, Args&, VARIANT* r) {
          auto b = ActiveBook();
          if (!b) Fail("Sheets method of Application class failed: no workbook is open");
          // The flag is all that sets Sheets apart from Worksheets, which passes true.
          SetObject(r, NewSheets(b, false));
        }}},
      {XlDispid::Cells,
       {.get = [](ExcelObject&, Args&, VARIANT* r) {
          auto s = RequireSheet();
          if (!s->hasCells()) Fail("Cells method of Application class failed");
          // The whole grid as a single area; rows and columns count from 1 and both ends are
          // included.
          SetObject(r, NewRange(s, {Rect{1, 1, kRows, kCols}}));
        }}},
      {XlDispid::MenuBars,
       {.get =
            [](ExcelObject&, Args& a, VARIANT* r) {
              // With an index, the lookup ends in the Item function of the command bars, which
              // tries a bar's id before its position.
              IDispatch* bars = NewMenuBars();
              if (!a.has(0)) return SetObject(r, bars);
              ItemOf(bars, a.at(0), r, "MenuBars method of Application class failed");
            }}},
      {XlDispid::Toolbars,
       {.get =
            [](ExcelObject&, Args& a, VARIANT* r) {
              IDispatch* bars = NewToolbars();
              if (!a.has(0)) return SetObject(r, bars);
              ItemOf(bars, a.at(0), r, "Toolbars method of Application class failed");
            }}},
  };
  return t;
}

IDispatch* NewApplication() { return new ApplicationObject(); }

}  // namespace xlsim
