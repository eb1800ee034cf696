// The file manager over real folders: predefined working folders, names without
// regard to case, file operations and their results, searches, and giving back.
#include <plinth/MVFileManager.h>

#include "TempHome.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Runs the shared file manager on real files beneath a temporary home and checks both its results
// and what ends up on disk. Directories, descriptors and files are handed out as pointers and must
// be given back through the matching Destroy call. The fixture selects a user, notes how many
// objects are outstanding, and compares that number after each test, so a forgotten Destroy fails
// the test that caused it.
class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override { fm->SetCurrentUser("alice"); }
    void TearDown() override
    {
        // The same manager serves the next test, so the user chosen in SetUp must not linger.
        fm->SetCurrentUser("default");
        EXPECT_EQ(fm->GetOutstandingCount(), m_outstanding) << "an object was not given back";
    }

    // Members are built in order of declaration, so LX4_HOME already points to the temporary
    // folder when the manager is fetched below.
    TempHome home;
    MVFileManager* fm = MVFileManager::Instance();
    // Taken when the fixture is built, so TearDown compares against what was outstanding before
    // the test and does not assume zero.
    long m_outstanding = MVFileManager::Instance()->GetOutstandingCount();
};

}  // namespace

TEST_F(FileManagerTest, PredefinedDirectoriesAreTheUsersWorkingFolders)
{
    struct Case {
        MVInternalDirectoryId id;
        const char* folder;
    } cases[] = {{MV_DIR_UNIVERSES, "universes"}, {MV_DIR_USER_DOCUMENTS, "documents"}, {MV_DIR_QUERY_FILES, "queries"}};
    for (const Case& c : cases) {
        // The home starts out empty, so the folder found on disk below was made by this call.
        MVDirectory* d = fm->CreateDirectory(c.id);
        ASSERT_NE(d, nullptr);
        std::string expected = home.Path() + "/users/alice/" + c.folder;
        EXPECT_EQ(d->GetFullName(), expected.c_str());
        EXPECT_TRUE(fs::is_directory(expected));
        // This descriptor is reached through the directory and is not given back by itself;
        // destroying d is enough to balance the count.
        EXPECT_EQ(d->GetFileDescriptor()->GetFullName(), expected.c_str());
        EXPECT_TRUE(fm->DestroyDirectory(d));
    }
    // An id outside the known ones gives null, so there is nothing to give back.
    EXPECT_EQ(fm->CreateDirectory((MVInternalDirectoryId)99), nullptr);

    // Another user has other folders; a recorded folder replaces the default.
    fm->SetCurrentUser("bob");
    MVDirectory* d = fm->CreateDirectory(MV_DIR_QUERY_FILES);
    EXPECT_EQ(d->GetFullName(), (home.Path() + "/users/bob/queries").c_str());
    fm->DestroyDirectory(d);
    fm->SetPredefinedDirectory(MV_DIR_QUERY_FILES, MVString((home.Path() + "/elsewhere").c_str()));
    d = fm->CreateDirectory(MV_DIR_QUERY_FILES);
    EXPECT_EQ(d->GetFullName(), (home.Path() + "/elsewhere").c_str());
    fm->DestroyDirectory(d);
    // The recorded folder lies inside this test's home and is held by the shared manager, so it is
    // replaced before the home is removed.
    fm->SetPredefinedDirectory(MV_DIR_QUERY_FILES, "");
}

