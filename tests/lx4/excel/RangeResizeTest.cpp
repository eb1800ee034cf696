// Result-range resizing against the simulated Excel: every strategy growing and
// shrinking rows and columns with the neighbours (values and formats) moving as Excel
// moves them, the header row, the sheet bounds, the collapse to one cell and the
// refusals.
#include "lx4/excel/LXException.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeResize.h"
#include "lx4/excel/Variants.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/excel/Formatting.h"

#include "support/ExcelFixture.h"
#include "support/SheetFixture.h"

#include <excel/dispids.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Markers {
    const char* first;   // where the first marker ends up ("" when deleted)
    const char* second;  // where the second marker ends up
};

struct StrategyCase {
    int strategy;
    unsigned short rows, columns;  // the new counts of data
    Markers where;
};

} // namespace

class RangeResize : public SheetFixture {
protected:
    static std::string Address(LXExcelRange* range)
    {
        return range ? std::string(XlGetRangeAddress(*range, XlConst::xlA1)) : std::string("null");
    }
    void Fill(const char* reference, const char* text) { ASSERT_TRUE(excel().Type(reference, text)); }
    // The cell (A1 form, no dollars) whose text is the marker, "" when none holds it.
    std::string Find(const std::string& marker)
    {
        auto table = excel().Table("A1:L24");
        for (size_t r = 0; r < table.size(); ++r)
            for (size_t c = 0; c < table[r].size(); ++c)
                if (table[r][c] == marker)
                    return std::string(1, char('A' + c)) + std::to_string(r + 1);
        return "";
    }
    bool Bold(const std::string& reference)
    {
        LXExcelRange cell = Range(reference.c_str());
        LXVariant font = cell.GetProperty(XlDispid::Font);
        LXExcelObject fontObject(font.pdispVal);
        font.vt = VT_EMPTY;  // the reference moved into the object
        LXVariant bold = fontObject.GetProperty(XlDispid::Bold);
        return bold.vt == VT_BOOL && bold.boolVal != 0;
    }
    static QueryPropertiesStruct Record(NB_Strategy rows, NB_Strategy columns, BOOL header = FALSE)
    {
        QueryPropertiesStruct record;
        record.RowStrategy = rows;
        record.ColumnStrategy = columns;
        record.Header = header;
        return record;
    }
    // Runs the resizing and answers the exception code, -1 when none was thrown.
    int ResizeCode(const char* reference, unsigned long rows, unsigned long columns,
                   QueryPropertiesStruct record, std::string* message = nullptr)
    {
        LXExcelRange range = Range(reference);
        try {
            ResizeResultRange(range, rows, columns, record);
        } catch (CException* e) {
            int code = -2;
            if (auto* lx = dynamic_cast<CLXException*>(e)) {
                code = lx->GetCode();
                if (message)
                    *message = (const char*)lx->GetMessage();
            }
            e->Delete();
            return code;
        }
        return -1;
    }
};

// B2:D5 holds four rows of three columns; "below" (bold) sits in B7 under the range,
// "side" in A9, left of the range's columns, so only entire rows move it.
TEST_F(RangeResize, RowsByEveryStrategy)
{
    const StrategyCase cases[] = {
        {1, 6, 3, {"B7", "A9"}}, {2, 6, 3, {"B9", "A9"}}, {3, 6, 3, {"B9", "A9"}},
        {4, 6, 3, {"B9", "A11"}}, {5, 6, 3, {"B9", "A11"}},
        {1, 2, 3, {"B7", "A9"}}, {2, 2, 3, {"B5", "A9"}}, {3, 2, 3, {"B5", "A9"}},
        {4, 2, 3, {"B5", "A7"}}, {5, 2, 3, {"B5", "A7"}},
    };
    for (const StrategyCase& c : cases) {
        SCOPED_TRACE("strategy " + std::to_string(c.strategy) + " to " + std::to_string(c.rows) + " rows");
        RestartExcel(options);
        AttachAddin();
        sheet = *XlGetActiveSheet();
        for (const char* cell : {"B2", "C3", "D5"})
            Fill(cell, "old");
        Fill("B7", "below");
        Fill("A9", "side");
        LXExcelRange belowCell = Range("B7");
        XlSetFontBold(belowCell, true);

        LXExcelRange range = Range("B2:D5");
        QueryPropertiesStruct record = Record(c.strategy, 2);
        LXExcelRange* result = ResizeResultRange(range, c.rows, c.columns, record);
        EXPECT_EQ(result, &XlGetContext()->m_Range);
        EXPECT_EQ(Address(result), c.rows == 6 ? "$B$2:$D$7" : "$B$2:$D$3");
        EXPECT_EQ(Find("old"), "") << "the old range is cleared first";
        EXPECT_EQ(Find("below"), c.where.first);
        EXPECT_EQ(Find("side"), c.where.second);
        EXPECT_TRUE(Bold(c.where.first)) << "the format moves with the cell";
    }
}

