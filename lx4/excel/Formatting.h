// Cell formatting of a range: fill colour, font colour, boldness and borders.
// Each raises the framework's automation exceptions unchanged.
#pragma once

#include "lx4/excel/ExcelObjects.h"

// Colour indices of Excel's 56-colour palette.
void XlSetInteriorColor(LXExcelRange& range, SHORT colorIndex);
void XlSetFontColor(LXExcelRange& range, SHORT colorIndex);
void XlSetFontBold(LXExcelRange& range, bool bold);
// The border's line style, and its weight unless the style is xlLineStyleNone.
void XlSetBorder(LXExcelRange& range, SHORT borderIndex, SHORT lineStyle, SHORT weight);
