// The query panel played by the scripted driver: defining a new provider by picking
// objects and typing the query, a query that does not fit staying in the panel with
// its reason, and an edit the user cancels or runs.
#include "DataProviderFixture.h"

#include "DataProvider.h"
#include "QueryPanel.h"

#include <tally/MVStdVariable.h>
#include <tally/MVVariableServer.h>

#include <cstdint>

using namespace servertest;

namespace {

const unsigned short kTree = 1001, kQuery = 1002, kAdd = 1004;
const unsigned short kAnswer = 1002, kNames = 1004, kFromName = 1005;

// A host's workbook services over two names: code 3 puts a variable holding the
// name's cells into the client's server, as the host's workbook variable would read.
long WorkbookServices(unsigned long code, MVListMVString& list, void* data) {
    struct Record {
        std::uint32_t reserved[2];
        MVString* reference;
        std::int16_t style, kind;
        std::uint32_t multi, type;
        MVDataProviderClient* client;
    };
    if (code == 1) {
        list.AddTail(MVString("Countries"));
        list.AddTail(MVString("Empty"));
        return 1;
    }
    if (code != 3 || !data)
        return 0;
    auto* r = static_cast<Record*>(data);
    EXPECT_EQ(r->kind, 2);
    MVStdVariable v(1);
    v.SetName(*r->reference);
    if (r->reference->str() == "Countries") {
        v.AddValue(MVString("France"));
        v.AddValue(MVString("Spain"));
    }
    r->client->GetVariableServer()->AddVariable(&v);
    return 1;
}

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

TEST_F(QueryPanelTest, APromptAnsweredFromADefinedNameOfTheWorkbook) {
    MVDataProviderClient* p = Create();
    std::string answer;
    // Without the host's services the prompt offers no names: the typed answer stands.
    driver.AddStep(MVDialogStep::Type(kPrompt, kAnswer, "Italy"));
    driver.AddStep(MVDialogStep::Click(kPrompt, 1));
    ASSERT_TRUE(server::AskPrompt("Which?", "", answer, p));
    EXPECT_EQ(answer, "Italy");

    p->SetCallBackQP(&WorkbookServices);
    // A name whose cells cannot be read leaves the typed answer; one that reads
    // replaces it with its values.
    driver.AddStep(MVDialogStep::Select(kPrompt, kNames, "Empty"));
    driver.AddStep(MVDialogStep::Click(kPrompt, kFromName));
    driver.AddStep(MVDialogStep::Click(kPrompt, 1));
    ASSERT_TRUE(server::AskPrompt("Which?", "Italy", answer, p));
    EXPECT_EQ(answer, "Italy");

    driver.AddStep(MVDialogStep::Select(kPrompt, kNames, "Countries"));
    driver.AddStep(MVDialogStep::Click(kPrompt, kFromName));
    driver.AddStep(MVDialogStep::Click(kPrompt, 1));
    ASSERT_TRUE(server::AskPrompt("Which?", "Italy", answer, p));
    EXPECT_EQ(answer, "France;Spain");
    EXPECT_NE(p->GetVariableServer()->GetVariable("Countries"), nullptr);
}

} // namespace
