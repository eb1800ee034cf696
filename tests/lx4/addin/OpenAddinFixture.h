// A fixture with the add-in opened in a simulated Excel: a temporary home with a user
// who may log in automatically, the add-in's menu installed from its own captions, and
// the linked add-in made the one whose macros Excel runs by name, so that sheet events
// and timers reach it.
#pragma once

#include "lx4/addin/AddinOpenClose.h"
#include "lx4/addin/Runtime.h"
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/MenusToolbars.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/Variants.h"
#include "lx4/settings/CredentialScrambling.h"

#include "support/DialogScript.h"
#include "support/ExcelFixture.h"
#include "support/Home.h"

#include <almanac/MVRegisterySection.h>
#include <plinth/MVModule.h>
#include <server/Setup.h>
#include <win32/platform.h>
#include <wrench/MVTools.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

class OpenAddinFixture : public ExcelFixture {
protected:
    // Item captions of the menu by string number, the submenus with their items.
    const std::vector<UINT> menuItems = {4603, 4604, 4612, 4613, 4605, 4611, 4606, 4607,
                                         4608, 4610, 4609, 4616, 4614, 4615, 4617, 4618};
    const std::map<UINT, std::vector<UINT>> submenus = {{4619, {4623, 4621}}, {4620, {4624, 4622}}};

    void SetUp() override
    {
        ExcelFixture::SetUp();
        lx4::win32::ReloadRegistry();
        void* handles[2] = {};
        ASSERT_TRUE(MVLoadModule("lx4res", &handles[0], &handles[1]));
        for (UINT id = 4600; id <= 5140; ++id)
            m_text[id] = MVLoadResourceString(id).GetBuffer();
        MVUnloadModule(handles[0], handles[1]);
        InstallMenu();
        std::string error;
        ASSERT_TRUE(excel().LoadAddIn(std::string(LX4_BINARY_DIR) + "/lib/libLX4.so", &error, false)) << error;
    }

    void TearDown() override
    {
        if (LXRuntimeIsStarted())
            LXAddinClose();
        excel().UnloadAddIn();
        lx4::win32::ReloadRegistry();
        ExcelFixture::TearDown();
    }

    const std::string& Text(UINT id) { return m_text[id]; }

    // Opens the add-in with the user (every right unless others are given) logging in
    // automatically in that session mode, or refusing the login dialog. Sales\Orders
    // is the user's universe.
    void Open(bool login, const std::string& user = "ann", const std::vector<long>& rights = server::AllRights(),
              LONG mode = 1)
    {
        home.addUser(user, "Secret-1", rights);
        home.addSalesUniverse("Sales", "Orders", {user});
        if (login)
            StoreAutoLogin(user, "Secret-1", mode);
        else
            script.Click(7310, 2);
        ASSERT_EQ(LXAddinOpen(), 0);
        ASSERT_EQ(XlConnect(), 0);  // the test's own attach, given back at teardown
    }

    static void StoreAutoLogin(const std::string& user, const std::string& password, LONG mode = 1)
    {
        std::unique_ptr<MVRegisterySection> options(MVPrfAppl_GetRootSection()->CreateSubSection("Options"));
        std::unique_ptr<MVRegisterySection> general(options->CreateSubSection("General"));
        general->SetLongValue("Auto Login", 1);
        general->SetStringValue("User", ScrambleCredential(user.c_str()));
        general->SetStringValue("Password", ScrambleCredential(password.c_str()));
        general->SetLongValue("Session Mode", mode);
    }

    // Registers reference as a query range of the given universe, as Excel is left
    // once the sheet events of the registration have run.
    static void AddQueryRange(const char* reference, const char* domain = "Sales", const char* universe = "Orders")
    {
        try {
            LXRangeStore::GetPropertiesSheet(TRUE);
            LXExcelRange range = *XlGetRangeByReference(reference);
            QueryPropertiesStruct properties;
            properties.Domain = domain;
            properties.Universe = universe;
            properties.QueryName = "q1";
            properties.Description = "sales by month";
            LXExcelName name;
            LXRangeStore::AddRange(range, properties, name);
            // The hidden sheet's making switched sheets: Excel runs those events now.
            lx4::excel::Excel::Running()->RunPendingEvents();
        } catch (CException* e) {
            char message[512] = {};
            e->GetErrorMessage(message, sizeof message);
            e->Delete();
            FAIL() << "the query range could not be made: " << message;
        }
    }

    // Enabled of every item as Excel holds it.
    std::map<UINT, bool> MenuStates()
    {
        std::map<UINT, bool> states;
        LXExcelMenu menu = *XlGetWorksheetMenu(Text(4602).c_str());
        for (UINT id : menuItems)
            states[id] = ItemEnabled(menu, id);
        for (const auto& [submenu, items] : submenus) {
            LXExcelMenuItem sub = *XlGetMenuItem(menu, Text(submenu).c_str());
            for (UINT id : items)
                states[id] = ItemEnabled(sub, id);
        }
        return states;
    }

    bool ItemEnabled(LXExcelObject& menu, UINT id)
    {
        LXVariant enabled = XlGetMenuItem(menu, Text(id).c_str())->GetProperty(XlDispid::Enabled);
        return XlVariantBool(enabled);
    }

    void SetItem(UINT id, bool enabled)
    {
        LXExcelMenu menu = *XlGetWorksheetMenu(Text(4602).c_str());
        XlEnableMenuItem(menu, Text(id).c_str(), enabled);
    }

    // Enabled of each toolbar button by string number.
    std::map<UINT, bool> ButtonStates()
    {
        std::map<UINT, bool> states;
        LXExcelToolbar toolbar = *XlGetToolbar(Text(4625).c_str());
        for (UINT id : {4626, 4627, 4628, 4629, 4630, 4631, 4632, 4634, 4637})
            if (LXExcelToolbarButton* button = XlFindToolbarButton(toolbar, Text(id).c_str())) {
                LXVariant enabled = button->GetProperty(XlDispid::Enabled);
                states[id] = XlVariantBool(enabled);
            }
        return states;
    }

    bool ToolbarVisible()
    {
        LXExcelToolbar* toolbar = XlGetToolbar(Text(4625).c_str());
        return toolbar && XlIsToolbarVisible(*toolbar);
    }

    lx4test::TestHome home;
    DialogScript script;

private:
    void InstallMenu()
    {
        const std::string path = (home.path() / "lx4.menu").string();
        std::ofstream out(path);
        out << "menu " << Text(4602) << "\n";
        for (UINT id : menuItems) {
            out << "item " << Text(id) << "|\n";
            if (id == 4616)
                for (const auto& [submenu, items] : submenus) {
                    out << "submenu " << Text(submenu) << "\n";
                    for (UINT item : items)
                        out << "subitem " << Text(item) << "|\n";
                    out << "end\n";
                }
        }
        out.close();
        std::string error;
        ASSERT_TRUE(excel().LoadMenuSetup(path, &error)) << error;
    }

    std::map<UINT, std::string> m_text;
};
