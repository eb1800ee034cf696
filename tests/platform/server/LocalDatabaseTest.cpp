// The "LDB" messages: a database created empty, filled, saved into a query file's
// storage and opened back from it after the file was closed; damaged images and
// unknown databases refused; registration held by one client.
#include "Login.h"

#include <cellar/MVLDB.h>
#include <compound/MVContainer.h>
#include <herald/MVMsgRes.h>
#include <server/Server.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <sys/resource.h>

#include <csignal>
#include <vector>

using namespace servertest;
namespace fs = std::filesystem;

namespace {

// Sends one "LDB" message and tells whether the bus answered exactly TRUE. The parameter ldb goes
// both ways: it names the database to act on, and afterwards holds whatever the message carries,
// on failure too. Callers that need their pointer again after a refusal must therefore pass a
// copy. The storage may be null; of the commands sent here, Open and Save are the ones tested to
// fail without it.
bool Send(MVBusClient* client, long command, MVContainer* storage, MVLDB*& ldb)
{
    MVMsgRes msg(client, "LDB", 0);
    msg.SetCommand(command);
    msg.SetStorage(storage);
    msg.SetLDB(ldb);
    bool ok = TRUE == MVBusSend(client, &msg);
    ldb = msg.GetLDB();
    return ok;
}

// Gives each test its own client and its own file path. The file is not created here: a test makes
// it through SaveOneFrame or by opening a new container itself.
class LocalDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handlers must be in place before a client sends its first message. This runs again
        // for every test of the process.
        server::InstallHandlers();
        // Process id and test name keep parallel runs apart, as in
        // "lx4-ldb-4711-DamagedImageIsRefused.lxy" for process 4711.
        path = (fs::temp_directory_path() /
                ("lx4-ldb-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".lxy"))
                   .string();
        // Clears what a run with the same process id may have left behind; removing a file that
        // does not exist is no error.
        fs::remove(path);
        client = NewClient();
    }
    // Google Test calls this after a failed ASSERT as well, so the file goes whatever the outcome.
    void TearDown() override { fs::remove(path); }

    // Writes the "LDB" storage of a new query file with a database of one frame.
    void SaveOneFrame()
    {
        // The last argument is 1 wherever these tests start a new file and 0 wherever they reopen
        // an existing one. A failed ASSERT in this helper leaves only the helper; the calling test
        // goes on to its own checks.
        MVContainer* c = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 1);
        ASSERT_NE(c, nullptr);
        MVContainer* storage = c->CreateStorage(MVString("LDB"));
        MVLDB* ldb = nullptr;
        // The full life of a database: Create, Register, fill, Save, Unregister, Release. Save has
        // to come before Release, which ends the database, and Commit after Save, so that the
        // image is in the file when a test reopens it.
        ASSERT_TRUE(Send(client.get(), MVMsgRes::Create, nullptr, ldb));
        ASSERT_NE(ldb, nullptr);
        ASSERT_TRUE(Send(client.get(), MVMsgRes::Register, nullptr, ldb));
        MVFrame* f = nullptr;
        ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("DP1")), f));
        f->AddColumn(MVString("Country"));
        // One inner list per row, one value per column: row 0 is "France", row 1 is "Japan". The
        // column has to be added first.
        ASSERT_TRUE(f->AppendRows({{MVLDBValue::Text(MVString("France"))}, {MVLDBValue::Text(MVString("Japan"))}}));
        ASSERT_TRUE(Send(client.get(), MVMsgRes::Save, storage, ldb));
        ASSERT_TRUE(Send(client.get(), MVMsgRes::Unregister, nullptr, ldb));
        ASSERT_TRUE(Send(client.get(), MVMsgRes::Release, nullptr, ldb));
        ASSERT_TRUE(c->Commit());
        ASSERT_TRUE(c->Close());
    }

    std::string path;
    Client client;
};

