// Registry sections: sub-sections, long and string values, the same values seen by the
// registry functions, and the registry files after a restart.
#include "TempHome.h"

#include <almanac/MVRegisterySection.h>
#include <win32/windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Exercises registry sections below the machine root and the user root, through the section
// methods and through the Windows registry functions, which must see the same values. Each test
// begins with a TempHome, before it touches the registry. Sub creates a sub-section, or opens the
// existing one, and hands its object to a unique_ptr; the root sections belong to the library and
// stay plain pointers that must not be deleted. The last test drops its sections, reloads the
// registry and reads everything again.
std::unique_ptr<MVRegisterySection> Sub(MVRegisterySection* parent, const char* name)
{
    return std::unique_ptr<MVRegisterySection>(parent->CreateSubSection(name));
}

TEST(RegisterySection, RootsLieWhereTheAddinOpensThem)
{
    TempHome home;
    MVRegisterySection* root = MVPrfAppl_GetRootSection();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetRoot(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(root->GetPath(), "SOFTWARE\\Morvane\\lx4 Appl Prefs");
    EXPECT_EQ(root, MVPrfAppl_GetRootSection());  // owned by the library, one object

    MVRegisterySection* user = MVPrfUser_GetApplicationSection();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->GetRoot(), HKEY_CURRENT_USER);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, user->GetPath(), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(RegisterySection, SubSectionIsFoundOnlyOnceCreated)
{
    TempHome home;
    MVRegisterySection* root = MVPrfAppl_GetRootSection();
    // Looking up a section does not create it; only CreateSubSection does.
    EXPECT_EQ(root->GetSubSection("Options"), nullptr);
    auto options = Sub(root, "Options");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->GetPath(), "SOFTWARE\\Morvane\\lx4 Appl Prefs\\Options");
    EXPECT_EQ(options->GetName(), "Options");
    auto general = Sub(options.get(), "General");
    ASSERT_NE(general, nullptr);

    // Found again case-blind, and creating an existing one keeps its values.
    ASSERT_TRUE(general->SetLongValue("Auto Login", 1));
    std::unique_ptr<MVRegisterySection> again(options->GetSubSection("general"));
    ASSERT_NE(again, nullptr);
    LONG value = 0;
    EXPECT_TRUE(again->GetLongValue("Auto Login", value));
    EXPECT_EQ(value, 1);
    auto recreated = Sub(options.get(), "General");
    EXPECT_TRUE(recreated->GetLongValue("Auto Login", value));

    EXPECT_EQ(options->GetSubSection(""), nullptr);
    // A backslash separates levels in a path, so it is refused within a name; deeper sections are
    // made one level at a time.
    EXPECT_EQ(options->CreateSubSection("a\\b"), nullptr);
}

TEST(RegisterySection, LongAndStringValues)
{
    TempHome home;
    auto section = Sub(MVPrfUser_GetApplicationSection(), "Options");
    // Values set beforehand show that a failed read leaves the caller's variable alone.
    LONG number = 7;
    MVString text = "kept";
    EXPECT_FALSE(section->GetLongValue("Missing", number));
    EXPECT_FALSE(section->GetStringValue("Missing", text));
    EXPECT_EQ(number, 7);
    EXPECT_EQ(text, "kept");

    // Includes both ends of the signed 32-bit range; 0x80000000 becomes the lowest LONG and must
    // keep its sign.
    const LONG longs[] = {0, 1, -1, 0x12, 0x7FFFFFFF, (LONG)0x80000000, 0x10014};
    for (LONG v : longs) {
        ASSERT_TRUE(section->SetLongValue("Number", v));
        ASSERT_TRUE(section->GetLongValue("Number", number));
        EXPECT_EQ(number, v);
    }
    // Covers the empty string, which is a value and not a missing one, as well as backslashes,
    // quotes and characters beyond ASCII.
    const char* texts[] = {"", "C:\\LX4.log", "Grüße, 東京", "a \"quoted\" \\ value"};
    for (const char* t : texts) {
        ASSERT_TRUE(section->SetStringValue("Text", t));
        ASSERT_TRUE(section->GetStringValue("Text", text));
        EXPECT_EQ(text, t);
    }

    // A value of the other type is not read as this one.
    EXPECT_FALSE(section->GetLongValue("Text", number));
    EXPECT_FALSE(section->GetStringValue("Number", text));
}

