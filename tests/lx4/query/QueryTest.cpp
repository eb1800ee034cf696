// The query's life cycle and its file: create on a universe, store and reopen with the
// header kept, the folder tree, the result codes of every bind, damaged headers
// refused, a missing resource object ignored, and closing that gives every handle back.
#include "QueryFixture.h"

#include <compound/MVContainer.h>
#include <larder/MVResource.h>
#include <plinth/MVArchive.h>
#include <tally/MVStdVariable.h>

#include <filesystem>

using namespace querytest;

namespace {

// Replaces the "HEADER" object of a stored query file with other bytes.
void RewriteHeader(const std::filesystem::path& file, const MVVersionInfo* version,
                   bool truncated = false)
{
    // An ASSERT in here leaves only this helper and not the test, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    MVContainer* container = MVContainer::Open(file.string().c_str(), MV_CNT_READWRITE, 0, 0);
    ASSERT_NE(container, nullptr);
    MVContainerObject* object = container->OpenObject("HEADER");
    ASSERT_NE(object, nullptr);
    MVOutputStream* out = object->GetWriteStream();
    {
        // The inner block ends the archive while its stream is still valid; the stream is released
        // only afterwards.
        MVArchiveOut archive(out, version);
        // A full header has six values: comment, author, last user, two dates and the universe id.
        // The truncated form stops after the first.
        archive << MVString("comment");
        if (!truncated)
            archive << MVString("author");
    }
    object->ReleaseStream(out);
    container->ReleaseObject(object);
    // Stream and object are given back before the commit, and the commit comes before the close,
    // so the new bytes are in the file when the query opens it.
    ASSERT_TRUE(bool(container->Commit()));
    container->Close();
}

// A resource whose objects are counted while they live.
class CountedResource : public MVResource {
    MV_DECLARE_RUNTIME(CountedResource)
public:
    CountedResource() { ++live; }
    ~CountedResource() override { --live; }
    static int live;
};
int CountedResource::live = 0;
MV_IMPLEMENT_RUNTIME(CountedResource, MVResource)

// Replaces the "RESSOURCE" object of a stored query file with one holding the object.
void RewriteResource(const std::filesystem::path& file, MVBaseObject* object)
{
    MVContainer* container = MVContainer::Open(file.string().c_str(), MV_CNT_READWRITE, 0, 0);
    ASSERT_NE(container, nullptr);
    MVContainerObject* stored = container->HasObject("RESSOURCE") ? container->OpenObject("RESSOURCE")
                                                                  : container->CreateObject("RESSOURCE");
    ASSERT_NE(stored, nullptr);
    MVOutputStream* out = stored->GetWriteStream();
    {
        MVArchiveOut archive(out, MVVersionInfo("V4.0", "LX Format V4.0", 1.0));
        archive.WriteObject(object);
    }
    stored->ReleaseStream(out);
    container->ReleaseObject(stored);
    ASSERT_TRUE(bool(container->Commit()));
    container->Close();
}

}  // namespace

