// The formatting setters; each works on a temporary Interior, Font or Border object.
#include "lx4/excel/Formatting.h"

#include "lx4/excel/ContextResults.h"
#include "lx4/excel/Variants.h"

using lx4ops::TakeObject;

// Each setter fetches the formatting object from the range, sets its properties and drops it on
// return. The change lands in the range because Excel's object refers to those cells.
void XlSetInteriorColor(LXExcelRange& range, SHORT colorIndex)
{
    LXExcelInterior interior = TakeObject<LXExcelInterior>(range.GetInterior());
    interior.SetColorIndex(XlShortArg(colorIndex));
}

void XlSetFontColor(LXExcelRange& range, SHORT colorIndex)
{
    LXExcelFont font = TakeObject<LXExcelFont>(range.GetFont());
    font.SetColorIndex(XlShortArg(colorIndex));
}

void XlSetFontBold(LXExcelRange& range, bool bold)
{
    LXExcelFont font = TakeObject<LXExcelFont>(range.GetFont());
    font.SetBold(XlBoolArg(bold));
}

void XlSetBorder(LXExcelRange& range, SHORT borderIndex, SHORT lineStyle, SHORT weight)
{
    LXExcelBorder border = TakeObject<LXExcelBorder>(range.GetBorders(XlShortArg(borderIndex)));
    border.SetLineStyle(XlShortArg(lineStyle));
    // Setting a weight would make Excel draw the line again, so a removed border gets none.
    if (lineStyle != XlConst::xlLineStyleNone)
        border.SetWeight(XlShortArg(weight));
}
