// The add-in's open and close against a simulated Excel: the menu items each leaves
// enabled, the toolbar built once with its placement from the registry and stored
// again at close, the sheet-event macros, the attach count on every path, and an
// open that fails part-way closing the add-in again.
#include "lx4/addin/AddinOpenClose.h"
#include "lx4/addin/HookCallbacks.h"
#include "lx4/addin/Manager.h"
#include "lx4/addin/Runtime.h"
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/MenusToolbars.h"
#include "lx4/excel/Variants.h"
#include "lx4/settings/CredentialScrambling.h"
#include "lx4/settings/LXOptions.h"

#include "support/DialogScript.h"
#include "support/ExcelFixture.h"
#include "support/Home.h"

#include <easel/GUI.h>
#include <plinth/MVModule.h>
#include <win32/platform.h>
#include <win32/windows.h>
#include <wrench/MVTools.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern "C" int xlAutoOpen();
extern "C" int xlAutoClose();

namespace {

const char kToolbarKey[] = "SOFTWARE\\Morvane\\lx4 Appl Prefs\\Options\\Toolbar";

// The add-in's menu as the set-up installs it: item captions by string number, each
// submenu with its two items.
const std::vector<UINT> kMenuItems = {4603, 4604, 4612, 4613, 4605, 4611, 4606, 4607,
                                      4608, 4610, 4609, 4616, 4614, 4615, 4617, 4618};
const std::map<UINT, std::vector<UINT>> kSubmenus = {{4619, {4623, 4621}}, {4620, {4624, 4622}}};

struct Placement {
    LONG top = 0, left = 0, width = 0;
    short position = 0;
    bool operator==(const Placement&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Placement& p)
{
    return out << "{" << p.top << ", " << p.left << ", " << p.width << ", " << p.position << "}";
}

class OpenClose : public ExcelFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        // The demo user logs in automatically, so the open's login asks nothing.
        server::SetupDemo([](const std::string& plain) { return std::string(ScrambleCredential(plain.c_str())); });
        void* handles[2] = {};
        ASSERT_TRUE(MVLoadModule("lx4res", &handles[0], &handles[1]));
        for (UINT id = 4602; id <= 4637; ++id)
            m_captions[id] = MVLoadResourceString(id).GetBuffer();
        MVUnloadModule(handles[0], handles[1]);
    }

    void TearDown() override
    {
        if (LXRuntimeIsStarted())
            LXAddinClose();
        lx4::win32::SetVersion(4, 0, 950, 1);
        ExcelFixture::TearDown();
    }

    // Installs the add-in's menu; an item of another caption can be put in place of
    // one of the set-up's.
    void InstallMenu(std::optional<UINT> renamed = std::nullopt)
    {
        const std::string path = (home.path() / "lx4.menu").string();
        std::ofstream out(path);
        auto caption = [&](UINT id) { return renamed == id ? std::string("Something Else") : m_captions[id]; };
        out << "menu " << m_captions[4602] << "\n";
        for (UINT id : kMenuItems) {
            out << "item " << caption(id) << "|\n";
            if (id == 4616)
                for (const auto& [submenu, items] : kSubmenus) {
                    out << "submenu " << caption(submenu) << "\n";
                    for (UINT item : items)
                        out << "subitem " << caption(item) << "|\n";
                    out << "end\n";
                }
        }
        out.close();
        std::string error;
        ASSERT_TRUE(excel().LoadMenuSetup(path, &error)) << error;
    }

    // Each item's Enabled, as Excel holds it; the items of a missing submenu are left out.
    std::map<UINT, bool> MenuStates(std::optional<UINT> missingSubmenu = std::nullopt)
    {
        std::map<UINT, bool> states;
        EXPECT_EQ(XlConnect(), 0);
        LXExcelMenu menu = *XlGetWorksheetMenu(m_captions[4602].c_str());
        for (UINT id : kMenuItems) {
            LXVariant enabled = XlGetMenuItem(menu, m_captions[id].c_str())->GetProperty(XlDispid::Enabled);
            states[id] = XlVariantBool(enabled);
        }
        for (const auto& [submenu, items] : kSubmenus) {
            if (submenu == missingSubmenu)
                continue;
            LXExcelMenuItem sub = *XlGetMenuItem(menu, m_captions[submenu].c_str());
            for (UINT id : items) {
                LXVariant enabled = XlGetMenuItem(sub, m_captions[id].c_str())->GetProperty(XlDispid::Enabled);
                states[id] = XlVariantBool(enabled);
            }
        }
        XlDisconnect();
        return states;
    }

