// The typed column writers against the simulated Excel: typed cell values per column
// type, empty cells for null values, the 512-row blocks, the text rules and the result
// codes after an Excel error.
#include "lx4/query/ColumnWriters.h"

#include "lx4/excel/RangeOps.h"
#include "lx4/excel/Variants.h"
#include "lx4/excel/WorkbookOps.h"

#include "support/ExcelFixture.h"
#include "support/SheetFixture.h"

#include <excel/dispids.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using lx4::excel::ObjectKind;

namespace {

// A result column held in memory; a missing value reads as a failure (a null).
using Value = std::variant<long, unsigned long, double, MVDBTime, MVDBDate, MVDBDateTime, std::string>;

// Each getter goes through Get, which succeeds only when the stored alternative is exactly the
// type asked for. A writer that calls the wrong getter for a type code therefore sees a null, not
// a converted number, and its cell stays empty.
class MemoryColumn : public LXColumnValues {
public:
    MemoryColumn(int type, std::vector<std::optional<Value>> values)
        : m_type(type), m_values(std::move(values)) {}

    int GetDataType() override { return m_type; }
    MVBool GetLong(unsigned r, long& v) override { return Get(r, v); }
    MVBool GetUnsigned(unsigned r, unsigned long& v) override { return Get(r, v); }
    MVBool GetDouble(unsigned r, double& v) override { return Get(r, v); }
    MVBool GetTime(unsigned r, MVDBTime& v) override { return Get(r, v); }
    MVBool GetDate(unsigned r, MVDBDate& v) override { return Get(r, v); }
    MVBool GetDateTime(unsigned r, MVDBDateTime& v) override { return Get(r, v); }
    // The variant holds std::string, not MVString, so the text is fetched into a local first and
    // then converted. On a null, v keeps what it held before.
    MVBool GetText(unsigned r, MVString& v) override
    {
        std::string s;
        if (!Get(r, s))
            return FALSE;
        v = s;
        return TRUE;
    }

private:
    // The bounds check comes first, so a row past the end reads as a null instead of indexing
    // outside the vector. out is assigned only on success.
    template <typename T>
    MVBool Get(unsigned row, T& out)
    {
        if (row >= m_values.size() || !m_values[row])
            return FALSE;
        const T* value = std::get_if<T>(&*m_values[row]);
        if (value == nullptr)
            return FALSE;
        out = *value;
        return TRUE;
    }
    int m_type;
    std::vector<std::optional<Value>> m_values;
};

// The piece is repeated whole, so a multi-byte UTF-8 letter is never split: 300 times a two-byte
// letter gives 600 bytes but 300 characters.
std::string Repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Row r holds r + 1, so a column written from sheet row 1 has in each cell its own row number. The
// values must be long, because GetLong would read any other alternative as a null.
MemoryColumn Numbers(unsigned rows)
{
    std::vector<std::optional<Value>> values;
    for (unsigned r = 0; r < rows; ++r)
        values.push_back(Value(long(r + 1)));
    return MemoryColumn(LXColumnLong, values);
}

// The code 99 is expected to take the text path, just as 42 does in the typed test. The values are
// std::string, so only GetText succeeds on them.
MemoryColumn Texts(unsigned rows)
{
    std::vector<std::optional<Value>> values;
    for (unsigned r = 0; r < rows; ++r)
        values.push_back(Value("t" + std::to_string(r + 1)));
    return MemoryColumn(99, values);
}

// The same column handing out its texts as views, a few rows per read, into storage
// that each read writes over: a writer that kept a view past the next read would put
// another row's text.
class ViewColumn : public MemoryColumn {
public:
    ViewColumn(std::vector<std::optional<Value>> values, unsigned rowsPerRead)
        : MemoryColumn(99, std::move(values)), m_rowsPerRead(rowsPerRead) {}

    unsigned GetTextViews(unsigned first, unsigned count, std::string_view* values, bool* present) override
    {
        count = std::min(count, m_rowsPerRead);
        for (std::string& held : m_held)
            held.assign(held.size(), '#');
        m_held.assign(count, std::string());
        for (unsigned k = 0; k < count; ++k) {
            MVString text;
            present[k] = GetText(first + k, text);
            m_held[k] = present[k] ? text.str() : "stale";
            values[k] = m_held[k];
        }
        return count;
    }

private:
    unsigned m_rowsPerRead;
    std::vector<std::string> m_held;
};

}  // namespace