// "right" (bold) sits in F3 beside the range, "top" in G1, above the range's rows, so
// only entire columns move it.
TEST_F(RangeResize, ColumnsByEveryStrategy)
{
    const StrategyCase cases[] = {
        {1, 4, 5, {"F3", "G1"}}, {2, 4, 5, {"H3", "G1"}}, {3, 4, 5, {"H3", "G1"}},
        {4, 4, 5, {"H3", "I1"}}, {5, 4, 5, {"H3", "I1"}},
        {1, 4, 1, {"F3", "G1"}}, {2, 4, 1, {"D3", "G1"}}, {3, 4, 1, {"D3", "G1"}},
        {4, 4, 1, {"D3", "E1"}}, {5, 4, 1, {"D3", "E1"}},
    };
    for (const StrategyCase& c : cases) {
        SCOPED_TRACE("strategy " + std::to_string(c.strategy) + " to " + std::to_string(c.columns) +
                     " columns");
        RestartExcel(options);
        AttachAddin();
        sheet = *XlGetActiveSheet();
        Fill("B2", "old");
        Fill("D5", "old");
        Fill("F3", "right");
        Fill("G1", "top");
        LXExcelRange rightCell = Range("F3");
        XlSetFontBold(rightCell, true);

        LXExcelRange range = Range("B2:D5");
        QueryPropertiesStruct record = Record(0, c.strategy);  // rows stay: never looked at
        LXExcelRange* result = ResizeResultRange(range, c.rows, c.columns, record);
        EXPECT_EQ(Address(result), c.columns == 5 ? "$B$2:$F$5" : "$B$2:$B$5");
        EXPECT_EQ(Find("old"), "");
        EXPECT_EQ(Find("right"), c.where.first);
        EXPECT_EQ(Find("top"), c.where.second);
        EXPECT_TRUE(Bold(c.where.first));
    }
}

TEST_F(RangeResize, InsideStrategiesCopyTheLineNearTheStart)
{
    // B3, the range's second row, is bold: the rows inserted after it take its format.
    LXExcelRange second = Range("B3");
    XlSetFontBold(second, true);
    LXExcelRange range = Range("B2:D5");
    QueryPropertiesStruct record = Record(3, 1);
    ResizeResultRange(range, 6, 3, record);
    EXPECT_TRUE(Bold("B4"));
    EXPECT_TRUE(Bold("B5"));
    EXPECT_FALSE(Bold("B6"));
    EXPECT_FALSE(Bold("B2"));
}

TEST_F(RangeResize, HeaderRowAndBothDirections)
{
    // Ten rows with the header at A1:C10, refreshed to twelve data rows.
    Fill("A11", "below");
    Fill("E11", "aside");
    {
        LXExcelRange range = Range("A1:C10");
        QueryPropertiesStruct record = Record(2, 4, TRUE);
        EXPECT_EQ(Address(ResizeResultRange(range, 12, 3, record)), "$A$1:$C$13");
        EXPECT_EQ(Find("below"), "A14");
        EXPECT_EQ(Find("aside"), "E11");
    }
    {
        // Five columns by entire columns, then the rows grow by cells.
        LXExcelRange range = Range("A1:C13");
        QueryPropertiesStruct record = Record(2, 4, TRUE);
        EXPECT_EQ(Address(ResizeResultRange(range, 15, 5, record)), "$A$1:$E$16");
        EXPECT_EQ(Find("below"), "A17");
        EXPECT_EQ(Find("aside"), "G11");
    }
    {
        // Down to four data rows by entire rows inside the range: eleven rows go from
        // row 3 on (five rows stay with the header; the band starts past it).
        Fill("H3", "row3");
        Fill("H15", "row15");
        LXExcelRange range = Range("A1:E16");
        QueryPropertiesStruct record = Record(5, 4, TRUE);
        EXPECT_EQ(Address(ResizeResultRange(range, 4, 5, record)), "$A$1:$E$5");
        EXPECT_EQ(Find("row3"), "");
        EXPECT_EQ(Find("row15"), "H4");
        EXPECT_EQ(Find("below"), "A6");
    }
}

TEST_F(RangeResize, SheetBounds)
{
    std::string message;
    EXPECT_EQ(ResizeCode("A16000", 384, 1, Record(2, 2), &message), 5);
    EXPECT_EQ(message, "The new range row bound exceeds Excel capacity (16384)");
    {
        // The bound is tested before the header row is counted.
        LXExcelRange range = Range("A16000");
        QueryPropertiesStruct record = Record(1, 1, TRUE);
        EXPECT_EQ(Address(ResizeResultRange(range, 383, 1, record)), "$A$16000:$A$16383");
    }
    EXPECT_EQ(ResizeCode("IP1", 1, 7, Record(1, 1), &message), 6);
    EXPECT_EQ(message, "The new range column bound exceeds Excel capacity (256)");
    LXExcelRange range = Range("IP1");
    QueryPropertiesStruct record = Record(1, 1);
    EXPECT_EQ(Address(ResizeResultRange(range, 1, 6, record)), "$IP$1:$IU$1");
}

TEST_F(RangeResize, LargestRangeFromTheFirstCell)
{
    // From A1 a result of 16382 rows under its header by 255 columns fills the sheet
    // as far as the resizing allows, by inserting cells; one line more is refused.
    {
        LXExcelRange range = Range("A1");
        QueryPropertiesStruct record = Record(2, 2, TRUE);
        EXPECT_EQ(Address(ResizeResultRange(range, 16382, 255, record)), "$A$1:$IU$16383");
    }
    {
        LXExcelRange range = Range("A1:IU16383");
        QueryPropertiesStruct record = Record(2, 2, TRUE);
        EXPECT_EQ(Address(ResizeResultRange(range, 16382, 255, record)), "$A$1:$IU$16383");
    }
    EXPECT_EQ(ResizeCode("A1:IU16383", 16383, 255, Record(2, 2, TRUE)), 5);
    EXPECT_EQ(ResizeCode("A1:IU16383", 16382, 256, Record(2, 2, TRUE)), 6);
}