TEST_F(QueryTest, ResourceObjectIsReadOnlyAsAResourceAndFreed)
{
    CreateQuery("Shop", "Resourced");
    ASSERT_EQ(query->Save(), 0);
    CloseQuery();
    const std::filesystem::path file = RootPath() / "Sales" / "Shop" / "Resourced.lxy";

    // A resource is read, held by the query and freed with it.
    {
        CountedResource written;
        ASSERT_NO_FATAL_FAILURE(RewriteResource(file, &written));
    }
    int result = -1;
    LXQuery* q = Reopen("Sales", "Shop", "Resourced", &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(CountedResource::live, 1);
    ASSERT_NE(q->GetResourceObject(), nullptr);
    EXPECT_TRUE(q->GetResourceObject()->IsKindOf(MV_RUNTIME_CLASS(MVResource)));
    // Read again: the first is freed, not lost.
    EXPECT_EQ(q->ReadResource(), 0);
    EXPECT_EQ(CountedResource::live, 1);
    CloseQuery();
    EXPECT_EQ(CountedResource::live, 0);

    // Any other registered class is refused before it is made.
    {
        MVStdVariable other;
        ASSERT_NO_FATAL_FAILURE(RewriteResource(file, &other));
    }
    q = Reopen("Sales", "Shop", "Resourced", &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(q->GetResourceObject(), nullptr);
    EXPECT_EQ(q->ReadResource(), 10);
    CloseQuery();

    // The null reference the add-in writes reads back as none.
    ASSERT_NO_FATAL_FAILURE(RewriteResource(file, nullptr));
    q = Reopen("Sales", "Shop", "Resourced", &result);
    EXPECT_EQ(q->GetResourceObject(), nullptr);
    EXPECT_EQ(q->ReadResource(), 0);
    CloseQuery();
}

TEST_F(QueryTest, CreateStoreAndReopenKeepTheHeader)
{
    LXQuery* q = CreateQuery("Shop", "Sales by month", "first comment");
    EXPECT_TRUE(q->IsNew());
    EXPECT_TRUE(q->IsModified());
    EXPECT_EQ(q->GetDomainName(), "Sales");
    EXPECT_EQ(q->GetUniverseName(), "Shop");
    EXPECT_EQ(q->GetUniverseDescription(), "Shop of Sales");
    EXPECT_EQ(q->GetAuthor(), "anna");
    // Date and id are copied before the close, since they are compared with what the reopened
    // query reads from its file.
    MVDateTime created = q->GetCreationDate();
    MVUniqueUniverseID id = q->GetUniverseID();
    ASSERT_EQ(q->Save(), 0);
    EXPECT_FALSE(q->IsModified());
    CloseQuery();
    EXPECT_TRUE(std::filesystem::exists(RootPath() / "Sales" / "Shop" / "Sales by month.lxy"));

    int result = -100;
    q = Reopen("Sales", "Shop", "Sales by month", &result);
    ASSERT_EQ(result, 0);
    EXPECT_FALSE(q->IsNew());
    EXPECT_FALSE(q->IsModified());
    EXPECT_EQ(q->GetComment(), "first comment");
    EXPECT_EQ(q->GetAuthor(), "anna");
    EXPECT_EQ(q->GetLastUser(), "anna");
    EXPECT_TRUE(q->GetCreationDate() == created);
    // Creation gives both dates the same value, and a save followed by a reopen has to bring them
    // back equal.
    EXPECT_TRUE(q->GetLastModified() == created);
    EXPECT_TRUE(q->GetUniverseID() == id);

    // A second save of a changed query rewrites the header in place.
    q->SetComment("second comment");
    // SetComment marks the query as modified, which is what makes this save write at all;
    // SavingAnUnchangedQueryWritesNothing shows the opposite case.
    ASSERT_EQ(q->Save(), 0);
    CloseQuery();
    q = Reopen("Sales", "Shop", "Sales by month");
    EXPECT_EQ(q->GetComment(), "second comment");
}

TEST_F(QueryTest, NewQuerySavedTwiceInOneOpen)
{
    LXQuery* q = CreateQuery("Shop", "Twice");
    ASSERT_EQ(q->Save(), 0);
    q->SetComment("again");
    // The file and its header exist since the first save and the query is still open, so this save
    // has to replace the header without a reopen in between.
    EXPECT_EQ(q->Save(), 0);
    CloseQuery();
    EXPECT_EQ(Reopen("Sales", "Shop", "Twice")->GetComment(), "again");
}

TEST_F(QueryTest, SavingAnUnchangedQueryWritesNothing)
{
    CreateQuery("Shop", "Same", "kept");
    ASSERT_EQ(query->Save(), 0);
    CloseQuery();
    LXQuery* q = Reopen("Sales", "Shop", "Same");
    // Setting the member directly goes round SetComment and leaves the modified flag clear. Save
    // then returns 0 without writing, and the file still says "kept".
    q->m_comment = "not marked as a change";
    EXPECT_EQ(q->Save(), 0);
    CloseQuery();
    EXPECT_EQ(Reopen("Sales", "Shop", "Same")->GetComment(), "kept");
}

TEST_F(QueryTest, ClosingWithoutKeepingDropsUnsavedChanges)
{
    CreateQuery("Shop", "Dropped", "saved");
    ASSERT_EQ(query->Save(), 0);
    // Written into the container but never committed by a save.
    query->m_comment = "written, not saved";
    // WriteHeader alone does not make the change permanent; that takes a Save or a close that
    // keeps changes.
    ASSERT_EQ(query->WriteHeader(), 0);
    // The first argument of Close decides about uncommitted writes: 0 drops them, 1 keeps them, as
    // the second half of the test shows.
    CloseQuery(0);
    EXPECT_EQ(Reopen("Sales", "Shop", "Dropped")->GetComment(), "saved");

    // The Reopen above left the reopened query in the fixture's member, so this works on a freshly
    // read header.
    query->m_comment = "written, kept by the close";
    ASSERT_EQ(query->WriteHeader(), 0);
    CloseQuery(1);
    EXPECT_EQ(Reopen("Sales", "Shop", "Dropped")->GetComment(), "written, kept by the close");
}

TEST_F(QueryTest, PersonalUniverseIsFiledUnderTheOwnFolder)
{
    LXQuery* q = CreateQuery("Mine", "Own");
    EXPECT_EQ(q->GetDomainName(), ".");
    ASSERT_EQ(q->Save(), 0);
    CloseQuery();
    // A "." in a path names the folder itself, so this is the same file as Mine/Own.lxy directly
    // under the root.
    EXPECT_TRUE(std::filesystem::exists(RootPath() / "." / "Mine" / "Own.lxy"));
}

TEST_F(QueryTest, BindResultCodes)
{
    CreateQuery("Shop", "Stored");
    ASSERT_EQ(query->Save(), 0);
    CloseQuery();

    // Without a root or folder each way of binding stops with 308, even though the universe is one
    // the user has.
    LXQuery noRoot(client, UniverseId("Shop"), nullptr);
    EXPECT_EQ(noRoot.Create(nullptr, "x", ""), 308);
    EXPECT_EQ(noRoot.Open(nullptr, "Sales", "Shop", "Stored", 0, TRUE), 308);
    // The cast gives the null a type, so that the overload taking a folder is the one called.
    EXPECT_EQ(noRoot.Open(static_cast<MVDirectory*>(nullptr), "Stored"), 308);

    LXQuery notTheUsers(client, MVUniqueUniverseID(999, 999), nullptr);
    // A universe id the user does not have is refused by Create with -2; opening a stored file of
    // such a universe gives 508 instead.
    EXPECT_EQ(notTheUsers.Create(Root(), "x", ""), -2);

    int result = 0;
    // Three causes, three codes: a missing file is 309, a missing domain folder 506, and a name
    // with a slash in it 507.
    Reopen("Sales", "Shop", "Missing", &result);
    EXPECT_EQ(result, 309);
    // The refused open must not leave an empty query file behind.
    EXPECT_FALSE(std::filesystem::exists(RootPath() / "Sales" / "Shop" / "Missing.lxy"));
    Reopen("Nowhere", "Shop", "Stored", &result);
    EXPECT_EQ(result, 506);
    Reopen("Sales", "Shop", "bad/name", &result);
    EXPECT_EQ(result, 507);

    // This client is never logged in, so both Create and Open end with 302. The plus sign turns
    // the lambda into a plain function pointer.
    MVBusClient* loggedOut = MVBusCreateClient(6, 1, +[] { return 1; }, 1);
    LXQuery noSession(loggedOut, UniverseId("Shop"), nullptr);
    EXPECT_EQ(noSession.Create(Root(), "x", ""), 302);
    EXPECT_EQ(noSession.Open(Root(), "Sales", "Shop", "Stored", 0, TRUE), 302);
    // Closing a query that never got bound succeeds. It is done before the client is deleted
    // because noSession itself lives until the end of the test.
    EXPECT_EQ(noSession.Close(1, 0), 0);
    MVBusDeleteClient(loggedOut, 0);
}

TEST_F(QueryTest, OpenByFolderReadsTheHeaderOnly)
{
    CreateQuery("Shop", "Listed", "in a folder");
    ASSERT_EQ(query->Save(), 0);
    CloseQuery();
    MVDirectory* folder = MVFileManager::Instance()->CreateDirectory(
        MVString((RootPath() / "Sales" / "Shop").string()), FALSE);
    ASSERT_NE(folder, nullptr);
    query = new LXQuery(client, nullptr);
    EXPECT_EQ(query->Open(folder, "Listed"), 0);
    EXPECT_EQ(query->GetComment(), "in a folder");
    // The header names the universe by its id only, so the domain and universe names have to be
    // found again on opening.
    EXPECT_EQ(query->GetDomainName(), "Sales");
    EXPECT_EQ(query->GetUniverseName(), "Shop");
    // This overload creates neither provider nor result database, so callers have to expect null
    // from both getters.
    EXPECT_EQ(query->GetDataProvider(), nullptr);
    EXPECT_EQ(query->GetResultDatabase(), nullptr);
    CloseQuery();
    MVFileManager::Instance()->DestroyDirectory(folder);
}

TEST_F(QueryTest, OpenByFolderRefusesAUniverseThatIsNotTheUsers)
{
    // A file of a universe the user has no right to, placed beside the user's own.
    LXQuery* q = CreateQuery("Shop", "Foreign", "read first");
    // The id is swapped after Create, because Create itself would refuse it with -2. The save then
    // stores the foreign id in the header.
    q->m_universeId = MVUniqueUniverseID(999, 999);
    ASSERT_EQ(q->Save(), 0);
    CloseQuery();
    MVDirectory* folder = MVFileManager::Instance()->CreateDirectory(
        MVString((RootPath() / "Sales" / "Shop").string()), FALSE);
    query = new LXQuery(client, nullptr);
    EXPECT_EQ(query->Open(folder, "Foreign"), 508);
    // The right to the universe is checked after the header is read, so the comment is available
    // in spite of the 508.
    EXPECT_EQ(query->GetComment(), "read first");
    CloseQuery();
    MVFileManager::Instance()->DestroyDirectory(folder);
}

TEST_F(QueryTest, DamagedHeaderIsRefused)
{
    CreateQuery("Shop", "Damaged");
    ASSERT_EQ(query->Save(), 0);
    CloseQuery();
    const std::filesystem::path file = RootPath() / "Sales" / "Shop" / "Damaged.lxy";

    // Each of these two differs from the good version in one part: the format name in the first,
    // the number in the second. A null version and a header cut short complete the cases.
    const MVVersionInfo otherName("V4.0", "LX Format V3.0", 1.0);
    const MVVersionInfo otherNumber("V4.0", "LX Format V4.0", 2.0);
    const MVVersionInfo good("V4.0", "LX Format V4.0", 1.0);
    struct Case {
        const MVVersionInfo* version;
        bool truncated;
    } cases[] = {{&otherName, false}, {&otherNumber, false}, {nullptr, false}, {&good, true}};
    for (const Case& c : cases) {
        // Without the wrapper a failed rewrite would end only the helper, and the loop would go on
        // to test the previous header.
        ASSERT_NO_FATAL_FAILURE(RewriteHeader(file, c.version, c.truncated));
        int result = 0;
        LXQuery* q = Reopen("Sales", "Shop", "Damaged", &result);
        EXPECT_EQ(result, 10);
        // Nothing of a refused header is kept: the truncated case does hold a readable comment,
        // yet the query's own stays empty.
        EXPECT_EQ(q->GetComment(), "");
        // The file is closed again before the next pass opens the same container for writing.
        CloseQuery();
    }
}

TEST_F(QueryTest, MissingResourceObjectOpensNormally)
{
    // A query file made without "RESSOURCE": the header and the two storages only.
    std::filesystem::create_directories(RootPath() / "Sales" / "Shop");
    const std::filesystem::path file = RootPath() / "Sales" / "Shop" / "NoResource.lxy";
    // The last argument is 1 because the container does not exist yet; RewriteHeader, which opens
    // an existing file, passes 0.
    MVContainer* container = MVContainer::Open(file.string().c_str(), MV_CNT_READWRITE, 0, 1);
    ASSERT_NE(container, nullptr);
    // Both storages are created empty and given back at once; it is enough that they exist when
    // the query opens.
    container->ReleaseStorage(container->CreateStorage("#DP#1"));
    container->ReleaseStorage(container->CreateStorage("LDB"));
    MVContainerObject* object = container->CreateObject("HEADER");
    MVOutputStream* out = object->GetWriteStream();
    {
        MVArchiveOut archive(out, MVVersionInfo("V4.0", "LX Format V4.0", 1.0));
        // The order of these writes is the header's format and must match what the query reads:
        // three strings, the creation date, the modified date, the universe id.
        archive << MVString("still opens") << MVString("bob") << MVString("bob");
        archive << MVDateTime(1, 2, 2001, 10, 0, 0) << MVDateTime(3, 4, 2002, 11, 0, 0);
        archive << UniverseId("Shop");
    }
    object->ReleaseStream(out);
    container->ReleaseObject(object);
    ASSERT_TRUE(bool(container->Close()));

    int result = 0;
    LXQuery* q = Reopen("Sales", "Shop", "NoResource", &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(q->GetComment(), "still opens");
    EXPECT_EQ(q->GetAuthor(), "bob");
    // The file says "bob" for author and last user alike. Opening puts the current user in as last
    // user and leaves the author alone.
    EXPECT_EQ(q->GetLastUser(), "anna");
    EXPECT_EQ(q->GetCreationDate().GetYear(), 2001);
    // Reading the resource directly does report the missing object with 522; only the open passes
    // over it.
    EXPECT_EQ(q->ReadResource(), 522);
}

TEST_F(QueryTest, CloseGivesEveryHandleBackOnce)
{
    // The fixture may hold handles of its own, so the test compares with this starting count and
    // not with zero.
    long outstanding = MVFileManager::Instance()->GetOutstandingCount();
    CreateQuery("Shop", "Handles");
    EXPECT_EQ(TheScript().live, 1);
    EXPECT_GT(MVFileManager::Instance()->GetOutstandingCount(), outstanding);
    EXPECT_EQ(query->Close(1, 1), 0);
    EXPECT_TRUE(query->IsClosed());
    EXPECT_EQ(TheScript().live, 0);
    EXPECT_EQ(query->GetDataProvider(), nullptr);
    EXPECT_EQ(query->GetResultDatabase(), nullptr);
    EXPECT_EQ(MVFileManager::Instance()->GetOutstandingCount(), outstanding);
    // A second close (as the destructor does) finds nothing left.
    EXPECT_EQ(query->Close(1, 0), 0);

    // A failed create leaves what it opened; the close gives that back and succeeds.
    LXQuery* failed = new LXQuery(client, MVUniqueUniverseID(999, 999), nullptr);
    // The create fails with -2 after it may have opened handles, so the count is compared only
    // once the query is closed and deleted.
    EXPECT_EQ(failed->Create(Root(), "x", ""), -2);
    EXPECT_EQ(failed->Close(1, 0), 0);
    delete failed;
    EXPECT_EQ(MVFileManager::Instance()->GetOutstandingCount(), outstanding);
}

TEST_F(QueryTest, ARefusedProviderReleaseStillClosesTheFile)
{
    // The refusal is reported, yet the container is closed and the folders and the
    // file are given back; the query does not count as closed until the provider goes.
    long outstanding = MVFileManager::Instance()->GetOutstandingCount();
    CreateQuery("Shop", "Stuck");
    ASSERT_EQ(query->Save(), 0);
    TheScript().releaseSucceeds = false;
    EXPECT_EQ(query->Close(1, 1), 523);
    EXPECT_FALSE(query->IsClosed());
    EXPECT_NE(query->GetDataProvider(), nullptr);
    EXPECT_EQ(query->m_pContainer, nullptr);
    EXPECT_EQ(query->GetResultDatabase(), nullptr);
    EXPECT_EQ(MVFileManager::Instance()->GetOutstandingCount(), outstanding);

    TheScript().releaseSucceeds = true;
    EXPECT_EQ(query->Close(1, 0), 0);
    EXPECT_TRUE(query->IsClosed());
    EXPECT_EQ(TheScript().live, 0);
    // What was saved is there to open again.
    int result = -1;
    EXPECT_EQ(Reopen("Sales", "Shop", "Stuck", &result)->IsNew(), FALSE);
    EXPECT_EQ(result, 0);
}

TEST_F(QueryTest, NewFileClosedWithoutItsChangesIsRemoved)
{
    const std::filesystem::path folder = RootPath() / "Sales" / "Shop";
    CreateQuery("Shop", "Drafted");
    EXPECT_TRUE(std::filesystem::exists(folder / "Drafted.lxy"));
    CloseQuery(0);
    EXPECT_FALSE(std::filesystem::exists(folder / "Drafted.lxy"));

    // The name makes a new query again; once saved, its file stays whatever the close.
    LXQuery* again = CreateQuery("Shop", "Drafted");
    EXPECT_TRUE(again->IsNew());
    ASSERT_EQ(again->Save(), 0);
    CloseQuery(0);
    EXPECT_TRUE(std::filesystem::exists(folder / "Drafted.lxy"));
    int result = -1;
    Reopen("Sales", "Shop", "Drafted", &result);
    EXPECT_EQ(result, 0);
    CloseQuery(0);
    EXPECT_TRUE(std::filesystem::exists(folder / "Drafted.lxy"));

    // An existing file closed without its changes is kept, as is a file kept by a close.
    CreateQuery("Shop", "Kept");
    CloseQuery(1);
    EXPECT_TRUE(std::filesystem::exists(folder / "Kept.lxy"));

    // Open by folder of a name that is not there makes nothing.
    MVDirectory* dir = MVFileManager::Instance()->CreateDirectory(MVString(folder.string()), FALSE);
    ASSERT_NE(dir, nullptr);
    delete query;
    query = new LXQuery(client, nullptr);
    EXPECT_EQ(query->Open(dir, "Absent"), 309);
    CloseQuery();
    EXPECT_FALSE(std::filesystem::exists(folder / "Absent.lxy"));
    MVFileManager::Instance()->DestroyDirectory(dir);
}

TEST_F(QueryTest, ProviderKindChoosesTheMessage)
{
    CreateQuery("Shop", "Kinds");
    EXPECT_EQ(TheScript().obtainedBy, "DPQTC");
    ASSERT_EQ(query->Save(), 0);
    CloseQuery();
    EXPECT_EQ(TheScript().releasedBy, "DPQTC");

    query = new LXQuery(client, nullptr);
    // The fifth argument picks the kind of provider: 1 obtains it with "DPC", while the query made
    // by Create used "DPQTC".
    ASSERT_EQ(query->Open(Root(), "Sales", "Shop", "Kinds", 1, TRUE), 0);
    EXPECT_EQ(TheScript().obtainedBy, "DPC");
    CloseQuery();
    // Released as every provider is.
    EXPECT_EQ(TheScript().releasedBy, "DPQTC");
}
