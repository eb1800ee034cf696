// Names (a workbook's defined names, case-blind alphabetical) and Name.
#include "Object.h"

#include "../State.h"

namespace xlsim {

namespace {

// Answers automation calls on a workbook's defined names, both the collection and a single name.
// Calls arrive through two static member tables, and the handlers work directly on the shared
// Workbook, so several wrapper objects can stand for one definition. A target given as text passes
// through DefineFromText, which decides between cells and a constant. Renaming or retargeting
// defines the name again in the workbook, after which the wrapper must look its definition up
// anew.
class NamesObject : public Object<NamesObject> {
 public:
  explicit NamesObject(std::shared_ptr<Workbook> b) : Object(ObjectKind::Names), book(std::move(b)) {}
  static const MemberTable& Table();
  void checkAlive() const override {
    if (book->closed()) Fail("The workbook is closed");
  }
  std::shared_ptr<Workbook> book;
};

class NameObject : public Object<NameObject> {
 public:
  NameObject(std::shared_ptr<Workbook> b, std::shared_ptr<DefinedName> n)
      : Object(ObjectKind::Name), book(std::move(b)), name(std::move(n)) {}
  static const MemberTable& Table();
  // A deleted name raises on every use.
  void checkAlive() const override {
    if (name->deleted || book->closed()) Fail("The name was deleted");
  }
  std::shared_ptr<Workbook> book;
  std::shared_ptr<DefinedName> name;
};

// Defines a name from RefersTo text: a reference to cells, or a constant.
void DefineFromText(Workbook& book, const std::string& name, const std::string& refersTo, bool visible) {
  // A leading equals sign is dropped, so =Sheet1!A1 and Sheet1!A1 are parsed alike. An empty text
  // stays empty, and its first character is not read.
  std::string body = refersTo.empty() || refersTo[0] != '=' ? refersTo : refersTo.substr(1);
  try {
    std::shared_ptr<Sheet> active = book.activeSheet();
    Reference ref = ParseReference(body, active);
    // A reference into another workbook is not turned into areas; it falls through and is kept as
    // text by defineConstant.
    if (ref.sheet && ref.sheet->book() == &book) {
      std::vector<std::pair<std::shared_ptr<Sheet>, Rect>> areas;
      for (const Rect& r : ref.areas) areas.emplace_back(ref.sheet, r);
      book.defineName(name, areas, visible);
      return;
    }
  } catch (const XlError&) {
    // Not a reference: kept as a constant or formula text.
  }
  book.defineConstant(name, body, visible);
}

}  // namespace

const MemberTable& NamesObject::Table() {
  using namespace XlDispid;
  static const MemberTable t = {
      {XlDispid::Count, {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetInt(r, static_cast<long>(As<NamesObject>(o).book->names().size())); }}},
      {XlDispid::Item,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          auto& self = As<NamesObject>(o);
          auto& names = self.book->names();
          // Item(Index, IndexLocal, RefersTo).
          if (a.has(0) || a.has(1)) {
            // Index wins over IndexLocal when both are given. A number counts from 1, so Item(1)
            // gives names[0]; a text is matched without regard to case, and a miss is
            // DISP_E_BADINDEX.
            size_t i = IndexIn(names, a.has(0) ? a.at(0) : a.at(1), [](auto& n) { return n->name; });
            return SetObject(r, NewName(self.book, names[i]));
          }
          if (a.has(2)) {
            std::string wanted = a.text(2);
            // Without an index, the first name in collection order with this RefersTo text is
            // returned, so the wanted text must be spelled as RefersToText writes it, apart from
            // case.
            for (auto& n : names)
              if (EqualsNoCase(RefersToText(*n), wanted)) return SetObject(r, NewName(self.book, n));
            throw CallFailure{DISP_E_BADINDEX};
          }
          throw CallFailure{DISP_E_PARAMNOTOPTIONAL};
        }}},
      {XlDispid::Add,
       {.method = [](ExcelObject& o, Args& a, VARIANT* r) {
          // Add(Name, RefersTo, Visible, ...).
          auto& self = As<NamesObject>(o);
          std::string name = a.text(0);
          if (name.find('!') != std::string::npos) Fail("Sheet-level names are not supported");
          bool visible = a.boolean(2, true);
          // RangeOf gives null for a text and for an object that is no live range; both then go to
          // the text branch, where the argument is converted.
          if (const Reference* ref = RangeOf(a.object(1))) {
            std::vector<std::pair<std::shared_ptr<Sheet>, Rect>> areas;
            for (const Rect& x : ref->areas) areas.emplace_back(ref->sheet, x);
            self.book->defineName(name, areas, visible);
          } else {
            DefineFromText(*self.book, name, a.text(1), visible);
          }
          // The definition is looked up again by name, since neither branch hands one back.
          SetObject(r, NewName(self.book, self.book->findName(name)));
        }}},
  };
  return t;
}

