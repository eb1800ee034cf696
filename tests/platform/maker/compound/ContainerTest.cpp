// Containers: objects and nested storages round-trip through archives, commit and
// discard are transactions, a closed container keeps its changes, and files that are
// not containers are refused.
#include <compound/MVContainer.h>

#include <plinth/MVAlloc.h>
#include <plinth/MVArchive.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <string>
#include <unistd.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <cstring>
#include <new>

namespace fs = std::filesystem;

namespace {

// Writes objects and nested storages into a container file and checks what is visible after a
// close, a commit, a discard or a second open. Each test gets its own folder and file path from
// the fixture. WriteText and ReadText carry the content: they open an object, borrow its stream,
// run an archive over it, and then give back the stream and the object in that order. Both use the
// same header, and neither commits, so the tests decide when changes become permanent. Other tests
// cover the stream rules and files that must be refused.
class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests running at the same time out of each other's
        // files.
        dir = fs::temp_directory_path() / ("lx4-compound-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an interrupted run could otherwise supply an
        // old q.lxy.
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "q.lxy").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // The last argument is 1 where a missing file may be created. The tests that open an existing
    // file pass 0, and with 0 a missing file is refused.
    MVContainer* OpenNew() { return MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 1); }

    fs::path dir;
    std::string path;
};

const MVVersionInfo kHeader(MVString("V4.0"), MVString("LX Format V4.0"), 1.0);

// With create true the name must still be free, and with false the object must already exist, so a
// caller that rewrites an object has to pass false.
bool WriteText(MVContainer* c, const char* name, const char* text, bool create = true)
{
    MVContainerObject* o = create ? c->CreateObject(MVString(name)) : c->OpenObject(MVString(name));
    if (!o)
        return false;
    MVOutputStream* s = o->GetWriteStream();
    if (!s)
        return c->ReleaseObject(o), false;
    {
        // The inner block ends the archive's life before the stream is released, since the archive
        // holds a pointer to that stream. The 42 after the text is what ReadText looks for to know
        // that the whole content came back.
        MVArchiveOut ar(s, kHeader);
        ar << MVString(text) << 42;
        ar.Close();
    }
    bool ok = o->ReleaseStream(s) == TRUE;
    // The release stands to the left of && so that the object is given back even when releasing
    // the stream has failed.
    return c->ReleaseObject(o) == TRUE && ok;
}

// The text read back, or "<none>" / "<bad>" when the object or its header is missing.
std::string ReadText(MVContainer* c, const char* name)
{
    MVContainerObject* o = c->OpenObject(MVString(name));
    if (!o)
        return "<none>";
    MVInputStream* s = o->GetReadStream();
    std::string result = "<bad>";
    {
        MVArchiveIn ar(s, kHeader);
        MVString text;
        int n = 0;
        ar >> text >> n;
        // Text alone could come from content that breaks off early. The result is replaced only
        // when the header was accepted and the number after the text is 42 too.
        if (ar.IsOpen() && n == 42)
            result = text.str();
    }
    o->ReleaseStream(s);
    c->ReleaseObject(o);
    return result;
}

TEST_F(ContainerTest, ObjectsAndNestedStoragesSurviveCloseAndReopen)
{
    MVContainer* c = OpenNew();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(WriteText(c, "HEADER", "top"));
    MVContainer* ldb = c->CreateStorage(MVString("LDB"));
    ASSERT_NE(ldb, nullptr);
    MVContainer* inner = ldb->CreateStorage(MVString("inner"));
    ASSERT_NE(inner, nullptr);
    ASSERT_TRUE(WriteText(ldb, "HEADER", "in storage"));  // same name, another storage
    ASSERT_TRUE(WriteText(inner, "deep", "nested"));
    EXPECT_EQ(c->CreateStorage(MVString("LDB")), nullptr) << "a storage name is taken once";
    EXPECT_EQ(c->CreateObject(MVString("HEADER")), nullptr) << "an object name is taken once";
    EXPECT_EQ(c->OpenObject(MVString("header")), nullptr) << "names are exact";
    // Nothing was committed, and ldb and inner are still out. Close is expected to succeed all the
    // same and to keep the changes, as the reopened file shows.
    EXPECT_TRUE(c->Close());

    c = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ReadText(c, "HEADER"), "top");
    MVContainer* s = c->OpenStorage(MVString("LDB"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ReadText(s, "HEADER"), "in storage");
    MVContainer* d = s->OpenStorage(MVString("inner"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ReadText(d, "deep"), "nested");
    // A lookup does not descend: "deep" exists in the inner storage but is not found from the top.
    EXPECT_EQ(ReadText(c, "deep"), "<none>");
    EXPECT_EQ(c->OpenStorage(MVString("#DP#1")), nullptr);
    // Rewriting replaces the contents.
    ASSERT_TRUE(WriteText(c, "HEADER", "again", false));
    EXPECT_EQ(ReadText(c, "HEADER"), "again");
    EXPECT_TRUE(c->Close());
}

TEST_F(ContainerTest, DiscardDropsOnlyWhatWasNotCommitted)
{
    MVContainer* c = OpenNew();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(WriteText(c, "HEADER", "committed"));
    ASSERT_TRUE(c->Commit());
    // From here on nothing is committed, so the discard has to undo both a change to an existing
    // object and a new storage with an object in it.
    ASSERT_TRUE(WriteText(c, "HEADER", "pending", false));
    MVContainer* s = c->CreateStorage(MVString("LDB"));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(WriteText(s, "image", "pending"));
    ASSERT_TRUE(c->Discard());

    EXPECT_EQ(ReadText(c, "HEADER"), "committed");
    EXPECT_FALSE(c->HasStorage(MVString("LDB")));
    // The storage handed out before the discard no longer exists: nothing goes into it.
    EXPECT_EQ(s->CreateObject(MVString("image")), nullptr);
    // The handle outlives the storage it stood for and still has to be given back, which succeeds.
    EXPECT_TRUE(c->ReleaseStorage(s));
    EXPECT_TRUE(c->Close());
}

TEST_F(ContainerTest, OthersSeeOnlyCommittedState)
{
    // A crash before the commit loses the pending changes and nothing else: another
    // reader of the file sees what was committed.
    MVContainer* c = OpenNew();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(WriteText(c, "HEADER", "first"));
    ASSERT_TRUE(c->Commit());
    ASSERT_TRUE(WriteText(c, "HEADER", "second", false));

    MVContainer* reader = MVContainer::Open(path.c_str(), MV_CNT_READ, 0, 0);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ReadText(reader, "HEADER"), "first");
    EXPECT_EQ(reader->CreateObject(MVString("x")), nullptr) << "read-only";
    // A second container on the file that only reads does not keep the first from
    // committing, and then reads the new state.
    MVContainer* other = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(ReadText(other, "HEADER"), "first");
    // Both other containers have already read from the file. If one of them kept its read open, it
    // could block this commit.
    EXPECT_TRUE(c->Commit());
    // The reader was opened before the commit and sees the new text without being reopened, so a
    // container must not hold on to content it read earlier.
    EXPECT_EQ(ReadText(reader, "HEADER"), "second");
    EXPECT_EQ(ReadText(other, "HEADER"), "second");
    EXPECT_TRUE(other->Close());
    EXPECT_TRUE(reader->Close());
    EXPECT_TRUE(c->Close());
}