TEST_F(RangeResize, RefusalsBeforeAnythingChanges)
{
    Fill("B2", "kept");
    std::string message;
    EXPECT_EQ(ResizeCode("B2:C3", 5, 0, Record(1, 1), &message), 9);
    EXPECT_EQ(message, "The column number is zero but not the row number.");
    EXPECT_EQ(ResizeCode("B2:C3", 16383, 2, Record(1, 1)), 5);
    EXPECT_EQ(Find("kept"), "B2");
}

TEST_F(RangeResize, CountsPastSixteenBitsAreRefusedNotNarrowed)
{
    // 65,537 is not one row, nor 65,538 columns two.
    Fill("B2", "kept");
    const struct {
        unsigned long rows, columns;
        int code;
    } cases[] = {{65536, 1, 5}, {65537, 1, 5}, {65538, 2, 5}, {1, 65537, 6}, {2, 65538, 6}, {65537, 65537, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
        EXPECT_EQ(ResizeCode("B2:C3", c.rows, c.columns, Record(2, 2)), c.code);
        EXPECT_EQ(Find("kept"), "B2");
        LXExcelRange range = Range("B2");
        try {
            CheckResultBounds(range, c.rows, c.columns);
            ADD_FAILURE() << "not refused";
        } catch (CException* e) {
            auto* lx = dynamic_cast<CLXException*>(e);
            EXPECT_EQ(lx ? lx->GetCode() : -2, c.code);
            e->Delete();
        }
    }
}

TEST_F(RangeResize, UndefinedStrategies)
{
    const struct {
        NB_Strategy rows, columns;
        unsigned short newRows, newColumns;
        const char* message;
    } cases[] = {
        {1, 0, 2, 3, "Column strategy is not defined."},
        {1, 6, 2, 1, "Column strategy is not defined."},
        {0, 1, 3, 2, "Row strategy is not defined."},
        {-1, 1, 1, 2, "Row strategy is not defined."},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(ResizeCode("B2:C3", c.newRows, c.newColumns, Record(c.rows, c.columns), &message), 7);
        EXPECT_EQ(message, c.message);
    }
    // Equal counts never look at the strategy.
    LXExcelRange range = Range("B2:C3");
    QueryPropertiesStruct record = Record(0, 0);
    EXPECT_EQ(Address(ResizeResultRange(range, 2, 2, record)), "$B$2:$C$3");
}

TEST_F(RangeResize, CollapseToTheFirstCell)
{
    Fill("B5", "below");
    LXExcelRange range = Range("B2:C3");
    QueryPropertiesStruct record = Record(2, 2, TRUE);
    EXPECT_EQ(ResizeResultRange(range, 0, 0, record), nullptr);
    EXPECT_EQ(Find("below"), "B4");  // one row less: no header row is added
    EXPECT_EQ(Address(XlGetActiveCell()), "$B$2");
}

TEST_F(RangeResize, ExcelFailuresPassUnchanged)
{
    // An entire-row insert that would push data off the sheet: Excel's own error
    // arrives, not one of the resizing's codes, and the cleared range stays cleared.
    Fill("B2", "old");
    Fill("A16384", "last");
    EXPECT_EQ(ResizeCode("B2:C3", 4, 2, Record(4, 1)), -2);
    EXPECT_EQ(Find("old"), "");
    EXPECT_EQ(excel().Cell("A16384").text, "last");
}

// Every strategy for rows and columns, the range growing, shrinking or both, in a
// sheet full of the user's cells: a recorded resizing, whole or stopped by a failed
// Excel call at any of its steps, is undone to the very cells the sheet held.
TEST_F(RangeResize, ARecordedResizingIsUndoneToTheCellsItFound)
{
    using lx4::excel::ObjectKind;
    struct Fault {
        ObjectKind kind;
        DISPID member;
        int nth;
    };
    const Fault faults[] = {
        {ObjectKind::Application, 0, 0},  // none: the whole resizing is undone
        {ObjectKind::Range, XlDispid::ClearContents, 1},
        {ObjectKind::Range, XlDispid::ClearContents, 2},
        {ObjectKind::Range, XlDispid::Insert, 1},
        {ObjectKind::Range, XlDispid::Insert, 2},
        {ObjectKind::Range, XlDispid::Delete, 1},
        {ObjectKind::Range, XlDispid::Delete, 2},
        {ObjectKind::Range, XlDispid::Copy, 1},
        {ObjectKind::Range, XlDispid::EntireRow, 2},
        {ObjectKind::Range, XlDispid::EntireColumn, 2},
        {ObjectKind::Range, XlDispid::Value, 3},
    };
    const char kAround[] = "A1:J16";
    // Every cell of A1:H12 holds its own text, the range B3:D6 too.
    SAFEARRAYBOUND bounds[2] = {{12, 1}, {8, 1}};
    LXVariant texts;
    texts.vt = VT_ARRAY | VT_VARIANT;
    texts.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (LONG row = 1; row <= 12; ++row)
        for (LONG column = 1; column <= 8; ++column) {
            LONG index[2] = {row, column};
            COleVariant text(XlTextArg(("u" + std::string(1, char('A' + column - 1)) + std::to_string(row)).c_str()));
            SafeArrayPutElement(texts.parray, index, &text);
        }
    for (NB_Strategy rows = 1; rows <= 5; ++rows)
        for (NB_Strategy columns = 1; columns <= 5; ++columns)
            for (unsigned short newRows : {2, 4, 6})
                for (unsigned short newColumns : {2, 3, 4}) {
                    if (newRows == 4 && newColumns == 3)
                        continue;
                    for (const Fault& f : faults) {
                        SCOPED_TRACE("rows " + std::to_string(rows) + " to " + std::to_string(newRows) +
                                     ", columns " + std::to_string(columns) + " to " +
                                     std::to_string(newColumns) + ", fault " + std::to_string(f.member) +
                                     " #" + std::to_string(f.nth));
                        excel().NewWorkbook();
                        sheet = *XlGetActiveSheet();
                        LXExcelRange cells = Range("A1:H12");
                        XlSetRangeValue(cells, texts);
                        const auto before = excel().Table(kAround);
                        LXExcelRange range = Range("B3:D6");
                        QueryPropertiesStruct record = Record(rows, columns);
                        LXResizeJournal journal;
                        {
                            LXResizeRecording recording(journal);
                            if (f.member != 0)
                                excel().FailCall(f.kind, f.member, f.nth);
                            try {
                                ResizeResultRange(range, newRows, newColumns, record);
                            } catch (CException* e) {
                                e->Delete();
                            }
                            excel().ClearFaults();
                        }
                        journal.Undo(sheet);
                        EXPECT_TRUE(journal.IsEmpty());
                        ASSERT_EQ(excel().Table(kAround), before);
                    }
                }
}

// The resizing recorded and the result then written over the whole new range, as a
// refresh writes it before it fails: undone, the sheet holds the cells it held, those
// the result was written over included.
TEST_F(RangeResize, AResizingUndoneAfterTheResultWasWrittenGivesBackEveryCell)
{
    const char kAround[] = "A1:J16";
    SAFEARRAYBOUND bounds[2] = {{12, 1}, {8, 1}};
    LXVariant texts;
    texts.vt = VT_ARRAY | VT_VARIANT;
    texts.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (LONG row = 1; row <= 12; ++row)
        for (LONG column = 1; column <= 8; ++column) {
            LONG index[2] = {row, column};
            COleVariant text(XlTextArg(("u" + std::string(1, char('A' + column - 1)) + std::to_string(row)).c_str()));
            SafeArrayPutElement(texts.parray, index, &text);
        }
    for (NB_Strategy rows = 1; rows <= 5; ++rows)
        for (NB_Strategy columns = 1; columns <= 5; ++columns)
            for (unsigned short newRows : {2, 4, 7})
                for (unsigned short newColumns : {2, 3, 5}) {
                    SCOPED_TRACE("rows " + std::to_string(rows) + " to " + std::to_string(newRows) +
                                 ", columns " + std::to_string(columns) + " to " + std::to_string(newColumns));
                    excel().NewWorkbook();
                    sheet = *XlGetActiveSheet();
                    LXExcelRange cells = Range("A1:H12");
                    XlSetRangeValue(cells, texts);
                    const auto before = excel().Table(kAround);
                    LXExcelRange range = Range("B3:D6");
                    QueryPropertiesStruct record = Record(rows, columns);
                    LXResizeJournal journal;
                    {
                        LXResizeRecording recording(journal);
                        LXExcelRange result = *ResizeResultRange(range, newRows, newColumns, record);
                        COleVariant written(XlTextArg("result"));
                        XlSetRangeValue(result, written);
                    }
                    journal.Undo(sheet);
                    ASSERT_EQ(excel().Table(kAround), before);
                }
}

// An insertion by a copied entire line that fails leaves Excel's copy pending, which
// the undo ends: the user's formula in the copied line, outside the range, stays a
// formula.
TEST_F(RangeResize, AnUndoneCopyLeavesTheCopiedLineAsItWas)
{
    const struct {
        NB_Strategy rows, columns;
        unsigned short newRows, newColumns;
        const char* formula;  // in the copied line, outside the range
    } cases[] = {
        {5, 1, 6, 3, "A4"},
        {5, 1, 6, 3, "H4"},
        {1, 5, 4, 5, "C1"},
        {1, 5, 4, 5, "C9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("rows ") + std::to_string(c.rows) + ", columns " + std::to_string(c.columns) +
                     ", " + c.formula);
        excel().NewWorkbook();
        sheet = *XlGetActiveSheet();
        Fill(c.formula, "=1+1");
        LXExcelRange range = Range("B3:D6");
        QueryPropertiesStruct record = Record(c.rows, c.columns);
        LXResizeJournal journal;
        {
            LXResizeRecording recording(journal);
            excel().FailCall(lx4::excel::ObjectKind::Range, XlDispid::Insert, 1);
            EXPECT_EQ(ResizeCode("B3:D6", c.newRows, c.newColumns, record), -2);
            excel().ClearFaults();
        }
        journal.Undo(sheet);
        EXPECT_TRUE(excel().Cell(c.formula).formula) << excel().Cell(c.formula).text;
    }
}

// A band too large to be read in one call is kept a slab of rows at a time, every
// kind of value as it was: numbers, texts (empty, long, the longest, not ASCII), truth values,
// errors, dates and empty cells come back of the same type and value.
TEST_F(RangeResize, ALargeBandIsUndoneToTheValuesItHeld)
{
    const int kRows = 420, kColumns = 190;  // more cells than one read takes
    SAFEARRAYBOUND bounds[2] = {{ULONG(kRows), 1}, {ULONG(kColumns), 1}};
    LXVariant cells;
    cells.vt = VT_ARRAY | VT_VARIANT;
    cells.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
    const std::string longText(240, 'x');
    // As long as a cell's text can be, with a character outside the basic plane.
    std::u16string longest(32767, u'y');
    longest[100] = u'\xD83D';
    longest[101] = u'\xDE00';
    for (LONG row = 1; row <= kRows; ++row)
        for (LONG column = 1; column <= kColumns; ++column) {
            LONG index[2] = {row, column};
            COleVariant value;
            switch ((row * 7 + column) % 8) {
            case 0: value = COleVariant(row * 1.5 - column); break;
            case 1: value = COleVariant(XlTextArg(("t" + std::to_string(row) + "." + std::to_string(column)).c_str())); break;
            case 2: value = COleVariant(XlTextArg(longText.c_str())); break;
            case 3: value = XlBoolArg(column % 2 == 0); break;
            case 4: value.vt = VT_ERROR; value.scode = 2042; break;
            case 5: value.vt = VT_DATE; value.date = 40000.25 + row; break;
            case 6: value = COleVariant(XlTextArg("caf\xc3\xa9")); break;
            default: break;  // empty
            }
            if (row == 7 && column == 11) {
                VariantClear(&value);
                value.vt = VT_BSTR;
                value.bstrVal = SysAllocStringLen(longest.data(), UINT(longest.size()));
            }
            SafeArrayPutElement(cells.parray, index, &value);
        }
    auto values = [&](const char* reference) {
        LXExcelRange range = Range(reference);
        LXVariant value;
        XlGetRangeValue(&value, range);
        std::vector<std::string> out;
        for (LONG row = 1; row <= kRows + 40; ++row)
            for (LONG column = 1; column <= kColumns + 20; ++column) {
                LONG index[2] = {row, column};
                VARIANT* cell = nullptr;
                SafeArrayPtrOfIndex(value.parray, index, reinterpret_cast<void**>(&cell));
                COleVariant text;
                VariantChangeType(&text, cell, 0, VT_BSTR);
                out.push_back(std::to_string(cell->vt) + ":" + XlVariantText(text));
            }
        return out;
    };
    struct Case {
        NB_Strategy rows, columns;
        unsigned short newRows, newColumns;
    } cases[] = {{2, 2, 100, 60}, {2, 2, 430, 200}, {1, 1, 430, 200}, {4, 4, 50, 20}, {5, 5, 450, 205}};
    for (const Case& c : cases) {
        SCOPED_TRACE("strategies " + std::to_string(c.rows) + "/" + std::to_string(c.columns) + " to " +
                     std::to_string(c.newRows) + " x " + std::to_string(c.newColumns));
        excel().NewWorkbook();
        sheet = *XlGetActiveSheet();
        LXExcelRange whole = Range("A1:GH420");
        XlSetRangeValue(whole, cells);
        const auto before = values("A1:HB460");
        LXExcelRange range = Range("B3:GF418");
        QueryPropertiesStruct record = Record(c.rows, c.columns);
        LXResizeJournal journal;
        {
            LXResizeRecording recording(journal);
            LXExcelRange result = *ResizeResultRange(range, c.newRows, c.newColumns, record);
            COleVariant written(XlTextArg("result"));
            XlSetRangeValue(result, written);
        }
        journal.Undo(sheet);
        const auto after = values("A1:HB460");
        ASSERT_EQ(after.size(), before.size());
        size_t differ = 0;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i] && ++differ <= 3)
                ADD_FAILURE() << "cell " << i / (kColumns + 20) + 1 << "," << i % (kColumns + 20) + 1 << ": "
                              << after[i] << " was " << before[i];
        EXPECT_EQ(differ, 0u);
    }
}