const MemberTable& NameObject::Table() {
  using namespace XlDispid;
  static const MemberTable t = {
      {XlDispid::Name,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetText(r, As<NameObject>(o).name->name); },
        .put =
            [](ExcelObject& o, Args& a) {
              auto& self = As<NameObject>(o);
              std::string n = Args::Text(a.value());
              // Both checks come before deleteName, so a bad or taken name leaves the old
              // definition untouched.
              Workbook::checkDefinedName(n);
              auto other = self.book->findName(n);
              // Finding this very definition is no clash, so a name can be set to itself.
              if (other && other != self.name) Fail("That name already exists");
              // Re-placed so that the collection stays in alphabetical order.
              std::string refersTo = RefersToText(*self.name);
              // Target and visibility are read before the old definition goes, because both are
              // passed on to the new one.
              bool visible = self.name->visible;
              self.book->deleteName(self.name);
              DefineFromText(*self.book, n, refersTo, visible);
              // Points the wrapper at the new definition; with the old one, checkAlive would go on
              // testing a name that has been deleted.
              self.name = self.book->findName(n);
            }}},
      {XlDispid::Visible,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetBool(r, As<NameObject>(o).name->visible); },
        .put =
            [](ExcelObject& o, Args& a) {
              auto& self = As<NameObject>(o);
              self.name->visible = Args::Integer(a.value()) != 0;
              self.book->setSaved(false);
            }}},
      {XlDispid::Delete,
       {.method = [](ExcelObject& o, Args&, VARIANT* r) {
          auto& self = As<NameObject>(o);
          // The wrapper keeps its pointer to the deleted definition, whose flag checkAlive tests
          // on later use.
          self.book->deleteName(self.name);
          SetEmpty(r);
        }}},
      {XlDispid::RefersTo,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetText(r, RefersToText(*As<NameObject>(o).name)); },
        .put =
            [](ExcelObject& o, Args& a) {
              auto& self = As<NameObject>(o);
              // Name and visibility are copied first, so the redefinition keeps them whatever
              // happens to the old definition.
              std::string n = self.name->name;
              bool visible = self.name->visible;
              DefineFromText(*self.book, n, Args::Text(a.value()), visible);
              self.name = self.book->findName(n);
            }}},
      {XlDispid::RefersToRange,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          // Versions starting with 5. answer as if the member did not exist: CallFailure makes
          // Invoke return the HRESULT, whereas Fail raises an Excel error.
          if (S().version.rfind("5.", 0) == 0) throw CallFailure{DISP_E_MEMBERNOTFOUND};
          auto& n = *As<NameObject>(o).name;
          if (!n.isReference) Fail("Unable to get the RefersToRange property of the Name class: the name refers to a constant");
          if (n.refError()) Fail("Unable to get the RefersToRange property of the Name class: the reference is #REF!");
          // A Range belongs to one sheet, so the first part sets the sheet and each part must
          // match it. Parts for A1 and C1:C3 on that sheet become a single range with two areas.
          std::shared_ptr<Sheet> sheet = n.parts[0].sheet;
          std::vector<Rect> areas;
          for (auto& p : n.parts) {
            if (p.sheet != sheet) Fail("Unable to get the RefersToRange property of the Name class: the areas are on several sheets");
            areas.insert(areas.end(), p.ref->areas.begin(), p.ref->areas.end());
          }
          SetObject(r, NewRange(sheet, areas));
        }}},
      {XlDispid::Index,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          auto& self = As<NameObject>(o);
          auto& names = self.book->names();
          // The position is found by identity of the shared pointer and made 1-based: the
          // definition at offset 2 has Index 3, and Item(3) finds it again.
          SetInt(r, static_cast<long>(std::find(names.begin(), names.end(), self.name) - names.begin()) + 1);
        }}},
  };
  return t;
}

IDispatch* NewNames(const std::shared_ptr<Workbook>& book) { return new NamesObject(book); }
IDispatch* NewName(const std::shared_ptr<Workbook>& book, const std::shared_ptr<DefinedName>& name) {
  return new NameObject(book, name);
}

}  // namespace xlsim