TEST_F(LocalDatabaseTest, SavedDatabaseOpensBackFromTheStorage)
{
    SaveOneFrame();
    MVContainer* c = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 0);
    ASSERT_NE(c, nullptr);
    MVContainer* storage = c->OpenStorage(MVString("LDB"));
    ASSERT_NE(storage, nullptr);
    MVLDB* ldb = nullptr;
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Open, storage, ldb));
    ASSERT_NE(ldb, nullptr);
    MVFrame* f = nullptr;
    ASSERT_TRUE(ldb->OpenFrame(MVString("DP1"), f, 0));
    ASSERT_EQ(f->GetRowCount(), 2u);
    MVString s;
    // Rows count from zero, so 1 is the second of the two rows.
    ASSERT_TRUE(f->GetColumn(0L)->GetString(1, s));
    EXPECT_EQ(s.str(), "Japan");
    EXPECT_TRUE(Send(client.get(), MVMsgRes::Release, nullptr, ldb));
    EXPECT_TRUE(c->Close());
}

// A save whose image cannot be made (SQLite's memory runs out) fails and leaves the
// image saved before in the storage: opened again, it has the old rows.
TEST_F(LocalDatabaseTest, ASaveThatCannotMakeItsImageKeepsTheSavedOne)
{
    SaveOneFrame();
    MVContainer* c = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 0);
    ASSERT_NE(c, nullptr);
    MVContainer* storage = c->OpenStorage(MVString("LDB"));
    ASSERT_NE(storage, nullptr);
    MVLDB* fresh = nullptr;
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Create, nullptr, fresh));
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Register, nullptr, fresh));
    MVFrame* f = nullptr;
    ASSERT_TRUE(fresh->CreateFrame(MVFrameDescription(MVString("DP1")), f));
    f->AddColumn(MVString("Country"));
    ASSERT_TRUE(f->AppendRows({{MVLDBValue::Text(MVString("Peru"))}}));
    // Room for SQLite's work, not for a copy of the whole database.
    const sqlite3_int64 previous = sqlite3_hard_heap_limit64(sqlite3_memory_used() + 16 * 1024);
    // Kept in a variable instead of being asserted on the spot, so that no failing check can
    // return before the limit is lifted.
    const bool saved = Send(client.get(), MVMsgRes::Save, storage, fresh);
    // The heap limit holds for the whole process. Left in place, it would make the messages below
    // and the later tests fail too.
    sqlite3_hard_heap_limit64(previous);
    EXPECT_FALSE(saved) << "the image could be made after all: the test needs a lower limit";
    // The refused save leaves the registration standing, so the usual Unregister and Release still
    // have to succeed.
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Unregister, nullptr, fresh));
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Release, nullptr, fresh));

    MVLDB* back = nullptr;
    // Reads through the same open storage, with neither Commit nor Discard in between: the failed
    // save itself must have left the old image alone.
    const bool opened = Send(client.get(), MVMsgRes::Open, storage, back) && back;
    EXPECT_TRUE(opened) << "the saved image is gone";
    if (opened) {
        MVFrame* old = nullptr;
        EXPECT_TRUE(back->OpenFrame(MVString("DP1"), old, 0)) << "the saved result is gone";
        if (old)
            EXPECT_EQ(old->GetRowCount(), 2u);
        EXPECT_TRUE(Send(client.get(), MVMsgRes::Release, nullptr, back));
    }
    EXPECT_TRUE(c->Close());
}

// A result replaced as a refresh replaces it and saved again: the query file opens with
// the new rows and holds none of the old ones' texts, in the image or beside it.
TEST_F(LocalDatabaseTest, AResultReplacedAndSavedLeavesNoOldTextInTheFile)
{
    SaveOneFrame();
    MVContainer* c = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 0);
    ASSERT_NE(c, nullptr);
    MVContainer* storage = c->OpenStorage(MVString("LDB"));
    ASSERT_NE(storage, nullptr);
    MVLDB* ldb = nullptr;
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Open, storage, ldb));
    ASSERT_NE(ldb, nullptr);
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Register, nullptr, ldb));
    MVFrame* f = nullptr;
    // The new result is built under a name of its own while "DP1" still exists, then takes that
    // name over in ReplaceFrame, whose first argument is the new frame and second the one
    // replaced.
    ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("fresh")), f));
    f->AddColumn(MVString("Country"));
    ASSERT_TRUE(f->AppendRows({{MVLDBValue::Text(MVString("Peru"))}}));
    ASSERT_TRUE(ldb->ReplaceFrame(MVString("fresh"), MVString("DP1")));
    // SQLite can leave the bytes of deleted rows in free pages of a database. Compacting has to
    // come before Save, since the search below looks at raw bytes and not at rows.
    ASSERT_TRUE(ldb->Compact());
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Save, storage, ldb));
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Unregister, nullptr, ldb));
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Release, nullptr, ldb));
    ASSERT_TRUE(c->Commit());
    ASSERT_TRUE(c->Close());

    // Reads the raw file once the container is closed, so the search covers every byte of it and
    // not just the image object.
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file.find("Japan"), std::string::npos) << "the old result lingers in the query file";
    EXPECT_EQ(file.find("France"), std::string::npos) << "the old result lingers in the query file";

    c = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 0);
    ASSERT_NE(c, nullptr);
    storage = c->OpenStorage(MVString("LDB"));
    ASSERT_NE(storage, nullptr);
    ldb = nullptr;
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Open, storage, ldb));
    ASSERT_NE(ldb, nullptr);
    // Until this call f still points to a frame of the database released above; OpenFrame sets it
    // to the one just opened.
    ASSERT_TRUE(ldb->OpenFrame(MVString("DP1"), f, 0));
    ASSERT_EQ(f->GetRowCount(), 1u);
    MVString text;
    ASSERT_TRUE(f->GetColumn(0L)->GetString(0, text));
    EXPECT_EQ(text.str(), "Peru");
    EXPECT_TRUE(Send(client.get(), MVMsgRes::Release, nullptr, ldb));
    EXPECT_TRUE(c->Close());
}

