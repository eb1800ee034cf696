// The language list and the recorded choice.
#include "TempHome.h"

#include <almanac/MVLanguages.h>
#include <plinth/MVModule.h>

#include <gtest/gtest.h>

namespace {

// Checks that choosing a language makes it current and records it, and that an unknown name is
// refused without effect.
TEST(Languages, ChoiceIsMadeCurrentAndKeptForTheNextStart)
{
    TempHome home;
    MVListMVString names;
    ASSERT_TRUE(GetPresentLanguageList(names));
    ASSERT_EQ(names.GetCount(), 3);
    EXPECT_EQ(names.GetHead(), "English");

    const MVLanguage before = MVGetCurrentLanguage();
    EXPECT_FALSE(MVPrfUser_LoadLanguage());  // nothing recorded yet
    EXPECT_FALSE(SetLanguageAs("Klingon"));
    EXPECT_EQ(MVGetCurrentLanguage().Name, before.Name);

    ASSERT_TRUE(SetLanguageAs("German"));
    EXPECT_EQ(MVGetCurrentLanguage().Part, "de");
    // With the old language back and the registry read again, only the recorded choice can bring
    // German back.
    MVSetCurrentLanguage(before.Name, before.Part);
    lx4::win32::ReloadRegistry();
    ASSERT_TRUE(MVPrfUser_LoadLanguage());
    EXPECT_EQ(MVGetCurrentLanguage().Name, "German");
    // The current language outlives this test, so it is restored.
    MVSetCurrentLanguage(before.Name, before.Part);
}

}  // namespace
