// Range operations against the simulated Excel: cells and selection, references,
// values, insert and delete, geometry, the empty-range scan, sorting, unions and
// areas, and the Excel 5 way of reading the selection.
#include "lx4/excel/LXException.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/Variants.h"
#include "lx4/excel/WorkbookOps.h"

#include "support/ExcelFixture.h"
#include "support/SheetFixture.h"

#include <excel/dispids.h>

using lx4::excel::ObjectKind;

// Runs the range operations on a worksheet of the simulated Excel and checks them from two sides:
// Address asks the add-in where a range lies, Shown reads a cell's text straight from Excel.
// Several operations return a pointer to a range kept in the shared context, so the tests copy a
// range they need beyond the next call. Some operations also move the selection, and the tests
// read it back to see which cells were visited.
class RangeOps : public SheetFixture {
protected:
    std::string Address(LXExcelRange& range) { return XlGetRangeAddress(range, XlConst::xlA1); }
    std::string Shown(const char* reference) { return excel().Cell(reference).text; }
};

TEST_F(RangeOps, CellsActivationAndSelection)
{
    LXExcelRange* cell = XlGetCell(3, 2, sheet);
    // The result is the context's own member, not a new object: the next call that fills m_Range
    // changes what this pointer shows.
    EXPECT_EQ(cell, &XlGetContext()->m_Range);
    // The row comes first: (3, 2) is row 3, column 2, hence B3.
    EXPECT_EQ(Address(*cell), "$B$3");

    XlActivateCell(4, 5, sheet);
    LXExcelRange* active = XlGetActiveCell();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(Address(*active), "$E$4");

    LXExcelRange* one = XlSelectCellRange(2, 2, 2, 2, sheet);
    // Equal corners give the address of one cell, not "$B$2:$B$2".
    EXPECT_EQ(Address(*one), "$B$2");
    LXExcelRange* block = XlSelectCellRange(2, 2, 5, 3, sheet);
    EXPECT_EQ(Address(*block), "$B$2:$C$5");
    LXExcelWindow window(*XlGetActiveWindow());
    EXPECT_EQ(Address(*XlGetSelectedRange(window)), "$B$2:$C$5");

    LXExcelRange target = Range("D7:E8");
    LXExcelRange* selected = XlSelectRange(target);
    EXPECT_TRUE(*selected == target);
    EXPECT_EQ(Address(*XlGetSelectedRange(window)), "$D$7:$E$8");
}

TEST_F(RangeOps, ActivateRangeActivatesItsSheetFirst)
{
    ASSERT_TRUE(excel().AddSheet("Other"));
    LXExcelRange onSheet1 = Range("Sheet1!C3");
    // The range was taken from Sheet1 and is kept while another sheet is active. Excel activates
    // cells only on the active sheet, so XlActivateRange has to switch back first.
    ASSERT_TRUE(excel().ActivateSheet("Other"));
    XlActivateRange(onSheet1);
    EXPECT_EQ(excel().ActiveSheetName(), "Sheet1");
    EXPECT_EQ(Address(*XlGetActiveCell()), "$C$3");
}

TEST_F(RangeOps, SoftQueriesAnswerEmpty)
{
    ASSERT_TRUE(excel().AddSheet("Chart1", XlConst::xlChart));
    ASSERT_TRUE(excel().ActivateSheet("Chart1"));
    EXPECT_EQ(XlGetActiveCell(), nullptr);
    ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
    // Fails one call: the first query answers null instead of raising, and the second works again.
    excel().FailCall(ObjectKind::Application, XlDispid::ActiveCell, 1);
    EXPECT_EQ(XlGetActiveCell(), nullptr);
    EXPECT_NE(XlGetActiveCell(), nullptr);

    EXPECT_FALSE(XlIsRange(sheet));
    // An object with nothing behind it is answered with false, not with an error.
    LXExcelObject empty;
    EXPECT_FALSE(XlIsRange(empty));
    LXExcelRange cell = Range("A1");
    EXPECT_TRUE(XlIsRange(cell));
}

