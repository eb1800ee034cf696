// Sheets and defined names of a workbook.
#include "Workbook.h"

#include "xlsx/XlsxNames.h"

#include <algorithm>
#include <cctype>

namespace xlsim {

// Keeps a workbook's sheets in tab order and its defined names sorted, and refuses changes that
// break the naming rules. Sheets and names are held by shared pointers, so a caller can still hold
// one after it leaves the workbook; it is then marked removed or deleted. A name that refers to
// areas registers a tracked reference with each area's sheet by raw pointer, so the reference must
// be unregistered before it is freed. Workbook-level names go through placeName, which checks,
// replaces and sorts; sheet-local names are appended as given.
DefinedName::~DefinedName() {
  for (Part& p : parts)
    if (p.sheet && p.ref) p.sheet->untrack(p.ref.get());
}

// One bad part is enough to make the whole name an error, even if its other areas are intact. A
// constant holds no reference and so answers false.
bool DefinedName::refError() const {
  if (!isReference) return false;
  for (const Part& p : parts)
    if (!p.ref || p.ref->deleted || !p.sheet || p.sheet->removed()) return true;
  return false;
}

std::string RefersToText(const DefinedName& n) {
  if (!n.isReference) return "=" + n.constant;
  if (n.refError()) return "=#REF!";
  std::string text = "=";
  AddressStyle st;
  for (const auto& p : n.parts)
    for (const Rect& r : p.ref->areas) {
      // The text starts as "=", so a length above 1 means an area is already written and a comma
      // is due.
      if (text.size() > 1) text += ',';
      text += QuoteSheetName(p.sheet->name()) + "!" + FormatRect(r, st);
    }
  return text;
}

Workbook::Workbook(std::string name) : name_(std::move(name)) {}

Workbook::~Workbook() { markClosed(); }

void Workbook::markClosed() {
  closed_ = true;
  // Dropping the names here lets their references unregister from the sheets. The sheets stay in
  // the list but are marked removed, because handles to them may outlive this workbook, whose raw
  // pointer they were given. The destructor calls this again after an explicit close.
  names_.clear();
  local_.clear();
  for (auto& s : sheets_) s->markRemoved();
}

std::shared_ptr<Sheet> Workbook::addSheet(std::string name, SheetType type, size_t position) {
  // This may throw, so it runs before anything changes. A null exception means that no sheet may
  // already have the name.
  checkSheetName(name, nullptr);
  auto s = std::make_shared<Sheet>(this, std::move(name), type);
  // A position past the end appends the sheet as the last tab.
  position = std::min(position, sheets_.size());
  sheets_.insert(sheets_.begin() + static_cast<long>(position), s);
  saved_ = false;
  return s;
}

void Workbook::removeSheet(const std::shared_ptr<Sheet>& sheet) {
  auto it = std::find(sheets_.begin(), sheets_.end(), sheet);
  if (it == sheets_.end()) return;
  // Counted before the erase, so that a refused removal leaves the workbook as it was. A hidden
  // sheet may go as long as it is not the only sheet.
  size_t visibleCount = std::count_if(sheets_.begin(), sheets_.end(), [](auto& s) { return s->visible(); });
  if (sheets_.size() == 1 || (sheet->visible() && visibleCount == 1))
    throw XlError("Delete method of Worksheet class failed: a workbook must contain at least one visible sheet");
  size_t index = static_cast<size_t>(it - sheets_.begin());
  sheets_.erase(it);
  std::erase_if(local_, [&](const LocalName& n) { return n.sheet.lock() == sheet; });
  sheet->markRemoved();
  if (active_.lock() == sheet || active_.expired()) {
    // The next visible sheet (or the one before) becomes active.
    std::shared_ptr<Sheet> next;
    // After the erase, index is the position of the sheet that followed the removed one. Removing
    // tab 1 of tabs 0 to 2 tries the old tab 2 first, then tab 0.
    for (size_t i = index; i < sheets_.size() && !next; ++i)
      if (sheets_[i]->visible()) next = sheets_[i];
    for (size_t i = index; i > 0 && !next; --i)
      if (sheets_[i - 1]->visible()) next = sheets_[i - 1];
    active_ = next;
  }
  saved_ = false;
}

std::shared_ptr<Sheet> Workbook::findSheet(const std::string& name) const {
  for (const auto& s : sheets_)
    if (EqualsNoCase(s->name(), name)) return s;
  return nullptr;
}

std::string Workbook::freshSheetName(SheetType type) const {
  const char* stem = type == SheetType::Chart ? "Chart" : type == SheetType::MacroSheet ? "Macro" : "Sheet";
  // Tries 1, 2, 3 and so on, so gaps are filled: with Sheet1 and Sheet3 present the answer is
  // Sheet2.
  for (int n = 1;; ++n) {
    std::string candidate = stem + std::to_string(n);
    if (!findSheet(candidate)) return candidate;
  }
}

void Workbook::checkSheetName(const std::string& name, const Sheet* except) const {
  // The rule of the workbook file, so that every sheet can be saved.
  if (std::string fault = xlsx::SheetNameFault(name); !fault.empty())
    throw XlError("That name is not valid for a sheet: '" + name + "' " + fault);
  // The lookup ignores case, so the excepted sheet can change the case of its own name without
  // clashing with itself.
  auto other = findSheet(name);
  if (other && other.get() != except) throw XlError("That name is already taken by another sheet: '" + name + "'");
}

std::shared_ptr<Sheet> Workbook::activeSheet() const {
  auto s = active_.lock();
  if (s && !s->removed()) return s;
  return nullptr;
}

std::shared_ptr<DefinedName> Workbook::findName(const std::string& name) const {
  for (const auto& n : names_)
    if (EqualsNoCase(n->name, name)) return n;
  return nullptr;
}

void Workbook::checkDefinedName(const std::string& name) {
  bool ok = !name.empty() && name.size() <= 255;
  if (ok) {
    unsigned char first = static_cast<unsigned char>(name[0]);
    ok = std::isalpha(first) || first == '_' || first == '\\' || first >= 0x80;
  }
  for (unsigned char ch : name)
    if (!(std::isalnum(ch) || ch == '_' || ch == '.' || ch == '\\' || ch == '?' || ch >= 0x80)) ok = false;
  // A name must not read as a cell reference in either style.
  if (ok && ParseA1Area(name)) ok = false;
  // Skips an optional R with digits, then an optional C with digits; a name used up this way is
  // refused. "R1C1", "RC" and "R12" fail, while "Rate" passes because the scan stops at its second
  // letter.
  if (ok) {
    std::string u = UpperAscii(name);
    if (u == "R" || u == "C") ok = false;
    size_t i = 0;
    if (u[i] == 'R') {
      ++i;
      while (i < u.size() && std::isdigit(static_cast<unsigned char>(u[i]))) ++i;
    }
    if (i < u.size() && u[i] == 'C') {
      ++i;
      while (i < u.size() && std::isdigit(static_cast<unsigned char>(u[i]))) ++i;
    }
    if (i == u.size() && i > 1) ok = false;
  }
  if (!ok) throw XlError("That name is not valid: '" + name + "'");
}

namespace {
// Excel's order of names: case-blind, symbols before digits before letters.
std::string CollationKey(const std::string& name) {
  // Letters map to 0xC0 and up, digits to 0xA0 and up, and ASCII symbols keep their lower codes.
  // So "Tax_" sorts before "Tax2", and that before "TaxA". Bytes from 0x80 up share one value, so
  // names that differ only there get equal keys.
  std::string key;
  for (unsigned char ch : name) {
    if (std::isalpha(ch)) key += static_cast<char>(0xC0 + (std::toupper(ch) - 'A'));
    else if (std::isdigit(ch)) key += static_cast<char>(0xA0 + (ch - '0'));
    else if (ch >= 0x80) key += static_cast<char>(0xF0);
    else key += static_cast<char>(ch);
  }
  return key;
}
}  // namespace

std::shared_ptr<DefinedName> Workbook::placeName(const std::string& name, bool visible) {
  checkDefinedName(name);
  if (auto existing = findName(name)) deleteName(existing);  // a redefinition replaces it
  auto n = std::make_shared<DefinedName>();
  n->name = name;
  n->visible = visible;
  std::string key = CollationKey(name);
  // The binary search relies on names_ being sorted by this same key, so insert names only at the
  // position found here.
  auto at = std::lower_bound(names_.begin(), names_.end(), key, [](const std::shared_ptr<DefinedName>& a, const std::string& k) {
    return CollationKey(a->name) < k;  // char traits compare bytes as unsigned
  });
  names_.insert(at, n);
  saved_ = false;
  return n;
}

std::shared_ptr<DefinedName> Workbook::defineName(const std::string& name,
                                                  const std::vector<std::pair<std::shared_ptr<Sheet>, Rect>>& areas,
                                                  bool visible) {
  // Checked before placeName, which deletes an existing name of the same spelling; a refused call
  // must leave the old definition in place.
  if (areas.empty()) throw XlError("A defined name needs a reference");
  auto n = placeName(name, visible);
  n->isReference = true;
  for (const auto& [sheet, rect] : areas) {
    DefinedName::Part p;
    p.sheet = sheet;
    // The reference lives on the heap, so the address given to the sheet stays valid when the part
    // is moved into the vector.
    p.ref = std::make_unique<TrackedRef>();
    p.ref->areas.push_back(rect);
    sheet->track(p.ref.get());
    n->parts.push_back(std::move(p));
  }
  return n;
}

std::shared_ptr<DefinedName> Workbook::defineConstant(const std::string& name, const std::string& text, bool visible) {
  // The text is checked before placeName for the same reason: a refused text must not cost the
  // name its old definition.
  if (std::string fault = xlsx::DefinedNameFault(name, text); !fault.empty())
    throw XlError("That name is not valid: '" + name + "' " + fault);
  auto n = placeName(name, visible);
  n->constant = text;
  return n;
}

void Workbook::addLocalName(const std::shared_ptr<Sheet>& scope, const std::string& name,
                            const std::vector<std::pair<std::shared_ptr<Sheet>, Rect>>& areas,
                            const std::string& constant, bool visible) {
  auto n = std::make_shared<DefinedName>();
  n->name = name;
  n->visible = visible;
  // An empty list of areas is what marks the name as a constant.
  n->isReference = !areas.empty();
  n->constant = constant;
  for (const auto& [sheet, rect] : areas) {
    DefinedName::Part p;
    p.sheet = sheet;
    p.ref = std::make_unique<TrackedRef>();
    p.ref->areas.push_back(rect);
    sheet->track(p.ref.get());
    n->parts.push_back(std::move(p));
  }
  local_.push_back({scope, std::move(n)});
  saved_ = false;
}

void Workbook::deleteName(const std::shared_ptr<DefinedName>& n) {
  auto it = std::find(names_.begin(), names_.end(), n);
  if (it == names_.end()) return;
  // Tells holders of the pointer that the name is gone. The references are then unregistered
  // before clearing the parts frees them, and the destructor later finds nothing left to do.
  n->deleted = true;
  for (auto& p : n->parts)
    if (p.sheet && p.ref) p.sheet->untrack(p.ref.get());
  n->parts.clear();
  names_.erase(it);
  saved_ = false;
}

}  // namespace xlsim