TEST_F(FileManagerTest, NamesMatchWithoutRegardToCase)
{
    // The names on disk are in mixed case, while the lookups below use other spellings of them.
    TempHome::Write(home.Path() + "/users/alice/queries/Sales/Europe/Report.lxy", "x");
    MVDirectory* root = fm->CreateDirectory(MV_DIR_QUERY_FILES);
    MVDirectory* dom = fm->CreateDirectory(root, "SALES", FALSE);
    ASSERT_NE(dom, nullptr);
    // The directory reports the name as it stands on disk, not as it was asked for.
    EXPECT_EQ(dom->GetName(), "Sales");
    EXPECT_TRUE(fm->DirectoryExists(dom, "europe"));
    MVDirectory* unv = fm->CreateDirectory(dom, "europe", FALSE);
    ASSERT_NE(unv, nullptr);
    // The kind supplies the extension: "report" finds Report.lxy. The lookup of "REPORT.LXY" below
    // shows that a name already carrying it works too.
    MVFileDescriptor* f = fm->GetFileDescriptor(unv, "report", MV_FILE_QUERY);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(fm->FileExists(f));
    EXPECT_EQ(f->GetFileName(), "Report.lxy");
    EXPECT_EQ(f->GetName(), "Report");
    MVFileDescriptor* g = fm->GetFileDescriptor(unv, "REPORT.LXY", MV_FILE_QUERY);
    EXPECT_TRUE(fm->FileExists(g));

    // A missing folder without create gives null; "." is the folder itself; a name
    // that would leave the folder gives nothing.
    EXPECT_EQ(fm->CreateDirectory(root, "Nowhere", FALSE), nullptr);
    MVDirectory* same = fm->CreateDirectory(root, ".", FALSE);
    EXPECT_EQ(same->GetFullName(), root->GetFullName());
    // Even with the create flag set, a name that leads upward is refused.
    EXPECT_EQ(fm->CreateDirectory(root, "..", TRUE), nullptr);
    EXPECT_EQ(fm->GetFileDescriptor(unv, "../escape", MV_FILE_QUERY), nullptr);
    EXPECT_EQ(fm->GetFileDescriptor(unv, "", MV_FILE_QUERY), nullptr);

    // same names the folder that root names, but it was handed out separately and must be given
    // back separately.
    for (MVDirectory* d : {root, dom, unv, same}) fm->DestroyDirectory(d);
    fm->DestroyFileDescriptor(f);
    fm->DestroyFileDescriptor(g);
}

TEST_F(FileManagerTest, DrivePathsMapUnderTheHome)
{
    // The drive letter becomes a folder and the backslashes become separators: C:\Logs\LX4.log
    // turns into drive_c/Logs/LX4.log under the home.
    MVFileDescriptor* log = fm->GetFileDescriptor("C:\\Logs\\LX4.log");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->GetFullName(), (home.Path() + "/drive_c/Logs/LX4.log").c_str());
    MVFile* f = fm->CreateFileWrite(log);
    ASSERT_TRUE(f->Open());
    EXPECT_TRUE(f->Write("one\r\n", 5));
    f->Close();
    fm->DestroyFile(f);
    f = fm->CreateFileWrite(log);  // appending keeps what was there
    ASSERT_TRUE(f->Open());
    f->Write("two\r\n", 5);
    // There is no Close this time, so the read that follows also shows that destroying the file
    // gets its written bytes to disk.
    fm->DestroyFile(f);
    EXPECT_EQ(TempHome::Read(home.Path() + "/drive_c/Logs/LX4.log"), "one\r\ntwo\r\n");
    fm->DestroyFileDescriptor(log);

    // The drive letter and folder are spelled in another case, yet they lead to the Logs folder
    // made above, not to a second one.
    MVDirectory* d = fm->CreateDirectory("c:\\LOGS", FALSE);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetFullName(), (home.Path() + "/drive_c/Logs").c_str());
    fm->DestroyDirectory(d);
}