// A result too large to hold whole on the way goes into the storage and back a piece at
// a time; a save of another that fails on the way (the file cannot grow) keeps the
// one saved before, which opens after the file is closed.
TEST_F(LocalDatabaseTest, ALargeResultGoesIntoTheStorageAndBackInPieces)
{
    // Builds 20000 rows of one text each, the prefix telling the two results apart. It checks with
    // EXPECT because ASSERT cannot be used in a function that returns a value. The caller owns the
    // database and must release it.
    auto makeResult = [&](const char* text) {
        MVLDB* ldb = nullptr;
        EXPECT_TRUE(Send(client.get(), MVMsgRes::Create, nullptr, ldb));
        MVFrame* f = nullptr;
        EXPECT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("DP1")), f));
        f->AddColumn(MVString("Text"));
        std::vector<MVLDBRow> rows;
        for (int i = 0; i < 20000; ++i)
            rows.push_back({MVLDBValue::Text(MVString(text + std::to_string(i) + std::string(400, 'x')))});
        EXPECT_TRUE(f->AppendRows(rows));
        // The 400 filler characters alone make 8,000,000 bytes, short of the 8,388,608 asked for;
        // prefixes, numbers and SQLite's own overhead bring the rest.
        EXPECT_GT(ldb->GetImageSize(), 8u * 1024 * 1024);
        return ldb;
    };
    MVContainer* c = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 1);
    ASSERT_NE(c, nullptr);
    MVContainer* storage = c->CreateStorage(MVString("LDB"));
    MVLDB* ldb = makeResult("first");
    // Neither database of this test is registered: Save and Release work on one that no client
    // holds.
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Save, storage, ldb));
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Release, nullptr, ldb));
    ASSERT_TRUE(c->Commit());

    ldb = makeResult("second");
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Growing a file past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // leaves the write to fail with an error that the save can report.
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = previous;
    // Only the soft limit is lowered, to 1 MiB, far below the image's size. The hard limit stays,
    // so the old value can be set again without privileges.
    tight.rlim_cur = 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const bool saved = Send(client.get(), MVMsgRes::Save, storage, ldb);
    // Limit and signal handler belong to the process, so both are put back before the first check
    // that could end the test.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(saved) << "the file could grow after all: the test needs a lower limit";
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Release, nullptr, ldb));
    // Gives up what the failed save may have written, so that the reopened file shows the state of
    // the Commit above.
    c->Discard();
    EXPECT_TRUE(c->Close());

    c = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 0);
    ASSERT_NE(c, nullptr);
    storage = c->OpenStorage(MVString("LDB"));
    ASSERT_NE(storage, nullptr);
    MVLDB* back = nullptr;
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Open, storage, back));
    ASSERT_NE(back, nullptr);
    MVFrame* f = nullptr;
    ASSERT_TRUE(back->OpenFrame(MVString("DP1"), f, 0));
    ASSERT_EQ(f->GetRowCount(), 20000u);
    MVString text;
    ASSERT_TRUE(f->GetColumn(0L)->GetString(19999, text));
    // The last row, with the first result's prefix: the end of the image came back too, and
    // nothing of "second" replaced it.
    EXPECT_EQ(text.str(), "first19999" + std::string(400, 'x'));
    EXPECT_TRUE(Send(client.get(), MVMsgRes::Release, nullptr, back));
    EXPECT_TRUE(c->Close());
}