    static std::map<UINT, bool> AllItems(bool enabled, std::optional<UINT> missingSubmenu = std::nullopt)
    {
        std::map<UINT, bool> states;
        for (UINT id : kMenuItems)
            states[id] = enabled;
        for (const auto& [submenu, items] : kSubmenus)
            if (submenu != missingSubmenu)
                for (UINT id : items)
                    states[id] = enabled;
        return states;
    }

    bool HasToolbar()
    {
        for (const std::string& name : excel().ToolbarNames())
            if (name == m_captions[4625])
                return true;
        return false;
    }

    // The toolbar's placement, visibility and number of buttons and gaps.
    Placement ToolbarPlacement(bool* visible = nullptr, long* buttons = nullptr)
    {
        Placement p;
        EXPECT_EQ(XlConnect(), 0);
        if (LXExcelToolbar* found = XlGetToolbar(m_captions[4625].c_str())) {
            LXExcelToolbar toolbar = *found;
            XlGetToolbarPlacement(toolbar, p.top, p.left, p.width, p.position);
            if (visible)
                *visible = XlIsToolbarVisible(toolbar);
            if (buttons) {
                LXVariant collection = toolbar.GetProperty(XlDispid::ToolbarButtons);
                LXExcelToolbarButtons all(XlTakeDispatch(collection));
                LXVariant count = all.GetProperty(XlDispid::Count);
                *buttons = XlVariantLong(count);
            }
        } else {
            ADD_FAILURE() << "no toolbar";
        }
        XlDisconnect();
        return p;
    }

    void PlaceToolbar(const Placement& p)
    {
        ASSERT_EQ(XlConnect(), 0);
        LXExcelToolbar toolbar = *XlGetToolbar(m_captions[4625].c_str());
        XlSetToolbarPlacement(toolbar, p.top, p.left, p.width, p.position);
        XlDisconnect();
    }

    static void StorePlacement(DWORD top, DWORD left, DWORD width, DWORD position)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kToolbarKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        const std::pair<const char*, DWORD> values[] = {
            {"tbTop", top}, {"tbLeft", left}, {"tbWidth", width}, {"tbPos", position}};
        for (const auto& [name, value] : values)
            RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }

    // A placement at Excel's top dock, for the cases that are not about the defaults.
    static void StoreTopPlacement() { StorePlacement(1, 2, 600, 61376); }

    // The stored toolbar values, or nothing when the key is absent.
    static std::optional<std::vector<DWORD>> StoredPlacement()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kToolbarKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return std::nullopt;
        std::vector<DWORD> values;
        for (const char* name : {"tbTop", "tbLeft", "tbWidth", "tbPos"}) {
            DWORD value = 0xDEAD, size = sizeof value, type = 0;
            RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
            values.push_back(type == REG_DWORD ? value : 0xDEAD);
        }
        RegCloseKey(key);
        return values;
    }

    lx4test::TestHome home;
    DialogScript script;
    std::map<UINT, std::string> m_captions;
};

TEST_F(OpenClose, OpenSetsUpAndCloseUndoes)
{
    InstallMenu();
    StoreTopPlacement();
    ASSERT_EQ(xlAutoOpen(), 1);

    EXPECT_TRUE(LXRuntimeIsStarted());
    ASSERT_NE(g_pLXManager, nullptr);
    EXPECT_TRUE(g_pLXManager->IsLoggedIn());
    // The open keeps one hold on the context until the close.
    EXPECT_EQ(XlGetConnectionCount(), 1);
    EXPECT_NE(LXGetKeyboardHookHandle(), nullptr);
    EXPECT_EQ(excel().OnSheetActivate(), "LX_OnSheetActivate");
    EXPECT_EQ(excel().OnSheetDeactivate(), "LX_OnSheetDeactivate");
    // The open enables the menu, then its refresh disables what the workbook does not
    // allow: with no query range, nothing to edit, refresh, direct, update or convert.
    std::map<UINT, bool> opened = AllItems(true);
    for (UINT item : {4603u, 4606u, 4607u, 4608u, 4609u, 4610u, 4615u})
        opened[item] = false;
    EXPECT_EQ(MenuStates(), opened);

    ASSERT_EQ(xlAutoClose(), 1);
    EXPECT_FALSE(LXRuntimeIsStarted());
    EXPECT_EQ(g_pLXManager, nullptr);
    EXPECT_EQ(XlGetContext(), nullptr);
    EXPECT_EQ(LXGetKeyboardHookHandle(), nullptr);
    EXPECT_EQ(excel().OnSheetActivate(), "");
    EXPECT_EQ(excel().OnSheetDeactivate(), "");
    // Only the item that opens the add-in is enabled by the close; help stays.
    std::map<UINT, bool> closed = AllItems(false);
    closed[4603] = true;
    closed[4617] = true;
    EXPECT_EQ(MenuStates(), closed);
}

