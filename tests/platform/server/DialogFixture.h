// A home and a bus client with the "sqlmv" module loaded and the scripted dialog
// driver in place, for the tests that play the query system's dialogs.
#pragma once

#include "Login.h"
#include "support/Home.h"

#include <easel/Driver.h>
#include <easel/GUI.h>
#include <easel/ScriptedDriver.h>
#include <plinth/MVModule.h>

#include <gtest/gtest.h>

namespace servertest {

struct DialogFixture : ::testing::Test {
    lx4test::TestHome home;
    Client client = NewClient();
    MVScriptedDriver driver;
    MVDialogDriver* previous = nullptr;
    void* slots[2] = {nullptr, nullptr};

    void SetUp() override {
        ASSERT_TRUE(TRUE == MVGUIInitialize(0));
        ASSERT_TRUE(TRUE == MVLoadModule("sqlmv", &slots[0], &slots[1])) << MVGetLastModuleError().str();
        previous = MVSetDialogDriver(&driver);
        driver.SetEcho(false);
        MVClearShownRecord();
    }
    // Every scripted step must have been played.
    void TearDown() override {
        EXPECT_EQ(driver.GetRemainingCount(), 0u);
        MVSetDialogDriver(previous);
        MVUnloadModule(slots[0], slots[1]);
        MVGUITerminate();
    }
};

} // namespace servertest
