// Help files by help id: the component's file in the help folder, per language.
#include "TempHome.h"

#include <almanac/MVHelpFile.h>
#include <plinth/MVModule.h>

#include <gtest/gtest.h>

namespace {

MVString HelpPath(unsigned long id)
{
    MVFileDescriptor* file = MV_GetHelpFileDescFromID(id);
    if (!file)
        return "(none)";
    MVString path = file->GetFullName();
    MVFileManager::Instance()->DestroyFileDescriptor(file);
    return path;
}

TEST(HelpFile, EachComponentHasItsFile)
{
    TempHome home;
    const MVString lx4 = MVString(home.Dir()) + "/help/lx4" + MVGetCurrentLanguage().Part + ".hlp";
    EXPECT_EQ(HelpPath(41025), lx4);  // options, General tab
    EXPECT_EQ(HelpPath(40961), lx4);
    EXPECT_EQ(HelpPath(0xAFFF), lx4);
    EXPECT_NE(HelpPath(0x9001), lx4);
    EXPECT_NE(HelpPath(0x9001), "(none)");
    EXPECT_EQ(HelpPath(0), "(none)");
    EXPECT_EQ(HelpPath(0xB000), "(none)");
    EXPECT_EQ(MVFileManager::Instance()->GetOutstandingCount(), 0);
}

}  // namespace
