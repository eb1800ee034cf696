// What the data-provider tests share: a home with the sales universe and a logged-in
// client, a query file's "#DP#1" storage, a local result database, the scripted
// dialog driver over the "sqlmv" module, and the messages that make and define a
// provider.
#pragma once

#include "Login.h"
#include "support/Home.h"

#include <cellar/MVLDB.h>
#include <compound/MVContainer.h>
#include <courier/MVDataProviderClient.h>
#include <courier/MVMsgDPC.h>
#include <easel/Driver.h>
#include <easel/GUI.h>
#include <easel/ScriptedDriver.h>
#include <lathe/MVUserUniverseManager.h>
#include <plinth/MVModule.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace servertest {

// Sets up a session for each test and wraps the bus messages by which providers are made, opened
// and released. SetUp builds in order of need: user and universe, login, container and storage,
// local database, then GUI, module and dialog driver. A test calls Create or Send for a provider,
// Define to give it a query and fetch, and Rows to read the frame back as text. Send, Release and
// TearDown share the list of providers made.
const unsigned short kPanel = 7600, kPrompt = 7610;

struct DataProviderTest : ::testing::Test {
    lx4test::TestHome home;
    Client client = NewClient();
    MVUniqueUniverseID universe;
    MVContainer* container = nullptr;
    // Reached through the container, so a test that closes and reopens the container must open
    // this one again.
    MVContainer* storage = nullptr;
    MVLDB* ldb = nullptr;
    MVScriptedDriver driver;
    MVDialogDriver* previous = nullptr;
    // Filled by MVLoadModule and handed back to MVUnloadModule.
    void* slots[2] = {nullptr, nullptr};

    std::string filePath() const { return (home.path() / "query.lxy").string(); }

    void SetUp() override {
        home.addUser("ann", "North-Star-7");
        home.addSalesUniverse("Demo", "Sales", {"ann"}, 0, "Sales demo");
        ASSERT_TRUE(Login(client.get(), "ann", "North-Star-7"));
        MVUserUniverseManager* m = client->GetSession()->GetUniverseManager();
        // The universe list is read between BeginUse and EndUse; the fixture keeps the identifier
        // by value for use afterwards.
        m->BeginUse(client.get());
        universe = m->GetUniverseList()->GetUniqueIDAt(0);
        m->EndUse();
        ASSERT_TRUE(universe.IsValid());
        container = MVContainer::Open(filePath().c_str(), MV_CNT_READWRITE, 0, 1);
        ASSERT_NE(container, nullptr);
        storage = container->CreateStorage("#DP#1");
        ASSERT_NE(storage, nullptr);
        ldb = MVLDB::Create();
        ASSERT_NE(ldb, nullptr);
        ASSERT_TRUE(TRUE == MVGUIInitialize(0));
        ASSERT_TRUE(TRUE == MVLoadModule("sqlmv", &slots[0], &slots[1])) << MVGetLastModuleError().str();
        // The driver set before is kept, so that TearDown can put it back.
        previous = MVSetDialogDriver(&driver);
        driver.SetEcho(false);
    }
    void TearDown() override {
        // A step left over means that a dialog the test expected did not take its input.
        EXPECT_EQ(driver.GetRemainingCount(), 0u);
        EXPECT_TRUE(driver.GetFailures().empty());
        MVSetDialogDriver(previous);
        MVUnloadModule(slots[0], slots[1]);
        MVGUITerminate();
        for (MVDataProviderClient* p : made)
            Release(p);
        delete ldb;
        if (container)
            container->Close();
    }

    // Sends one command and returns the provider the message then carries. Null means that the bus
    // did not answer TRUE, as for a damaged or missing storage.
    MVDataProviderClient* Send(long command, MVContainer* on, const char* type = MVDP_TYPE_DPQTC) {
        MVMsgDPC msg(client.get(), type);
        msg.m_lCommand = command;
        msg.m_pStorage = on;
        if (!(TRUE == MVBusSend(client.get(), &msg)))
            return nullptr;
        made.push_back(msg.GetDataProviderClient());
        return msg.GetDataProviderClient();
    }
    MVDataProviderClient* Create() { return Send(MVMsgDPC::Create, storage); }
    // Takes p out of the list whatever the bus answers. The result is false when the bus refuses,
    // as for a provider that was already released.
    bool Release(MVDataProviderClient* p) {
        MVMsgDPC msg(client.get());
        msg.m_lCommand = MVMsgDPC::Release;
        msg.SetDataProviderClient(p);
        made.erase(std::remove(made.begin(), made.end(), p), made.end());
        return TRUE == MVBusSend(client.get(), &msg);
    }

    // Defines the provider from a query text (the parameter-text method) and fetches.
    bool Define(MVDataProviderClient* p, const std::string& text, bool fetch = true) {
        MVString query(text);
        MVArrayLPVoid args;
        args.Add(const_cast<char*>("DPQTC"));
        args.Add(&universe);
        args.Add(nullptr);
        args.Add(nullptr);
        // The list holds addresses, so query, args and parameter stay in scope until PreDefine has
        // returned.
        args.Add(&query);
        MVDPParameter parameter("DPQTC");
        parameter.SetMethod(MVDP_METHOD_READ31);
        parameter.SetArguments(&args);
        if (!p->PreDefine(storage, ldb, &parameter).Succeeded())
            return false;
        // Without the fetch the provider has its definition and its prompt variables but no new
        // rows.
        return !fetch || p->PostDefine().Succeeded();
    }

    // The provider's frame as text, one row per line, cells separated by '|'.
    std::vector<std::string> Rows(const char* frameName = "DP1") {
        std::vector<std::string> rows;
        MVFrame* frame = nullptr;
        // A frame that cannot be opened gives an empty list, the same as a frame without rows.
        if (!ldb->OpenFrame(frameName, frame) || !frame)
            return rows;
        for (unsigned long r = 0; r < frame->GetRowCount(); ++r) {
            std::string line;
            for (long c = 0; c < frame->GetColumnCount(); ++c) {
                MVLDBValue v = frame->GetColumn(c)->GetValue(r);
                char number[64];
                std::snprintf(number, sizeof number, "%.2f", v.d);
                // A null gives an empty cell, a double two decimals and a date just its year;
                // other types are taken as text.
                std::string cell = v.isNull                 ? ""
                                   : v.type == MVLDB_DOUBLE ? number
                                   : v.type == MVLDB_DATE   ? std::to_string(v.date.year)
                                                            : v.text.str();
                // The bar goes before each cell but the first, so empty cells still show, as in
                // "Decoration||".
                line += (c ? "|" : "") + cell;
            }
            rows.push_back(line);
        }
        return rows;
    }

    std::vector<MVDataProviderClient*> made;
};

} // namespace servertest