class ColumnWriters : public SheetFixture {
protected:
    // A member outlives TearDown, so without this release the holder would still refer to a range
    // after SheetFixture::TearDown has run.
    void TearDown() override
    {
        written.Release();
        SheetFixture::TearDown();
    }
    // The column index is an offset added to firstColumn: first column 2 with index 1 writes to
    // column C. rows is passed separately from the number of values the column holds.
    int Write(MemoryColumn& column, unsigned rows, SHORT firstRow = 1, SHORT firstColumn = 1,
              unsigned columnIndex = 0)
    {
        return LXWriteColumn(written, firstRow, firstColumn, columnIndex, rows, column, sheet);
    }
    // The cell's value as Excel holds it.
    double Number(const char* reference)
    {
        LXVariant value;
        XlGetRangeValue(&value, *XlGetRangeByReference(reference));
        if (V_VT(&value) == VT_DATE)
            return V_DATE(&value);
        // No number expected in these tests is -1, so a cell of another type cannot pass for a
        // match.
        return V_VT(&value) == VT_R8 ? V_R8(&value) : -1;
    }
    std::string WrittenAddress()
    {
        LXExcelRange range;
        range = written;
        return XlGetRangeAddress(range, XlConst::xlA1);
    }

    // LXWriteColumn fills this with the last block it put, and WrittenAddress reads it. Release it
    // between writes in one test, or an address left from an earlier write could pass for the new
    // one.
    LXExcelObject written;
};

TEST_F(ColumnWriters, EachTypeGivesItsTypedCellValue)
{
    struct Case {
        int type;
        Value value;
        int cellType;
        double number;      // the value Excel holds, for numbers and dates
        std::string text;   // the shown text, for texts
    };
    const std::vector<Case> cases = {
        {LXColumnLong, long(-42), VT_R8, -42, ""},
        {LXColumnUnsigned, 4000000000ul, VT_R8, 4000000000.0, ""},
        {LXColumnDouble, 2.5, VT_R8, 2.5, ""},
        {LXColumnTime, MVDBTime{13, 45, 30}, VT_DATE, (13 * 3600 + 45 * 60 + 30) / 86400.0, ""},
        {LXColumnDate, MVDBDate{1997, 6, 15}, VT_DATE, 35596, ""},
        {LXColumnDateTime, MVDBDateTime{1997, 6, 15, 18, 0, 0, 0}, VT_DATE, 35596.75, ""},
        {42, std::string("plain"), VT_BSTR, 0, "plain"},
        {42, std::string("=SUM(A1)"), VT_BSTR, 0, "=SUM(A1)"},
        {42, std::string("@home"), VT_BSTR, 0, "@home"},
        // Texts that typed input would read as something else stay texts.
        {42, std::string("00123"), VT_BSTR, 0, "00123"},
        {42, std::string("-5"), VT_BSTR, 0, "-5"},
        {42, std::string("TRUE"), VT_BSTR, 0, "TRUE"},
        {42, std::string("#N/A"), VT_BSTR, 0, "#N/A"},
        {42, std::string("'quoted"), VT_BSTR, 0, "'quoted"},
        {42, std::string(" 7 "), VT_BSTR, 0, " 7 "},
        {42, "9" + std::string(299, 'x'), VT_BSTR, 0, "9" + std::string(253, 'x')},
        {42, std::string(300, 'x'), VT_BSTR, 0, std::string(254, 'x')},
        {42, Repeat("\xc3\xa9", 300), VT_BSTR, 0, Repeat("\xc3\xa9", 254)},
    };
    SHORT column = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(column);
        MemoryColumn values(c.type, {c.value});
        ASSERT_EQ(Write(values, 1, 2, column), 0);
        LXExcelRange target = *XlGetCell(2, column, sheet);
        std::string a1 = XlGetRangeAddress(target, XlConst::xlA1);
        lx4::excel::CellInfo info = excel().Cell(a1);
        EXPECT_EQ(info.type, c.cellType);
        EXPECT_FALSE(info.formula);
        if (c.cellType == VT_BSTR)
            EXPECT_EQ(info.text, c.text);
        else
            EXPECT_NEAR(Number(a1.c_str()), c.number, 1e-9);
        ++column;
    }
}

