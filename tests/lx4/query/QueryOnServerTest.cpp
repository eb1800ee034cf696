// A query on the sales universe with the query system's own data provider: defined
// from a query text, refreshed into the local result database, stored and reopened
// with its result, and a fetch cut at the maximum number of rows.
#include "QueryFixture.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace querytest;

namespace {

class QueryOnServer : public QueryTest {
protected:
    void SetUp() override
    {
        QueryTest::SetUp();
        // The query system's data provider in place of the test's own.
        server::InstallHandlers();
        std::filesystem::create_directories(RootPath() / "Sales" / "Shop");
        folder = MVFileManager::Instance()->CreateDirectory(
            MVString((RootPath() / "Sales" / "Shop").string()), FALSE);
        ASSERT_NE(folder, nullptr);
    }
    void TearDown() override
    {
        delete query;
        query = nullptr;
        MVFileManager::Instance()->DestroyDirectory(folder);
        QueryTest::TearDown();
    }
    int Define(const std::string& name, const std::string& text)
    {
        delete query;
        query = new LXQuery(client, nullptr);
        return query->CreateWithParameter(folder, name.c_str(), 0, text.c_str(), UniverseId("Shop"), 0);
    }
    std::vector<std::string> Headers()
    {
        std::vector<std::string> out;
        for (int i = 0; i < query->GetColumnHeaders().GetSize(); ++i)
            out.push_back(query->GetColumnHeaders().GetAt(i).str());
        return out;
    }

    MVDirectory* folder = nullptr;
};

}  // namespace

TEST_F(QueryOnServer, RefreshIntoTheLocalDatabaseAndReopen)
{
    ASSERT_EQ(Define("Countries", "result Customers.Country\nresult Measures.Revenue\nsort Customers.Country"), 0);
    ASSERT_EQ(query->Refresh(), 0);
    EXPECT_EQ(query->GetNumberOfCubes(), 1);
    ASSERT_EQ(query->PrepareCube(0), 0);
    EXPECT_EQ(Headers(), (std::vector<std::string>{"Country", "Revenue"}));
    unsigned rows = query->GetRowCount();
    EXPECT_EQ(rows, 5u);  // the five countries of the sales data
    MVString first;
    ASSERT_TRUE(bool(query->GetCurrentFrame()->GetColumn(0L)->GetString(0, first)));
    EXPECT_EQ(first, "France");
    ASSERT_EQ(query->Save(), 0);
    CloseQuery();

    LXQuery* q = Reopen("Sales", "Shop", "Countries");
    ASSERT_EQ(q->PrepareCube(0), 0);
    EXPECT_EQ(q->GetRowCount(), rows);
    ASSERT_EQ(q->Refresh(), 0);
    ASSERT_EQ(q->PrepareCube(0), 0);
    EXPECT_EQ(q->GetRowCount(), rows);
}

TEST_F(QueryOnServer, FetchCutAtTheMaximumIsNotAFailure)
{
    ASSERT_EQ(Define("Cut", "result Customers.City\nmaxrows 3"), 0);
    ASSERT_EQ(query->Refresh(), 0);
    MVBool partial = 0;
    ASSERT_TRUE(bool(query->GetDataProvider()->IsLastFetchPartial(partial)));
    EXPECT_TRUE(partial);
    ASSERT_EQ(query->PrepareCube(0), 0);
    EXPECT_EQ(query->GetRowCount(), 3u);
}