// Bands at and past the size read in one call, entire rows and entire columns, a last
// slab narrower than the others, a read failing between slabs (nothing is changed yet)
// and a put-back failing once (the kept cells are read a second time): the undo gives
// back every cell, texts empty, of 255 characters and holding a NUL among them.
TEST_F(RangeResize, LargeBandsAtTheirEdgesAreUndoneToTheValuesTheyHeld)
{
    using lx4::excel::ObjectKind;
    auto valueOf = [](LONG row, LONG column, VARIANT& value) {
        VariantInit(&value);
        switch ((row * 7 + column) % 7) {
        case 0: value.vt = VT_R8; value.dblVal = row * 1000.0 + column; break;
        case 1: value.vt = VT_BSTR; value.bstrVal = SysAllocString(u""); break;
        case 2: {
            std::u16string text(255, u'a' + char16_t(column % 26));
            text[254] = u'0' + char16_t(row % 10);
            value.vt = VT_BSTR;
            value.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
            break;
        }
        case 3: value.vt = VT_BSTR; value.bstrVal = SysAllocStringLen(u"a\0b", 3); break;
        case 4: value.vt = VT_BOOL; value.boolVal = row % 2 ? VARIANT_TRUE : VARIANT_FALSE; break;
        case 5: value.vt = VT_ERROR; value.scode = 2007; break;
        default: break;  // empty
        }
    };
    auto snapshot = [&](const char* reference) {
        LXExcelRange range = Range(reference);
        LXVariant value;
        XlGetRangeValue(&value, range);
        LONG rows = 0, columns = 0;
        SafeArrayGetUBound(value.parray, 1, &rows);
        SafeArrayGetUBound(value.parray, 2, &columns);
        std::vector<std::string> out;
        out.reserve(size_t(rows) * size_t(columns));
        for (LONG row = 1; row <= rows; ++row)
            for (LONG column = 1; column <= columns; ++column) {
                LONG index[2] = {row, column};
                VARIANT* cell = nullptr;
                SafeArrayPtrOfIndex(value.parray, index, reinterpret_cast<void**>(&cell));
                std::string text = std::to_string(cell->vt) + ":";
                if (cell->vt == VT_BSTR)
                    text.append(reinterpret_cast<const char*>(cell->bstrVal), SysStringLen(cell->bstrVal) * 2);
                else if (cell->vt != VT_EMPTY)
                    text += std::to_string(cell->vt == VT_BOOL ? cell->boolVal
                                           : cell->vt == VT_ERROR ? double(cell->scode) : cell->dblVal);
                out.push_back(std::move(text));
            }
        return out;
    };
    // The nth Range.Value call fails while the old range's cells are kept, later in the
    // resizing, or in the undo.
    enum When { None, WhileKeeping, WhileResizing, WhileUndoing };
    struct Case {
        const char* name;
        int filledRows, filledColumns;  // from A1
        const char* range;
        NB_Strategy rows, columns;
        unsigned short newRows, newColumns;
        When when;
        int nth;
    } cases[] = {
        {"65536 cells read at once", 300, 256, "A1:IV256", 1, 1, 10, 10, None, 0},
        {"65792 cells, a last slab of one row", 300, 256, "A1:IV257", 1, 1, 10, 10, None, 0},
        {"65537 cells of two slabs", 300, 256, "A1:IV257", 1, 1, 10, 10, WhileUndoing, 3},
        {"the middle slab's read fails", 620, 256, "A1:IV600", 1, 1, 10, 10, WhileKeeping, 2},
        {"the last slab's read fails", 620, 256, "A1:IV600", 1, 1, 10, 10, WhileKeeping, 3},
        {"entire rows deleted", 420, 256, "B2:C400", 4, 1, 10, 2, None, 0},
        {"entire rows deleted, put back twice", 420, 256, "B2:C400", 4, 1, 10, 2, WhileUndoing, 1},
        {"entire rows, a slab's read fails", 420, 256, "B2:C400", 4, 1, 10, 2, WhileResizing, 3},
        {"entire columns deleted", 16384, 12, "B2:H3", 1, 4, 2, 2, None, 0},
        {"entire columns deleted, put back twice", 16384, 12, "B2:H3", 1, 4, 2, 2, WhileUndoing, 1},
        {"rows and columns taken over", 400, 256, "A1:B2", 1, 1, 300, 250, None, 0},
        {"taken over, put back twice", 400, 256, "A1:B2", 1, 1, 300, 250, WhileUndoing, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        excel().NewWorkbook();
        sheet = *XlGetActiveSheet();
        SAFEARRAYBOUND bounds[2] = {{ULONG(c.filledRows), 1}, {ULONG(c.filledColumns), 1}};
        LXVariant cells;
        cells.vt = VT_ARRAY | VT_VARIANT;
        cells.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
        for (LONG row = 1; row <= c.filledRows; ++row)
            for (LONG column = 1; column <= c.filledColumns; ++column) {
                LONG index[2] = {row, column};
                VARIANT* slot = nullptr;
                SafeArrayPtrOfIndex(cells.parray, index, reinterpret_cast<void**>(&slot));
                valueOf(row, column, *slot);
            }
        LXExcelRange filled = *XlSelectCellRange(1, 1, SHORT(c.filledRows), SHORT(c.filledColumns), sheet);
        XlSetRangeValue(filled, cells);
        // The filled cells and some beyond them.
        const int lastColumn = std::min(c.filledColumns + 2, 256);
        std::string letters;
        for (int n = lastColumn; n > 0; n = (n - 1) / 26)
            letters.insert(letters.begin(), char('A' + (n - 1) % 26));
        const std::string around = "A1:" + letters + std::to_string(std::min(c.filledRows + 20, 16384));
        const auto before = snapshot(around.c_str());
        LXExcelRange range = Range(c.range);
        QueryPropertiesStruct record = Record(c.rows, c.columns);
        LXResizeJournal journal;
        bool failed = false;
        {
            LXResizeRecording recording(journal);
            if (c.when == WhileKeeping || c.when == WhileResizing)
                excel().FailCall(ObjectKind::Range, XlDispid::Value, c.nth);
            try {
                LXExcelRange result = *ResizeResultRange(range, c.newRows, c.newColumns, record);
                COleVariant written(XlTextArg("result"));
                XlSetRangeValue(result, written);
            } catch (CException* e) {
                e->Delete();
                failed = true;
            }
            excel().ClearFaults();
        }
        EXPECT_EQ(failed, c.when == WhileKeeping || c.when == WhileResizing);
        if (c.when == WhileKeeping) {
            EXPECT_TRUE(journal.IsEmpty());
            EXPECT_TRUE(snapshot(around.c_str()) == before) << "the sheet changed before the failure";
        }
        if (c.when == WhileUndoing)
            excel().FailCall(ObjectKind::Range, XlDispid::Value, c.nth);
        journal.Undo(sheet);
        excel().ClearFaults();
        EXPECT_TRUE(journal.IsEmpty());
        const auto after = snapshot(around.c_str());
        ASSERT_EQ(after.size(), before.size());
        size_t differ = 0;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i] && ++differ <= 3)
                ADD_FAILURE() << "cell #" << i << ": " << after[i].substr(0, 40) << " was "
                              << before[i].substr(0, 40);
        EXPECT_EQ(differ, 0u);
    }
}

