// The fixture of the query's tests: a temporary system home with a user and two
// universes, the user logged in on a bus client, a query folder, and a data provider of
// the test's own on the bus ("DPQTC" and "DPC") whose columns, rows, cubes and answers
// each case sets, so that what the query does with its data provider can be checked.
#pragma once

#include "lx4/query/Query.h"

#include "support/Home.h"

#include <cellar/MVLDB.h>
#include <compound/MVContainer.h>
#include <conduit/BusClient.h>
#include <conduit/Session.h>
#include <conduit/SessionMessage.h>
#include <courier/MVDataProviderClient.h>
#include <courier/MVMsgDPC.h>
#include <herald/MVMsgRes.h>
#include <lathe/MVUniverseInfo.h>
#include <lathe/MVUserUniverseManager.h>
#include <plinth/MVFileManager.h>
#include <server/Server.h>
#include <tally/MVVariableServer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace querytest {

// One result column of the test provider.
struct Column {
    std::string name;      // in the local database
    std::string longName;  // shown to the user
    long cube;
    long type = MVLDB_TEXT;
};

// What the test provider does, set by each case.
struct Script {
    std::string frame = "DP1";
    std::vector<Column> columns;
    std::vector<MVLDBRow> rows;
    short cubes = 1;
    bool refreshSucceeds = true;
    bool partial = false;
    bool editSucceeds = true;
    bool releaseSucceeds = true;
    // What the provider saw.
    int refreshes = 0;
    int defines = 0;
    std::string method;
    std::vector<void*> arguments;
    std::string parameterText;
    int live = 0;
    // The message names of the provider's last create or open and last release.
    std::string obtainedBy, releasedBy;
    // The provider's variables (none when null); the test owns the server.
    MVVariableServer* variables = nullptr;
};

Script& TheScript();

class TestProvider : public MVDataProviderClient {
public:
    TestProvider(MVBusClient* client, MVContainer* storage) : MVDataProviderClient(client), m_storage(storage)
    {
        ++TheScript().live;
    }
    ~TestProvider() override { --TheScript().live; }

    short GetNumberOfCubes() override { return TheScript().cubes; }
    MVSuccess Refresh(MVLDB* ldb) override
    {
        Script& s = TheScript();
        ++s.refreshes;
        if (ldb == nullptr)
            ldb = m_ldb;
        if (!s.refreshSucceeds || ldb == nullptr)
            return MVSuccess(0);
        if (ldb->HasFrame(s.frame.c_str()))
            ldb->DeleteFrame(s.frame.c_str());
        MVFrame* frame = nullptr;
        ldb->CreateFrame(MVFrameDescription(s.frame.c_str()), frame);
        if (frame == nullptr)
            return MVSuccess(0);
        for (const Column& c : s.columns)
            frame->AddColumn(c.name.c_str(), c.type);
        return frame->AppendRows(s.rows);
    }
    MVSuccess GetDPColumns(MVDPColumnList& columns) override
    {
        for (const Column& c : TheScript().columns) {
            MVDPColumn column;
            column.SetColumnName(c.name.c_str());
            column.SetColumnNameLong(c.longName.c_str());
            column.SetFrameName(TheScript().frame.c_str());
            column.SetFrameCubeNumber(c.cube);
            columns.AddTail(column);
        }
        return MVSuccess(1);
    }
    MVSuccess IsLastFetchPartial(MVBool& partial) override
    {
        partial = TheScript().partial;
        return MVSuccess(1);
    }
    MVVariableServer* GetVariableServer() override { return TheScript().variables; }
    MVSuccess StoreIntoStorage() override
    {
        MVContainerObject* object = m_storage->HasObject("DEF") ? m_storage->OpenObject("DEF")
                                                                : m_storage->CreateObject("DEF");
        if (object == nullptr)
            return MVSuccess(0);
        m_storage->ReleaseObject(object);
        return MVSuccess(1);
    }
    MVSuccess Edit(MVContainer*, MVLDB*, MVBool, MVDPParameter*) override
    {
        return MVSuccess(TheScript().editSucceeds);
    }
    MVSuccess PreDefine(MVContainer* storage, MVLDB* ldb, MVDPParameter* parameter) override
    {
        Script& s = TheScript();
        m_ldb = ldb;
        ++s.defines;
        s.method = parameter->GetMethod().str();
        s.arguments.clear();
        MVArrayLPVoid* args = parameter->GetArguments();
        for (int i = 0; args != nullptr && i < args->GetSize(); ++i)
            s.arguments.push_back(args->GetAt(i));
        if (args != nullptr && args->GetSize() > 4)
            s.parameterText = static_cast<const MVString*>(args->GetAt(4))->str();
        return MVSuccess(storage == m_storage);
    }
    MVSuccess PostDefine() override { return Refresh(nullptr); }

private:
    MVContainer* m_storage;
    MVLDB* m_ldb = nullptr;
};

class QueryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The universe of that name in the user's list.
    MVUniqueUniverseID UniverseId(const std::string& name);
    MVDirectory* Root() { return m_root; }
    std::filesystem::path RootPath() const { return m_rootPath; }
    // A new query on the universe, bound by Create; the query is the fixture's.
    LXQuery* CreateQuery(const std::string& universe, const std::string& name,
                         const std::string& comment = "");
    LXQuery* Reopen(const std::string& domain, const std::string& universe,
                    const std::string& name, int* result = nullptr);
    void CloseQuery(int keep = 1);

    lx4test::TestHome home;
    MVBusClient* client = nullptr;
    LXQuery* query = nullptr;

private:
    MVDirectory* m_root = nullptr;
    std::filesystem::path m_rootPath;
    bool m_ownLDB = false;
};

}  // namespace querytest
