// The toolbar combos and the commands that forward to them.
#include <easel/Modifier.h>
#include <easel/ToolbarCombos.h>

#include <gtest/gtest.h>

namespace {

TEST(ToolbarCombos, ListCommandForwardsToItsCombo)
{
    CGUISizesComboBox combo;
    MVCommandForSizesComboBox command(&combo);
    ASSERT_EQ(command.GetComboBox(), &combo);
    MVArrayMVString sizes;
    for (const char* s : {"12", "8", "10"})
        sizes.Add(MVString(s));
    EXPECT_EQ(command.AddItem(sizes), 2);
    EXPECT_TRUE(command.Select(MVString("10")));
    command.Sort();
    EXPECT_TRUE(command.IsSorted());
    MVString text;
    EXPECT_TRUE(command.GetSelected(text));
    EXPECT_EQ(text.str(), "10"); // the selection follows its entry
    EXPECT_EQ(command.GetSelected(), 0);
    EXPECT_EQ(command.AddItem(MVString("9")), 3); // a sorted combo keeps its order ("10" < "12" < "8" < "9")
    EXPECT_TRUE(command.SetItemData(1, 42));
    EXPECT_EQ(combo.GetItemData(1), 42);
    EXPECT_TRUE(command.DeleteItem(MVString("10")));
    EXPECT_EQ(command.GetSelectedCount(), 0);
    EXPECT_EQ(command.FindItem(MVString("9")), 2);
    EXPECT_FALSE(command.FindItem(7, text));
    EXPECT_EQ(command.AddItem(MVString("x"), 9), -1);
    command.DeleteAllItems();
    EXPECT_EQ(combo.GetCount(), 0);

    // A command with no combo behind it answers as an empty combo.
    MVCommandForDrillDepthComboBox none;
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_EQ(none.GetSelected(), -1);
    EXPECT_FALSE(none.Select(0));
}

TEST(ToolbarCombos, ZoomFontsAndLineCommands)
{
    CGUIZoomComboBox zoom;
    MVCommandForZoomComboBox zoomCommand(&zoom);
    EXPECT_EQ(zoomCommand.GetZoom(), 100);
    EXPECT_TRUE(zoomCommand.SetZoomRange(25, 200));
    EXPECT_FALSE(zoomCommand.SetZoom(300));
    EXPECT_TRUE(zoomCommand.SetZoom(75));
    EXPECT_EQ(zoom.GetZoom(), 75);
    EXPECT_FALSE(zoomCommand.SetZoomRange(50, 10));

    CGUIFontsComboBox fonts;
    CGUISizesComboBox sizes;
    sizes.AddItem(MVString("10"));
    sizes.AddItem(MVString("12"));
    MVCommandForFontsComboBox fontsCommand(&fonts);
    fontsCommand.LinkASizesCombo(&sizes);
    EXPECT_TRUE(fontsCommand.SetFont(MVString("Arial"), 12));
    EXPECT_EQ(fontsCommand.GetFontName().str(), "Arial");
    EXPECT_EQ(fontsCommand.GetFontSize(), 12);
    EXPECT_EQ(sizes.GetSelected(), 1); // the linked sizes combo shows the size
    EXPECT_FALSE(fontsCommand.SetFont(MVString(""), 12));

    CGUILineComboBox line;
    MVCommandForLineComboBox lineCommand(&line);
    lineCommand.SetLineStyle(MV_LINE_DOUBLE);
    EXPECT_EQ(line.GetLineStyle(), MV_LINE_DOUBLE);
    EXPECT_EQ(lineCommand.GetLineStyle(), MV_LINE_DOUBLE);
}

TEST(ToolbarCombos, ManagerHoldsToolbarsAndItsMenu)
{
    MVToolBarManager manager;
    int toolbar = 0;
    manager.GetToolBarsDictionnary().SetAt(MVString("Standard"), &toolbar);
    void* found = nullptr;
    EXPECT_TRUE(manager.GetToolBarsDictionnary().Lookup(MVString("Standard"), found));
    EXPECT_EQ(found, &toolbar);
    ASSERT_NE(manager.GetContextualMenu(), nullptr);
    manager.GetContextualMenu()->AppendItem(5, MVString("Customize"));
    EXPECT_EQ(manager.GetContextualMenu()->GetItems().size(), 1u);

    EXPECT_EQ(MVModifier().GetKeys(), 0);
}

} // namespace

namespace {

// Sorting keeps the selection on the entry that was selected, even when another entry
// shows the same text: the entry is known by its data, not only its text.
TEST(ToolbarCombos, SortKeepsTheSelectedEntryAmongEqualTexts)
{
    struct Case {
        std::vector<const char*> texts;
        int selected;
    };
    const std::vector<Case> cases = {
        {{"b", "a", "b"}, 2},
        {{"10", "10", "8"}, 1},
        {{"x", "x", "x"}, 2},
    };
    for (const Case& c : cases) {
        CGUISizesComboBox combo;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            ASSERT_EQ(combo.AddItem(MVString(c.texts[i])), (int)i);
            ASSERT_TRUE(combo.SetItemData((int)i, 100 + (intptr_t)i));
        }
        ASSERT_TRUE(combo.Select(c.selected));
        combo.Sort();
        SCOPED_TRACE(c.texts[(size_t)c.selected]);
        ASSERT_GE(combo.GetSelected(), 0);
        EXPECT_EQ(combo.GetItemData(combo.GetSelected()), 100 + c.selected);
    }
}

} // namespace

namespace {

// The linked sizes combo never shows a size other than the font's: a size it does not
// list leaves nothing selected there.
TEST(ToolbarCombos, TheLinkedSizesComboShowsOnlyTheFontsSize)
{
    struct Case {
        long size;
        int selected; // in the sizes combo afterwards
    };
    const std::vector<Case> cases = {{12, 1}, {10, 0}, {11, -1}, {72, -1}};
    for (const Case& c : cases) {
        CGUIFontsComboBox fonts;
        CGUISizesComboBox sizes;
        sizes.AddItem(MVString("10"));
        sizes.AddItem(MVString("12"));
        fonts.LinkASizesCombo(&sizes);
        ASSERT_TRUE(fonts.SetFont(MVString("Arial"), 12));
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(fonts.SetFont(MVString("Arial"), c.size));
        EXPECT_EQ(sizes.GetSelected(), c.selected);
    }
}

} // namespace