TEST_F(ColumnWriters, NullValuesAndUnrepresentableDatesLeaveTheCellEmpty)
{
    std::vector<std::optional<Value>> values;
    for (int r = 0; r < 10; ++r)
        values.push_back(r == 6 ? std::nullopt : std::optional<Value>(long(r)));
    MemoryColumn numbers(LXColumnLong, values);
    // The old text proves that a null clears the cell rather than skipping it. Value index 6 lands
    // in A7 because the column starts at row 1.
    ASSERT_TRUE(excel().Type("A7", "old"));
    ASSERT_EQ(Write(numbers, 10), 0);
    EXPECT_EQ(excel().Cell("A7").type, VT_EMPTY);
    EXPECT_EQ(excel().Cell("A6").type, VT_R8);
    EXPECT_EQ(excel().Cell("A8").type, VT_R8);

    // February 1997 has 28 days, so the 30th cannot become a cell value. It is treated like a
    // null: the write still returns 0 and the next row is written.
    MemoryColumn dates(LXColumnDate, {Value(MVDBDate{1997, 2, 30}), Value(MVDBDate{1997, 2, 28})});
    ASSERT_EQ(Write(dates, 2, 1, 2), 0);
    EXPECT_EQ(excel().Cell("B1").type, VT_EMPTY);
    EXPECT_EQ(excel().Cell("B2").type, VT_DATE);
}

// Each block of a numeric or date column holds its own cells: a null or an impossible
// date leaves its cell empty in a block after one that had a value in that place, and a
// value fills a place a null held in the block before.
TEST_F(ColumnWriters, EveryBlockOfANumericColumnHoldsItsOwnCells)
{
    const unsigned rows = 1300;
    // Counted within the block, so that the nulls of one block fall where the block before
    // had values and the other way round.
    auto isNull = [](unsigned r) { return ((r / 512) % 2 == 1) == (r % 512 % 3 == 0); };
    std::vector<std::optional<Value>> numbers, dates;
    for (unsigned r = 0; r < rows; ++r) {
        numbers.push_back(isNull(r) ? std::nullopt : std::optional<Value>(double(r) + 0.5));
        // 30 February where the number column has a null.
        const unsigned char day = isNull(r) ? 30 : 1 + r % 28;
        dates.push_back(Value(MVDBDate{1997, 2, day}));
    }
    MemoryColumn numberColumn(LXColumnDouble, numbers);
    MemoryColumn dateColumn(LXColumnDate, dates);
    ASSERT_EQ(Write(numberColumn, rows, 1, 1), 0);
    ASSERT_EQ(Write(dateColumn, rows, 1, 2), 0);
    for (unsigned r = 0; r < rows; ++r) {
        SCOPED_TRACE(r);
        const std::string a = "A" + std::to_string(r + 1), b = "B" + std::to_string(r + 1);
        if (isNull(r)) {
            EXPECT_EQ(excel().Cell(a).type, VT_EMPTY);
            EXPECT_EQ(excel().Cell(b).type, VT_EMPTY);
        } else {
            EXPECT_EQ(excel().Cell(a).type, VT_R8);
            EXPECT_NEAR(Number(a.c_str()), double(r) + 0.5, 0);
            EXPECT_EQ(excel().Cell(b).type, VT_DATE);
            EXPECT_NEAR(Number(b.c_str()), 35462 + r % 28, 0);  // 1 February 1997 on
        }
    }
}