TEST_F(ContainerTest, StreamsAreOneAtATimeAndOwnedByTheirObject)
{
    MVContainer* c = OpenNew();
    ASSERT_NE(c, nullptr);
    MVContainerObject* o = c->CreateObject(MVString("HEADER"));
    ASSERT_NE(o, nullptr);
    MVOutputStream* w = o->GetWriteStream();
    ASSERT_NE(w, nullptr);
    // The write stream is still out, so the object refuses a second stream of either kind until
    // the first is released.
    EXPECT_EQ(o->GetReadStream(), nullptr);
    MVNullOutputStream foreign;
    // A stream that this object did not hand out is refused, and the refusal leaves w usable for
    // the write that follows.
    EXPECT_FALSE(o->ReleaseStream(&foreign));
    ASSERT_TRUE(w->WriteNBytes("abc", 3));
    // Releasing the object with its stream still out keeps what was written.
    EXPECT_TRUE(c->ReleaseObject(o));
    o = c->OpenObject(MVString("HEADER"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetSize(), 3u);
    MVInputStream* r = o->GetReadStream();
    // Four zeroed bytes leave a terminator after the three that are read, which EXPECT_STREQ
    // needs. The failed fourth read must leave the buffer unchanged.
    char buf[4] = {};
    EXPECT_TRUE(r->ReadNBytes(buf, 3));
    EXPECT_FALSE(r->ReadNBytes(buf, 1)) << "no byte beyond the end";
    EXPECT_STREQ(buf, "abc");
    EXPECT_TRUE(o->ReleaseStream(r));
    EXPECT_TRUE(c->ReleaseObject(o));
    EXPECT_FALSE(c->ReleaseObject(o)) << "released once";
    EXPECT_TRUE(c->Close());
}

// Large objects are written and read in place: what is written reads back from any
// offset, a read past the end or with a stream out fails, and a read-only container
// takes no bytes.
TEST_F(ContainerTest, BytesWrittenInPlaceReadBackInPlace)
{
    MVContainer* c = OpenNew();
    ASSERT_NE(c, nullptr);
    MVContainerObject* o = c->CreateObject(MVString("Image"));
    ASSERT_NE(o, nullptr);
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    ASSERT_TRUE(o->WriteBytes(bytes.data(), (unsigned long)bytes.size()));
    EXPECT_EQ(o->GetSize(), bytes.size());
    struct Case {
        unsigned long offset, count;
        bool ok;
    } cases[] = {{0, 100000, true}, {99990, 10, true}, {5, 0, true}, {99990, 11, false}, {100001, 0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.offset) + "+" + std::to_string(k.count));
        std::string back(k.count, 'x');
        ASSERT_EQ(bool(o->ReadBytes(k.offset, back.data(), k.count)), k.ok);
        if (k.ok) {
            EXPECT_EQ(back, bytes.substr(k.offset, k.count));
        }
    }
    MVOutputStream* w = o->GetWriteStream();
    ASSERT_NE(w, nullptr);
    char one = 0;
    EXPECT_FALSE(o->ReadBytes(0, &one, 1)) << "a stream is out";
    EXPECT_FALSE(o->WriteBytes("x", 1)) << "a stream is out";
    EXPECT_TRUE(o->ReleaseStream(w));
    ASSERT_TRUE(o->WriteBytes(bytes.data(), 3));
    EXPECT_TRUE(c->Close());

    MVContainer* r = MVContainer::Open(path.c_str(), MV_CNT_READ, 0, 0);
    ASSERT_NE(r, nullptr);
    o = r->OpenObject(MVString("Image"));
    ASSERT_NE(o, nullptr);
    char three[3] = {};
    ASSERT_TRUE(o->ReadBytes(0, three, 3));
    EXPECT_EQ(std::string(three, 3), bytes.substr(0, 3)) << "written in place, kept at close";
    EXPECT_FALSE(o->WriteBytes("abc", 3)) << "read-only";
    EXPECT_TRUE(r->Close());
}

