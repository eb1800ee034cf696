// The application object, module states with their guard, message maps, help
// routing and the framework side of the COM entry points.
#include <mfc/afxdisp.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Collects the help requests that an observer passes on while an application object handles
// commands. Entering a guarded block makes the module's state current and runs its application's
// InitInstance the first time; leaving the block brings the outer state back. Commands and updates
// then reach the handlers through the message map. The application is a single static object, so
// its counters carry on from one test to the next.
std::vector<lx4::win32::HelpRequest> g_help;

class CTestApp : public CWinApp {
 public:
  CTestApp() : CWinApp("TestApp") {}
  BOOL InitInstance() override {
    ++inits;
    // Notes which state is current during the start itself, to show that the guard switches before
    // it starts the application.
    inModuleState = AfxGetModuleState() == AfxGetStaticModuleState();
    COleObjectFactory::UpdateRegistryAll();
    return TRUE;
  }
  void OnRefresh() { ++refreshes; }
  void OnUpdateRefresh(CCmdUI* ui) { ui->Enable(FALSE); }
  int inits = 0, refreshes = 0;
  bool inModuleState = false;
  DECLARE_MESSAGE_MAP()
};

// ID_HELP has a command handler and an update handler, 100 only a command handler; the two kinds
// of entry are looked up separately.
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
  ON_COMMAND(ID_HELP, CWinApp::OnHelp)
  ON_UPDATE_COMMAND_UI(ID_HELP, CTestApp::OnUpdateRefresh)
  ON_COMMAND(100, CTestApp::OnRefresh)
END_MESSAGE_MAP()

CTestApp theApp;

}  // namespace

TEST(App, GuardSwitchesToTheModuleAndStartsItsApplicationOnce) {
  AFX_MODULE_STATE* outside = AfxGetModuleState();
  EXPECT_EQ(outside, AfxGetAppModuleState());
  EXPECT_EQ(AfxGetApp(), nullptr);  // the program's state has no application here
  {
    AFX_MANAGE_STATE(AfxGetStaticModuleState())
    EXPECT_EQ(AfxGetModuleState(), AfxGetStaticModuleState());
    EXPECT_EQ(AfxGetApp(), &theApp);
    EXPECT_NE(AfxGetInstanceHandle(), nullptr);
    {
      // A guard inside a guard neither starts the application again, as inits stays at 1, nor
      // loses the outer state.
      AFX_MANAGE_STATE(AfxGetStaticModuleState())
    }
  }
  EXPECT_EQ(theApp.inits, 1);
  EXPECT_TRUE(theApp.inModuleState);
  EXPECT_EQ(AfxGetModuleState(), outside);

  try {
    // The guard is a local object, so unwinding the exception restores the state just as a normal
    // exit does.
    AFX_MANAGE_STATE(AfxGetStaticModuleState())
    throw std::runtime_error("leaves by exception");
  } catch (const std::exception&) {
  }
  EXPECT_EQ(AfxGetModuleState(), outside);
}

TEST(App, MessageMapRoutesCommandsAndUpdates) {
  EXPECT_TRUE(theApp.OnCmdMsg(100, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(theApp.refreshes, 1);
  EXPECT_FALSE(theApp.OnCmdMsg(101, CN_COMMAND, nullptr, nullptr));

  CCmdUI ui;
  ui.m_nID = ID_HELP;
  EXPECT_TRUE(ui.DoUpdate(&theApp, TRUE));
  EXPECT_TRUE(ui.m_bEnableChanged);
  EXPECT_FALSE(ui.m_bEnabled);
  CCmdUI plain;
  plain.m_nID = 100;  // a command with no update handler is enabled because it has a handler
  // False says that no update handler ran, yet the item is enabled because command 100 can be
  // handled.
  EXPECT_FALSE(plain.DoUpdate(&theApp, TRUE));
  EXPECT_TRUE(plain.m_bEnabled);

  lx4::win32::SetHelpObserver([](const lx4::win32::HelpRequest& r) { g_help.push_back(r); });
  theApp.m_pszHelpFilePath = "C:\\help\\lx4en.hlp";
  EXPECT_TRUE(theApp.OnCmdMsg(ID_HELP, CN_COMMAND, nullptr, nullptr));
  theApp.WinHelp(4610, HELP_CONTEXT);
  lx4::win32::SetHelpObserver(nullptr);
  ASSERT_EQ(g_help.size(), 2u);
  EXPECT_EQ(g_help[0].file, "C:\\help\\lx4en.hlp");
  EXPECT_EQ(g_help[0].command, static_cast<UINT>(HELP_CONTENTS));
  EXPECT_EQ(g_help[1].data, 4610u);
}

TEST(App, ClassObjectsComeFromTheModulesFactories) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState())
  const CLSID none = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  // A value other than null shows that the failing call clears the pointer.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(AfxDllGetClassObject(none, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(AfxDllCanUnloadNow(), S_OK);
  EXPECT_TRUE(COleObjectFactory::UpdateRegistryAll());

  {
    // The factory can be found by its class id only while this object lives, so the same request
    // fails again after the block.
    COleObjectFactory factory(none, nullptr, TRUE, "Test.Object");
    EXPECT_TRUE(factory.UpdateRegistry());
    CLSID found;
    EXPECT_EQ(CLSIDFromProgID(u"Test.Object", &found), S_OK);
    IClassFactory* cf = nullptr;
    ASSERT_EQ(AfxDllGetClassObject(none, IID_IClassFactory, reinterpret_cast<void**>(&cf)), S_OK);
    cf->LockServer(TRUE);
    // The lock counts as use of the module, so it may not be unloaded until the matching unlock.
    EXPECT_EQ(AfxDllCanUnloadNow(), S_FALSE);
    cf->LockServer(FALSE);
    void* made = nullptr;
    EXPECT_EQ(cf->CreateInstance(nullptr, IID_IDispatch, &made), E_OUTOFMEMORY);  // no class to make
    // Gives back the reference from AfxDllGetClassObject before the factory leaves its block.
    cf->Release();
    factory.UpdateRegistry(FALSE);
  }
  EXPECT_EQ(AfxDllGetClassObject(none, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
}