// Columns of every type, of lengths about a block's edges, with nulls, values of another
// type and impossible times and dates, each written over the one before in the same
// place: every cell holds its own row's value or is empty, whatever a block before it or
// the column before it held there.
TEST_F(ColumnWriters, ColumnsOfEveryTypeWrittenOverEachOtherHoldTheirOwnCells)
{
    std::mt19937 random(1706);
    const unsigned lengths[] = {1, 511, 512, 513, 1024, 1025, 1300};
    const int types[] = {LXColumnLong, LXColumnUnsigned, LXColumnDouble, LXColumnTime, LXColumnDate, 99};
    for (int round = 0; round < 14; ++round) {
        SCOPED_TRACE(round);
        const int type = types[random() % std::size(types)];
        const unsigned rows = lengths[random() % std::size(lengths)];
        std::vector<std::optional<Value>> values;
        // What each cell must hold afterwards: its type and its number or text.
        std::vector<std::pair<int, Value>> expected;
        for (unsigned r = 0; r < rows; ++r) {
            const unsigned pick = random() % 8;
            if (pick == 0) {
                values.push_back(std::nullopt);
                expected.push_back({VT_EMPTY, 0L});
                continue;
            }
            if (pick == 1) {  // a value of another type: its read fails
                values.push_back(type == LXColumnLong ? Value(0.5) : Value(7L));
                expected.push_back({VT_EMPTY, 0L});
                continue;
            }
            const bool impossible = pick == 2;
            switch (type) {
            case LXColumnLong:
                values.push_back(Value(long(random()) - 2147483647L));
                expected.push_back({VT_R8, double(std::get<long>(*values.back()))});
                break;
            case LXColumnUnsigned:
                values.push_back(Value((unsigned long)random()));
                expected.push_back({VT_R8, double(std::get<unsigned long>(*values.back()))});
                break;
            case LXColumnDouble:
                values.push_back(Value(double(random()) / 7));
                expected.push_back({VT_R8, std::get<double>(*values.back())});
                break;
            case LXColumnTime: {
                const unsigned short hour = impossible ? 24 : (unsigned short)(r % 24);
                values.push_back(Value(MVDBTime{hour, (unsigned short)(r % 60), 30}));
                expected.push_back({impossible ? VT_EMPTY : VT_DATE, ((hour * 60.0 + r % 60) * 60 + 30) / 86400});
                break;
            }
            case LXColumnDate: {
                const unsigned short day = impossible ? 30 : (unsigned short)(1 + r % 28);
                values.push_back(Value(MVDBDate{1997, 2, day}));
                expected.push_back({impossible ? VT_EMPTY : VT_DATE, 35462.0 + (day - 1)});
                break;
            }
            default:
                values.push_back(Value("r" + std::to_string(random() % 1000) + std::string(r % 30, 'x')));
                expected.push_back({VT_BSTR, *values.back()});
                break;
            }
        }
        MemoryColumn column(type, values);
        ASSERT_EQ(Write(column, rows, 2, 3), 0);
        for (unsigned r = 0; r < rows; ++r) {
            const std::string at = "C" + std::to_string(r + 2);
            const lx4::excel::CellInfo cell = excel().Cell(at);
            ASSERT_EQ(cell.type, expected[r].first) << at;
            if (cell.type == VT_BSTR)
                ASSERT_EQ(cell.text, std::get<std::string>(expected[r].second)) << at;
            else if (cell.type != VT_EMPTY)
                ASSERT_NEAR(Number(at.c_str()), std::get<double>(expected[r].second), 1e-9) << at;
        }
    }
}