TEST_F(RangeOps, SelectedRangeTheExcel5Way)
{
    ASSERT_TRUE(excel().AddSheet("Chart1", XlConst::xlChart));
    ASSERT_TRUE(excel().Select("Sheet1!B2:C3"));
    ASSERT_TRUE(excel().ActivateSheet("Chart1"));
    {
        // The inner block ends this window object's life before ReleaseAddin.
        LXExcelWindow window(*XlGetActiveWindow());
        EXPECT_EQ(Address(*XlGetSelectedRange(window)), "$B$2:$C$3");  // the range selection
    }
    ReleaseAddin();
    // Changed while the add-in is detached, so that the new attachment meets version 5.0.
    excel().SetVersion("5.0");
    AttachAddin();
    ASSERT_TRUE(XlIsExcel5());
    LXExcelWindow window(*XlGetActiveWindow());
    try {
        // With the chart sheet active, the Excel 5 way finds no range selected and raises code 3,
        // where the call above still gave B2:C3.
        XlGetSelectedRange(window);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CLXException)));
        EXPECT_EQ(static_cast<CLXException*>(e)->GetCode(), 3);
        EXPECT_EQ(static_cast<CLXException*>(e)->GetMessage(), LXExceptionText::SelectionNotRange);
        e->Delete();
    }
    ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
    // Back on Sheet1, the same window object answers with the old selection, so the error left
    // nothing behind.
    EXPECT_EQ(Address(*XlGetSelectedRange(window)), "$B$2:$C$3");
}

TEST_F(RangeOps, ValuesScalarAndArrays)
{
    LXExcelRange cell = Range("A1");
    // In Excel a leading apostrophe marks the entry as text: the value stays the string "007"
    // instead of the number 7, and the apostrophe is not part of it.
    XlSetRangeValue(cell, XlTextArg("'007"));
    LXVariant value;
    XlGetRangeValue(&value, cell);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_STREQ(XlVariantText(value), "007");

    // A 2 x 3 array with 0-based bounds goes in; Excel hands back 1-based bounds.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (LONG r = 0; r < 2; ++r)
        for (LONG c = 0; c < 3; ++c) {
            LONG index[2] = {r, c};
            COleVariant v(static_cast<double>(r * 10 + c));
            // The element is copied into the array, so v may go out of scope on every turn.
            SafeArrayPutElement(array, index, &v);
        }
    LXVariant arrayValue;
    arrayValue.vt = VT_ARRAY | VT_VARIANT;
    arrayValue.parray = array;
    LXExcelRange block = Range("B2:D3");
    XlSetRangeValue(block, arrayValue);
    // D3 receives the last element, r = 1 and c = 2: 1 * 10 + 2 = 12.
    EXPECT_EQ(Shown("D3"), "12");

    XlGetRangeValue(&value, block);  // the caller's variant is cleared first
    ASSERT_EQ(value.vt, VT_ARRAY | VT_VARIANT);
    LONG lower = 0, upper = 0;
    // Dimension 1 is the rows and dimension 2 the columns. Bounds counted from 0 would give 0 and
    // 2 here instead of 1 and 3.
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 2, &upper);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 3);
}

TEST_F(RangeOps, ClearInsertDeleteAndCopy)
{
    // Each cell holds its own address as text, so after a shift the text tells where the cell came
    // from.
    for (const char* ref : {"A1", "A2", "A3"}) {
        LXExcelRange cell = Range(ref);
        XlSetRangeValue(cell, XlTextArg(ref));
    }
    LXExcelRange a2 = Range("A2");
    XlInsertCells(a2, XlConst::xlShiftDown);
    EXPECT_EQ(Shown("A2"), "");
    EXPECT_EQ(Shown("A3"), "A2");
    EXPECT_EQ(Shown("A4"), "A3");

    // Fetched anew because Excel moves a range object along with its cells: after the insertion,
    // a2 follows the old cell down to A3.
    LXExcelRange again = Range("A2");
    XlDeleteCells(again, XlConst::xlShiftUp);
    EXPECT_EQ(Shown("A2"), "A2");

    LXExcelRange b1 = Range("B1");
    XlSetRangeValue(b1, XlTextArg("right"));
    LXExcelRange a1 = Range("A1");
    XlInsertCells(a1, XlConst::xlShiftToRight);
    EXPECT_EQ(Shown("C1"), "right");
    LXExcelRange a1Again = Range("A1");
    XlDeleteCells(a1Again, XlConst::xlShiftToLeft);
    EXPECT_EQ(Shown("B1"), "right");

    LXExcelRange source = Range("A1");
    XlCopyRange(source);
    LXExcelRange where = Range("A3");
    // After a copy, the insertion puts in the copied cell instead of a blank one: A3 shows "A1"
    // and its old text moves to A4.
    XlInsertCells(where, XlConst::xlShiftDown);
    EXPECT_EQ(Shown("A3"), "A1");
    EXPECT_EQ(Shown("A4"), "A3");

    LXExcelRange all = Range("A1:C4");
    XlClearRange(all);
    EXPECT_TRUE(XlIsRangeEmpty(all));
}

