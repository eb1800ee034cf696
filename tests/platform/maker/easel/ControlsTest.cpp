// Controls on their own: tree and list items by handle, column lists, images.
#include "TestModule.h"

#include <easel/Controls.h>
#include <easel/Image.h>
#include <win32/platform.h>

#include <gtest/gtest.h>

namespace {

// Builds controls with a null first argument and calls them directly, with no dialog run. The
// tree, list and column tests need no resources, while the image tests first load a TestModule,
// because the pictures come from its script. Items are reached through the handles that their
// insertion returned, and a refused call shows as -1, false or a null pointer.
TEST(ItemControl, ItemsKeepTheirPlaceUnderTheirParents)
{
    MVTreeControl tree(nullptr, 1, "");
    long domain = tree.InsertRootItem("Domain", 0, 0);
    long universe = tree.InsertItem(domain, "Universe", 3);
    long q1 = tree.InsertItem(universe, "Q1", 4);
    long q2 = tree.InsertItem(universe, "Q2", 4);
    EXPECT_EQ(tree.InsertItem(-1, "refused"), -1);
    EXPECT_EQ(tree.InsertItem(9999, "refused"), -1);
    EXPECT_EQ(tree.GetParentItem(q1), universe);
    EXPECT_EQ(tree.GetParentItem(domain), -1);
    EXPECT_EQ(tree.GetChildCount(universe), 2);
    // As a parent, -1 stands for the top level, so this counts the root items, of which Domain is
    // the single one.
    EXPECT_EQ(tree.GetChildCount(-1), 1);
    EXPECT_EQ(tree.GetNextItem(q1), q2);
    EXPECT_EQ(tree.GetPreviousItem(q1), -1);
    EXPECT_EQ(tree.GetItemCount(), 4);
    EXPECT_EQ(tree.FindItem("Domain\\Universe\\Q2"), q2);
    EXPECT_EQ(tree.Depth(q2), 2);

    tree.SelectItem(q1);
    // Deleting Universe takes Q1 and Q2 with it, so of four items one is left, and the selection
    // that stood on Q1 falls back to -1.
    EXPECT_TRUE(tree.DeleteItem(universe));
    EXPECT_EQ(tree.GetItemCount(), 1);
    EXPECT_EQ(tree.GetSelectedItem(), -1);
    // A handle of a deleted item never reaches another item.
    long fresh = tree.InsertItem(domain, "Universe");
    EXPECT_NE(fresh, universe);
    EXPECT_FALSE(tree.SetItemText(q1, "gone"));
    EXPECT_EQ(tree.GetChildCount(universe), 0);
}

TEST(ItemControl, ListHoldsRootItemsOnly)
{
    MVListControl list(nullptr, 1, "");
    long a = list.InsertRootItem("A");
    EXPECT_EQ(list.InsertItem(a, "child"), -1);
    EXPECT_TRUE(list.SetItemData(a, 42));
    EXPECT_EQ(list.GetItemData(a), 42);
}

TEST(ColumnList, RowsHaveATextPerColumn)
{
    MVColumnList columns(nullptr, 1, "");
    EXPECT_EQ(columns.AddRow("no columns yet"), -1);
    columns.AddColumn("Name", 40);
    columns.AddColumn("Path", 60);
    long row = columns.AddRow("Universes");
    EXPECT_TRUE(columns.SetRowText(row, 1, "/data/universes"));
    // Columns count from 0, so two columns give the valid indexes 0 and 1, and 2 is refused.
    EXPECT_FALSE(columns.SetRowText(row, 2, "no third column"));
    EXPECT_EQ(columns.GetRowText(row, 1), "/data/universes");
    EXPECT_EQ(columns.GetColumnWidth(1), 60);
}

class ImageTest : public ::testing::Test {
protected:
    TestModule module{kTestScript};
};

TEST_F(ImageTest, ImagesComeFromTheModulesBitmaps)
{
    ASSERT_TRUE(module.Loaded());
    MVImage strip(7300, 1);
    EXPECT_TRUE(strip.IsValid());
    EXPECT_EQ(strip.GetWidth(), 48);
    EXPECT_FALSE(MVImage(7301, 1).IsValid()); // not a bitmap file
    EXPECT_FALSE(MVImage(7999, 1).IsValid()); // no such bitmap

    MVImageList sixteen(7300, 16);
    // The strip is 48 pixels wide, so images of width 16 give 48 / 16 = 3, with the indexes 0 to
    // 2.
    EXPECT_EQ(sixteen.GetImageCount(), 3);
    EXPECT_NE(sixteen.GetImage(2), nullptr);
    EXPECT_EQ(sixteen.GetImage(3), nullptr);
    EXPECT_EQ(MVImageList(7300, 48).GetImageCount(), 1);
    // 48 is not a multiple of 20, and such a list is invalid instead of being cut short.
    EXPECT_FALSE(MVImageList(7300, 20).IsValid());

    MVPicture picture(nullptr, 1, MVControlKind::Picture, "");
    EXPECT_TRUE(picture.SetImage(sixteen.GetImage(1), MV_IMAGE_CENTER));
    EXPECT_EQ(picture.GetImageIndex(), 1);
    // The strip itself was found valid above, so it is the second argument that is refused.
    EXPECT_FALSE(picture.SetImage(&strip, 2));
    MVImage broken(7301, 1);
    EXPECT_FALSE(picture.SetImage(&broken, MV_IMAGE_PLAIN));

    MVTreeControl tree(nullptr, 2, "");
    tree.SetImageList(&sixteen);
    // The index of an item's image is checked against the list that was set: with three images, 3
    // is one past the last.
    EXPECT_EQ(tree.InsertRootItem("beyond the list", 3), -1);
}

// Each image has a bitmap of its own to draw: the whole for an image, its part for an
// image of a list; none when it did not load.
TEST_F(ImageTest, ImagesHaveTheirOwnBitmap)
{
    ASSERT_TRUE(module.Loaded());
    MVImage strip(7300, 1);
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    ASSERT_NE(strip.GetHDIB(), nullptr);
    ASSERT_TRUE(lx4::win32::GetBitmapPixels(strip.GetHDIB(), width, height, pixels));
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 16);

    MVImageList sixteen(7300, 16);
    const MVImage* second = sixteen.GetImage(1);
    ASSERT_NE(second->GetHDIB(), nullptr);
    EXPECT_NE(second->GetHDIB(), sixteen.GetImage(0)->GetHDIB());
    ASSERT_TRUE(lx4::win32::GetBitmapPixels(second->GetHDIB(), width, height, pixels));
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);

    EXPECT_EQ(MVImage(7301, 1).GetHDIB(), nullptr);
    EXPECT_EQ(MVImage(7999, 1).GetHDIB(), nullptr);
}

} // namespace