TEST_F(ColumnWriters, RowsGoInBlocksOf512)
{
    // Failing the second Value put shows where the first block ended.
    struct Case {
        unsigned rows;
        int result;
        const char* lastWritten;  // the last cell holding a value
        const char* address;      // the cells handed back
    };
    // 512 rows fit in one put, so the fault never fires and the result is 0. With 513 or 1025 rows
    // the second put fails, the writer stops with 11, and the holder keeps the first block.
    const Case cases[] = {
        {512, 0, "A512", "$A$1:$A$512"},
        {513, 11, "A512", "$A$1:$A$512"},
        {1025, 11, "A512", "$A$1:$A$512"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // Values left by the previous case would hide a missing write or fail the check for an
        // empty cell after the block.
        XlClearRange(*XlGetRangeByReference("A1:A2000"));
        written.Release();
        MemoryColumn numbers = Numbers(c.rows);
        excel().FailCall(ObjectKind::Range, XlDispid::Value, 2);
        EXPECT_EQ(Write(numbers, c.rows), c.result);
        // The 512-row case leaves the fault unused, and it would otherwise hit a later Value call.
        excel().ClearFaults();
        EXPECT_EQ(excel().Cell(c.lastWritten).type, VT_R8);
        // Adding 1 to the pointer skips the column letter: "A512" becomes "512", then 513, then
        // "A513".
        std::string next = "A" + std::to_string(std::stoi(c.lastWritten + 1) + 1);
        EXPECT_EQ(excel().Cell(next).type, VT_EMPTY);
        EXPECT_EQ(WrittenAddress(), c.address);
    }

    // Without a fault, the holder gets the last block: 488 rows after 512.
    MemoryColumn thousand = Numbers(1000);
    // The first block covers rows 3 to 514, so the second starts at 3 + 512 = 515 and ends at 3 +
    // 999 = 1002.
    ASSERT_EQ(Write(thousand, 1000, 3, 2, 1), 0);
    EXPECT_EQ(WrittenAddress(), "$C$515:$C$1002");
    EXPECT_NEAR(Number("C1002"), 1000, 0);
}

TEST_F(ColumnWriters, NoRowsWritesNothing)
{
    MemoryColumn numbers = Numbers(0);
    // A put of even an empty block would meet this fault, so the result 0 shows that none was
    // tried.
    excel().FailCall(ObjectKind::Range, XlDispid::Value, 1);
    EXPECT_EQ(Write(numbers, 0), 0);
    excel().ClearFaults();
    EXPECT_TRUE(written.IsEmpty());
}

TEST_F(ColumnWriters, TextColumnGoesOnAfterARefusedBlockAndReportsIt)
{
    MemoryColumn texts = Texts(513);
    excel().FailCall(ObjectKind::Range, XlDispid::Value, 1);
    EXPECT_EQ(Write(texts, 513), 11);
    excel().ClearFaults();
    EXPECT_EQ(excel().Cell("A1").type, VT_EMPTY);
    EXPECT_EQ(excel().Cell("A513").text, "t513");
    EXPECT_EQ(WrittenAddress(), "$A$513");
}

TEST_F(ColumnWriters, EveryBlockOfATextColumnHoldsItsOwnTexts)
{
    // Texts of each row's kind change from block to block: long after short, short
    // after long, nulls and wide characters, texts that need an apostrophe.
    auto textOf = [](unsigned row) -> std::optional<std::string> {
        const unsigned block = row / 512;
        switch ((row + block) % 6) {
        case 0: return std::nullopt;
        case 1: return "r" + std::to_string(row);
        case 2: return std::string(40 + row % 7, 'a' + char(block));
        case 3: return "\xc3\xa9t\xc3\xa9 " + std::to_string(row);
        case 4: return std::to_string(row);
        default: return std::string();
        }
    };
    const unsigned rows = 1300;
    std::vector<std::optional<Value>> values;
    for (unsigned r = 0; r < rows; ++r) {
        std::optional<std::string> text = textOf(r);
        values.push_back(text ? std::optional<Value>(Value(*text)) : std::nullopt);
    }
    MemoryColumn texts(99, values);
    ASSERT_EQ(Write(texts, rows), 0);
    for (unsigned r = 0; r < rows; ++r) {
        SCOPED_TRACE(r);
        const lx4::excel::CellInfo info = excel().Cell("A" + std::to_string(r + 1));
        std::optional<std::string> text = textOf(r);
        if (!text || text->empty()) {
            EXPECT_EQ(info.type, VT_EMPTY);
        } else {
            EXPECT_EQ(info.type, VT_BSTR);
            EXPECT_EQ(info.text, *text);
        }
    }
}

TEST_F(ColumnWriters, TextsOfOneLengthBlockAfterBlockAreEachWrittenWhole)
{
    // Each block's text of a row takes the string the block before left there, of as
    // many characters or fewer: wide characters after plain ones and back, and a text
    // taking an apostrophe in a string of one more character.
    const std::vector<std::string> blocks = {
        "\xc3\xa9" "bcde", "abcde", "fghij", "\xc3\xa9\xc3\xa9x", "12", "Jan", "x\xe2\x82\xac",
    };
    const unsigned rows = unsigned(blocks.size()) * 512;
    auto textOf = [&](unsigned row) { return blocks[row / 512] + (row % 3 == 0 ? "" : std::to_string(row % 3)); };
    std::vector<std::optional<Value>> values;
    for (unsigned r = 0; r < rows; ++r)
        values.push_back(Value(textOf(r)));
    MemoryColumn texts(99, values);
    ASSERT_EQ(Write(texts, rows), 0);
    for (unsigned r = 0; r < rows; ++r) {
        SCOPED_TRACE(r);
        const lx4::excel::CellInfo info = excel().Cell("A" + std::to_string(r + 1));
        EXPECT_EQ(info.type, VT_BSTR);
        EXPECT_EQ(info.text, textOf(r));
    }
}

TEST_F(ColumnWriters, ATextWithANullKeepsWhatComesBeforeItAsText)
{
    // A cell takes a text up to its first null; what it takes must stay a text.
    struct Case {
        std::string value;
        std::string text;  // the text the cell shows
    };
    const Case cases[] = {
        {std::string("TRUE\0x", 6), "TRUE"},
        {std::string("false\0", 6), "false"},
        {std::string("#N/A\0!", 6), "#N/A"},
        {std::string("12\0ab", 5), "12"},
        {std::string("Jan\0", 4), "Jan"},
        {std::string("ab\0TRUE", 7), "ab"},
    };
    SHORT column = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(column);
        MemoryColumn values(99, {Value(c.value)});
        ASSERT_EQ(Write(values, 1, 1, column), 0);
        lx4::excel::CellInfo info = excel().Cell(XlGetRangeAddress(*XlGetCell(1, column, sheet), XlConst::xlA1));
        EXPECT_EQ(info.type, VT_BSTR);
        EXPECT_EQ(info.text, c.text);
        // A header title goes the same way.
        MVString title = LXCellText(MVString(c.value));
        EXPECT_EQ(std::string(title.GetBuffer()), (c.text == "ab" ? "" : "'") + c.text);
        ++column;
    }
}

