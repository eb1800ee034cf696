// The query's data provider and result database: defining a new provider through the
// query panel or from a parameter text, editing and refreshing with the dates and the
// modified flag they leave, the variables resolved first, and the fetched result kept
// in the query file.
#include "QueryFixture.h"

#include <tally/MVStdVariable.h>
#include <wrench/MVDateTime.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

using namespace querytest;

namespace {

// Never reset between tests: each Later() adds to what earlier tests left, so a test has to
// compare dates with one it took itself and not with the start value.
time_t g_now = 946728000;  // 1 Jan 2000, noon (UTC)
time_t TestClock() { return g_now; }

class QueryProvider : public QueryTest {
protected:
    void SetUp() override
    {
        QueryTest::SetUp();
        // Set before a test creates its query, so the query's dates come from g_now and move only
        // when Later() is called.
        MVSetClock(&TestClock);
        Script& s = TheScript();
        s.columns = {{"C1", "Region", 1}, {"C2", "Revenue", 1, MVLDB_DOUBLE}};
        // Tests further down depend on these two rows: row 0 gives revenue 10.5, row 1 gives
        // region "South", and the row count is 2.
        s.rows = {{MVLDBValue::Text("North"), MVLDBValue::Double(10.5)},
                  {MVLDBValue::Text("South"), MVLDBValue::Double(7)}};
    }
    void TearDown() override
    {
        MVSetClock(nullptr);
        QueryTest::TearDown();
    }
    // A whole hour, so a date stamped afterwards compares as later: the first call moves 12:00 to
    // 13:00.
    void Later() { g_now += 3600; }
};

}  // namespace

TEST_F(QueryProvider, EditOfANewQueryDefinesItThroughTheQueryPanel)
{
    LXQuery* q = CreateQuery("Shop", "Defined");
    // Taken before the clock moves, so that an Edit that stamped the date would show up as a
    // difference of one hour.
    MVDateTime created = q->GetLastModified();
    Later();
    ASSERT_EQ(q->Edit(), 0);
    const Script& s = TheScript();
    EXPECT_EQ(s.defines, 1);
    EXPECT_EQ(s.method, "WIZ_DP");
    // The arguments are recorded as raw pointers. The first two point at real data, the later ones
    // carry plain integers in the pointer slot and are therefore cast and not dereferenced.
    ASSERT_EQ(s.arguments.size(), 4u);
    EXPECT_STREQ(static_cast<const char*>(s.arguments[0]), "DPQTC");
    EXPECT_TRUE(*static_cast<const MVUniqueUniverseID*>(s.arguments[1]) == UniverseId("Shop"));
    EXPECT_EQ(reinterpret_cast<intptr_t>(s.arguments[2]), 0);
    EXPECT_EQ(reinterpret_cast<intptr_t>(s.arguments[3]), 1);
    // The definition's first fetch went into the query's result database.
    EXPECT_TRUE(q->GetResultDatabase()->HasFrame("DP1"));
    // Defining a new query leaves its date alone, unlike the edit of a stored query in
    // EditOfAStoredQuery, which moves it.
    EXPECT_TRUE(q->GetLastModified() == created);
}

TEST_F(QueryProvider, CreateWithParameterDefinesFromTheText)
{
    std::filesystem::create_directories(RootPath() / "Converted");
    MVDirectory* folder = MVFileManager::Instance()->CreateDirectory(
        MVString((RootPath() / "Converted").string()), FALSE);
    ASSERT_NE(folder, nullptr);
    query = new LXQuery(client, nullptr);
    // The 7 comes out again as the provider's argument 2, and the text reaches it as
    // parameterText.
    EXPECT_EQ(query->CreateWithParameter(folder, "Old request", 0, "SELECT REGION", UniverseId("Shop"), 7), 0);
    const Script& s = TheScript();
    EXPECT_EQ(s.method, "READ31");
    ASSERT_EQ(s.arguments.size(), 5u);
    EXPECT_EQ(reinterpret_cast<intptr_t>(s.arguments[2]), 7);
    EXPECT_EQ(reinterpret_cast<intptr_t>(s.arguments[3]), 0);
    EXPECT_EQ(s.parameterText, "SELECT REGION");
    EXPECT_EQ(query->GetAuthor(), "anna");
    EXPECT_TRUE(query->IsModified());
    // The query was created in this folder, so it is closed before the folder is handed back.
    CloseQuery();
    MVFileManager::Instance()->DestroyDirectory(folder);
}