// Objects too large to hold whole go in and out in pieces: what is put piece by piece
// reads back from any offset; a write that fails, or puts more or fewer bytes than it
// announced, keeps the stored bytes; nothing goes while a stream is out or into a
// read-only container.
TEST_F(ContainerTest, LargeObjectsGoInAndOutInPieces)
{
    MVContainer* c = OpenNew();
    ASSERT_NE(c, nullptr);
    MVContainerObject* o = c->CreateObject(MVString("Image"));
    ASSERT_NE(o, nullptr);
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 4096);
    const size_t piece = 65536;
    auto inPieces = [&](const std::string& what, size_t announced, size_t put, bool fails) {
        return o->WriteInPieces((unsigned long)announced, [&](MVOutputStream& out) {
            for (size_t at = 0; at < put; at += piece)
                if (!out.WriteNBytes(what.data() + at, (unsigned long)std::min(piece, put - at)))
                    return false;
            return !fails;
        });
    };
    ASSERT_TRUE(inPieces(bytes, bytes.size(), bytes.size(), false));
    ASSERT_EQ(o->GetSize(), bytes.size());
    auto readBack = [&](size_t each) {
        std::string back;
        const bool ok = (bool)o->ReadInPieces([&](const MVContainerObject::Reader& at) {
            std::string part(each, 'x');
            for (size_t from = 0; from < bytes.size(); from += each) {
                const size_t n = std::min(each, bytes.size() - from);
                if (!at((unsigned long)from, part.data(), (unsigned long)n))
                    return false;
                back.append(part, 0, n);
            }
            char past = 0;
            return !at((unsigned long)bytes.size(), &past, 1);
        });
        return ok ? back : std::string("<failed>");
    };
    EXPECT_TRUE(readBack(4096) == bytes);
    EXPECT_TRUE(readBack(1000000) == bytes);

    const std::string other(bytes.size(), 'o');
    struct Case {
        const char* what;
        size_t announced, put;
        bool fails;
    } cases[] = {
        {"the writer fails", bytes.size(), bytes.size(), true},
        {"the writer fails on the way", bytes.size(), bytes.size() / 2, true},
        {"the writer fails before its first piece", bytes.size(), 0, true},
        {"the writer fails after its first piece", bytes.size(), piece, true},
        {"the writer fails before its last piece", bytes.size(), bytes.size() - bytes.size() % piece, true},
        {"nothing is put", bytes.size(), 0, false},
        {"fewer bytes than announced", bytes.size(), bytes.size() - 1, false},
        {"more bytes than announced", bytes.size() - 1, bytes.size(), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_FALSE(inPieces(other, k.announced, k.put, k.fails));
        EXPECT_EQ(o->GetSize(), bytes.size());
        EXPECT_TRUE(readBack(65536) == bytes) << "the stored bytes are kept";
    }
    EXPECT_FALSE(o->ReadInPieces([](const MVContainerObject::Reader&) { return false; })) << "the reader failed";

    MVOutputStream* w = o->GetWriteStream();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(inPieces(other, other.size(), other.size(), false)) << "a stream is out";
    EXPECT_EQ(readBack(65536), "<failed>") << "a stream is out";
    EXPECT_TRUE(o->ReleaseStream(w));
    ASSERT_TRUE(inPieces(bytes, 5, 5, false));
    EXPECT_TRUE(c->Close());

    MVContainer* r = MVContainer::Open(path.c_str(), MV_CNT_READ, 0, 0);
    ASSERT_NE(r, nullptr);
    o = r->OpenObject(MVString("Image"));
    ASSERT_NE(o, nullptr);
    char five[5] = {};
    EXPECT_TRUE(o->ReadInPieces([&](const MVContainerObject::Reader& at) { return at(0, five, 5); }));
    EXPECT_EQ(std::string(five, 5), bytes.substr(0, 5)) << "kept at close";
    EXPECT_FALSE(o->WriteInPieces(3, [](MVOutputStream& out) { return bool(out.WriteNBytes("abc", 3)); }))
        << "read-only";
    EXPECT_TRUE(r->Close());
}

TEST_F(ContainerTest, FilesThatAreNotContainersAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"text file", [](const std::string& p) { std::ofstream(p) << "just some text, not a container\n"; }},
        {"garbage after a database header",
         [](const std::string& p) {
             std::ofstream f(p, std::ios::binary);
             // The zero byte is sent separately because a string literal would stop at it when
             // streamed. With it the first 16 bytes match a real SQLite header, so a check of that
             // text alone would accept the file.
             f << "SQLite format 3" << '\0' << std::string(200, '\x7f');
         }},
        {"another database",
         [](const std::string& p) {
             // This is a valid SQLite file with a table of its own, so it can be refused only by
             // looking at what the database contains.
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fs::remove(path);
        k.make(path);
        // Creation is allowed in the open below, so the size is noted first to show that the
        // existing file is not replaced by a new container.
        auto before = fs::file_size(path);
        EXPECT_EQ(MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 1), nullptr);
        EXPECT_EQ(fs::file_size(path), before) << "a refused file is left as it was";
    }
    fs::remove(path);
    EXPECT_EQ(MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 0), nullptr) << "missing, not created";
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(MVContainer::Open(dir.string().c_str(), MV_CNT_READWRITE, 0, 1), nullptr) << "a folder";
}

} // namespace