// A text the sheet would read as a number, a date, a formula, a truth value or an error
// takes an apostrophe and stays the text it is; an ordinary text, in any script, goes as
// it is.
TEST_F(ColumnWriters, TextsTheSheetWouldReadAsOtherValuesStayTexts)
{
    struct Case {
        std::string value;
        bool quoted;
    };
    const Case cases[] = {
        {"Jan 5", true},       {"march-97", true},   {"MAY", true},          {"Maybe", true},
        {"deC", true},         {"Ma", false},        {"Mab", false},         {"Juli", true},
        {"TRUE", true},        {"false", true},      {"True1", false},       {"Fals", false},
        {"42", true},          {"9x", true},         {"+1", true},           {"-x", true},
        {".5", true},          {",5", true},         {"$5", true},           {"(3)", true},
        {"#N/A", true},        {"=A1", true},        {"@x", true},           {" lead", true},
        {"\tab", true},       {"'quoted", true},    {"plain", false},       {"Zebra", false},
        {"zulu", false},       {"[x]", false},       {"_x", false},          {"~1", false},
        {"\xc3\xa9t\xc3\xa9", false}, {"\xc3\x84rger", false}, {"\xe2\x82\xac" "5", false}, {"J\xc3\xa1n", false},
        {"Ja\xc3\xb1", false},
    };
    SHORT column = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        MemoryColumn values(99, {Value(c.value)});
        ASSERT_EQ(Write(values, 1, 1, column), 0);
        lx4::excel::CellInfo info = excel().Cell(XlGetRangeAddress(*XlGetCell(1, column, sheet), XlConst::xlA1));
        EXPECT_EQ(info.type, VT_BSTR);
        EXPECT_EQ(info.text, c.value);
        MVString title = LXCellText(MVString(c.value));
        EXPECT_EQ(std::string(title.GetBuffer()), (c.quoted ? "'" : "") + c.value);
        ++column;
    }
}

// Every byte is told a letter or a digit as the C library tells it in the locale the
// program runs in (it never sets another): alone, and in each of the three places of a
// month's name, where only the ASCII letters of a month make a date of it.
TEST(CellText, EveryByteIsToldALetterOrADigitAsTheLibraryTellsIt)
{
    auto quoted = [](const std::string& text) { return std::string(LXCellText(MVString(text)).GetBuffer()) == "'" + text; };
    const std::string leads = "=@'#+-.,$( \t";
    auto isMonth = [](std::string word) {
        for (char& c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return std::strstr("jan feb mar apr may jun jul aug sep oct nov dec", word.c_str()) != nullptr && word.find(' ') == std::string::npos;
    };
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(b);
        const char c = static_cast<char>(b);
        const bool digit = std::isdigit(b) != 0, lead = leads.find(c) != std::string::npos;
        EXPECT_EQ(quoted(std::string(1, c)), digit || lead);
        for (int at = 0; at < 3; ++at) {
            std::string word = "Jun";
            word[static_cast<size_t>(at)] = c;
            EXPECT_EQ(quoted(word + " 5"), (at == 0 && (digit || lead)) || (std::isalpha(b) && isMonth(word))) << word;
        }
    }
}

