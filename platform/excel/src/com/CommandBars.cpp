// The command bars of the Excel 5/95 model: MenuBars, MenuBar, Menus, Menu,
// MenuItems, MenuItem (a submenu answers MenuItems too), Toolbars, Toolbar,
// ToolbarButtons and ToolbarButton with PasteFace from the clipboard.
#include "Object.h"

#include "../State.h"

namespace xlsim {

namespace {

// One class for all command-bar objects; what it stands for depends on its kind.
class BarObject : public Object<BarObject> {
 public:
  // An object is a kind plus shared pointers to definitions, so a change made through one object
  // shows in every other object for the same menu or button. The kind decides which of the
  // pointers below are set.
  explicit BarObject(ObjectKind k) : Object(k) {}
  static const MemberTable& Table();
  // Invoke calls this before the member runs, so an object still held after a deletion answers
  // with an error. The shared pointers keep the deleted definition in memory, which is what lets
  // its flag be read. A button needs both tests, because deleting a toolbar does not mark its
  // buttons.
  void checkAlive() const override {
    if (toolbar && toolbar->deleted) Fail("The toolbar was deleted");
    if (button && button->removed) Fail("The button was deleted");
  }
  // Set for a MenuBar and for its Menus collection.
  std::shared_ptr<MenuBarDef> bar;
  // Set for a Menu and handed on to the MenuItems and MenuItem objects reached from it.
  std::shared_ptr<MenuDef> menu;
  std::shared_ptr<MenuItemDef> item;  // a menu item, or the submenu whose items these are
  // Set for a Toolbar, its ToolbarButtons and each ToolbarButton.
  std::shared_ptr<ToolbarDef> toolbar;
  // Set for a ToolbarButton only.
  std::shared_ptr<ToolbarButtonDef> button;
};

BarObject& B(ExcelObject& o) { return As<BarObject>(o); }

// Leaves all definition pointers null. The caller must set those that the kind needs before
// handing the object out, as the members follow them without a test.
BarObject* Make(ObjectKind k) { return new BarObject(k); }

// The item goes first because an object for a submenu carries its menu too, and the menu's list
// would be the wrong one. One of the two must be set.
const std::vector<std::shared_ptr<MenuItemDef>>& ItemsOf(BarObject& b) {
  return b.item ? b.item->items : b.menu->items;
}

// Answers that the object has no such member. One table serves all kinds, so Invoke finds a member
// even for a kind that lacks it, and the refusal has to come from here. It always throws, so
// nothing after a call to it runs.
void NotThisKind() { throw CallFailure{DISP_E_MEMBERNOTFOUND}; }

// Finds one child by the first argument and wraps it in a new object, handing on the pointers that
// the child's own members will need.
void Item(ExcelObject& o, Args& a, VARIANT* r) {
  auto& b = B(o);
  switch (b.kind()) {
    case ObjectKind::MenuBars: {
      auto& bars = S().menuBars;
      long id = a.integer(0);
      // All ids are tried before any position. A bar with id 2 is found by 2 even when it stands
      // first in the list; a number works as a position only when no bar has it as its id.
      for (auto& bar : bars)
        if (bar->id == id) {
          auto* x = Make(ObjectKind::MenuBar);
          x->bar = bar;
          return SetObject(r, x);
        }
      if (id >= 1 && static_cast<size_t>(id) <= bars.size()) {
        auto* x = Make(ObjectKind::MenuBar);
        x->bar = bars[static_cast<size_t>(id - 1)];
        return SetObject(r, x);
      }
      // Fail throws, so control does not run on into the next case.
      Fail("Item method of MenuBars class failed");
    }
    case ObjectKind::Menus: {
      auto& menus = b.bar->menus;
      // A failed lookup leaves as IndexIn raised it, while the MenuItems and Toolbars cases put a
      // text of their own in its place.
      size_t i = IndexIn(menus, a.at(0), [](auto& m) { return m->caption; });
      auto* x = Make(ObjectKind::Menu);
      x->menu = menus[i];
      return SetObject(r, x);
    }
    case ObjectKind::MenuItems: {
      auto& items = ItemsOf(b);
      size_t i;
      try {
        // A bare error code from IndexIn is replaced by an Excel error whose text names the class
        // and the reason.
        i = IndexIn(items, a.at(0), [](auto& m) { return m->caption; });
      } catch (const CallFailure&) {
        Fail("Item method of MenuItems class failed: no such menu item");
      }
      auto* x = Make(ObjectKind::MenuItem);
      x->menu = b.menu;
      x->item = items[i];
      return SetObject(r, x);
    }
    case ObjectKind::Toolbars: {
      // Deleted toolbars are left out before positions are counted, by the same test as in
      // CountOf, so that positions and Count agree.
      std::vector<std::shared_ptr<ToolbarDef>> live;
      for (auto& t : S().toolbars)
        if (!t->deleted) live.push_back(t);
      size_t i;
      try {
        i = IndexIn(live, a.at(0), [](auto& t) { return t->name; });
      } catch (const CallFailure&) {
        Fail("Item method of Toolbars class failed: no such toolbar");
      }
      auto* x = Make(ObjectKind::Toolbar);
      x->toolbar = live[i];
      return SetObject(r, x);
    }
    case ObjectKind::ToolbarButtons: {
      auto& buttons = b.toolbar->buttons;
      // Buttons are found by position only, and gaps take up positions too. With 3 buttons, 1 to 3
      // are valid and 0 or 4 fails.
      long i = a.integer(0);
      if (i < 1 || static_cast<size_t>(i) > buttons.size()) Fail("Item method of ToolbarButtons class failed");
      auto* x = Make(ObjectKind::ToolbarButton);
      // The button needs its toolbar for Delete, which takes it out of that bar's list, and for
      // checkAlive, which notices when the whole bar is gone.
      x->toolbar = b.toolbar;
      x->button = buttons[static_cast<size_t>(i - 1)];
      return SetObject(r, x);
    }
    default: NotThisKind();
  }
}

// Agrees with Item for each collection, so a loop from 1 to Count reaches every entry.
long CountOf(BarObject& b) {
  switch (b.kind()) {
    case ObjectKind::MenuBars: return static_cast<long>(S().menuBars.size());
    case ObjectKind::Menus: return static_cast<long>(b.bar->menus.size());
    case ObjectKind::MenuItems: return static_cast<long>(ItemsOf(b).size());
    case ObjectKind::Toolbars: {
      long n = 0;
      for (auto& t : S().toolbars) n += t->deleted ? 0 : 1;
      return n;
    }
    case ObjectKind::ToolbarButtons: return static_cast<long>(b.toolbar->buttons.size());
    default: NotThisKind();
  }
  // Not reached, as NotThisKind has thrown; it only gives the compiler a value for this path.
  return 0;
}

// Toolbars.Add(Name) and ToolbarButtons.Add(Button, Before, OnAction, Pushed, Enabled,
// StatusBar, HelpFile, HelpContextID).
void Add(ExcelObject& o, Args& a, VARIANT* r) {
  auto& b = B(o);
  if (b.kind() == ObjectKind::Toolbars) {
    // A missing name and an empty one are treated alike: both ask for a generated name.
    std::string name = a.text(0, "");
    if (name.empty()) {
      // Takes the lowest free number, ignoring case: with Toolbar 1 and Toolbar 3 present, the new
      // one becomes Toolbar 2.
      for (int n = 1;; ++n) {
        name = "Toolbar " + std::to_string(n);
        bool used = false;
        for (auto& t : S().toolbars) used = used || (!t->deleted && EqualsNoCase(t->name, name));
        if (!used) break;
      }
    }
    // This matters for a name given by the caller; a generated one has just been found free.
    for (auto& t : S().toolbars)
      if (!t->deleted && EqualsNoCase(t->name, name)) Fail("Add method of Toolbars class failed: a toolbar of that name exists");
    auto t = std::make_shared<ToolbarDef>();
    t->name = name;
    // The new toolbar goes last, so its position equals the new Count.
    S().toolbars.push_back(t);
    auto* x = Make(ObjectKind::Toolbar);
    x->toolbar = t;
    return SetObject(r, x);
  }
  if (b.kind() != ObjectKind::ToolbarButtons) NotThisKind();
  // The button is filled in and its position checked before it enters the list, so a bad argument
  // leaves the toolbar as it was.
  auto button = std::make_shared<ToolbarButtonDef>();
  // Id 0 makes a gap, which takes up a position but refuses a name, a face and the Enabled
  // setting.
  button->id = a.integer(0);
  if (button->id < 0) Fail("Add method of ToolbarButtons class failed: bad button id");
  button->macro = a.text(2, "");
  button->pushed = a.boolean(3, false);
  button->enabled = a.boolean(4, true);
  button->statusText = a.text(5, "");
  // The add-in passes the help context before the help file; a text in the seventh
  // place is taken as the file, so both orders are understood.
  if (a.has(6) && V_VT(a.at(6)) == VT_BSTR) {
    button->helpFile = a.text(6);
    button->helpContext = a.integer(7, 0);
  } else {
    button->helpContext = a.integer(6, 0);
    button->helpFile = a.text(7, "");
  }
  auto& buttons = b.toolbar->buttons;
  size_t at = buttons.size();
  if (a.has(1)) {
    // Before counts from 1 and may be one past the end: with 3 buttons, 1 puts the new one first,
    // 4 puts it last and 5 fails. Left out, it also means last.
    long before = a.integer(1);
    if (before < 1 || static_cast<size_t>(before) > buttons.size() + 1) Fail("Add method of ToolbarButtons class failed: bad position");
    at = static_cast<size_t>(before - 1);
  }
  buttons.insert(buttons.begin() + static_cast<long>(at), button);
  auto* x = Make(ObjectKind::ToolbarButton);
  x->toolbar = b.toolbar;
  x->button = button;
  SetObject(r, x);
}

// Reads the picture into local variables and changes the button only at the end, so a failed paste
// keeps the old face.
void PasteFace(BarObject& b) {
  if (!b.button || b.button->id == 0) Fail("PasteFace method of ToolbarButton class failed: a gap has no face");
  // The clipboard can be open in one place at a time, so this fails while another program holds
  // it.
  if (!OpenClipboard(nullptr)) Fail("PasteFace method of ToolbarButton class failed: the clipboard is busy");
  // The bitmap still belongs to the clipboard: it must not be deleted here, and its pixels have to
  // be copied before CloseClipboard.
  HANDLE data = GetClipboardData(CF_BITMAP);
  int w = 0, h = 0;
  std::vector<COLORREF> pixels;
  bool ok = data && lx4::win32::GetBitmapPixels(static_cast<HBITMAP>(data), w, h, pixels);
  // Closed before the result is tested, because Fail throws and would leave the clipboard locked
  // for other programs.
  CloseClipboard();
  if (!ok) Fail("PasteFace method of ToolbarButton class failed: the clipboard holds no picture");
  b.button->faceWidth = w;
  b.button->faceHeight = h;
  b.button->face = std::move(pixels);
}

}  // namespace

// Invoke checks only that a member is in this table. Whether the object's kind has it is settled
// in the lambda or the function it calls, so a new member needs a kind test before it follows a
// pointer.
const MemberTable& BarObject::Table() {
  using namespace XlDispid;
  static const MemberTable t = {
      {XlDispid::Count, {.get = [](ExcelObject& o, Args&, VARIANT* r) { SetInt(r, CountOf(B(o))); }}},
      {XlDispid::Item, {.get = [](ExcelObject& o, Args& a, VARIANT* r) { xlsim::Item(o, a, r); }}},
      {XlDispid::Add, {.method = [](ExcelObject& o, Args& a, VARIANT* r) { xlsim::Add(o, a, r); }}},
      {XlDispid::Menus,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          auto& b = B(o);
          if (b.kind() != ObjectKind::MenuBar) NotThisKind();
          auto* x = Make(ObjectKind::Menus);
          x->bar = b.bar;
          // Without an index the new collection is the answer; with one it only serves to look up
          // a single menu.
          if (!a.has(0)) return SetObject(r, x);
          ItemOf(x, a.at(0), r, "Menus method of MenuBar class failed");
        }}},
      {XlDispid::MenuItems,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          auto& b = B(o);
          // The kind is tested before item is followed, since item is null in a Menu. A plain menu
          // item gets an error with a text, while kinds without this member get member not found.
          if (b.kind() == ObjectKind::MenuItem && !b.item->submenu) Fail("MenuItems method of MenuItem class failed: not a submenu");
          if (b.kind() != ObjectKind::Menu && b.kind() != ObjectKind::MenuItem) NotThisKind();
          auto* x = Make(ObjectKind::MenuItems);
          x->menu = b.menu;
          // For a Menu this copies a null, which makes ItemsOf use the menu's own list; for a
          // submenu it carries the item whose list is wanted.
          x->item = b.item;
          if (!a.has(0)) return SetObject(r, x);
          ItemOf(x, a.at(0), r, "MenuItems method failed: no such menu item");
        }}},
      {XlDispid::Caption,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          auto& b = B(o);
          // Caption has no put, so captions can be read but not changed through automation.
          if (b.kind() == ObjectKind::MenuItem) return SetText(r, b.item->caption);
          if (b.kind() == ObjectKind::Menu) return SetText(r, b.menu->caption);
          NotThisKind();
        }}},
      {XlDispid::Enabled,
       {.get =
            [](ExcelObject& o, Args&, VARIANT* r) {
              auto& b = B(o);
              if (b.kind() == ObjectKind::MenuItem) return SetBool(r, b.item->enabled);
              if (b.kind() == ObjectKind::Menu) return SetBool(r, b.menu->enabled);
              if (b.kind() == ObjectKind::ToolbarButton) return SetBool(r, b.button->enabled);
              NotThisKind();
            },
        .put =
            [](ExcelObject& o, Args& a) {
              auto& b = B(o);
              // Read as a number: True arrives as -1 and enables just as 1 does, and only a value
              // that converts to 0 disables.
              bool v = Args::Integer(a.value()) != 0;
              if (b.kind() == ObjectKind::MenuItem) b.item->enabled = v;
              else if (b.kind() == ObjectKind::Menu) b.menu->enabled = v;
              else if (b.kind() == ObjectKind::ToolbarButton) {
                // The state of a gap can be read but not set.
                if (b.button->id == 0) Fail("Unable to set the Enabled property: a gap");
                b.button->enabled = v;
              } else NotThisKind();
            }}},
      {XlDispid::OnAction,
       {.get =
            [](ExcelObject& o, Args&, VARIANT* r) {
              auto& b = B(o);
              if (b.kind() == ObjectKind::MenuItem) return SetText(r, b.item->macro);
              if (b.kind() == ObjectKind::ToolbarButton) return SetText(r, b.button->macro);
              NotThisKind();
            },
        .put =
            [](ExcelObject& o, Args& a) {
              auto& b = B(o);
              // The macro name is stored as given; whether such a macro exists is not checked
              // here.
              if (b.kind() == ObjectKind::MenuItem) b.item->macro = Args::Text(a.value());
              else if (b.kind() == ObjectKind::ToolbarButton) b.button->macro = Args::Text(a.value());
              else NotThisKind();
            }}},
      {XlDispid::Name,
       {.get =
            [](ExcelObject& o, Args&, VARIANT* r) {
              auto& b = B(o);
              // A toolbar's name can be read, but the put below accepts buttons only.
              if (b.kind() == ObjectKind::Toolbar) return SetText(r, b.toolbar->name);
              if (b.kind() != ObjectKind::ToolbarButton) NotThisKind();
              // A gap has no name: Excel answers an error value.
              if (b.button->id == 0) return SetError(r, 2015);
              SetText(r, b.button->name);
            },
        .put =
            [](ExcelObject& o, Args& a) {
              auto& b = B(o);
              if (b.kind() != ObjectKind::ToolbarButton) NotThisKind();
              if (b.button->id == 0) Fail("Unable to set the Name property of the ToolbarButton class: a gap");
              b.button->name = Args::Text(a.value());
            }}},
      {XlDispid::IsGap,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) {
          if (B(o).kind() != ObjectKind::ToolbarButton) NotThisKind();
          // Id 0 is the only mark of a gap; the Name, Enabled and PasteFace members apply the same
          // test.
          SetBool(r, B(o).button->id == 0);
        }}},
      {XlDispid::PasteFace,
       {.method = [](ExcelObject& o, Args&, VARIANT* r) {
          if (B(o).kind() != ObjectKind::ToolbarButton) NotThisKind();
          xlsim::PasteFace(B(o));
          // Reached only when the paste worked, as a failure throws before it.
          SetBool(r, true);
        }}},
      {XlDispid::Visible,
       {.get =
            [](ExcelObject& o, Args&, VARIANT* r) {
              // Visibility, like the place and size members that follow, belongs to a toolbar as a
              // whole; a button is refused.
              if (B(o).kind() != ObjectKind::Toolbar) NotThisKind();
              SetBool(r, B(o).toolbar->visible);
            },
        .put =
            [](ExcelObject& o, Args& a) {
              if (B(o).kind() != ObjectKind::Toolbar) NotThisKind();
              B(o).toolbar->visible = Args::Boolean(a.value());
            }}},
      {XlDispid::Top,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) { if (B(o).kind() != ObjectKind::Toolbar) NotThisKind(); SetDouble(r, B(o).toolbar->top); },
        .put = [](ExcelObject& o, Args& a) { if (B(o).kind() != ObjectKind::Toolbar) NotThisKind(); B(o).toolbar->top = Args::Number(a.value()); }}},
      {XlDispid::Left,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) { if (B(o).kind() != ObjectKind::Toolbar) NotThisKind(); SetDouble(r, B(o).toolbar->left); },
        .put = [](ExcelObject& o, Args& a) { if (B(o).kind() != ObjectKind::Toolbar) NotThisKind(); B(o).toolbar->left = Args::Number(a.value()); }}},
      {XlDispid::Width,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) { if (B(o).kind() != ObjectKind::Toolbar) NotThisKind(); SetDouble(r, B(o).toolbar->width); },
        .put = [](ExcelObject& o, Args& a) { if (B(o).kind() != ObjectKind::Toolbar) NotThisKind(); B(o).toolbar->width = Args::Number(a.value()); }}},
      {XlDispid::Position,
       {.get = [](ExcelObject& o, Args&, VARIANT* r) { if (B(o).kind() != ObjectKind::Toolbar) NotThisKind(); SetInt(r, B(o).toolbar->position); },
        .put =
            [](ExcelObject& o, Args& a) {
              if (B(o).kind() != ObjectKind::Toolbar) NotThisKind();
              long v = Args::Integer(a.value());
              // The dock constants, and the macro language's dock numbers 1 to 5 (top,
              // left, right, bottom, floating) that older callers still store.
              bool known = v == -4160 || v == -4131 || v == -4152 || v == -4107 || v == -4148 || (v >= 1 && v <= 5);
              if (!known)
                Fail("Unable to set the Position property of the Toolbar class");
              // Stored as it came, without translating one set of numbers into the other: after
              // putting 1, the getter answers 1.
              B(o).toolbar->position = static_cast<int>(v);
            }}},
      {XlDispid::ToolbarButtons,
       {.get = [](ExcelObject& o, Args& a, VARIANT* r) {
          if (B(o).kind() != ObjectKind::Toolbar) NotThisKind();
          auto* x = Make(ObjectKind::ToolbarButtons);
          x->toolbar = B(o).toolbar;
          if (!a.has(0)) return SetObject(r, x);
          ItemOf(x, a.at(0), r, "ToolbarButtons method of Toolbar class failed");
        }}},
      {XlDispid::Delete,
       {.method = [](ExcelObject& o, Args&, VARIANT* r) {
          auto& b = B(o);
          if (b.kind() == ObjectKind::Toolbar) {
            // The flag is for objects held elsewhere. Taking the bar off the list alone would
            // leave them working on a toolbar that Toolbars no longer shows.
            b.toolbar->deleted = true;
            auto& all = S().toolbars;
            all.erase(std::remove(all.begin(), all.end(), b.toolbar), all.end());
          } else if (b.kind() == ObjectKind::ToolbarButton) {
            auto& buttons = b.toolbar->buttons;
            // Later buttons move up by one: after deleting position 2 of 4, the old third button
            // is at 2. A loop that deletes by position should run from last to first.
            buttons.erase(std::remove(buttons.begin(), buttons.end(), b.button), buttons.end());
            b.button->removed = true;
          } else {
            NotThisKind();
          }
          SetEmpty(r);
        }}},
  };
  return t;
}

// No pointer needs filling in, as the two top collections read their lists from S().
IDispatch* NewMenuBars() { return Make(ObjectKind::MenuBars); }
IDispatch* NewToolbars() { return Make(ObjectKind::Toolbars); }

}  // namespace xlsim
