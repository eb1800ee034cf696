// Recorded user directories become the file manager's predefined ones for that user.
#include "TempHome.h"

#include <almanac/MVUserDirectories.h>

#include <gtest/gtest.h>

namespace {

// Checks that a directory recorded for one user replaces the predefined one, stays out of another
// user's way and returns after the registry is read again. Predefined asks the shared file manager
// for the directory of an id, copies its full name and destroys the object, so each check sees the
// state of that moment. The last user loaded decides the answer, so a load has to precede each
// group of checks.
MVString Predefined(MVInternalDirectoryId id)
{
    MVFileManager* files = MVFileManager::Instance();
    MVDirectory* dir = files->CreateDirectory(id);
    MVString path = dir ? dir->GetFullName() : MVString("(none)");
    files->DestroyDirectory(dir);
    return path;
}

TEST(UserDirectories, RecordedDirectoryIsThePredefinedOne)
{
    TempHome home;
    MVFileManager* files = MVFileManager::Instance();
    ASSERT_TRUE(MVPrfUser_LoadUserDirectories("alice"));
    const MVString defaultQueries = Predefined(MV_DIR_QUERY_FILES);

    MVDirectory* chosen = files->CreateDirectory(MVString(home.Dir()) + "/chosen", TRUE);
    ASSERT_NE(chosen, nullptr);
    // If the default were already the chosen folder, the equality check after recording it would
    // pass without proving anything.
    ASSERT_NE(defaultQueries, chosen->GetFullName());
    ASSERT_TRUE(MVPrfUser_SetUserDirectory(chosen, MV_DIR_QUERY_FILES, nullptr));
    EXPECT_EQ(Predefined(MV_DIR_QUERY_FILES), chosen->GetFullName());
    EXPECT_FALSE(MVPrfUser_SetUserDirectory(nullptr, MV_DIR_QUERY_FILES, nullptr));

    // Another user keeps the defaults; alice's choice comes back after a restart.
    ASSERT_TRUE(MVPrfUser_LoadUserDirectories("bob"));
    EXPECT_NE(Predefined(MV_DIR_QUERY_FILES), chosen->GetFullName());
    EXPECT_NE(Predefined(MV_DIR_UNIVERSES), "(none)");
    lx4::win32::ReloadRegistry();
    ASSERT_TRUE(MVPrfUser_LoadUserDirectories("alice"));
    EXPECT_EQ(Predefined(MV_DIR_QUERY_FILES), chosen->GetFullName());
    files->DestroyDirectory(chosen);
    // The file manager is shared through Instance(), so alice's choice could otherwise reach tests
    // that run later in the same process.
    MVPrfUser_LoadUserDirectories("default");
}

}  // namespace
