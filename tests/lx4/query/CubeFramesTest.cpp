// Cube frames: a one-cube result written straight from the data provider's frame, a
// result of several cubes projected and selected per cube, the column headers and
// counts, the temporary frames removed, and the writers over frame columns into a
// worksheet.
#include "QueryFixture.h"

#include "lx4/excel/RangeOps.h"
#include "lx4/excel/WorkbookOps.h"

#include "support/ExcelFixture.h"

#include <string>
#include <vector>

using namespace querytest;

namespace {

// The tests compare the whole list, so a temporary frame left behind fails them just as a missing
// frame does. GetNext returns the current name and moves pos on, which ends the loop at null.
std::vector<std::string> FrameNames(MVLDB* ldb)
{
    MVListMVString names;
    ldb->GetFrameNames(names);
    std::vector<std::string> out;
    for (MVPosition pos = names.GetHeadPosition(); pos != nullptr;)
        out.push_back(names.GetNext(pos).str());
    return out;
}

// The headers belong to the cube prepared last, so call this after PrepareCube and before
// preparing another one.
std::vector<std::string> Headers(LXQuery& q)
{
    std::vector<std::string> out;
    for (int i = 0; i < q.GetColumnHeaders().GetSize(); ++i)
        out.push_back(q.GetColumnHeaders().GetAt(i).str());
    return out;
}

std::string Text(MVFrame* frame, long column, unsigned long row)
{
    MVString text;
    frame->GetColumn(column)->GetString(row, text);
    return text.str();
}

}  // namespace

TEST_F(QueryTest, OneCubeIsWrittenFromTheProvidersFrame)
{
    Script& s = TheScript();
    // Both columns carry the same cube number, 1, so the result has a single cube and needs no
    // projection.
    s.columns = {{"C1", "Region", 1}, {"C2", "Revenue", 1, MVLDB_DOUBLE}};
    s.rows = {{MVLDBValue::Text("North"), MVLDBValue::Double(1)},
              {MVLDBValue::Text("South"), MVLDBValue::Double(2)}};
    LXQuery* q = CreateQuery("Shop", "One cube");
    ASSERT_EQ(q->Refresh(), 0);
    EXPECT_EQ(q->GetNumberOfCubes(), 1);

    ASSERT_EQ(q->PrepareCube(0), 0);
    ASSERT_NE(q->GetCurrentFrame(), nullptr);
    // The current frame is the provider's own and not a copy; the list of frame names below
    // confirms that no second frame was made.
    EXPECT_EQ(q->GetCurrentFrame()->GetName(), "DP1");
    EXPECT_EQ(q->GetRowCount(), 2u);
    EXPECT_EQ(q->GetColumnCount(), 2u);
    EXPECT_EQ(Headers(*q), (std::vector<std::string>{"Region", "Revenue"}));
    EXPECT_EQ(FrameNames(q->GetResultDatabase()), (std::vector<std::string>{"DP1"}));
}