// Texts read as views put the cells the same texts read as strings put: nulls in them,
// empty texts, null cells, texts needing an apostrophe and wide ones, with reads that
// end inside a block, at its end or on its last row.
TEST_F(ColumnWriters, TextsReadAsViewsPutTheCellsTextsReadAsStringsPut)
{
    const unsigned rows = 1100;
    std::vector<std::optional<Value>> values;
    for (unsigned r = 0; r < rows; ++r) {
        switch (r % 7) {
        case 0: values.push_back(std::nullopt); break;
        case 1: values.push_back(Value(std::string("ab\0c", 4) + std::to_string(r))); break;
        case 2: values.push_back(Value(std::string())); break;
        case 3: values.push_back(Value(std::to_string(r))); break;
        case 4: values.push_back(Value("\xc3\xa9t\xc3\xa9 " + std::to_string(r))); break;
        case 5: values.push_back(Value(std::string(r % 300, 'x'))); break;
        default: values.push_back(Value(std::string("TRUE"))); break;
        }
    }
    MemoryColumn strings(99, values);
    ASSERT_EQ(Write(strings, rows), 0);
    SHORT column = 2;
    for (unsigned rowsPerRead : {1u, 7u, 511u, 512u}) {
        SCOPED_TRACE(rowsPerRead);
        ViewColumn views(values, rowsPerRead);
        ASSERT_EQ(Write(views, rows, 1, column), 0);
        for (unsigned r = 0; r < rows; ++r) {
            const lx4::excel::CellInfo want = excel().Cell("A" + std::to_string(r + 1));
            const lx4::excel::CellInfo got =
                excel().Cell(XlGetRangeAddress(*XlGetCell(SHORT(r + 1), column, sheet), XlConst::xlA1));
            ASSERT_EQ(got.type, want.type) << r;
            ASSERT_EQ(got.text, want.text) << r;
        }
        ++column;
    }
}

// One refused put at a time while texts are read as views: the column says so, the
// refused block stays empty and every other block holds its own texts.
TEST_F(ColumnWriters, ARefusedBlockOfTextsReadAsViewsLosesNoOtherBlock)
{
    const unsigned rows = 1300;
    std::vector<std::optional<Value>> values;
    for (unsigned r = 0; r < rows; ++r)
        values.push_back(r % 9 == 4 ? std::nullopt : std::optional<Value>(Value("v" + std::to_string(r))));
    for (int refused : {1, 2, 3}) {
        SCOPED_TRACE(refused);
        const SHORT column = SHORT(refused);
        ViewColumn views(values, 100);
        excel().FailCall(ObjectKind::Range, XlDispid::Value, refused);
        EXPECT_EQ(Write(views, rows, 1, column), 11);
        excel().ClearFaults();
        for (unsigned r = 0; r < rows; ++r) {
            const lx4::excel::CellInfo got =
                excel().Cell(XlGetRangeAddress(*XlGetCell(SHORT(r + 1), column, sheet), XlConst::xlA1));
            const bool shown = int(r / 512) + 1 != refused && r % 9 != 4;
            ASSERT_EQ(got.type, shown ? VT_BSTR : VT_EMPTY) << r;
            if (shown)
                ASSERT_EQ(got.text, "v" + std::to_string(r)) << r;
        }
    }
}

TEST_F(ColumnWriters, ALongTextWithStrayBytesIsCutTo254Characters)
{
    // A byte that is no part of a character shows as one replacement character; the cut
    // counts it as one.
    const std::string replacement = "\xef\xbf\xbd";
    struct Case {
        std::string value;
        std::string text;  // the text the cell shows
    };
    const Case cases[] = {
        {std::string(254, 'x') + "\xb0\xb0\xb0", std::string(254, 'x')},
        {std::string(252, 'x') + "\xb0\xb0\xb0", std::string(252, 'x') + replacement + replacement},
        {std::string(300, '\x80'), Repeat(replacement, 254)},
        {"a" + std::string(300, '\xb5'), "a" + Repeat(replacement, 253)},
        {Repeat("\xe9t", 200), Repeat(replacement + "t", 127)},
        {Repeat("\xc3\xa9", 300), Repeat("\xc3\xa9", 254)},
    };
    SHORT column = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(column);
        MemoryColumn values(99, {Value(c.value)});
        ASSERT_EQ(Write(values, 1, 1, column), 0);
        lx4::excel::CellInfo info = excel().Cell(XlGetRangeAddress(*XlGetCell(1, column, sheet), XlConst::xlA1));
        EXPECT_EQ(info.type, VT_BSTR);
        EXPECT_EQ(info.text, c.text);
        ++column;
    }
}