namespace {

// A file system that stops the process at its nth write or sync of any file, as a crash
// would: what was written before stays, nothing after is written.
std::atomic<long> g_opsLeft{-1};
sqlite3_vfs* g_system = nullptr;

struct StoppingFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<StoppingFile*>(f)->real; }
// Or, when g_syncDelayMs is set, makes every sync that long, and notes a call of one
// thread into the file system while another thread's is running.
std::atomic<int> g_syncDelayMs{0};
std::atomic<int> g_inside{0};
std::atomic<bool> g_overlapped{false};
std::atomic<bool> g_journalDeleted{false};
struct Inside {
    Inside()
    {
        if (g_inside.fetch_add(1) != 0)
            g_overlapped = true;
    }
    ~Inside() { g_inside.fetch_sub(1); }
};
// Or, when g_failReads/g_failInstead are set, makes the nth read or the nth write, sync or
// truncate fail with an I/O error and every one after it too, as a failing disk would.
bool g_failInstead = false;
std::atomic<long> g_readsLeft{-1};
bool CountOne()
{
    if (g_opsLeft.load() > 0 && --g_opsLeft == 0) {
        if (!g_failInstead)
            _exit(3);
        g_opsLeft = 1;
        return true;
    }
    return false;
}
int StopClose(sqlite3_file* f)
{
    int rc = Real(f)->pMethods ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK;
    sqlite3_free(Real(f));
    return rc;
}
int StopRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at)
{
    Inside inside;
    if (g_readsLeft.load() > 0 && --g_readsLeft == 0) {
        g_readsLeft = 1;
        return SQLITE_IOERR_READ;
    }
    return Real(f)->pMethods->xRead(Real(f), p, n, at);
}
int StopWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at)
{
    Inside inside;
    if (CountOne())
        return SQLITE_IOERR_WRITE;
    return Real(f)->pMethods->xWrite(Real(f), p, n, at);
}
int StopTruncate(sqlite3_file* f, sqlite3_int64 n)
{
    Inside inside;
    if (CountOne())
        return SQLITE_IOERR_TRUNCATE;
    return Real(f)->pMethods->xTruncate(Real(f), n);
}
int StopSync(sqlite3_file* f, int flags)
{
    Inside inside;
    if (const int ms = g_syncDelayMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (CountOne())
        return SQLITE_IOERR_FSYNC;
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int StopSize(sqlite3_file* f, sqlite3_int64* n) { Inside inside; return Real(f)->pMethods->xFileSize(Real(f), n); }
int StopLock(sqlite3_file* f, int l) { Inside inside; return Real(f)->pMethods->xLock(Real(f), l); }
int StopUnlock(sqlite3_file* f, int l) { Inside inside; return Real(f)->pMethods->xUnlock(Real(f), l); }
int StopReserved(sqlite3_file* f, int* r) { Inside inside; return Real(f)->pMethods->xCheckReservedLock(Real(f), r); }
int StopControl(sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); }
int StopSector(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int StopCaps(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
const sqlite3_io_methods kStopMethods = {1, StopClose, StopRead, StopWrite, StopTruncate, StopSync, StopSize,
                                         StopLock, StopUnlock, StopReserved, StopControl, StopSector, StopCaps,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

int StopOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* f = reinterpret_cast<StoppingFile*>(file);
    file->pMethods = nullptr;
    f->real = static_cast<sqlite3_file*>(sqlite3_malloc(g_system->szOsFile));
    if (!f->real)
        return SQLITE_NOMEM;
    std::memset(f->real, 0, (size_t)g_system->szOsFile);
    int rc = g_system->xOpen(g_system, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        sqlite3_free(f->real);
        return rc;
    }
    file->pMethods = &kStopMethods;
    return SQLITE_OK;
}

// Made the default in a child only, so that the container opened there uses it.
void StopAfter(long ops)
{
    static sqlite3_vfs vfs;
    g_system = sqlite3_vfs_find(nullptr);
    vfs = *g_system;
    vfs.zName = "lx4-stopping";
    vfs.szOsFile = sizeof(StoppingFile);
    vfs.xOpen = StopOpen;
    g_opsLeft = ops;
    sqlite3_vfs_register(&vfs, 1);
}

// The failing file system as the default while it lives, in this process: containers
// opened meanwhile use it; nothing fails until Fail asks.
class FailingFiles {
public:
    FailingFiles()
    {
        g_system = sqlite3_vfs_find(nullptr);
        m_vfs = *g_system;
        m_vfs.zName = "lx4-failing";
        m_vfs.szOsFile = sizeof(StoppingFile);
        m_vfs.xOpen = StopOpen;
        // A journal deleted is a transaction ended.
        m_vfs.xDelete = [](sqlite3_vfs*, const char* name, int syncDir) {
            const std::string file = name;
            if (file.size() > 8 && file.compare(file.size() - 8, 8, "-journal") == 0)
                g_journalDeleted = true;
            return g_system->xDelete(g_system, name, syncDir);
        };
        g_failInstead = true;
        g_opsLeft = g_readsLeft = -1;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~FailingFiles()
    {
        sqlite3_vfs_register(g_system, 1);
        sqlite3_vfs_unregister(&m_vfs);
        g_failInstead = false;
        g_opsLeft = g_readsLeft = -1;
    }
    // From the nth write, sync or truncate on (0: none), and from the nth read (0: none).
    static void Fail(long writes, long reads)
    {
        g_opsLeft = writes ? writes : -1;
        g_readsLeft = reads ? reads : -1;
    }

private:
    sqlite3_vfs m_vfs;
};

std::string Pattern(size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 13 + i / 4096);
    return bytes;
}

} // namespace

// Bytes an object held before it was replaced by fewer are not left in the file's free
// pages, whichever way the object is written.
TEST_F(ContainerTest, ReplacedBytesAreNotLeftInTheFile)
{
    const std::string marker = "OLD-RESULT-CELL:";
    std::string old;
    while (old.size() < 3 * 1024 * 1024)
        old += marker;
    const std::string small(1000, 's');
    struct Case {
        const char* what;
        std::function<bool(MVContainerObject*)> replace;
    } cases[] = {
        {"in pieces", [&](MVContainerObject* o) {
             return bool(o->WriteInPieces((unsigned long)small.size(),
                                          [&](MVOutputStream& out) { return bool(out.WriteNBytes(small.data(), (unsigned long)small.size())); }));
         }},
        {"in one go", [&](MVContainerObject* o) { return bool(o->WriteBytes(small.data(), (unsigned long)small.size())); }},
        {"through a stream", [&](MVContainerObject* o) {
             MVOutputStream* s = o->GetWriteStream();
             return s && s->WriteNBytes(small.data(), (unsigned long)small.size()) && o->ReleaseStream(s);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fs::remove(path);
        MVContainer* c = OpenNew();
        ASSERT_NE(c, nullptr);
        MVContainerObject* o = c->CreateObject(MVString("Image"));
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(o->WriteBytes(old.data(), (unsigned long)old.size()));
        ASSERT_TRUE(c->Commit());
        ASSERT_TRUE(k.replace(o));
        ASSERT_TRUE(c->ReleaseObject(o));
        ASSERT_TRUE(c->Close());
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_GT(file.size(), small.size());
        EXPECT_EQ(file.find(marker), std::string::npos) << "the old bytes are still in the file";
    }
}

namespace {

// Writes bytes into the object in pieces of 64 KiB; after `upTo` bytes, a refusal or,
// with `raise`, an exception.
MVSuccess PutInPieces(MVContainerObject* o, const std::string& bytes, size_t upTo = SIZE_MAX, bool raise = false)
{
    return o->WriteInPieces((unsigned long)bytes.size(), [&](MVOutputStream& out) {
        for (size_t at = 0; at < bytes.size(); at += 65536) {
            if (at >= upTo) {
                if (raise)
                    throw std::bad_alloc();
                return false;
            }
            if (!out.WriteNBytes(bytes.data() + at, (unsigned long)std::min<size_t>(65536, bytes.size() - at)))
                return false;
        }
        return true;
    });
}

std::string Stored(MVContainerObject* o)
{
    std::string back(o->GetSize(), '\0');
    const bool read = (bool)o->ReadInPieces([&](const MVContainerObject::Reader& at) {
        for (size_t from = 0; from < back.size(); from += 65536)
            if (!at((unsigned long)from, back.data() + from, (unsigned long)std::min<size_t>(65536, back.size() - from)))
                return false;
        return true;
    });
    return read ? back : "<unreadable>";
}

} // namespace

// However a transaction that replaced large objects ends - committed, discarded, a
// write refused or raising an exception on the way, a commit or a read failing on an
// I/O error (SQLite then rolls the transaction back itself) - the object holds the old
// bytes or the new ones whole, the container takes and commits the next change, and
// its page cache is as narrow as before: reading the whole object afterwards keeps
// no more of it in memory than before the replacement.
TEST_F(ContainerTest, EveryEndOfALargeReplacementGivesTheCacheBack)
{
    const std::string old = Pattern(6 * 1024 * 1024 + 100, 'a'), replacement = Pattern(9 * 1024 * 1024 + 7, 'q');
    const std::string second = Pattern(5 * 1024 * 1024, 'z');
    enum Ends { Old, New };
    struct Case {
        const char* what;
        std::function<void(MVContainer*, MVContainerObject*, MVContainerObject*)> replaceAndEnd;
        Ends ends;
    } cases[] = {
        {"committed", [&](MVContainer* c, MVContainerObject* o, MVContainerObject*) {
             EXPECT_TRUE(PutInPieces(o, replacement));
             EXPECT_TRUE(c->Commit());
         }, New},
        {"discarded", [&](MVContainer* c, MVContainerObject* o, MVContainerObject*) {
             EXPECT_TRUE(PutInPieces(o, replacement));
             EXPECT_TRUE(c->Discard());
         }, Old},
        {"two objects, committed", [&](MVContainer* c, MVContainerObject* o, MVContainerObject* other) {
             EXPECT_TRUE(PutInPieces(o, replacement));
             EXPECT_TRUE(PutInPieces(other, second));
             EXPECT_TRUE(c->Commit());
         }, New},
        {"a write refused, then committed", [&](MVContainer* c, MVContainerObject* o, MVContainerObject*) {
             EXPECT_FALSE(PutInPieces(o, replacement, replacement.size() / 2));
             EXPECT_TRUE(c->Commit());
         }, Old},
        {"an exception on the way, then committed", [&](MVContainer* c, MVContainerObject* o, MVContainerObject*) {
             EXPECT_THROW(PutInPieces(o, replacement, replacement.size() / 2, true), std::bad_alloc);
             EXPECT_TRUE(c->Commit());
         }, Old},
        {"the commit failing on an I/O error", [&](MVContainer* c, MVContainerObject* o, MVContainerObject*) {
             EXPECT_TRUE(PutInPieces(o, replacement));
             FailingFiles::Fail(1, 0);
             EXPECT_FALSE(c->Commit());
             FailingFiles::Fail(0, 0);
             c->Discard();
         }, Old},
        {"a read failing on an I/O error", [&](MVContainer* c, MVContainerObject* o, MVContainerObject*) {
             FailingFiles::Fail(0, 40);
             EXPECT_FALSE(PutInPieces(o, replacement));
             FailingFiles::Fail(0, 0);
             c->Commit();
         }, Old},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fs::remove(path);
        FailingFiles files;
        MVContainer* c = OpenNew();
        ASSERT_NE(c, nullptr);
        MVContainerObject* o = c->CreateObject(MVString("Image"));
        MVContainerObject* other = c->CreateObject(MVString("Other"));
        ASSERT_TRUE(o && other);
        ASSERT_TRUE(o->WriteBytes(old.data(), (unsigned long)old.size()));
        ASSERT_TRUE(other->WriteBytes(old.data(), 1000));
        ASSERT_TRUE(c->Commit());
        const sqlite3_int64 before = sqlite3_memory_used();
        k.replaceAndEnd(c, o, other);
        EXPECT_EQ(Stored(o) == (k.ends == New ? replacement : old), true) << "the object holds neither whole";
        EXPECT_LT(sqlite3_memory_used() - before, 1024 * 1024) << "the cache holds the object";
        // The container goes on: a next change is committed.
        EXPECT_TRUE(o->WriteBytes("next", 4));
        EXPECT_TRUE(c->Commit());
        ASSERT_TRUE(c->ReleaseObject(o));
        ASSERT_TRUE(c->ReleaseObject(other));
        EXPECT_TRUE(c->Close());
    }
}

// Replacements of a transaction stopped at any write, sync or truncate, from the first
// piece to the end of the commit - a large object replaced by a larger or a smaller one,
// two large objects replaced in one transaction (the cache widened twice) - leave every
// object old, or every object new, whole.
TEST_F(ContainerTest, ReplacementsStoppedAnywhereKeepEveryObjectOldOrEveryObjectNew)
{
    const struct {
        const char* what;
        std::vector<std::pair<size_t, size_t>> sizes; // old and new, an object each
    } cases[] = {
        {"replaced by a larger one", {{6 * 1024 * 1024 + 100, 9 * 1024 * 1024 + 7}}},
        {"replaced by a smaller one", {{9 * 1024 * 1024 + 7, 6 * 1024 * 1024 + 100}}},
        {"two objects", {{6 * 1024 * 1024, 9 * 1024 * 1024 + 3}, {3 * 1024 * 1024 + 1, 4 * 1024 * 1024}}},
    };
    auto name = [](size_t i) { return MVString(("Object" + std::to_string(i)).c_str()); };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> olds, news;
        for (size_t i = 0; i < k.sizes.size(); ++i) {
            olds.push_back(Pattern(k.sizes[i].first, char('a' + i)));
            news.push_back(Pattern(k.sizes[i].second, char('q' + i)));
        }
        fs::remove(path);
        {
            MVContainer* c = OpenNew();
            ASSERT_NE(c, nullptr);
            for (size_t i = 0; i < olds.size(); ++i) {
                MVContainerObject* o = c->CreateObject(name(i));
                ASSERT_NE(o, nullptr);
                ASSERT_TRUE(o->WriteBytes(olds[i].data(), (unsigned long)olds[i].size()));
                ASSERT_TRUE(c->ReleaseObject(o));
            }
            ASSERT_TRUE(c->Close());
        }
        // "old", "new" or what else the file holds.
        auto stored = [&]() {
            MVContainer* c = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 0);
            if (!c)
                return std::string("no container");
            std::string all;
            for (size_t i = 0; i < olds.size(); ++i) {
                MVContainerObject* o = c->OpenObject(name(i));
                const std::string now = o ? Stored(o) : "";
                all += now == olds[i] ? "old " : now == news[i] ? "new " : "neither ";
                if (o)
                    c->ReleaseObject(o);
            }
            c->Close();
            return all;
        };
        std::string allOld, allNew;
        for (size_t i = 0; i < olds.size(); ++i)
            allOld += "old ", allNew += "new ";
        bool sawOld = false, sawNew = false;
        for (long ops = 1; !sawNew && !HasFailure(); ops += ops < 16 ? 1 : ops / 4) {
            SCOPED_TRACE("stopped at write, sync or truncate " + std::to_string(ops));
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                StopAfter(ops);
                MVContainer* c = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 0);
                bool ok = c != nullptr;
                for (size_t i = 0; ok && i < news.size(); ++i) {
                    MVContainerObject* o = c->OpenObject(name(i));
                    ok = o && PutInPieces(o, news[i]) && c->ReleaseObject(o);
                }
                _exit(ok && c->Close() ? 0 : 4);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_NE(WEXITSTATUS(status), 4) << "the save failed";
            const std::string now = stored();
            sawNew = now == allNew;
            sawOld = sawOld || now == allOld;
            EXPECT_TRUE(now == allOld || sawNew) << now;
            if (WEXITSTATUS(status) == 0) {
                EXPECT_TRUE(sawNew) << "a save that ended keeps the new bytes";
            }
        }
        EXPECT_TRUE(sawOld) << "no stop came before the commit";
    }
}

// A save of a large object that runs out of memory at any allocation - the maker's, or
// SQLite's - leaves the object old or new whole, and the closed container keeps no
// memory of SQLite's.
TEST_F(ContainerTest, ASaveOutOfMemoryAnywhereKeepsTheOldOrTheNewWhole)
{
    const std::string old = Pattern(1024 * 1024 + 11, 'a'), replacement = Pattern(2 * 1024 * 1024 + 5, 'q');
    const struct {
        const char* what;
        std::function<void(long n, sqlite3_int64 base)> failFrom;
        long step;
    } cases[] = {
        {"the maker's nth allocation", [](long n, sqlite3_int64) { MVAllocFailAt(n); }, 1},
        {"SQLite's heap n bytes over the closed state",
         [](long n, sqlite3_int64 base) { sqlite3_hard_heap_limit64(base + n); }, 8192},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        fs::remove(path);
        {
            MVContainer* c = OpenNew();
            ASSERT_NE(c, nullptr);
            MVContainerObject* o = c->CreateObject(MVString("Image"));
            ASSERT_TRUE(o && o->WriteBytes(old.data(), (unsigned long)old.size()) && c->ReleaseObject(o));
            ASSERT_TRUE(c->Close());
        }
        bool saved = false;
        for (long n = k.step; !saved && !HasFailure() && n < 64L * 1024 * 1024; n += k.step + n / 32) {
            SCOPED_TRACE("failing from " + std::to_string(n));
            const sqlite3_int64 base = sqlite3_memory_used();
            k.failFrom(n, base);
            MVContainer* c = MVContainer::Open(path.c_str(), MV_CNT_READWRITE, 0, 0);
            MVContainerObject* o = c ? c->OpenObject(MVString("Image")) : nullptr;
            saved = o && PutInPieces(o, replacement);
            saved = o && c->ReleaseObject(o) && saved;
            saved = c && c->Commit() && saved;
            saved = c && c->Close() && saved;
            MVAllocFailAt(0);
            sqlite3_hard_heap_limit64(0);
            EXPECT_LE(sqlite3_memory_used(), base) << "a connection is left open";
            MVContainer* back = MVContainer::Open(path.c_str(), MV_CNT_READ, 0, 0);
            ASSERT_NE(back, nullptr);
            MVContainerObject* b = back->OpenObject(MVString("Image"));
            ASSERT_NE(b, nullptr);
            const std::string now = Stored(b);
            EXPECT_TRUE(now == (saved ? replacement : old) || (!saved && now == replacement))
                << "the object holds " << now.size() << " bytes of neither";
            back->ReleaseObject(b);
            back->Close();
        }
        EXPECT_TRUE(saved);
    }
}

// A commit begun on its own thread: while its syncs run slowly, every entry point of the
// container, of a storage and of an object waits for it to end (the journal is gone when
// it returns) and no call of the caller's reaches the file meanwhile; the outcome is
// EndCommit's, and the committed state is the file's.
TEST_F(ContainerTest, EveryUseOfAContainerWaitsForTheCommitBegun)
{
    const std::string old = Pattern(200 * 1024, 'a'), replacement = Pattern(300 * 1024 + 3, 'q');
    struct Use {
        MVContainer* c;
        MVContainer* storage;
        MVContainerObject* o;
        MVOutputStream* out; // a write stream of o given before the commit began
    };
    struct Case {
        const char* what;
        std::function<void(Use&)> use;
        bool streamOut = false;
        const std::string* after = nullptr; // what the object holds in the end, when not the replacement
    };
    const std::string next = "next", meanwhile = "meanwhile", none;
    const Case cases[] = {
        {"IsReadOnly", [](Use& u) { EXPECT_FALSE(u.c->IsReadOnly()); }},
        {"HasObject", [](Use& u) { EXPECT_TRUE(u.c->HasObject(MVString("Image"))); }},
        {"HasStorage", [](Use& u) { EXPECT_TRUE(u.c->HasStorage(MVString("S"))); }},
        {"OpenObject", [](Use& u) { EXPECT_TRUE(u.c->ReleaseObject(u.c->OpenObject(MVString("Image")))); }},
        {"CreateObject", [](Use& u) { EXPECT_TRUE(u.c->ReleaseObject(u.c->CreateObject(MVString("New")))); }},
        {"OpenStorage", [](Use& u) { EXPECT_TRUE(u.c->ReleaseStorage(u.c->OpenStorage(MVString("S")))); }},
        {"CreateStorage", [](Use& u) { EXPECT_TRUE(u.c->ReleaseStorage(u.c->CreateStorage(MVString("T")))); }},
        {"ReleaseObject", [](Use& u) { EXPECT_TRUE(u.c->ReleaseObject(u.o)); u.o = nullptr; }},
        {"ReleaseStorage", [](Use& u) { EXPECT_TRUE(u.c->ReleaseStorage(u.storage)); u.storage = nullptr; }},
        {"a storage's HasObject", [](Use& u) { EXPECT_TRUE(u.storage->HasObject(MVString("Inner"))); }},
        {"GetSize", [&](Use& u) { EXPECT_EQ(u.o->GetSize(), replacement.size()); }},
        {"ReadBytes", [&](Use& u) {
             char first[16];
             EXPECT_TRUE(u.o->ReadBytes(0, first, sizeof first));
             EXPECT_EQ(std::string(first, sizeof first), replacement.substr(0, sizeof first));
         }},
        {"ReadInPieces", [&](Use& u) { EXPECT_EQ(Stored(u.o), replacement); }},
        {"WriteBytes", [](Use& u) { EXPECT_TRUE(u.o->WriteBytes("next", 4)); }, false, &next},
        {"WriteInPieces", [&](Use& u) { EXPECT_TRUE(PutInPieces(u.o, old)); }, false, &old},
        {"GetReadStream", [](Use& u) { EXPECT_TRUE(u.o->ReleaseStream(u.o->GetReadStream())); }},
        {"GetWriteStream", [](Use& u) { EXPECT_TRUE(u.o->ReleaseStream(u.o->GetWriteStream())); }, false, &none},
        {"ReleaseStream of a stream written meanwhile", [](Use& u) {
             EXPECT_TRUE(u.out->WriteNBytes("meanwhile", 9));
             EXPECT_TRUE(u.o->ReleaseStream(u.out));
             u.out = nullptr;
         }, true, &meanwhile},
        {"Commit", [](Use& u) { EXPECT_TRUE(u.c->Commit()); }},
        {"Discard", [](Use& u) { EXPECT_TRUE(u.c->Discard()); }},
        {"EndCommit", [](Use& u) { EXPECT_TRUE(u.c->EndCommit()); }},
        {"BeginCommit", [](Use& u) { EXPECT_TRUE(u.c->BeginCommit()); }},
        {"Close", [](Use& u) { EXPECT_TRUE(u.c->Close()); u = Use{}; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fs::remove(path);
        FailingFiles files;
        Use u{OpenNew(), nullptr, nullptr, nullptr};
        ASSERT_NE(u.c, nullptr);
        u.storage = u.c->CreateStorage(MVString("S"));
        ASSERT_NE(u.storage, nullptr);
        ASSERT_TRUE(u.storage->ReleaseObject(u.storage->CreateObject(MVString("Inner"))));
        u.o = u.c->CreateObject(MVString("Image"));
        ASSERT_NE(u.o, nullptr);
        ASSERT_TRUE(u.o->WriteBytes(old.data(), (unsigned long)old.size()));
        ASSERT_TRUE(u.c->Commit());
        ASSERT_TRUE(PutInPieces(u.o, replacement));
        if (k.streamOut)
            ASSERT_NE(u.out = u.o->GetWriteStream(), nullptr);
        ASSERT_TRUE(fs::exists(path + "-journal"));
        g_overlapped = false;
        g_journalDeleted = false;
        g_syncDelayMs = 100;
        ASSERT_TRUE(u.c->BeginCommit());
        k.use(u);
        const bool ended = g_journalDeleted.load();
        g_syncDelayMs = 0;
        EXPECT_TRUE(ended) << "returned while the commit ran";
        EXPECT_FALSE(g_overlapped.load()) << "a call reached the file while the commit ran";
        if (u.c) {
            EXPECT_TRUE(u.c->EndCommit());
            if (u.o)
                EXPECT_TRUE(u.c->ReleaseObject(u.o));
            EXPECT_TRUE(u.c->Close());
        }
        MVContainer* back = MVContainer::Open(path.c_str(), MV_CNT_READ, 0, 0);
        ASSERT_NE(back, nullptr);
        MVContainerObject* b = back->OpenObject(MVString("Image"));
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(Stored(b) == (k.after ? *k.after : replacement)) << "the file holds " << b->GetSize() << " bytes";
        back->ReleaseObject(b);
        back->Close();
    }
}

// A commit begun that fails on the disk is EndCommit's failure, once; the transaction
// stays, so a discard gives the old bytes back and the next change commits.
TEST_F(ContainerTest, ACommitBegunThatFailsIsToldByEndCommit)
{
    const std::string old = Pattern(100 * 1024, 'a'), replacement = Pattern(150 * 1024, 'q');
    FailingFiles files;
    MVContainer* c = OpenNew();
    ASSERT_NE(c, nullptr);
    MVContainerObject* o = c->CreateObject(MVString("Image"));
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(o->WriteBytes(old.data(), (unsigned long)old.size()));
    ASSERT_TRUE(c->Commit());
    ASSERT_TRUE(PutInPieces(o, replacement));
    FailingFiles::Fail(1, 0);
    EXPECT_TRUE(c->BeginCommit());
    EXPECT_FALSE(c->EndCommit());
    FailingFiles::Fail(0, 0);
    EXPECT_TRUE(c->EndCommit()) << "told twice";
    EXPECT_TRUE(c->Discard());
    EXPECT_EQ(Stored(o), old);
    EXPECT_TRUE(o->WriteBytes("next", 4));
    EXPECT_TRUE(c->BeginCommit());
    EXPECT_TRUE(c->EndCommit());
    EXPECT_TRUE(c->BeginCommit()) << "nothing to commit";
    EXPECT_TRUE(c->EndCommit());
    ASSERT_TRUE(c->ReleaseObject(o));
    EXPECT_TRUE(c->Close());
}

// EndCommit tells of the last commit begun: one that failed and was never asked about
// is not told again for a commit begun after it with nothing to commit, nor for one
// that went through.
TEST_F(ContainerTest, EndCommitTellsOfTheLastCommitBegun)
{
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "a change to commit" : "nothing to commit");
        fs::remove(path);
        FailingFiles files;
        MVContainer* c = OpenNew();
        ASSERT_NE(c, nullptr);
        MVContainerObject* o = c->CreateObject(MVString("Image"));
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(o->WriteBytes("old", 3));
        ASSERT_TRUE(c->Commit());
        ASSERT_TRUE(o->WriteBytes("new", 3));
        FailingFiles::Fail(1, 0);
        EXPECT_TRUE(c->BeginCommit());
        EXPECT_TRUE(c->Discard());
        FailingFiles::Fail(0, 0);
        if (changed)
            ASSERT_TRUE(o->WriteBytes("next", 4));
        EXPECT_TRUE(c->BeginCommit());
        EXPECT_TRUE(c->EndCommit()) << "an earlier failure told for this commit";
        ASSERT_TRUE(c->ReleaseObject(o));
        EXPECT_TRUE(c->Close());
    }
}