TEST_F(QueryTest, SeveralCubesAreProjectedAndSelected)
{
    Script& s = TheScript();
    s.frame = "F";
    s.cubes = 2;
    // The third member assigns a column to a cube: Region and City belong to 5, Year to 7. These
    // numbers appear in the frame names, while PrepareCube takes the cube's position, 0 or 1.
    s.columns = {{"A", "Region", 5}, {"B", "City", 5}, {"C", "Year", 7}};
    const MVLDBValue none = MVLDBValue::Null();
    // Each row belongs to one cube and is null in the other cube's columns. Selection must drop
    // those rows: cube 5 keeps the first and third, cube 7 the second, fourth and fifth. That
    // gives the counts 2 and 3, and makes 1997 the first value of the second cube although it
    // stands in the second source row.
    s.rows = {{MVLDBValue::Text("North"), MVLDBValue::Text("Oslo"), none},
              {none, none, MVLDBValue::Text("1997")},
              {MVLDBValue::Text("South"), MVLDBValue::Text("Rome"), none},
              {none, none, MVLDBValue::Text("1998")},
              {none, none, MVLDBValue::Text("1999")}};
    LXQuery* q = CreateQuery("Shop", "Two cubes");
    ASSERT_EQ(q->Refresh(), 0);
    MVLDB* ldb = q->GetResultDatabase();

    // The expected name is built from the source frame and the cube number: F and 5 give
    // __SF.Cube5.
    struct Case {
        unsigned index;
        std::string frame;
        std::vector<std::string> headers;
        unsigned rows;
        std::string firstValue;
    } cases[] = {
        {0, "__SF.Cube5", {"Region", "City"}, 2, "North"},
        {1, "__SF.Cube7", {"Year"}, 3, "1997"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        ASSERT_EQ(q->PrepareCube(c.index), 0);
        MVFrame* frame = q->GetCurrentFrame();
        ASSERT_NE(frame, nullptr);
        // The name is kept in its own string because the delete below needs it. The frame pointer
        // must not be used after that delete.
        MVString name = frame->GetName();
        EXPECT_EQ(name, c.frame.c_str());
        EXPECT_EQ(Headers(*q), c.headers);
        EXPECT_EQ(q->GetColumnCount(), c.headers.size());
        EXPECT_EQ(q->GetRowCount(), c.rows);
        EXPECT_EQ(Text(frame, 0, 0), c.firstValue);
        // The projection never outlives its creation.
        EXPECT_EQ(FrameNames(ldb), (std::vector<std::string>{"F", c.frame}));
        // Deleting the frame in each pass brings the database back to F alone, so the next pass
        // can expect exactly F and its own frame.
        EXPECT_TRUE(bool(q->DeleteCubeFrame(ldb, name)));
        EXPECT_EQ(FrameNames(ldb), (std::vector<std::string>{"F"}));
    }
    // The counts are indexed by cube position and still cover both cubes after their frames are
    // gone: two for Region and City, one for Year.
    ASSERT_EQ(q->GetCubeColumnCounts().GetSize(), 2);
    EXPECT_EQ(q->GetCubeColumnCounts().GetAt(0), 2u);
    EXPECT_EQ(q->GetCubeColumnCounts().GetAt(1), 1u);
    // An index past the cubes makes no frame.
    EXPECT_EQ(q->PrepareCube(2), 520);
}

TEST_F(QueryTest, CubeFramesWithoutProviderOrColumns)
{
    // A query without a provider reports -1 cubes, which keeps it apart from a count of zero.
    LXQuery bare(client, nullptr);
    EXPECT_EQ(bare.GetNumberOfCubes(), -1);
    MVString name("anything");
    // With no database there is nothing to delete, and that counts as success, so cleaning up
    // needs no check beforehand.
    EXPECT_TRUE(bool(bare.DeleteCubeFrame(nullptr, name)));
    EXPECT_EQ(bare.PrepareCube(0), 520);

    // A provider with no column cannot name its frame.
    LXQuery* q = CreateQuery("Shop", "No columns");
    MVFrame* frame = nullptr;
    // CreateCubeFrame reports the failure as false with no frame; PrepareCube returns 520 for the
    // same state, the code it also gives for an index past the cubes.
    EXPECT_FALSE(bool(q->CreateCubeFrame(q->GetResultDatabase(), 0, frame)));
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(q->PrepareCube(0), 520);
}

// Builds the result database and frame by hand, so the column writers run without a provider or a
// refresh. The query is created with null arguments and serves only to carry the sheet and
// WriteColumn.
class FrameColumnWriters : public ExcelFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
        ldb = MVLDB::Create();
        ASSERT_NE(ldb, nullptr);
        ASSERT_TRUE(bool(ldb->CreateFrame(MVFrameDescription("DP1"), frame)));
        query = new LXQuery(nullptr, nullptr);
        // WriteColumn takes no sheet argument, so the target has to be set on the query before the
        // first write.
        query->m_sheet = *XlGetActiveSheet();
    }
    void TearDown() override
    {
        // The holder and the query, which carries the sheet, must let go of Excel before
        // ExcelFixture::TearDown. The frame was made by the database and is not deleted
        // separately.
        written.Release();
        delete query;
        delete ldb;
        ExcelFixture::TearDown();
    }
    // The null defaults matter when SetUp stops at a failed assertion: TearDown still runs, and
    // deleting a null pointer does nothing.
    MVLDB* ldb = nullptr;
    MVFrame* frame = nullptr;
    LXQuery* query = nullptr;
    LXExcelObject written;
};

TEST_F(FrameColumnWriters, EachFrameColumnTypeReachesTheSheetTyped)
{
    // The order must match the values in the row below and the cells C2 to I2 in the checks, since
    // all three are paired by position.
    const long types[] = {MVLDB_LONG, MVLDB_ULONG, MVLDB_DOUBLE, MVLDB_TIME, MVLDB_DATE, MVLDB_DATETIME, MVLDB_TEXT};
    for (long type : types)
        ASSERT_NE(frame->AddColumn(MVString("c") + MVString::FromLong(type), type), nullptr);
    MVLDBRow row = {MVLDBValue::Long(-3), MVLDBValue::ULong(3000000000ul), MVLDBValue::Double(0.25),
                    MVLDBValue::Time({6, 0, 0}), MVLDBValue::Date({1997, 6, 15}),
                    MVLDBValue::DateTime({1997, 6, 15, 12, 0, 0, 0}), MVLDBValue::Text("=1+1")};
    // Seven default values make a row of nulls, one for each column; it must leave row 3 empty.
    MVLDBRow nulls(7);
    ASSERT_TRUE(bool(frame->AppendRows({row, nulls})));

    // First column 3 plus index 0 to 6 gives columns C to I, and two rows from row 2 give rows 2
    // and 3. Each call replaces the holder's range, so it ends on column I.
    for (long c = 0; c < 7; ++c)
        ASSERT_EQ(query->WriteColumn(written, 2, 3, unsigned(c), 2, frame->GetColumn(c)), 0);
    const std::vector<std::pair<const char*, int>> typed = {
        {"C2", VT_R8}, {"D2", VT_R8}, {"E2", VT_R8}, {"F2", VT_DATE},
        {"G2", VT_DATE}, {"H2", VT_DATE}, {"I2", VT_BSTR}};
    for (const auto& [cell, type] : typed) {
        SCOPED_TRACE(cell);
        EXPECT_EQ(excel().Cell(cell).type, type);
        // Taking only the first character works because the columns have one-letter names: "C2"
        // gives "C3".
        std::string below = std::string(1, cell[0]) + "3";
        EXPECT_EQ(excel().Cell(below).type, VT_EMPTY);
    }
    EXPECT_EQ(excel().Cell("C2").text, "-3");
    EXPECT_EQ(excel().Cell("I2").text, "=1+1");
    EXPECT_FALSE(excel().Cell("I2").formula);
    LXExcelRange range;
    range = written;
    // The range handed back includes the row that was written as null, not just the cells with a
    // value.
    EXPECT_EQ(XlGetRangeAddress(range, XlConst::xlA1), std::string("$I$2:$I$3"));
    range.Release();
}
