// The add-in's application object: help routed to the help file of each help id,
// the COM entry points with no class of the add-in's own, and framework objects
// allocated from the foundation heap.
#include "lx4/addin/AddinApp.h"

#include "support/Home.h"

#include <mfc/afxdisp.h>
#include <plinth/MVAlloc.h>
#include <win32/platform.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object);
extern "C" HRESULT DllCanUnloadNow();
extern "C" HRESULT DllRegisterServer();

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    // The length is compared first because the unsigned subtraction would wrap round for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class AddinApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The observer holds a pointer to this fixture, so TearDown must remove it before the
        // fixture is destroyed.
        lx4::win32::SetHelpObserver([this](const lx4::win32::HelpRequest& r) { requests.push_back(r); });
    }
    void TearDown() override
    {
        lx4::win32::SetHelpObserver(nullptr);
        // Disarms a forced allocation failure that a test left pending, so that it can't strike a
        // later one.
        MVAllocFailAt(0);
    }

    lx4test::TestHome home;
    std::vector<lx4::win32::HelpRequest> requests;
};

TEST_F(AddinApp, EachHelpIdOpensTheHelpFileOfItsComponent)
{
    // The high part of the id chooses the file, 0xA000 or 0x9000 here, while the whole id, such as
    // 0xA011, is passed on as the context.
    theApp.WinHelp(0xA000 + 17, HELP_CONTEXT);
    theApp.WinHelp(0x9000 + 3, HELP_CONTEXT);

    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(EndsWith(requests[0].file, "/help/lx4en.hlp")) << requests[0].file;
    EXPECT_EQ(requests[0].data, 0xA000u + 17);
    EXPECT_TRUE(EndsWith(requests[1].file, "/help/mvpanelen.hlp")) << requests[1].file;
    EXPECT_EQ(requests[1].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(std::string(theApp.m_pszHelpFilePath), requests[1].file);
}

TEST_F(AddinApp, UnknownHelpIdKeepsThePreviousHelpFile)
{
    theApp.WinHelp(0xA000 + 1, HELP_CONTEXT);
    // 0x100 belongs to no component, yet the request is still sent, with the file chosen by the
    // call before.
    theApp.WinHelp(0x100, HELP_CONTEXT);

    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].file, requests[0].file);
    EXPECT_EQ(std::string(LXGetHelpFilePath()), requests[0].file);
}

TEST_F(AddinApp, LongHelpPathIsCutTo255CharactersWithoutSplittingOne)
{
    // A home whose path is long and made of two-byte characters.
    std::string folder;
    // Each folder name is 80 characters but 160 bytes, within the usual limit of 255 bytes for one
    // name. Three of them nested give 240 characters, and the rest of the path takes it past 255.
    for (int i = 0; i < 80; ++i)
        folder += "\xC3\xA9";  // é
    const std::filesystem::path longHome = home.path() / folder / folder / folder;
    std::filesystem::create_directories(longHome);
    const char* previous = std::getenv("LX4_HOME");
    // Copied because the pointer from getenv may no longer hold the old value once setenv has run.
    const std::string kept = previous ? previous : "";
    ::setenv("LX4_HOME", longHome.c_str(), 1);
    theApp.WinHelp(0xA000 + 1, HELP_CONTEXT);
    ::setenv("LX4_HOME", kept.c_str(), 1);

    const std::string path = LXGetHelpFilePath();
    const std::string full = longHome.string() + "/help/lx4en.hlp";
    size_t characters = 0;
    // In UTF-8 each byte after a character's first has the form 10xxxxxx, so counting the other
    // bytes counts characters.
    for (unsigned char c : path)
        characters += (c & 0xC0) != 0x80;
    EXPECT_EQ(characters, 255u);
    EXPECT_EQ(full.compare(0, path.size(), path), 0);
    EXPECT_NE(static_cast<unsigned char>(full[path.size()]) & 0xC0, 0x80);  // cut between characters
}

TEST_F(AddinApp, ComEntryPointsOfferNoClassOfTheirOwn)
{
    EXPECT_TRUE(theApp.InitInstance());
    EXPECT_EQ(DllRegisterServer(), S_OK);

    // Some class id the add-in could have registered under.
    const CLSID someClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Starts as a non-null value so that the null found afterwards must have been written by the
    // call.
    LPVOID object = reinterpret_cast<LPVOID>(1);
    EXPECT_EQ(DllGetClassObject(someClass, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(AddinApp, FrameworkObjectsComeFromTheFoundationHeap)
{
    // Makes the next foundation allocation fail. The new below can throw only if it draws on that
    // heap, which is what the test shows.
    MVAllocFailAt(1);
    bool refused = false;
    try {
        delete new CException();
    } catch (CMemoryException* e) {
        refused = true;
        // Framework exceptions are thrown by pointer, and the handler that ends them releases them
        // with Delete.
        e->Delete();
    }
    EXPECT_TRUE(refused);

    // The forced failure was used up above, so the same allocation now succeeds.
    CException* made = new CException();
    delete made;
}

} // namespace
