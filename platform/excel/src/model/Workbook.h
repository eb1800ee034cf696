// A workbook of the simulated Excel: its sheets in tab order, its defined names kept
// in case-blind alphabetical order, its binary names, and its file identity.
#pragma once

#include "Sheet.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace xlsim {

// A workbook-level defined name. It refers either to areas of sheets (one tracked
// reference per sheet it touches, in the order the areas were given) or to a constant
// or formula kept as text.
struct DefinedName {
  std::string name;
  bool visible = true;
  bool deleted = false;
  bool isReference = false;
  std::string constant;  // the text after '=' when not a reference
  struct Part {
    std::shared_ptr<Sheet> sheet;
    std::unique_ptr<TrackedRef> ref;  // one area per part
  };
  std::vector<Part> parts;

  ~DefinedName();
  bool refError() const;
};

class Workbook {
 public:
  explicit Workbook(std::string name);
  ~Workbook();

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& path() const { return path_; }
  void setPath(std::string p) { path_ = std::move(p); }
  bool saved() const { return saved_; }
  void setSaved(bool s) { saved_ = s; }
  bool closed() const { return closed_; }
  void markClosed();

  // Sheets in tab order.
  const std::vector<std::shared_ptr<Sheet>>& sheets() const { return sheets_; }
  std::shared_ptr<Sheet> addSheet(std::string name, SheetType type, size_t position);
  void removeSheet(const std::shared_ptr<Sheet>& sheet);
  std::shared_ptr<Sheet> findSheet(const std::string& name) const;  // case-blind
  // A name for a new sheet: "Sheet<n>", "Chart<n>" or "Macro<n>", not yet used.
  std::string freshSheetName(SheetType type) const;
  // Checks a sheet name as Excel does: 1 to 31 characters, none of : \ / ? * [ ],
  // not used by another sheet.
  void checkSheetName(const std::string& name, const Sheet* except) const;
  std::shared_ptr<Sheet> activeSheet() const;
  void setActiveSheet(const std::shared_ptr<Sheet>& s) { active_ = s; }

  // Defined names, case-blind alphabetical.
  const std::vector<std::shared_ptr<DefinedName>>& names() const { return names_; }
  std::shared_ptr<DefinedName> findName(const std::string& name) const;
  // Defines or redefines a name: areas of sheets, or a constant (the text after '=').
  std::shared_ptr<DefinedName> defineName(const std::string& name,
                                          const std::vector<std::pair<std::shared_ptr<Sheet>, Rect>>& areas,
                                          bool visible);
  std::shared_ptr<DefinedName> defineConstant(const std::string& name, const std::string& text, bool visible);
  void deleteName(const std::shared_ptr<DefinedName>& n);
  static void checkDefinedName(const std::string& name);

  // Names that belong to one sheet, as files from other programs hold them (print
  // areas, a sheet's own names). They are kept and saved, not offered through Names;
  // they go when their sheet goes. No areas: a constant or formula kept as text.
  struct LocalName {
    std::weak_ptr<Sheet> sheet;
    std::shared_ptr<DefinedName> name;
  };
  const std::vector<LocalName>& localNames() const { return local_; }
  void addLocalName(const std::shared_ptr<Sheet>& scope, const std::string& name,
                    const std::vector<std::pair<std::shared_ptr<Sheet>, Rect>>& areas, const std::string& constant,
                    bool visible);

  // Binary names of the C API: name (case-blind) to bytes.
  std::map<std::string, std::vector<unsigned char>>& binaryNames() { return binary_; }

 private:
  std::shared_ptr<DefinedName> placeName(const std::string& name, bool visible);

  std::string name_;
  std::string path_;
  bool saved_ = true;
  bool closed_ = false;
  std::vector<std::shared_ptr<Sheet>> sheets_;
  std::weak_ptr<Sheet> active_;
  std::vector<std::shared_ptr<DefinedName>> names_;
  std::vector<LocalName> local_;
  std::map<std::string, std::vector<unsigned char>> binary_;
};

// The RefersTo text of a name: "=Sheet1!$A$1:$C$5", one sheet prefix per area,
// "=#REF!" once any area was deleted, "=<constant>" for a constant.
std::string RefersToText(const DefinedName& n);

}  // namespace xlsim