TEST_F(RangeOps, InsertPushingDataOffTheSheetRaises)
{
    // Row 16384 is the sheet's last. Shifting column A down would lose the text there, so Excel
    // refuses and the cell stays as it was.
    LXExcelRange last = Range("A16384");
    XlSetRangeValue(last, XlTextArg("bottom"));
    LXExcelRange top = Range("A1");
    try {
        XlInsertCells(top, XlConst::xlShiftDown);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        e->Delete();
    }
    EXPECT_EQ(Shown("A16384"), "bottom");
}

TEST_F(RangeOps, Geometry)
{
    LXExcelRange b3 = Range("B3");
    // Both corners are inclusive, so a single cell has equal bounds. The largest row, 16384, fits
    // a SHORT, whose limit is 32767.
    SHORT r1, c1, r2, c2;
    XlGetRangeBounds(b3, r1, c1, r2, c2);
    EXPECT_EQ(r1, 3);
    EXPECT_EQ(c1, 2);
    EXPECT_EQ(r2, 3);
    EXPECT_EQ(c2, 2);

    LXExcelRange block = Range("C5:F104");
    EXPECT_EQ(XlGetFirstRow(block), 5);
    EXPECT_EQ(XlGetColumn(block), 3);
    // Both ends count: 104 - 5 + 1 = 100 rows, and C to F are 4 columns.
    EXPECT_EQ(XlGetRowCount(block), 100);
    EXPECT_EQ(XlGetColumnCount(block), 4);
    EXPECT_STREQ(XlGetRangeAddress(block, XlConst::xlR1C1), "R5C3:R104C6");
    EXPECT_STREQ(XlGetRangeSheetName(block), "Sheet1");
    LXExcelWorksheet* owner = XlGetRangeSheet(block);
    EXPECT_STREQ(XlGetSheetName(*owner), "Sheet1");

    LXExcelRange whole = Range("A1:IV16384");
    XlGetRangeBounds(whole, r1, c1, r2, c2);
    EXPECT_EQ(r2, 16384);
    EXPECT_EQ(c2, 256);

    LXExcelRange rows(*XlSelectEntireRows(block));
    EXPECT_EQ(Address(rows), "$5:$104");
    LXExcelRange columns(*XlSelectEntireColumns(block));
    EXPECT_EQ(Address(columns), "$C:$F");
}

TEST_F(RangeOps, EmptyScanOverBlocks)
{
    LXExcelRange small = Range("B2:E20");
    EXPECT_TRUE(XlIsRangeEmpty(small));
    LXExcelWindow window(*XlGetActiveWindow());
    // The scan selects each block it reads, so the selection it leaves behind tells which one came
    // last.
    EXPECT_EQ(Address(*XlGetSelectedRange(window)), "$B$2:$E$20");  // read in one block
    LXExcelRange cell = Range("E20");
    // A zero is a value, so the cell no longer counts as empty.
    XlSetRangeValue(cell, XlShortArg(0));
    EXPECT_FALSE(XlIsRangeEmpty(small));

    LXExcelRange whole = Range("A1:IV16384");
    // E20 still holds its zero here; once it is cleared, the same range is empty.
    EXPECT_FALSE(XlIsRangeEmpty(whole));
    XlClearRange(cell);
    EXPECT_TRUE(XlIsRangeEmpty(whole));
    LXExcelRange lastRow = Range("IV16384");
    XlSetRangeValue(lastRow, XlTextArg("x"));
    EXPECT_FALSE(XlIsRangeEmpty(whole));
    // The only value sits in the very last cell, so the scan had to reach the end. Its last block
    // has four rows of 256 columns, 1024 cells.
    EXPECT_EQ(Address(*XlGetSelectedRange(window)), "$16381:$16384");  // the last block, whole rows
}

