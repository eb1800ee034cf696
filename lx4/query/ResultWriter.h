// Writing a query's current result into the workbook: the steps of
// LXQuery::OutputToExcel, each over the query's holders and range record. A query range
// has one area per cube of the result, side by side, each an optional header row over
// the data rows.
#pragma once

#include "lx4/excel/ExcelObjects.h"

class LXQuery;

// Excel's published formatting constants used for the default look of a result.
enum : SHORT {
    LX_BORDER_TOP = -4160,
    LX_BORDER_BOTTOM = -4107,
    LX_BORDER_RIGHT = -4152,
    LX_BORDER_LEFT = -4131,
    LX_LINE_CONTINUOUS = 1,
    LX_LINE_NONE = -4142,
    LX_WEIGHT_THIN = 2,
    LX_WEIGHT_MEDIUM = -4138,
    LX_COLOR_NONE = -4142,
    LX_COLOR_BODY = 19,
    LX_COLOR_HEADER = 11,
    LX_FONT_COLOR_BODY = 1,
    LX_FONT_COLOR_HEADER = 2,
};

// Each returns 0 or a result code: 2 the active sheet is not a worksheet, 11 an Excel
// error (caught and deleted), 12 a range with no area or a resize that gave none, and
// the codes of the cube preparation (-1, 520, 521).

// The target: the stored query range containing the active cell (found 1), else the
// active cell itself. The hidden properties sheet is made when absent.
int LXLocateTarget(LXQuery& query, LXExcelRange& activeCell, int& found);
// The range record: fresh from the options for a new range, else the stored one.
int LXFillRangeProperties(LXQuery& query, int found);
// Shrinks away the areas beyond the result's cubes; the target becomes the rest.
int LXDropExtraAreas(LXQuery& query, LXExcelRange& range, unsigned cubeCount, unsigned areaCount);
// Writes cubes 0 .. count - 1 over the range's existing areas.
int LXRewriteCubeAreas(LXQuery& query, LXExcelRange& range, unsigned first, unsigned count);
// Makes room for cubes first .. cubeCount - 1 right of the written areas and writes them.
int LXAddCubeAreas(LXQuery& query, LXExcelRange& range, unsigned first, unsigned cubeCount);
// Writes cubes first .. end - 1: over the range's areas, or (new areas) side by side
// from the range's first cell.
int LXWriteCubes(LXQuery& query, LXExcelRange& range, unsigned first, unsigned end, int newAreas);
