// Formula frames: a projection of some columns of a frame and a selection of the
// rows in which a column is not empty, as a result of several cubes is split.
#include <cellar/MVLDB.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct LDBDeleter {
    void operator()(MVLDB* p) const { delete p; }
};

MVLDBValue T(const char* s) { return MVLDBValue::Text(MVString(s)); }
MVLDBValue L(long v) { return MVLDBValue::Long(v); }
const MVLDBValue N = MVLDBValue::Null();

class FormulaTest : public ::testing::Test {
protected:
    // Frame F of two cubes: A and B (cube 5) filled in the first rows, C (cube 7) in
    // the last ones, as a data provider fills a result of two cubes.
    void SetUp() override
    {
        ldb.reset(MVLDB::Create());
        MVFrame* f = nullptr;
        ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("F")), f));
        f->AddColumn(MVString("A"), MVLDB_TEXT);
        f->AddColumn(MVString("B"), MVLDB_LONG);
        f->AddColumn(MVString("C"), MVLDB_TEXT);
        ASSERT_TRUE(f->AppendRows({{T("a1"), L(1), N}, {T("a2"), N, N}, {N, L(3), N}, {N, N, T("c1")}, {N, N, T("")},
                                   {N, N, T("c2")}}));
    }

    // Builds the cube frame as the add-in does: projection, selection on the first
    // projected column, projection deleted. The selection frame, or null.
    MVFrame* Cube(const std::string& name, const std::string& projection)
    {
        MVFrame* p = nullptr;
        if (!ldb->CreateFrame(MVFrameDescription(MVString(("__P" + name).c_str())), p))
            return nullptr;
        p->AddColumn(MVString("__Formula"))->SetFormula(MVString(projection.c_str()));
        if (!p->Evaluate())
            return nullptr;
        std::string first = p->GetColumn(0L)->GetName().str();
        MVFrame* s = nullptr;
        ldb->CreateFrame(MVFrameDescription(MVString(("__S" + name).c_str())), s);
        std::string pname = "__P" + name;
        s->AddColumn(MVString("__Formula"))
            ->SetFormula(MVString(("SELECTION_NOT_EMPTY(" + pname + "," + pname + "/" + first + ")").c_str()));
        if (!s->Evaluate())
            return nullptr;
        EXPECT_TRUE(ldb->DeleteFrame(MVString(pname.c_str())));
        return s;
    }

    std::vector<std::string> Names(MVFrame* f)
    {
        std::vector<std::string> out;
        for (long c = 0; c < f->GetColumnCount(); ++c)
            out.push_back(f->GetColumn(c)->GetName().str());
        return out;
    }

    std::vector<std::string> Texts(MVFrame* f, long column)
    {
        std::vector<std::string> out;
        for (unsigned long r = 0; r < f->GetRowCount(); ++r) {
            MVString s;
            out.push_back(f->GetColumn(column)->GetString(r, s) ? s.str() : "<null>");
        }
        return out;
    }

    std::unique_ptr<MVLDB, LDBDeleter> ldb;
};

TEST_F(FormulaTest, EachCubeKeepsItsColumnsAndItsRows)
{
    MVFrame* first = Cube("F.Cube5", "PROJECTION(F,F/A,F/B)");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName().str(), "__SF.Cube5");
    // The derived columns come before the formula column, with their types.
    EXPECT_EQ(Names(first), (std::vector<std::string>{"A", "B", "__Formula"}));
    EXPECT_EQ(first->GetColumn(1L)->GetDataType(), MVLDB_LONG);
    // Rows where A is empty are dropped, even when B holds a value.
    EXPECT_EQ(Texts(first, 0), (std::vector<std::string>{"a1", "a2"}));
    long b = 0;
    EXPECT_TRUE(first->GetColumn(1L)->GetLong(0, b));
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(first->GetColumn(1L)->GetLong(1, b));

    MVFrame* second = Cube("F.Cube7", "PROJECTION(F,F/C)");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Names(second), (std::vector<std::string>{"C", "__Formula"}));
    EXPECT_EQ(Texts(second, 0), (std::vector<std::string>{"c1", "c2"})) << "empty text counts as empty";

    // Only the source and the selection frames remain; the source is untouched.
    MVListMVString names;
    ldb->GetFrameNames(names);
    EXPECT_EQ(names.GetCount(), 3);
    EXPECT_FALSE(ldb->HasFrame(MVString("__PF.Cube5")));
    MVFrame* f = nullptr;
    ASSERT_TRUE(ldb->OpenFrame(MVString("F"), f));
    EXPECT_EQ(f->GetRowCount(), 6u);
    EXPECT_TRUE(ldb->DeleteFrame(MVString("__SF.Cube5")));
}

