// The runtime's start and stop: their order, their result codes, the resource modules
// the bus client's start callback loads, and a second start after a stop.
#include "lx4/addin/Manager.h"
#include "lx4/addin/Runtime.h"

#include "support/DialogScript.h"
#include "support/Home.h"

#include <conduit/BusClient.h>
#include <easel/GUI.h>
#include <gantry/StartupWindow.h>
#include <plinth/MVAlloc.h>
#include <plinth/MVModule.h>
#include <server/Server.h>
#include <tally/MVVariableServer.h>
#include <wrench/MVTools.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kModules = {"tessel", "cobalt", "marrow", "pyx", "sqlmv", "lx4res"};

std::vector<std::string> LoadedModules()
{
    std::vector<std::string> loaded;
    for (const std::string& name : kModules)
        if (MVIsModuleLoaded(name.c_str()))
            loaded.push_back(name);
    return loaded;
}

size_t StartupWindowsShown(const DialogScript& script)
{
    size_t count = 0;
    for (const MVShownEntry& entry : script.Shown())
        if (entry.kind == MVShownEntry::Kind::StartupWindow)
            ++count;
    return count;
}

class Runtime : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Leave nothing started for the next case of the same process, not even the
        // bus client that a failed start keeps for the next one.
        MVAllocFailAt(0);
        LXRuntimeSetToolsInit(nullptr);
        if (!LXRuntimeIsStarted() && LXRuntimeGetBusClient() != nullptr) {
            EXPECT_EQ(LXRuntimeStart(), 0);
        }
        if (LXRuntimeIsStarted()) {
            EXPECT_EQ(LXRuntimeStop(), 0);
        }
    }

    lx4test::TestHome home;
    DialogScript script;
};

TEST_F(Runtime, StartsInOrderAndStops)
{
    ASSERT_EQ(LXRuntimeStart(), 0);
    EXPECT_TRUE(LXRuntimeIsStarted());
    EXPECT_FALSE(LXRuntimeIsStopped());
    EXPECT_NE(LXRuntimeGetBusClient(), nullptr);
    ASSERT_NE(g_pLXManager, nullptr);
    EXPECT_EQ(g_pLXManager->GetBusClient(), LXRuntimeGetBusClient());
    EXPECT_NE(g_pLXManager->GetDAStatusFactory(), nullptr);
    EXPECT_EQ(LoadedModules(), kModules);
    EXPECT_TRUE(MVToolsIsStarted());
    // The start-up window was shown while starting and is gone once started.
    EXPECT_EQ(StartupWindowsShown(script), 1u);
    EXPECT_EQ(MVStartupWindow::GetOpenCount(), 0);

    ASSERT_EQ(LXRuntimeStop(), 0);
    EXPECT_FALSE(LXRuntimeIsStarted());
    EXPECT_TRUE(LXRuntimeIsStopped());
    EXPECT_EQ(g_pLXManager, nullptr);
    EXPECT_EQ(LXRuntimeGetBusClient(), nullptr);
    EXPECT_TRUE(LoadedModules().empty());
    EXPECT_FALSE(MVToolsIsStarted());
}

TEST_F(Runtime, SecondStartReturns400AndChangesNothing)
{
    ASSERT_EQ(LXRuntimeStart(), 0);
    LXManager* manager = g_pLXManager;
    MVBusClient* client = LXRuntimeGetBusClient();

    EXPECT_EQ(LXRuntimeStart(), 400);
    EXPECT_EQ(g_pLXManager, manager);
    EXPECT_EQ(LXRuntimeGetBusClient(), client);
    EXPECT_EQ(StartupWindowsShown(script), 1u);
    EXPECT_EQ(LXRuntimeStop(), 0);
}

TEST_F(Runtime, StopWithoutStartReturns102)
{
    EXPECT_EQ(LXRuntimeStop(), 102);
    ASSERT_EQ(LXRuntimeStart(), 0);
    ASSERT_EQ(LXRuntimeStop(), 0);
    EXPECT_EQ(LXRuntimeStop(), 102);
}

TEST_F(Runtime, StartAfterStopMakesANewClientAndLoadsTheModulesAgain)
{
    ASSERT_EQ(LXRuntimeStart(), 0);
    ASSERT_EQ(LXRuntimeStop(), 0);
    ASSERT_TRUE(LoadedModules().empty());

    ASSERT_EQ(LXRuntimeStart(), 0);
    EXPECT_NE(LXRuntimeGetBusClient(), nullptr);
    EXPECT_NE(g_pLXManager, nullptr);
    EXPECT_EQ(LoadedModules(), kModules);
    // The client's start callback ran again.
    EXPECT_EQ(StartupWindowsShown(script), 2u);
    EXPECT_EQ(LXRuntimeStop(), 0);
}

