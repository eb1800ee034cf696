// The formatting setters, read back through the Excel objects they change.
#include "lx4/excel/Formatting.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/Variants.h"

#include "support/ExcelFixture.h"

#include <excel/dispids.h>

using lx4::excel::ObjectKind;

// Attaches the add-in before each test and reads formats back through the automation properties
// themselves, so a setter is not checked by another formatting function.
class Formatting : public ExcelFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
    }
    // A property of a sub-object of the range (Interior, Font, Borders(index)).
    long Read(LXExcelRange& range, DISPID part, DISPID property, int index = 0)
    {
        // An index of 0 means the part takes no argument, as with Interior and Font. Borders needs
        // one to pick an edge.
        LXVariant v = index != 0 ? range.GetProperty(part, XlShortArg(index)) : range.GetProperty(part);
        LXExcelObject object(XlTakeDispatch(v));
        LXVariant value = object.GetProperty(property);
        return XlVariantLong(value);
    }
};

TEST_F(Formatting, ColoursBoldAndBorders)
{
    // The lookup returns a pointer, so the object is copied to keep this range through the second
    // lookup below.
    LXExcelRange range = *XlGetRangeByReference("A1:B2");
    XlSetInteriorColor(range, 6);
    XlSetFontColor(range, 3);
    XlSetFontBold(range, true);
    XlSetBorder(range, XlConst::xlBottom, XlConst::xlContinuous, XlConst::xlThick);
    // B2 is the last cell of A1:B2 and lies on its bottom edge, so it shows both that the whole
    // range was formatted and that the border was drawn.
    LXExcelRange corner = *XlGetRangeByReference("B2");
    EXPECT_EQ(Read(corner, XlDispid::Interior, XlDispid::ColorIndex), 6);
    EXPECT_EQ(Read(corner, XlDispid::Font, XlDispid::ColorIndex), 3);
    // Compared with 0 and not 1, because an automation true is -1 when read as a number.
    EXPECT_NE(Read(corner, XlDispid::Font, XlDispid::Bold), 0);
    EXPECT_EQ(Read(corner, XlDispid::Borders, XlDispid::LineStyle, XlConst::xlBottom), XlConst::xlContinuous);
    EXPECT_EQ(Read(corner, XlDispid::Borders, XlDispid::Weight, XlConst::xlBottom), XlConst::xlThick);

    XlSetFontBold(range, false);
    EXPECT_EQ(Read(corner, XlDispid::Font, XlDispid::Bold), 0);
}

// The fault waits for the first weight call. Setting no line does not reach it, and the continuous
// line after it does. That second step proves the fault was armed, so the first result means
// something.
TEST_F(Formatting, NoLineSetsNoWeight)
{
    LXExcelRange range = *XlGetRangeByReference("C3");
    // A weight call would fail now; with no line none is made.
    excel().FailCall(ObjectKind::Border, XlDispid::Weight, 1);
    EXPECT_NO_THROW(XlSetBorder(range, XlConst::xlTop, XlConst::xlLineStyleNone, XlConst::xlThin));
    EXPECT_EQ(Read(range, XlDispid::Borders, XlDispid::LineStyle, XlConst::xlTop), XlConst::xlLineStyleNone);
    try {
        XlSetBorder(range, XlConst::xlTop, XlConst::xlContinuous, XlConst::xlThin);
        ADD_FAILURE() << "the weight was not set";
    } catch (CException* e) {
        e->Delete();
    }
    // Leaves no fault armed for later calls.
    excel().ClearFaults();
}

TEST_F(Formatting, ClearingKeepsFormats)
{
    LXExcelRange range = *XlGetRangeByReference("D4");
    XlSetRangeValue(range, XlTextArg("text"));
    // The cell gets both a value and a colour, so the clear has something to remove and something
    // to keep: the text goes and colour 4 stays.
    XlSetInteriorColor(range, 4);
    XlClearRange(range);
    EXPECT_TRUE(XlIsRangeEmpty(range));
    EXPECT_EQ(Read(range, XlDispid::Interior, XlDispid::ColorIndex), 4);
}
