// Defined names: order, RefersTo text, following inserted and deleted cells, #REF!,
// hidden names, deleted Name objects, RefersToRange and the Excel 5 mode.
#include "Automation.h"

using namespace excel_test;

namespace {

class NamesTest : public ExcelTest {
 protected:
  Var Names() { return Get(Book().obj(), XlDispid::Names); }
  // Looks the name up afresh at each call, so RefersTo shows the state after an edit and not that
  // of an object fetched earlier.
  Var NameItem(const std::string& n) { return Get(Names().obj(), XlDispid::Item, {Var::Str(n)}); }
  std::string RefersTo(const std::string& n) { return Get(NameItem(n).obj(), XlDispid::RefersTo).str(); }
  // Defines the name by putting text to the range's Name property. Reading that property gives a
  // Name object instead of text.
  void Name(const std::string& ref, const std::string& n) { Put(Range(ref).obj(), XlDispid::Name, Var::Str(n)); }
};

TEST_F(NamesTest, NamesFollowInsertedAndDeletedCells) {
  // Each case starts with the name on A5:B6. Inserting row 6 pushes the old row 6 to 7, so the
  // name grows to rows 5 to 7, and deleting row 6 leaves row 5 alone. With both rows deleted
  // nothing is left to refer to, and the text becomes #REF!. Inserting at A4 moves column A but
  // not B, so the name, which can't be split, stays where it is.
  struct Case {
    const char* edit;  // rows inserted or deleted
    bool insert;
    const char* before;
    const char* after;
  } cases[] = {
      {"1:2", true, "=Sheet1!$A$5:$B$6", "=Sheet1!$A$7:$B$8"},    // before
      {"6:6", true, "=Sheet1!$A$5:$B$6", "=Sheet1!$A$5:$B$7"},    // inside
      {"9:9", true, "=Sheet1!$A$5:$B$6", "=Sheet1!$A$5:$B$6"},    // after
      {"1:1", false, "=Sheet1!$A$5:$B$6", "=Sheet1!$A$4:$B$5"},   // before
      {"6:6", false, "=Sheet1!$A$5:$B$6", "=Sheet1!$A$5:$B$5"},   // inside
      {"5:6", false, "=Sheet1!$A$5:$B$6", "=#REF!"},              // whole
      {"A:A", true, "=Sheet1!$A$5:$B$6", "=Sheet1!$B$5:$C$6"},    // columns before
      {"B:B", false, "=Sheet1!$A$5:$B$6", "=Sheet1!$A$5:$A$6"},   // a column inside
      {"A4:B4", true, "=Sheet1!$A$5:$B$6", "=Sheet1!$A$6:$B$7"},  // cells above, shifted down
      {"A4:A4", true, "=Sheet1!$A$5:$B$6", "=Sheet1!$A$5:$B$6"},  // only part of its columns move
  };
  for (const auto& c : cases) {
    // The edits are not undone between cases. Since the cells are blank, defining the name again
    // is enough to start over.
    Name("A5:B6", "Data");
    EXPECT_EQ(RefersTo("Data"), c.before);
    Call(Range(c.edit).obj(), c.insert ? XlDispid::Insert : XlDispid::Delete);
    EXPECT_EQ(RefersTo("Data"), c.after) << c.edit << (c.insert ? " inserted" : " deleted");
    // Must also work after the case that ends in #REF!: the name can still be found and deleted
    // when its cells are gone.
    Call(NameItem("Data").obj(), XlDispid::Delete);
  }
}

TEST_F(NamesTest, OrderTextAndRangeName) {
  Call(Get(Book().obj(), XlDispid::Worksheets).obj(), XlDispid::Add);
  // The added sheet is the active one, so the ranges below lie on it. The space in its name makes
  // the quotes in the RefersTo text necessary.
  Put(Get(app, XlDispid::ActiveSheet).obj(), XlDispid::Name, Var::Str("My Data"));
  Name("A1:C5", "beta");
  Name("A1,C3:D4", "Alpha");
  Name("B2", "_LX4.10");
  Name("B3", "_LX4.9");
  Var names = Names();
  std::vector<std::string> order;
  for (int i = 1; i <= Get(names.obj(), XlDispid::Count).num(); ++i)
    order.push_back(Get(Get(names.obj(), XlDispid::Item, {Var::Short(static_cast<short>(i))}).obj(), XlDispid::Name).str());
  // Names sort as text, so "_LX4.10" precedes "_LX4.9" because 1 comes before 9. The underscore
  // comes ahead of the letters, which plain byte order would not give, as a capital A has a lower
  // code than the underscore.
  EXPECT_EQ(order, (std::vector<std::string>{"_LX4.10", "_LX4.9", "Alpha", "beta"}));
  // The lookup ignores case, and the sheet name is repeated for each area.
  EXPECT_EQ(RefersTo("alpha"), "='My Data'!$A$1,'My Data'!$C$3:$D$4");
  EXPECT_EQ(Get(Get(Range("A1:C5").obj(), XlDispid::Name).obj(), XlDispid::Name).str(), "beta");
  // A range has a name only if it matches the named cells exactly. A1:C4 lies inside beta's A1:C5
  // and still raises an exception.
  EXPECT_EQ(Invoke(Range("A1:C4").obj(), XlDispid::Name, DISPATCH_PROPERTYGET, {}).hr, DISP_E_EXCEPTION);
  EXPECT_EQ(Get(Get(Get(NameItem("Alpha").obj(), XlDispid::RefersToRange).obj(), XlDispid::Areas).obj(), XlDispid::Count).num(), 2);
}

// Names and sheet names ignore case beyond ASCII: a name given again in other letters
// is the same name, moved to the new cells.
TEST_F(NamesTest, CaseIsFoldedBeyondAscii) {
  Name("A1", "Übersicht_ä");
  Name("B2", "übersicht_Ä");
  Var names = Names();
  EXPECT_EQ(Get(names.obj(), XlDispid::Count).num(), 1);
  EXPECT_EQ(RefersTo("ÜBERSICHT_Ä"), "=Sheet1!$B$2");
  Put(Get(app, XlDispid::ActiveSheet).obj(), XlDispid::Name, Var::Str("Ärger"));
  EXPECT_TRUE(Get(Get(Book().obj(), XlDispid::Worksheets).obj(), XlDispid::Item, {Var::Str("ärger")}).obj() != nullptr);
}

TEST_F(NamesTest, HiddenConstantAndDeletedNames) {
  // The third argument is the visibility, so the name starts hidden. It can be read through its
  // object all the same.
  Var added = Call(Names().obj(), XlDispid::Add, {Var::Str("Rate"), Var::Str("=0.5"), Var::Bool(false)});
  EXPECT_FALSE(Get(added.obj(), XlDispid::Visible).flag());
  Put(added.obj(), XlDispid::Visible, Var::Short(1));
  EXPECT_TRUE(Get(added.obj(), XlDispid::Visible).flag());
  EXPECT_EQ(Get(added.obj(), XlDispid::RefersTo).str(), "=0.5");
  // The name stands for the constant 0.5 and not for cells, so there is no range to return.
  EXPECT_EQ(Invoke(added.obj(), XlDispid::RefersToRange, DISPATCH_PROPERTYGET, {}).hr, DISP_E_EXCEPTION);

  Name("A1", "Gone");
  // Fetched before the row goes, so the checks below use an object that outlives first its cells
  // and then the name itself.
  Var gone = NameItem("Gone");
  Call(Range("1:1").obj(), XlDispid::Delete);
  // Deleting the cell leaves the name in place but without a range. The Delete that follows must
  // still succeed.
  EXPECT_EQ(Invoke(gone.obj(), XlDispid::RefersToRange, DISPATCH_PROPERTYGET, {}).hr, DISP_E_EXCEPTION);
  Call(gone.obj(), XlDispid::Delete);
  // Once the name is deleted, the object held for it raises an exception even when asked for its
  // own name.
  EXPECT_EQ(Invoke(gone.obj(), XlDispid::Name, DISPATCH_PROPERTYGET, {}).hr, DISP_E_EXCEPTION);
  // Only Rate is left.
  EXPECT_EQ(Get(Names().obj(), XlDispid::Count).num(), 1);
}

TEST_F(NamesTest, Excel5HasNoRefersToRange) {
  excel->SetVersion("5.0");
  Name("A1", "Old");
  // In this mode the member doesn't exist at all, hence a different status from the exception
  // raised for a name without cells. The RefersTo text still works, so a client can fall back on
  // it.
  EXPECT_EQ(Invoke(NameItem("Old").obj(), XlDispid::RefersToRange, DISPATCH_PROPERTYGET, {}).hr, DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(RefersTo("Old"), "=Sheet1!$A$1");
}

}  // namespace