TEST_F(QueryProvider, EditOfAStoredQuery)
{
    CreateQuery("Shop", "Edited");
    ASSERT_EQ(query->Save(), 0);
    CloseQuery();

    LXQuery* q = Reopen("Sales", "Shop", "Edited");
    MVDateTime before = q->GetLastModified();
    Later();
    // A failing edit must leave the query as it was: same date, still unmodified, and fit for the
    // second Edit below on the same object.
    TheScript().editSucceeds = false;
    EXPECT_EQ(q->Edit(), 5);
    EXPECT_TRUE(q->GetLastModified() == before);
    EXPECT_FALSE(q->IsModified());
    // A stored query already has its definition, so Edit must not run the define step again.
    EXPECT_EQ(TheScript().defines, 0);

    TheScript().editSucceeds = true;
    EXPECT_EQ(q->Edit(), 0);
    EXPECT_TRUE(q->GetLastModified() > before);
    EXPECT_TRUE(q->IsModified());
}

TEST_F(QueryProvider, RefreshStampsTheDateOnSuccessAndFailure)
{
    CreateQuery("Shop", "Refreshed");
    ASSERT_EQ(query->Save(), 0);
    CloseQuery();
    // Reopened because a new query already counts as modified; only a stored one starts with the
    // flag clear.
    LXQuery* q = Reopen("Sales", "Shop", "Refreshed");

    MVDateTime before = q->GetLastModified();
    Later();
    TheScript().refreshSucceeds = false;
    // A failed refresh still moves the date but does not set the modified flag, so a Save after it
    // would have nothing to write.
    EXPECT_EQ(q->Refresh(), 519);
    EXPECT_FALSE(q->IsModified());
    EXPECT_TRUE(q->GetLastModified() > before);

    TheScript().refreshSucceeds = true;
    TheScript().partial = true;  // a partial fetch is not a failure
    EXPECT_EQ(q->Refresh(), 0);
    EXPECT_TRUE(q->IsModified());
    MVFrame* frame = nullptr;
    ASSERT_TRUE(bool(q->GetResultDatabase()->OpenFrame("DP1", frame)));
    EXPECT_EQ(frame->GetRowCount(), 2u);
}

TEST_F(QueryProvider, RefreshedResultIsKeptInTheQueryFile)
{
    CreateQuery("Shop", "Kept");
    ASSERT_EQ(query->Refresh(), 0);
    // The fetched rows reach the file through this save; the frame checked below is read from the
    // reopened query without another refresh.
    ASSERT_EQ(query->Save(), 0);
    CloseQuery();

    LXQuery* q = Reopen("Sales", "Shop", "Kept");
    MVFrame* frame = nullptr;
    ASSERT_TRUE(bool(q->GetResultDatabase()->OpenFrame("DP1", frame)));
    ASSERT_EQ(frame->GetRowCount(), 2u);
    MVString region;
    ASSERT_TRUE(bool(frame->GetColumn(0L)->GetString(1, region)));
    EXPECT_EQ(region, "South");
    double revenue = 0;
    ASSERT_TRUE(bool(frame->GetColumn(1L)->GetDouble(0, revenue)));
    EXPECT_EQ(revenue, 10.5);
}

namespace {

// A variable that counts how often it is resolved.
class CountingVariable : public MVStdVariable {
public:
    // Static, so that a resolution by an object made through Copy() lands in the same list as one
    // by the original.
    static inline std::vector<std::string> resolved;
    // Has to return this type: a plain MVStdVariable would resolve without being counted.
    MVStdVariable* Copy() const override { return new CountingVariable(*this); }
    MVSuccess Resolve(MVBusClient*) override
    {
        resolved.push_back(GetName().str());
        return MVSuccess(1);
    }
};

}  // namespace

TEST_F(QueryProvider, UnansweredVariablesAreResolvedBeforeARefresh)
{
    MVVariableServer variables;
    CountingVariable open, fixed;
    open.SetName("Region");
    // State 1 is the one a refresh resolves again, state 2 the one it passes over.
    open.SetState(1);
    fixed.SetName("Year");
    fixed.SetState(2);
    ASSERT_TRUE(bool(variables.AddVariable(&open)));
    ASSERT_TRUE(bool(variables.AddVariable(&fixed)));
    // The list is shared by the whole process, so it is emptied here to count the refresh alone.
    CountingVariable::resolved.clear();

    CreateQuery("Shop", "Prompted");
    TheScript().variables = &variables;
    ASSERT_EQ(query->Refresh(), 0);
    // The walk starts afresh: an answered variable is asked again, a fixed one never.
    EXPECT_EQ(CountingVariable::resolved, (std::vector<std::string>{"Region"}));
    // The script lives on after this test, while the variable server is a local, so the pointer is
    // taken out before the server is destroyed.
    TheScript().variables = nullptr;
}

TEST_F(QueryProvider, OpenWithoutMustExistMakesANewQuery)
{
    int result = -100;
    query = new LXQuery(client, nullptr);
    // The last argument is what decides: with TRUE a missing file gives 309, as BindResultCodes
    // shows, with FALSE the query starts out new and modified, as after a Create.
    result = query->Open(Root(), "Sales", "Shop", "Fresh", 0, FALSE);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(query->IsNew());
    EXPECT_TRUE(query->IsModified());
    EXPECT_EQ(query->GetLastUser(), "anna");
}