TEST_F(LocalDatabaseTest, StorageWithoutImageOpensEmpty)
{
    MVContainer* c = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 1);
    ASSERT_NE(c, nullptr);
    MVContainer* storage = c->CreateStorage(MVString("LDB"));
    MVLDB* ldb = nullptr;
    // No image was ever saved into this storage. That counts as an empty database, unlike a
    // damaged image or a null storage, which are refused.
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Open, storage, ldb));
    MVListMVString names;
    ldb->GetFrameNames(names);
    EXPECT_EQ(names.GetCount(), 0);
    EXPECT_TRUE(Send(client.get(), MVMsgRes::Release, nullptr, ldb));
    MVLDB* none = nullptr;
    EXPECT_FALSE(Send(client.get(), MVMsgRes::Open, nullptr, none)) << "open needs a storage";
    EXPECT_TRUE(c->Close());
}

TEST_F(LocalDatabaseTest, DamagedImageIsRefused)
{
    SaveOneFrame();
    MVContainer* c = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 0);
    ASSERT_NE(c, nullptr);
    MVContainer* storage = c->OpenStorage(MVString("LDB"));
    ASSERT_NE(storage, nullptr);
    MVContainerObject* image = storage->OpenObject(MVString("Image"));
    ASSERT_NE(image, nullptr);
    MVOutputStream* out = image->GetWriteStream();
    // The 38 bytes are SQLite's 16-byte header string with its NUL, 21 characters of text and the
    // literal's closing NUL. The start looks like a database, so a check of the header string
    // alone would let it pass.
    ASSERT_TRUE(out->WriteNBytes("SQLite format 3\0 but nothing after it", 38));
    // Stream first, then object, both before Open reads the same storage.
    ASSERT_TRUE(image->ReleaseStream(out));
    ASSERT_TRUE(storage->ReleaseObject(image));

    MVLDB* ldb = nullptr;
    EXPECT_FALSE(Send(client.get(), MVMsgRes::Open, storage, ldb));
    EXPECT_EQ(ldb, nullptr);
    EXPECT_TRUE(c->Close());
}

TEST_F(LocalDatabaseTest, CommandsNeedADatabaseHandedOutHere)
{
    MVLDB* ldb = nullptr;
    ASSERT_TRUE(Send(client.get(), MVMsgRes::Create, nullptr, ldb));
    Client other = NewClient();

    // The steps form one sequence on one database, each relying on the state left by those before.
    // Moving or removing one changes what the later ones should answer: Save, for example, runs
    // while the client is registered, so only the missing storage can refuse it.
    struct Step {
        MVBusClient* by;
        long command;
        bool ok;
        const char* why;
    } steps[] = {
        {client.get(), MVMsgRes::Unregister, false, "not registered yet"},
        {client.get(), MVMsgRes::Register, true, ""},
        {client.get(), MVMsgRes::Register, false, "registered once"},
        {other.get(), MVMsgRes::Unregister, false, "registered by another client"},
        {other.get(), MVMsgRes::Release, false, "in use by another client"},
        {client.get(), MVMsgRes::Save, false, "no storage"},
        {client.get(), 99, false, "unknown command"},
        {client.get(), MVMsgRes::Unregister, true, ""},
        {client.get(), MVMsgRes::Release, true, ""},
        {client.get(), MVMsgRes::Release, false, "already released"},
        {client.get(), MVMsgRes::Register, false, "released"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        // Send overwrites its argument, so each step gets a fresh copy of the address, even after
        // the release, when it serves only as a value to be refused.
        MVLDB* p = ldb;
        EXPECT_EQ(Send(s.by, s.command, nullptr, p), s.ok) << s.command;
    }
    // The address of a local array, which no Create or Open handed out; Release has to refuse it
    // as unknown.
    MVLDB* stranger = reinterpret_cast<MVLDB*>(&steps);
    EXPECT_FALSE(Send(client.get(), MVMsgRes::Release, nullptr, stranger));
}

} // namespace