TEST_F(RangeOps, SortByThreeKeys)
{
    const char* rows[][3] = {{"b", "2", "x"}, {"a", "2", "y"}, {"b", "1", "z"}, {"a", "2", "w"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            LXExcelRange cell = *XlGetCell(static_cast<SHORT>(r + 1), static_cast<SHORT>(c + 1), sheet);
            XlSetRangeValue(cell, XlTextArg(rows[r][c]));
        }
    LXExcelRange data = Range("A1:C4");
    LXExcelRange key1 = Range("A1"), key2 = Range("B1"), key3 = Range("C1");
    // Column A ascending, then B descending, then C ascending. The "a" rows tie on "2", so "w"
    // comes before "y"; the "b" rows are settled by the second key, "2" before "1".
    XlSortRange(data, XlConst::xlNo, false, key1, XlConst::xlAscending, XlConst::xlTopToBottom,
                &key2, XlConst::xlDescending, &key3, XlConst::xlAscending);
    std::vector<std::vector<std::string>> expected = {
        {"a", "2", "w"}, {"a", "2", "y"}, {"b", "2", "x"}, {"b", "1", "z"}};
    EXPECT_EQ(excel().Table("A1:C4"), expected);

    // Unused keys are passed as null, each with an order of 0.
    XlSortRange(data, XlConst::xlNo, false, key3, XlConst::xlDescending, XlConst::xlTopToBottom,
                nullptr, 0, nullptr, 0);
    EXPECT_EQ(excel().Table("C1:C4"), (std::vector<std::vector<std::string>>{{"z"}, {"y"}, {"x"}, {"w"}}));
}

TEST_F(RangeOps, LockedAndProtected)
{
    LXExcelRange cell = Range("A1");
    // Cells are locked by default, but that takes effect only once the sheet is protected, so the
    // same cell becomes protected below without being changed.
    EXPECT_TRUE(XlIsRangeLocked(cell));
    EXPECT_FALSE(XlIsRangeProtected(cell));
    ASSERT_TRUE(excel().ProtectSheet("Sheet1", true));
    EXPECT_TRUE(XlIsRangeProtected(cell));
}

TEST_F(RangeOps, UnionAndAreas)
{
    LXExcelRange first = Range("A1:A2");
    LXExcelRange second = Range("C1:C3");
    LXExcelRange both(*XlUnionRanges(first, second));
    EXPECT_EQ(XlGetAreaCount(both), 2);
    // Areas count from 1, in the order the ranges were joined.
    EXPECT_EQ(Address(*XlGetArea(both, 2)), "$C$1:$C$3");

    std::vector<std::string> areas;
    LXScopedContext walk;
    // The area stays valid although XlGetCell overwrites the shared m_Range, so the walk keeps its
    // range and its position in its own context.
    for (LXExcelRange* area = XlFirstArea(walk.get(), both); area != nullptr; area = XlNextArea(walk.get())) {
        XlGetCell(9, 9, sheet);  // the global Range member changes; the walk goes on
        areas.push_back(Address(*area));
    }
    EXPECT_EQ(areas, (std::vector<std::string>{"$A$1:$A$2", "$C$1:$C$3"}));
}

TEST_F(RangeOps, AutoFitKeepsTheRangeSelected)
{
    LXExcelRange cell = Range("B2");
    XlSetRangeValue(cell, XlTextArg("a rather long text for one column"));
    LXExcelRange block = Range("B2:C3");
    XlAutoFitColumns(block);
    LXExcelWindow window(*XlGetActiveWindow());
    // No line of this test selects B2:C3 itself; the selection is left by XlAutoFitColumns.
    EXPECT_EQ(Address(*XlGetSelectedRange(window)), "$B$2:$C$3");
}