TEST_F(FileManagerTest, FileOperationsReportTheirResults)
{
    std::string dir = home.Path() + "/users/alice/queries/U";
    TempHome::Write(dir + "/a.lxy", "A");
    TempHome::Write(dir + "/b.lxy", "B");
    MVDirectory* u = fm->CreateDirectory(MVString(dir.c_str()), FALSE);
    MVFileDescriptor* a = fm->GetFileDescriptor(u, "a", MV_FILE_QUERY);
    MVFileDescriptor* b = fm->GetFileDescriptor(u, "b", MV_FILE_QUERY);
    MVFileDescriptor* c = fm->GetFileDescriptor(u, "c", MV_FILE_QUERY);
    MVFileDescriptor* missing = fm->GetFileDescriptor(u, "zz", MV_FILE_QUERY);

    EXPECT_FALSE(fm->CopyFile(a, b));           // never over an existing file
    EXPECT_EQ(TempHome::Read(dir + "/b.lxy"), "B");
    EXPECT_TRUE(fm->CopyFile(a, c));
    EXPECT_EQ(TempHome::Read(dir + "/c.lxy"), "A");
    EXPECT_FALSE(fm->CopyFile(missing, c));

    EXPECT_FALSE(fm->RenameFile(a, "B"));       // taken, whatever the case
    EXPECT_TRUE(fm->RenameFile(a, "Renamed"));
    EXPECT_EQ(a->GetFileName(), "Renamed.lxy");
    EXPECT_TRUE(fs::exists(dir + "/Renamed.lxy"));
    EXPECT_TRUE(fm->RenameFile(a, "RENAMED"));  // a change of case only
    EXPECT_TRUE(fs::exists(dir + "/RENAMED.lxy"));
    EXPECT_FALSE(fm->RenameFile(a, "x/y"));

    MVDirectory* other = fm->CreateDirectory(u, "Other", TRUE);
    MVFileDescriptor* target = fm->GetFileDescriptor(other, "moved", MV_FILE_QUERY);
    EXPECT_FALSE(fm->MoveFile(c, b));           // onto an existing file
    EXPECT_TRUE(fm->MoveFile(c, target));
    EXPECT_FALSE(fs::exists(dir + "/c.lxy"));
    EXPECT_EQ(TempHome::Read(dir + "/Other/moved.lxy"), "A");

    // A replace takes the existing target's place; without a source it leaves it alone.
    TempHome::Write(dir + "/d.lxy", "D");
    MVFileDescriptor* d = fm->GetFileDescriptor(u, "d", MV_FILE_QUERY);
    EXPECT_FALSE(fm->ReplaceFile(missing, b));
    EXPECT_EQ(TempHome::Read(dir + "/b.lxy"), "B");
    EXPECT_TRUE(fm->ReplaceFile(d, b));
    EXPECT_FALSE(fs::exists(dir + "/d.lxy"));
    EXPECT_EQ(TempHome::Read(dir + "/b.lxy"), "D");
    EXPECT_TRUE(fm->ReplaceFile(b, b));         // onto itself: nothing to do
    EXPECT_EQ(TempHome::Read(dir + "/b.lxy"), "D");

    EXPECT_TRUE(fm->DeleteFile(b));
    EXPECT_FALSE(fm->FileExists(b));
    EXPECT_FALSE(fm->DeleteFile(b));            // already gone
    EXPECT_FALSE(fm->DeleteFile(missing));

    for (MVFileDescriptor* f : {a, b, c, d, missing, target}) EXPECT_TRUE(fm->DestroyFileDescriptor(f));
    fm->DestroyDirectory(other);
    fm->DestroyDirectory(u);
}

TEST_F(FileManagerTest, SearchByKindAndGivingBack)
{
    std::string root = home.Path() + "/users/alice/queries";
    TempHome::Write(root + "/beta/q2.LXY", "");
    TempHome::Write(root + "/Alpha/q1.lxy", "");
    TempHome::Write(root + "/Alpha/notes.txt", "");
    TempHome::Write(root + "/Alpha/old.REQ", "");
    MVDirectory* r = fm->CreateDirectory(MV_DIR_QUERY_FILES);
    MVListMVString folders, queries, requests;
    EXPECT_EQ(fm->Search(r, MV_FILE_FOLDER, folders), 2);
    // Alpha comes first although beta was written first, so the result does not follow the order
    // of creation.
    EXPECT_EQ(folders.GetAt(folders.GetHeadPosition()), "Alpha");
    MVDirectory* alpha = fm->CreateDirectory(r, "alpha", FALSE);
    // Of the three files in Alpha only q1.lxy is a query, and it is listed without its extension.
    EXPECT_EQ(fm->Search(alpha, MV_FILE_QUERY, queries), 1);
    EXPECT_EQ(queries.GetAt(queries.GetHeadPosition()), "q1");
    // old.REQ is found through its upper-case extension, so kinds ignore case as well.
    EXPECT_EQ(fm->Search(alpha, MV_FILE_REQUEST, requests), 1);

    // Giving back twice, or what was never handed out, fails without harm.
    EXPECT_TRUE(fm->DestroyDirectory(alpha));
    // The pointer no longer stands for an object on loan, so the call fails and must not lower the
    // outstanding count again, which TearDown would notice.
    EXPECT_FALSE(fm->DestroyDirectory(alpha));
    EXPECT_FALSE(fm->DestroyFileDescriptor(nullptr));
    EXPECT_TRUE(fm->DestroyDirectory(r));
}
