// The files behind the command bars: the menu set-up file the host gives (the add-in's
// menu on the worksheet menu bar) and the toolbar file that keeps toolbars between runs.
#include "CommandBarFiles.h"

#include <win32/windows.h>

#include <fstream>
#include <sstream>

namespace xlsim {

namespace {

// Reads and writes the toolbar file and reads the menu set-up file, turning lines of text into the
// toolbars and menus of the State and back. Clean and SplitTabs are the two halves of the toolbar
// format: one keeps separators out of the texts, the other cuts a line at its tabs. Field
// positions are shared by LoadToolbarFile and SaveToolbarFile, so a change to one needs the same
// change in the other. The menu file is read line by line, with the current menu and submenu
// deciding where an item goes.
std::string Clean(std::string t) {
  for (char& ch : t)
    if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
  return t;
}

// Toolbar file: one toolbar per "toolbar" line, its buttons on "button" lines,
// fields separated by tabs.
std::vector<std::string> SplitTabs(const std::string& line) {
  // Empty fields between tabs are kept, so positions hold, but an empty field after the last tab
  // is not returned. An empty line gives no fields at all.
  std::vector<std::string> out;
  std::stringstream ss(line);
  std::string f;
  while (std::getline(ss, f, '\t')) out.push_back(f);
  return out;
}

}  // namespace

void LoadToolbarFile(State& s) {
  if (s.options.toolbarFile.empty()) return;
  std::ifstream in(s.options.toolbarFile);
  std::string line;
  std::shared_ptr<ToolbarDef> cur;
  while (std::getline(in, line)) {
    auto f = SplitTabs(line);
    if (f.empty()) continue;
    try {
      if (f[0] == "toolbar" && f.size() >= 7) {
        // The new toolbar becomes current before its numbers are parsed and is listed only
        // afterwards. If a number is bad, the buttons below go to the unlisted toolbar and vanish
        // with it, instead of joining the previous one.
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
        // The face is optional: a button without a picture is written with nine fields, one with a
        // picture with twelve.
        if (f.size() >= 12) {
          b->faceWidth = std::stoi(f[9]);
          b->faceHeight = std::stoi(f[10]);
          std::stringstream px(f[11]);
          std::string v;
          while (std::getline(px, v, ',')) b->face.push_back(static_cast<COLORREF>(std::stoul(v, nullptr, 16)));
          // A face needs width times height colours, so 2 by 2 with three colours is dropped and
          // the button stays without a picture.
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


bool SaveToolbarFile(State& s, std::string* error) {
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
        // Colours are written in hexadecimal, as the loader parses them; the stream must return to
        // decimal or the next button's numbers would be written in hexadecimal too.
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

bool LoadMenuSetupFile(State& s, const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read the set-up file " + path;
    return false;
  }
  // This relies on Start adding the worksheet menu bar before the chart one.
  auto bar = s.menuBars.front();  // the worksheet menu bar
  std::shared_ptr<MenuDef> menu;
  std::shared_ptr<MenuItemDef> submenu;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so the number in the error matches the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t sp = line.find(' ');
    // "item Save As|DoSave" gives the word "item", the caption "Save As" and the macro "DoSave". A
    // line that begins with a space has an empty word and is refused.
    std::string word = line.substr(0, sp), rest = sp == std::string::npos ? "" : line.substr(sp + 1);
    std::string caption = rest.substr(0, rest.find('|'));
    std::string macro = rest.find('|') == std::string::npos ? "" : rest.substr(rest.find('|') + 1);
    auto item = std::make_shared<MenuItemDef>(MenuItemDef{caption, macro, true, {}, false});
    if (word == "menu") {
      menu = std::make_shared<MenuDef>(MenuDef{caption, true, {}});
      // The menu is on the bar at once, so what was read before a refused line stays there.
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
      // Only the submenu is closed; the menu stays open and further items may follow.
      submenu = nullptr;
    } else {
      if (error) *error = "line " + std::to_string(number) + " of the set-up file is not understood";
      return false;
    }
  }
  return true;
}

}  // namespace xlsim