TEST_F(OpenClose, AMenuWithoutOneSubmenuSkipsItsTwoItems)
{
    // The submenu of the other users' exchange carries another caption.
    InstallMenu(4620);
    ASSERT_EQ(LXAddinOpen(), 0);
    EXPECT_TRUE(LXRuntimeIsStarted());
    EXPECT_EQ(excel().OnSheetActivate(), "LX_OnSheetActivate");
    std::map<UINT, bool> opened = AllItems(true, 4620);
    for (UINT item : {4603u, 4606u, 4607u, 4608u, 4609u, 4610u, 4615u})
        opened[item] = false;
    EXPECT_EQ(MenuStates(4620), opened);

    EXPECT_EQ(LXAddinClose(), 0);
    EXPECT_FALSE(LXRuntimeIsStarted());
    std::map<UINT, bool> closed = AllItems(false, 4620);
    closed[4603] = true;
    closed[4617] = true;
    EXPECT_EQ(MenuStates(4620), closed);
}

TEST_F(OpenClose, FirstOpenBuildsTheToolbarAtTheDefaultPlacement)
{
    InstallMenu();
    ASSERT_FALSE(StoredPlacement());
    ASSERT_EQ(LXAddinOpen(), 0);

    ASSERT_TRUE(HasToolbar());
    bool visible = true;
    long buttons = 0;
    EXPECT_EQ(ToolbarPlacement(&visible, &buttons), (Placement{0, 0, 700, 5}));
    EXPECT_EQ(buttons, 13);  // nine buttons and four gaps
    // Built hidden; the open's sheet-activation pass shows it over the active worksheet.
    EXPECT_TRUE(visible);
}

TEST_F(OpenClose, StoredPlacementOfZerosKeepsExcelsOwn)
{
    InstallMenu();
    StorePlacement(0, 0, 0, static_cast<WORD>(-4131));
    ASSERT_EQ(LXAddinOpen(), 0);

    // Still where Excel put the toolbar added at its top dock, not at the left dock.
    EXPECT_EQ(ToolbarPlacement().position, -4160);
}

TEST_F(OpenClose, TopDockIsStoredAs61376AndAppliedAgain)
{
    InstallMenu();
    StoreTopPlacement();
    ASSERT_EQ(LXAddinOpen(), 0);
    PlaceToolbar({12, 34, 420, -4160});
    ASSERT_EQ(LXAddinClose(), 0);

    EXPECT_EQ(StoredPlacement(), (std::vector<DWORD>{12, 34, 420, 61376}));
    // The toolbar was only hidden.
    ASSERT_TRUE(HasToolbar());

    // Forced deletion makes the next open build it again from the stored placement.
    ASSERT_EQ(LXAddinOpen(), 0);
    g_pLXManager->GetOptions()->SetDataForceToolbarDeletion(TRUE);
    ASSERT_EQ(LXAddinClose(), 0);
    EXPECT_FALSE(HasToolbar());
    ASSERT_EQ(LXAddinOpen(), 0);
    EXPECT_EQ(ToolbarPlacement(), (Placement{12, 34, 420, -4160}));
}

TEST_F(OpenClose, OpenAgainLeavesAnExistingToolbarAlone)
{
    InstallMenu();
    StoreTopPlacement();
    ASSERT_EQ(LXAddinOpen(), 0);
    MVBusClient* firstClient = LXRuntimeGetBusClient();
    ASSERT_EQ(LXAddinClose(), 0);
    ASSERT_FALSE(MVIsModuleLoaded("lx4res"));

    // First use is over and nothing forces the deletion.
    PlaceToolbar({5, 6, 300, -4148});
    StorePlacement(50, 60, 500, 61376);
    ASSERT_EQ(LXAddinOpen(), 0);

    long buttons = 0;
    EXPECT_EQ(ToolbarPlacement(nullptr, &buttons), (Placement{5, 6, 300, -4148}));
    EXPECT_EQ(buttons, 13);
    // A second open in the process starts the runtime afresh.
    EXPECT_NE(LXRuntimeGetBusClient(), nullptr);
    EXPECT_TRUE(MVIsModuleLoaded("lx4res"));
    (void)firstClient;
}

TEST_F(OpenClose, FirstUseAloneDoesNotDeleteTheToolbarAtClose)
{
    InstallMenu();
    StoreTopPlacement();
    ASSERT_EQ(LXAddinOpen(), 0);
    ASSERT_TRUE(g_pLXManager->GetOptions());
    ASSERT_FALSE(g_pLXManager->GetOptions()->GetDataForceToolbarDeletion());
    PlaceToolbar({7, 8, 250, -4131});
    ASSERT_EQ(LXAddinClose(), 0);

    ASSERT_TRUE(HasToolbar());
    bool visible = true;
    EXPECT_EQ(ToolbarPlacement(&visible), (Placement{7, 8, 250, -4131}));
    EXPECT_FALSE(visible);
    EXPECT_EQ(StoredPlacement(), (std::vector<DWORD>{7, 8, 250, static_cast<WORD>(-4131)}));
}

