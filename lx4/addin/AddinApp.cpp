// The add-in's one application object, constructed when the library loads; no add-in
// logic runs then. It routes the framework's help requests to the help file that the
// configuration library names for a help id, and carries the COM entry points.
#include "lx4/addin/AddinApp.h"

#include <almanac/MVHelpFile.h>
#include <mfc/afxdisp.h>
#include <plinth/MVFileManager.h>

#include <string>

namespace {

// The help path the framework points at, cut to 255 characters (never inside one).
std::string g_helpFilePath;

std::string CutToCharacters(const char* text, size_t limit)
{
    std::string cut;
    size_t count = 0;
    for (const char* p = text; *p; ++p) {
        // A UTF-8 lead byte starts a new character; continuation bytes follow it.
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80 && count++ == limit)
            break;
        cut += *p;
    }
    return cut;
}

} // namespace

CLXAddinApp theApp;

BEGIN_MESSAGE_MAP(CLXAddinApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
ON_UPDATE_COMMAND_UI(ID_HELP, CLXAddinApp::OnUpdateHelp)
ON_COMMAND(ID_CONTEXT_HELP, CWinApp::OnContextHelp)
END_MESSAGE_MAP()

CLXAddinApp::CLXAddinApp() : CWinApp("LX4")
{
    // Framework objects the add-in makes come from the foundation heap, so that the
    // maker's libraries may free them and the add-in may free theirs.
    lx4::mfc::SetObjectAllocator(MVAlloc, MVFree);
}

CLXAddinApp::~CLXAddinApp()
{
    // The foundation heap may leave the process with the add-in; blocks already made
    // remember how they are freed.
    lx4::mfc::SetObjectAllocator(nullptr, nullptr);
}

BOOL CLXAddinApp::InitInstance()
{
    // The add-in has no class of its own for COM; the framework's factories are all.
    COleObjectFactory::RegisterAll();
    return TRUE;
}

void CLXAddinApp::WinHelp(DWORD data, UINT command)
{
    if (MVFileDescriptor* file = MV_GetHelpFileDescFromID(data)) {
        g_helpFilePath = CutToCharacters(file->GetFullName(), 255);
        m_pszHelpFilePath = g_helpFilePath.c_str();
        MVFileManager::Instance()->DestroyFileDescriptor(file);
    }
    CWinApp::WinHelp(data, command);
}

void CLXAddinApp::OnUpdateHelp(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }

const char* LXGetHelpFilePath() { return g_helpFilePath.c_str(); }

#define LX_EXPORT extern "C" __attribute__((visibility("default")))

LX_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object)
{
    LX_ENTRY_GUARD();
    return AfxDllGetClassObject(clsid, riid, object);
}

LX_EXPORT HRESULT DllCanUnloadNow()
{
    LX_ENTRY_GUARD();
    return AfxDllCanUnloadNow();
}

LX_EXPORT HRESULT DllRegisterServer()
{
    LX_ENTRY_GUARD();
    COleObjectFactory::UpdateRegistryAll(TRUE);
    return S_OK;
}
