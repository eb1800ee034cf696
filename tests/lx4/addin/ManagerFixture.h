// The fixture of the manager's tests: a temporary system home with the registry read
// afresh, the add-in's resource modules and the session library's dialogs loaded, the
// variables library started, a bus client and a manager that is the process-wide one;
// on its own or over the simulated Excel of ExcelFixture.
#pragma once

#include "lx4/addin/Manager.h"
#include "lx4/settings/CredentialScrambling.h"

#include "support/DialogScript.h"
#include "support/Home.h"

#include <almanac/MVRegisterySection.h>
#include <conduit/BusClient.h>
#include <plinth/MVModule.h>
#include <server/Server.h>
#include <server/Setup.h>
#include <tally/MVVariableServer.h>
#include <win32/platform.h>
#include <win32/windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

template <class Base>
class ManagerFixtureOn : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (::testing::Test::HasFatalFailure())
            return;
        lx4::win32::ReloadRegistry();
        ASSERT_TRUE(TRUE == MVLoadModule("lx4res", &m_modules[0][0], &m_modules[0][1])) << MVGetLastModuleError().str();
        ASSERT_TRUE(TRUE == MVLoadModule("sqlmv", &m_modules[1][0], &m_modules[1][1])) << MVGetLastModuleError().str();
        ASSERT_TRUE(TRUE == MVVariablesInit());
        client = MVBusCreateClient(6, 1, +[] { return 1; }, 1);
        ASSERT_NE(client, nullptr);
        manager = new LXManager(client);
        g_pLXManager = manager;
    }

    void TearDown() override
    {
        delete manager;
        g_pLXManager = nullptr;
        MVBusDeleteClient(client, 0);
        MVVariablesTerm();
        for (auto& slot : m_modules)
            MVUnloadModule(slot[0], slot[1]);
        // A case may have put handlers of its own on the bus.
        server::InstallHandlers();
        lx4::win32::ReloadRegistry();
        Base::TearDown();
    }

    // The machine's "Options\General" and the user's "Options\General" sections.
    static std::unique_ptr<MVRegisterySection> MachineGeneral()
    {
        std::unique_ptr<MVRegisterySection> options(MVPrfAppl_GetRootSection()->CreateSubSection("Options"));
        return std::unique_ptr<MVRegisterySection>(options->CreateSubSection("General"));
    }
    static std::unique_ptr<MVRegisterySection> UserGeneral()
    {
        std::unique_ptr<MVRegisterySection> options(MVPrfUser_GetApplicationSection()->CreateSubSection("Options"));
        return std::unique_ptr<MVRegisterySection>(options->CreateSubSection("General"));
    }

    // Stores the automatic login as the options dialog does (scrambled credentials).
    void StoreAutoLogin(const std::string& user, const std::string& password, LONG mode = 1);

    // The user (made with every right when missing) logged in by the start-up login.
    void LoginAs(const std::string& user, const std::string& password)
    {
        if (!server::UserExists(user))
            home.addUser(user, password, server::AllRights());
        StoreAutoLogin(user, password);
        ASSERT_EQ(manager->Login(1), 0);
        ASSERT_EQ(manager->IsLoggedIn(), 1);
    }

    lx4test::TestHome home;
    DialogScript script;
    MVBusClient* client = nullptr;
    LXManager* manager = nullptr;

private:
    void* m_modules[2][2] = {};
};

template <class Base>
inline void ManagerFixtureOn<Base>::StoreAutoLogin(const std::string& user, const std::string& password, LONG mode)
{
    auto general = MachineGeneral();
    ASSERT_TRUE(TRUE == general->SetLongValue("Auto Login", 1));
    ASSERT_TRUE(TRUE == general->SetStringValue("User", ScrambleCredential(user.c_str())));
    ASSERT_TRUE(TRUE == general->SetStringValue("Password", ScrambleCredential(password.c_str())));
    ASSERT_TRUE(TRUE == general->SetLongValue("Session Mode", mode));
}

using ManagerFixture = ManagerFixtureOn<::testing::Test>;