TEST(RegisterySection, ValuesAreTheRegistryFunctionsValues)
{
    TempHome home;
    auto options = Sub(MVPrfAppl_GetRootSection(), "Options");
    auto general = Sub(options.get(), "General");
    ASSERT_TRUE(general->SetLongValue("Auto Login", 1));
    ASSERT_TRUE(general->SetStringValue("User", "scrambled"));

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Morvane\\lx4 Appl Prefs\\Options\\General", 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // size goes in as the room in the buffer and comes out as the bytes stored, so it must be set
    // again before the next query.
    DWORD type = 0, data = 0, size = sizeof(data);
    EXPECT_EQ(RegQueryValueExA(key, "Auto Login", nullptr, &type, (LPBYTE)&data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    EXPECT_EQ(data, 1u);
    char buffer[64] = {};
    size = sizeof(buffer);
    EXPECT_EQ(RegQueryValueExA(key, "User", nullptr, &type, (LPBYTE)buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_STREQ(buffer, "scrambled");

    // And the other way round.
    const DWORD mode = 2;
    ASSERT_EQ(RegSetValueExA(key, "Session Mode", 0, REG_DWORD, (const BYTE*)&mode, sizeof(mode)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    LONG read = 0;
    // general was opened before this value was written through the other key, and must still see
    // it.
    EXPECT_TRUE(general->GetLongValue("Session Mode", read));
    EXPECT_EQ(read, 2);
}

TEST(RegisterySection, RegistrySurvivesARestartAndIsOwnerOnly)
{
    TempHome home;
    {
        auto options = Sub(MVPrfUser_GetApplicationSection(), "Options");
        auto nimbrel = Sub(options.get(), "Nimbrel");
        ASSERT_TRUE(nimbrel->SetLongValue("Row Strategy", 4));
        auto machine = Sub(MVPrfAppl_GetRootSection(), "Options");
        ASSERT_TRUE(machine->SetStringValue("FileVar", "C:\\answers.var"));
        // Stored logins are strings of any byte but zero.
        std::string bytes;
        // Byte b ends up at position b - 1, giving 255 bytes in all; zero is left out because it
        // ends a string.
        for (int b = 1; b < 256; ++b)
            bytes += (char)b;
        ASSERT_TRUE(machine->SetStringValue("Bytes", bytes));
    }
    lx4::win32::ReloadRegistry();

    // The sections are looked up afresh from the roots after the reload, with GetSubSection, which
    // would not create them if they had been lost.
    std::unique_ptr<MVRegisterySection> options(MVPrfUser_GetApplicationSection()->GetSubSection("Options"));
    ASSERT_NE(options, nullptr);
    std::unique_ptr<MVRegisterySection> nimbrel(options->GetSubSection("Nimbrel"));
    ASSERT_NE(nimbrel, nullptr);
    LONG row = 0;
    EXPECT_TRUE(nimbrel->GetLongValue("Row Strategy", row));
    EXPECT_EQ(row, 4);
    std::unique_ptr<MVRegisterySection> machine(MVPrfAppl_GetRootSection()->GetSubSection("Options"));
    MVString fileVar;
    EXPECT_TRUE(machine->GetStringValue("FileVar", fileVar));
    EXPECT_EQ(fileVar, "C:\\answers.var");
    MVString bytes;
    EXPECT_TRUE(machine->GetStringValue("Bytes", bytes));
    // The length is checked first so that the loop below stays within the string.
    ASSERT_EQ(bytes.GetByteLength(), 255);
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ((unsigned char)bytes.str()[(size_t)(b - 1)], b);

    for (const char* file : {"registry/machine.reg", "registry/user.reg"})
        EXPECT_EQ(TempHome::Mode(home.Path(file)), 0600) << file;
}

}  // namespace