namespace {

// The temporary files this process has open, by descriptor.
std::vector<int> OpenTemporaryFiles()
{
    std::vector<int> out;
    for (int fd = 0; fd < 1024; ++fd) {
        char link[64], target[512];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = 0;
        if (std::strstr(target, "(deleted)") != nullptr)
            out.push_back(fd);
    }
    return out;
}

} // namespace

// The old cells of a large band go through a temporary file: a file that cannot be
// written fails the resizing before anything changes; one that reads back short fails
// the undo, which then reports it instead of putting back other values.
TEST_F(RangeResize, AKeptFileThatFailsIsReportedAndPutsBackNothingWrong)
{
    const int kRows = 600, kColumns = 256;
    auto fill = [&] {
        excel().NewWorkbook();
        sheet = *XlGetActiveSheet();
        SAFEARRAYBOUND bounds[2] = {{ULONG(kRows), 1}, {ULONG(kColumns), 1}};
        LXVariant cells;
        cells.vt = VT_ARRAY | VT_VARIANT;
        cells.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
        for (LONG row = 1; row <= kRows; ++row)
            for (LONG column = 1; column <= kColumns; ++column) {
                LONG index[2] = {row, column};
                VARIANT* slot = nullptr;
                SafeArrayPtrOfIndex(cells.parray, index, reinterpret_cast<void**>(&slot));
                if ((row + column) % 3 == 0) {
                    slot->vt = VT_R8;
                    slot->dblVal = row * 1000.0 + column;
                } else {
                    const std::string text = "cell " + std::to_string(row) + "/" + std::to_string(column);
                    slot->vt = VT_BSTR;
                    slot->bstrVal = SysAllocStringLen(nullptr, UINT(text.size()));
                    for (size_t i = 0; i < text.size(); ++i)
                        slot->bstrVal[i] = OLECHAR(text[i]);
                }
            }
        LXExcelRange filled = *XlSelectCellRange(1, 1, SHORT(kRows), SHORT(kColumns), sheet);
        XlSetRangeValue(filled, cells);
    };
    auto table = [&] { return excel().Table("A1:IV610"); };

    // Writes past a few kilobytes fail as on a full disk; or no file can be opened.
    auto failingFile = [&](int resource) {
        fill();
        const auto before = table();
        struct rlimit limit = {4096, 4096};
        if (resource == RLIMIT_NOFILE) {
            int free = 0;
            while (fcntl(free, F_GETFD) != -1)
                ++free;
            limit.rlim_cur = rlim_t(free);
        }
        std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(resource, &limit);
        LXExcelRange range = Range("A1:IV600");
        QueryPropertiesStruct record = Record(1, 1);
        LXResizeJournal journal;
        bool failed = false;
        {
            LXResizeRecording recording(journal);
            try {
                ResizeResultRange(range, 10, 10, record);
            } catch (CException* e) {
                e->Delete();
                failed = true;
            }
        }
        const bool unchanged = table() == before;
        std::fprintf(stderr, "failed=%d empty=%d unchanged=%d\n", failed, journal.IsEmpty(), unchanged);
        std::exit(failed && journal.IsEmpty() && unchanged ? 0 : 1);
    };
    EXPECT_EXIT(failingFile(RLIMIT_FSIZE), ::testing::ExitedWithCode(0), "failed=1 empty=1 unchanged=1");
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks need files of their own to open.
    EXPECT_EXIT(failingFile(RLIMIT_NOFILE), ::testing::ExitedWithCode(0), "failed=1 empty=1 unchanged=1");
#endif

    // The file cut short once the band was changed.
    fill();
    const auto before = table();
    const std::vector<int> earlier = OpenTemporaryFiles();
    LXExcelRange range = Range("A1:IV600");
    QueryPropertiesStruct record = Record(1, 1);
    LXResizeJournal journal;
    {
        LXResizeRecording recording(journal);
        LXExcelRange result = *ResizeResultRange(range, 10, 10, record);
        COleVariant written(XlTextArg("result"));
        XlSetRangeValue(result, written);
    }
    int cut = 0;
    for (int fd : OpenTemporaryFiles()) {
        if (std::find(earlier.begin(), earlier.end(), fd) != earlier.end())
            continue;
        struct stat st = {};
        ASSERT_EQ(fstat(fd, &st), 0);
        ASSERT_EQ(ftruncate(fd, st.st_size / 2), 0);
        ++cut;
    }
    ASSERT_EQ(cut, 1) << "one file keeps the band's cells";
    bool failed = false;
    try {
        journal.Undo(sheet);
    } catch (CException* e) {
        e->Delete();
        failed = true;
    }
    EXPECT_TRUE(failed) << "a file read back short must fail the undo";
    const auto after = table();
    size_t wrong = 0;
    for (size_t r = 0; r < after.size(); ++r)
        for (size_t c = 0; c < after[r].size(); ++c)
            if (!after[r][c].empty() && after[r][c] != "result" && after[r][c] != before[r][c])
                ++wrong;
    EXPECT_EQ(wrong, 0u) << "cells put back with values they never held";
}