TEST_F(FormulaTest, DerivedFramesSurviveSaveAndOpen)
{
    ASSERT_NE(Cube("F.Cube5", "PROJECTION(F,F/A,F/B)"), nullptr);
    MVMemory image;
    ASSERT_TRUE(ldb->Save(image));
    std::unique_ptr<MVLDB, LDBDeleter> back(MVLDB::Open(image));
    ASSERT_NE(back, nullptr);
    MVFrame* s = nullptr;
    ASSERT_TRUE(back->OpenFrame(MVString("__SF.Cube5"), s));
    EXPECT_EQ(Names(s), (std::vector<std::string>{"A", "B", "__Formula"}));
    EXPECT_EQ(Texts(s, 0), (std::vector<std::string>{"a1", "a2"}));
}

TEST_F(FormulaTest, FormulasThatCannotBeEvaluatedChangeNothing)
{
    const char* bad[] = {
        "PROJECTION(G,G/A)",          // no such frame
        "PROJECTION(F,F/Z)",          // no such column
        "PROJECTION(F,X/A)",          // reference into another frame
        "PROJECTION(F,F/A,F/A)",      // the same column twice
        "PROJECTION(F)",              // nothing to project
        "SUM(F,F/A)",                 // unknown function
        "SELECTION_NOT_EMPTY(F,F/A,F/B)",
        "PROJECTION(F,F/A",           // unbalanced
        "PROJECTION(F,(F/A))",
        "PROJECTION(P,P/A)",          // itself
    };
    for (const char* formula : bad) {
        SCOPED_TRACE(formula);
        ldb->DeleteFrame(MVString("P"));
        MVFrame* p = nullptr;
        ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("P")), p));
        p->AddColumn(MVString("keep"));
        ASSERT_TRUE(p->AppendRow({T("x")}));
        p->AddColumn(MVString("__Formula"))->SetFormula(MVString(formula));
        EXPECT_FALSE(p->Evaluate());
        EXPECT_EQ(Names(p), (std::vector<std::string>{"keep", "__Formula"}));
        EXPECT_EQ(p->GetRowCount(), 1u);
    }
}

// A selection over rows that span several blocks keeps the rows whose column is not
// empty, in order, with the cells of the other columns beside them.
TEST_F(FormulaTest, ASelectionOverSeveralBlocksKeepsItsRowsInOrder)
{
    MVFrame* f = nullptr;
    ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("W")), f));
    f->AddColumn(MVString("K"), MVLDB_TEXT);
    f->AddColumn(MVString("V"), MVLDB_LONG);
    std::vector<MVLDBRow> rows;
    for (long i = 0; i < 1300; ++i)
        rows.push_back({i % 3 == 0 ? N : i % 3 == 1 ? T("") : T(std::to_string(i).c_str()), L(i)});
    ASSERT_TRUE(f->AppendRows(rows));
    MVFrame* cube = Cube("W", "PROJECTION(W,W/K,W/V)");
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->GetRowCount(), 433u);
    MVFrameColumn* k = cube->GetColumn(0L);
    MVFrameColumn* v = cube->GetColumn(1);
    for (unsigned long r = 0; r < 433; ++r) {
        const long i = long(r) * 3 + 2;
        MVString text;
        long n = 0;
        ASSERT_TRUE(k->GetString(r, text)) << r;
        EXPECT_EQ(text.str(), std::to_string(i));
        ASSERT_TRUE(v->GetLong(r, n)) << r;
        EXPECT_EQ(n, i);
    }
}

} // namespace
