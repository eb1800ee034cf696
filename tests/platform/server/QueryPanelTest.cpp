// The query panel played by the scripted driver: defining a new provider by picking
// objects and typing the query, a query that does not fit staying in the panel with
// its reason, and an edit the user cancels or runs.
#include "DataProviderFixture.h"

#include "DataProvider.h"

#include <tally/MVVariableServer.h>

using namespace servertest;

namespace {

const unsigned short kTree = 1001, kQuery = 1002, kAdd = 1004;

struct QueryPanelTest : DataProviderTest {
    // Defines through the panel (the query-panel method) and fetches.
    bool DefineByPanel(MVDataProviderClient* p) {
        MVArrayLPVoid args;
        args.Add(const_cast<char*>("DPQTC"));
        args.Add(&universe);
        args.Add(nullptr);
        args.Add(reinterpret_cast<void*>(intptr_t(1)));
        MVDPParameter parameter("DPQTC");
        parameter.SetArguments(&args);
        return p->PreDefine(storage, ldb, &parameter).Succeeded() && p->PostDefine().Succeeded();
    }
    static std::string Text(MVDataProviderClient* p) {
        return dynamic_cast<server::DataProvider*>(p)->GetDefinition()->ToText();
    }
};

TEST_F(QueryPanelTest, PickedObjectsAndTypedLinesMakeTheQuery) {
    MVDataProviderClient* p = Create();
    driver.AddStep(MVDialogStep::Activate(kPanel, kTree, "Customers\\Country"));
    driver.AddStep(MVDialogStep::Select(kPanel, kTree, "Measures\\Revenue"));
    driver.AddStep(MVDialogStep::Click(kPanel, kAdd));
    driver.AddStep(MVDialogStep::Click(kPanel, 1));
    ASSERT_TRUE(DefineByPanel(p));
    EXPECT_EQ(Text(p), "result Customers.Country\nresult Measures.Revenue\n");
    EXPECT_EQ(Rows().size(), 5u);
}

TEST_F(QueryPanelTest, AQueryThatDoesNotFitStaysInThePanel) {
    MVDataProviderClient* p = Create();
    driver.AddStep(MVDialogStep::Type(kPanel, kQuery, "result Customers.Nobody"));
    driver.AddStep(MVDialogStep::Click(kPanel, 1));
    // Still the panel: a class is no object to add, then a query that fits runs.
    driver.AddStep(MVDialogStep::Select(kPanel, kTree, "Time"));
    driver.AddStep(MVDialogStep::Click(kPanel, kAdd));
    // The whole query on one line, as a host script types it.
    driver.AddStep(MVDialogStep::Type(kPanel, kQuery, "result Time.Year; where Time.Year = 1995"));
    driver.AddStep(MVDialogStep::Click(kPanel, 1));
    ASSERT_TRUE(DefineByPanel(p));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1995.00"}));
}

TEST_F(QueryPanelTest, EditShowsTheQueryAndACancelKeepsIt) {
    MVDataProviderClient* p = Create();
    ASSERT_TRUE(Define(p, "result Customers.Country"));
    driver.AddStep(MVDialogStep::Type(kPanel, kQuery, "result Customers.City"));
    driver.AddStep(MVDialogStep::Escape(kPanel));
    EXPECT_FALSE(p->Edit(storage, ldb, TRUE, nullptr).Succeeded());
    EXPECT_EQ(Text(p), "result Customers.Country\n");
    EXPECT_EQ(Rows().size(), 5u);

    // Adding an object appends to the stored text the panel opened with.
    driver.AddStep(MVDialogStep::Activate(kPanel, kTree, "Customers\\City"));
    driver.AddStep(MVDialogStep::Click(kPanel, 1));
    ASSERT_TRUE(p->Edit(storage, ldb, TRUE, nullptr).Succeeded());
    EXPECT_EQ(Text(p), "result Customers.Country\nresult Customers.City\n");
    EXPECT_EQ(Rows().size(), 8u);
}

TEST_F(QueryPanelTest, AnEditWhoseRunFailsKeepsThePreviousQuery) {
    MVDataProviderClient* p = Create();
    ASSERT_TRUE(Define(p, "result Customers.Country"));
    driver.AddStep(MVDialogStep::Type(kPanel, kQuery,
                                      "result Customers.City\nwhere Customers.Country = prompt('Which?')"));
    driver.AddStep(MVDialogStep::Click(kPanel, 1));
    driver.AddStep(MVDialogStep::Escape(kPrompt));
    EXPECT_FALSE(p->Edit(storage, ldb, TRUE, nullptr).Succeeded());
    EXPECT_EQ(Text(p), "result Customers.Country\n");
    EXPECT_EQ(p->GetVariableServer()->GetVariable("Which?"), nullptr) << "the prompt went with its query";
}

} // namespace