// Every call the resizing, the writing of the result and the undo make to Excel fails
// in turn, as an Excel error and as a failed call: whichever fails, the undo (tried
// again without faults when it failed itself) gives back every cell of a large band.
TEST_F(RangeResize, OneFailedCallAroundALargeBandLosesNoCell)
{
#if defined(__SANITIZE_ADDRESS__)
    // Three minutes under the sanitizers; the large-band tests above fail the reads there.
    GTEST_SKIP() << "too slow under the sanitizers";
#endif
    using lx4::excel::Excel;
    auto snapshot = [&](const char* reference) {
        LXExcelRange range = Range(reference);
        LXVariant value;
        XlGetRangeValue(&value, range);
        LONG rows = 0, columns = 0;
        SafeArrayGetUBound(value.parray, 1, &rows);
        SafeArrayGetUBound(value.parray, 2, &columns);
        std::vector<std::string> out;
        for (LONG row = 1; row <= rows; ++row)
            for (LONG column = 1; column <= columns; ++column) {
                LONG index[2] = {row, column};
                VARIANT* cell = nullptr;
                SafeArrayPtrOfIndex(value.parray, index, reinterpret_cast<void**>(&cell));
                std::string text = std::to_string(cell->vt) + ":";
                if (cell->vt == VT_BSTR && cell->bstrVal != nullptr)
                    text.append(reinterpret_cast<const char*>(cell->bstrVal), SysStringLen(cell->bstrVal) * 2);
                else if (cell->vt == VT_R8 || cell->vt == VT_DATE)
                    text += std::to_string(cell->dblVal);
                else if (cell->vt == VT_BOOL)
                    text += std::to_string(cell->boolVal);
                else if (cell->vt == VT_ERROR)
                    text += std::to_string(cell->scode);
                out.push_back(std::move(text));
            }
        return out;
    };
    const int kRows = 280, kColumns = 256;
    auto fill = [&] {
        excel().NewWorkbook();
        sheet = *XlGetActiveSheet();
        SAFEARRAYBOUND bounds[2] = {{ULONG(kRows), 1}, {ULONG(kColumns), 1}};
        LXVariant cells;
        cells.vt = VT_ARRAY | VT_VARIANT;
        cells.parray = SafeArrayCreate(VT_VARIANT, 2, bounds);
        for (LONG row = 1; row <= kRows; ++row)
            for (LONG column = 1; column <= kColumns; ++column) {
                LONG index[2] = {row, column};
                VARIANT* slot = nullptr;
                SafeArrayPtrOfIndex(cells.parray, index, reinterpret_cast<void**>(&slot));
                switch ((row * 3 + column) % 6) {
                case 0: slot->vt = VT_R8; slot->dblVal = row + column / 1000.0; break;
                case 1: slot->vt = VT_BSTR; slot->bstrVal = SysAllocString(u""); break;
                case 2: slot->vt = VT_BOOL; slot->boolVal = VARIANT_TRUE; break;
                case 3: slot->vt = VT_ERROR; slot->scode = 2015; break;
                case 4: {
                    std::u16string text(size_t(row % 600), u'k');
                    text += u"\u00e9" + std::u16string(1, char16_t(u'a' + column % 26));
                    slot->vt = VT_BSTR;
                    slot->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
                    break;
                }
                default: break;
                }
            }
        LXExcelRange filled = *XlSelectCellRange(1, 1, SHORT(kRows), SHORT(kColumns), sheet);
        XlSetRangeValue(filled, cells);
    };
    struct Case {
        const char* name;
        const char* range;
        NB_Strategy rows, columns;
        unsigned short newRows, newColumns;
    } cases[] = {
        {"cleared", "A1:IV270", 1, 1, 10, 10},
        {"entire rows deleted", "B2:C270", 4, 1, 10, 2},
        {"taken over", "A1:B2", 1, 1, 270, 250},
    };
    const char* around = "A1:IV290";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&](long nth, Excel::Fault fault) {
            fill();
            LXExcelRange range = Range(c.range);
            QueryPropertiesStruct record = Record(c.rows, c.columns);
            LXResizeJournal journal;
            const long start = excel().CallCount();
            if (nth > 0)
                excel().FailAnyCall(nth, fault);
            {
                LXResizeRecording recording(journal);
                try {
                    LXExcelRange result = *ResizeResultRange(range, c.newRows, c.newColumns, record);
                    COleVariant written(XlTextArg("result"));
                    XlSetRangeValue(result, written);
                } catch (CException* e) {
                    e->Delete();
                }
            }
            try {
                journal.Undo(sheet);
            } catch (CException* e) {
                e->Delete();
                excel().ClearFaults();
                journal.Undo(sheet);
            }
            excel().ClearFaults();
            EXPECT_TRUE(journal.IsEmpty());
            return excel().CallCount() - start;
        };
        fill();
        const auto before = snapshot(around);
        const long calls = run(0, Excel::Fault::ExcelError);
        ASSERT_EQ(snapshot(around), before);
        // About a dozen calls of each, spread over all of them, to stay within CI's time.
        const long step = std::max(1L, calls / 12);
        std::printf("[ sweep    ] %s: %ld calls, every %ld failed\n", c.name, calls, step);
        for (Excel::Fault fault : {Excel::Fault::ExcelError, Excel::Fault::CallFailure})
            for (long n = fault == Excel::Fault::ExcelError ? 1 : 1 + step / 2; n <= calls; n += step) {
                run(n, fault);
                const auto after = snapshot(around);
                size_t differ = 0;
                for (size_t i = 0; i < after.size() && i < before.size(); ++i)
                    if (after[i] != before[i] && ++differ <= 2)
                        ADD_FAILURE() << "call " << n << " of " << calls << " (" << excel().FailedCall()
                                      << "): cell #" << i << " is " << after[i].substr(0, 30) << ", was "
                                      << before[i].substr(0, 30);
                ASSERT_EQ(after.size(), before.size());
                if (differ != 0)
                    return;
            }
    }
}