TEST_F(Runtime, MissingModuleStopsTheLoadAndShowsNoStartupWindow)
{
    namespace fs = std::filesystem;
    const fs::path copy = home.path() / "resources";
    const char* resources = std::getenv("LX4_RESOURCES");
    const std::string original = resources ? resources : LX4_SOURCE_DIR "/resources";
    fs::copy(original, copy, fs::copy_options::recursive);
    fs::remove(copy / "pyx.rc");
    ::setenv("LX4_RESOURCES", copy.c_str(), 1);

    EXPECT_EQ(LXRuntimeStart(), 103);
    EXPECT_EQ(LXRuntimeGetBusClient(), nullptr);
    EXPECT_EQ(g_pLXManager, nullptr);
    EXPECT_FALSE(LXRuntimeIsStarted());
    EXPECT_EQ(LoadedModules(), (std::vector<std::string>{"tessel", "cobalt", "marrow"}));
    EXPECT_EQ(StartupWindowsShown(script), 0u);
    EXPECT_EQ(MVStartupWindow::GetOpenCount(), 0);
    ::setenv("LX4_RESOURCES", original.c_str(), 1);

    // The next start gives back what the failed load left and loads every module
    // afresh: none of the copies it read keeps its place, and a stop unloads all.
    ASSERT_EQ(LXRuntimeStart(), 0);
    MVString bitmap;
    ASSERT_TRUE(MVFindBitmapPath(132, bitmap));
    EXPECT_EQ(bitmap.str().rfind(copy.string(), 0), std::string::npos) << bitmap.str();
    ASSERT_EQ(LXRuntimeStop(), 0);
    EXPECT_TRUE(LoadedModules().empty());
}

TEST_F(Runtime, ManagerThatDoesNotStartIsNotKept)
{
    // Without the document-exchange service the manager cannot start.
    MVBusRegisterHandler("HN", {});
    EXPECT_EQ(LXRuntimeStart(), 107);
    EXPECT_EQ(g_pLXManager, nullptr);
    EXPECT_FALSE(LXRuntimeIsStarted());
    EXPECT_EQ(MVStartupWindow::GetOpenCount(), 0);
    EXPECT_EQ(LXRuntimeStop(), 102);
    EXPECT_FALSE(MVToolsIsStarted());
    EXPECT_EQ(MVVariableServer::GetServer(), nullptr);
    server::InstallHandlers();  // the service is back for the cases that follow
}

MVSuccess RefusingToolsInit() { return MVSuccess::Failed(); }

// Each library that refuses to start gives its own code; the bus client made by the
// first attempt is kept, so the next start begins with it.
struct StartFailure {
    const char* name;
    std::function<void()> arrange;
    int code;
};

// Test listings name the case, not the bytes of its record.
void PrintTo(const StartFailure& f, std::ostream* os) { *os << f.name; }

class RuntimeStartFailure : public Runtime, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(RuntimeStartFailure, GivesItsOwnCodeAndAStartAfterwardSucceeds)
{
    // A first start that the GUI refuses makes the bus client.
    MVGUIFailNextInitialize();
    ASSERT_EQ(LXRuntimeStart(), 104);
    MVBusClient* client = LXRuntimeGetBusClient();
    ASSERT_NE(client, nullptr);

    GetParam().arrange();
    EXPECT_EQ(LXRuntimeStart(), GetParam().code);
    MVAllocFailAt(0);
    LXRuntimeSetToolsInit(nullptr);
    EXPECT_FALSE(LXRuntimeIsStarted());
    EXPECT_EQ(g_pLXManager, nullptr);
    // The start-up window does not outlive a start that failed.
    EXPECT_EQ(MVStartupWindow::GetOpenCount(), 0);
    EXPECT_EQ(LXRuntimeGetBusClient(), client);
    EXPECT_EQ(LXRuntimeStop(), 102);
    // A failed start gives back every library it started, so starts and stops pair
    // (the test's dialog script keeps the GUI started, so only the others are seen).
    EXPECT_FALSE(MVToolsIsStarted());
    EXPECT_EQ(MVVariableServer::GetServer(), nullptr);

    ASSERT_EQ(LXRuntimeStart(), 0);
    EXPECT_EQ(LXRuntimeGetBusClient(), client);
    EXPECT_EQ(LXRuntimeStop(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, RuntimeStartFailure,
    ::testing::Values(StartFailure{"Gui", [] { MVGUIFailNextInitialize(); }, 104},
                      StartFailure{"Tools", [] { LXRuntimeSetToolsInit(RefusingToolsInit); }, 105},
                      // The variable server is the first thing the start allocates.
                      StartFailure{"Variables", [] { MVAllocFailAt(1); }, 106},
                      // Then the manager.
                      StartFailure{"ManagerAllocation", [] { MVAllocFailAt(2); }, -2}),
    [](const ::testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.name); });

TEST_F(Runtime, ToolsThatCannotStopGive202AndStayStarted)
{
    ASSERT_EQ(LXRuntimeStart(), 0);
    MVBusClient* client = LXRuntimeGetBusClient();
    // Someone else gave back the runtime's tools start.
    ASSERT_TRUE(MVToolsTerm());

    EXPECT_EQ(LXRuntimeStop(), 202);
    EXPECT_TRUE(LXRuntimeIsStarted());
    EXPECT_EQ(LXRuntimeGetBusClient(), client);
    EXPECT_EQ(g_pLXManager, nullptr);
    // The manager is gone already: a second stop tries the tools again, and once they
    // can be stopped the runtime is stopped and may start again.
    EXPECT_EQ(LXRuntimeStop(), 202);
    EXPECT_TRUE(LXRuntimeIsStarted());
    ASSERT_TRUE(MVToolsInit());
    EXPECT_EQ(LXRuntimeStop(), 0);
    EXPECT_FALSE(LXRuntimeIsStarted());
    EXPECT_EQ(LXRuntimeGetBusClient(), nullptr);
    EXPECT_FALSE(MVToolsIsStarted());
    ASSERT_EQ(LXRuntimeStart(), 0);
    EXPECT_EQ(LXRuntimeStop(), 0);
}

} // namespace