struct WindowsVersion {
    const char* name;
    DWORD major, minor, build, platform;
    bool optionsEnabled;
};

// Test listings name the case, not the bytes of its record.
void PrintTo(const WindowsVersion& v, std::ostream* os) { *os << v.name; }

class OpenCloseOnWindows : public OpenClose, public ::testing::WithParamInterface<WindowsVersion> {};

TEST_P(OpenCloseOnWindows, OptionsItemFollowsTheWindowsVersion)
{
    const WindowsVersion& v = GetParam();
    lx4::win32::SetVersion(v.major, v.minor, v.build, v.platform);
    InstallMenu();
    StoreTopPlacement();
    ASSERT_EQ(LXAddinOpen(), 0);
    EXPECT_EQ(MenuStates()[4604], v.optionsEnabled);
}

INSTANTIATE_TEST_SUITE_P(Versions, OpenCloseOnWindows,
                         ::testing::Values(WindowsVersion{"NT351", 3, 51, 1057, VER_PLATFORM_WIN32_NT, false},
                                           WindowsVersion{"NT40", 4, 0, 1381, VER_PLATFORM_WIN32_NT, true},
                                           WindowsVersion{"Windows95", 4, 0, 950, 1, true}),
                         [](const ::testing::TestParamInfo<WindowsVersion>& info) { return std::string(info.param.name); });

TEST_F(OpenClose, MenuItemOfAnotherCaptionFailsTheOpenAndClosesAgain)
{
    InstallMenu(4611);
    EXPECT_EQ(LXAddinOpen(), -4);

    EXPECT_FALSE(LXRuntimeIsStarted());
    EXPECT_EQ(g_pLXManager, nullptr);
    EXPECT_EQ(XlGetContext(), nullptr);
    EXPECT_EQ(LXGetKeyboardHookHandle(), nullptr);
    EXPECT_EQ(excel().OnSheetActivate(), "");
    EXPECT_EQ(xlAutoOpen(), 0);
    EXPECT_EQ(XlGetContext(), nullptr);
}

TEST_F(OpenClose, OpenWithoutExcelSetsNothingUpAndItsCloseTouchesNothing)
{
    lx4::excel::StartOptions hidden;
    hidden.registerRunning = false;
    RestartExcel(hidden);
    EXPECT_EQ(LXAddinOpen(), 100);  // a failed open, reported as one
    EXPECT_EQ(xlAutoOpen(), 0);
    EXPECT_FALSE(LXRuntimeIsStarted());
    EXPECT_EQ(XlGetContext(), nullptr);

    // Excel is reachable by the time of the close, which still leaves it alone.
    RestartExcel({});
    InstallMenu();
    EXPECT_EQ(LXAddinClose(), 203);  // there was no runtime to stop
    EXPECT_EQ(XlGetContext(), nullptr);
    EXPECT_EQ(MenuStates(), AllItems(true));
    EXPECT_FALSE(HasToolbar());
    EXPECT_FALSE(StoredPlacement());
}

TEST_F(OpenClose, OpenWhoseRuntimeDoesNotStartGivesExcelBack)
{
    InstallMenu();
    MVGUIFailNextInitialize();
    EXPECT_EQ(LXAddinOpen(), 102);
    EXPECT_EQ(XlGetContext(), nullptr);
    EXPECT_EQ(LXGetKeyboardHookHandle(), nullptr);
    EXPECT_EQ(excel().OnSheetActivate(), "");
    EXPECT_FALSE(HasToolbar());

    EXPECT_EQ(LXAddinClose(), 203);
    EXPECT_EQ(XlGetContext(), nullptr);
    EXPECT_EQ(MenuStates(), AllItems(true));
}

TEST_F(OpenClose, SecondOpenLeavesTheFirstOnesHoldAlone)
{
    InstallMenu();
    StoreTopPlacement();
    ASSERT_EQ(xlAutoOpen(), 1);
    EXPECT_EQ(xlAutoOpen(), 0);  // the runtime is started already
    EXPECT_EQ(XlGetConnectionCount(), 1);
    EXPECT_TRUE(LXRuntimeIsStarted());

    ASSERT_EQ(xlAutoClose(), 1);
    EXPECT_EQ(XlGetContext(), nullptr);
}

} // namespace
