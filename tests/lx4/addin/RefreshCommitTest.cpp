// A refresh's save commits the query file while the sheet is written. What the user sees
// is as if the save came first: a commit that fails fails the refresh with the save's
// code, the sheet put back and the query file keeping its old result; a writing that
// fails after a good commit keeps the new result in the file, the sheet put back.
#include "QueryCommandsFixture.h"

#include "lx4/excel/Formatting.h"
#include "lx4/query/ResultWriter.h"

#include <excel/dispids.h>
#include <server/Home.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// A file system over the system's that, while armed, fails every sync of a query file's
// journal: the first step of its durable commit, whichever thread runs it. Static, as
// connections opened while it was the default keep it.
std::atomic<bool> g_failJournalSyncs{false};
// While set, each sync of a query file's journal first takes that long, so that the
// commit is still running wherever the refresh meets it.
std::atomic<int> g_slowSyncsMs{0};
sqlite3_vfs* g_systemFiles = nullptr;

// While set, the query file itself cannot be locked for writing from any thread but the
// test's: the commit begun on a thread of its own is busy and keeps its transaction, and
// a commit tried again later from the test's thread would go through. Waiting for the
// lock costs no time meanwhile.
std::atomic<bool> g_busyQueryFiles{false};
std::thread::id g_testThread;

struct WatchedFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool queryJournal;
    bool queryFile;
};

sqlite3_file* RealOf(sqlite3_file* f) { return reinterpret_cast<WatchedFile*>(f)->real; }

int WatchedClose(sqlite3_file* f)
{
    const int rc = RealOf(f)->pMethods ? RealOf(f)->pMethods->xClose(RealOf(f)) : SQLITE_OK;
    sqlite3_free(RealOf(f));
    return rc;
}
int WatchedRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return RealOf(f)->pMethods->xRead(RealOf(f), p, n, at); }
int WatchedWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at)
{
    return RealOf(f)->pMethods->xWrite(RealOf(f), p, n, at);
}
int WatchedTruncate(sqlite3_file* f, sqlite3_int64 n) { return RealOf(f)->pMethods->xTruncate(RealOf(f), n); }
int WatchedSync(sqlite3_file* f, int flags)
{
    if (const int ms = g_slowSyncsMs.load(); ms > 0 && reinterpret_cast<WatchedFile*>(f)->queryJournal)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (reinterpret_cast<WatchedFile*>(f)->queryJournal && g_failJournalSyncs.load())
        return SQLITE_IOERR_FSYNC;
    return RealOf(f)->pMethods->xSync(RealOf(f), flags);
}
int WatchedSize(sqlite3_file* f, sqlite3_int64* n) { return RealOf(f)->pMethods->xFileSize(RealOf(f), n); }
int WatchedLock(sqlite3_file* f, int l)
{
    if (l >= SQLITE_LOCK_PENDING && reinterpret_cast<WatchedFile*>(f)->queryFile && g_busyQueryFiles.load() &&
        std::this_thread::get_id() != g_testThread)
        return SQLITE_BUSY;
    return RealOf(f)->pMethods->xLock(RealOf(f), l);
}
int WatchedUnlock(sqlite3_file* f, int l) { return RealOf(f)->pMethods->xUnlock(RealOf(f), l); }
int WatchedReserved(sqlite3_file* f, int* r) { return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), r); }
int WatchedControl(sqlite3_file* f, int op, void* a) { return RealOf(f)->pMethods->xFileControl(RealOf(f), op, a); }
int WatchedSector(sqlite3_file* f) { return RealOf(f)->pMethods->xSectorSize(RealOf(f)); }
int WatchedCaps(sqlite3_file* f) { return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f)); }
const sqlite3_io_methods kWatchedMethods = {1, WatchedClose, WatchedRead, WatchedWrite, WatchedTruncate, WatchedSync,
                                            WatchedSize, WatchedLock, WatchedUnlock, WatchedReserved, WatchedControl,
                                            WatchedSector, WatchedCaps, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr};

int WatchedOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* f = reinterpret_cast<WatchedFile*>(file);
    file->pMethods = nullptr;
    f->queryJournal = name && (flags & SQLITE_OPEN_MAIN_JOURNAL) && std::strstr(name, ".lxy");
    f->queryFile = name && (flags & SQLITE_OPEN_MAIN_DB) && std::strstr(name, ".lxy");
    f->real = static_cast<sqlite3_file*>(sqlite3_malloc(g_systemFiles->szOsFile));
    if (!f->real)
        return SQLITE_NOMEM;
    std::memset(f->real, 0, size_t(g_systemFiles->szOsFile));
    const int rc = g_systemFiles->xOpen(g_systemFiles, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        sqlite3_free(f->real);
        f->real = nullptr;
        return rc;
    }
    file->pMethods = &kWatchedMethods;
    return SQLITE_OK;
}

sqlite3_vfs* WatchedFiles()
{
    static sqlite3_vfs vfs = [] {
        if (!g_systemFiles)
            g_systemFiles = sqlite3_vfs_find(nullptr);
        sqlite3_vfs v = *g_systemFiles;
        v.zName = "lx4-failing-commits";
        v.szOsFile = int(sizeof(WatchedFile));
        v.xOpen = WatchedOpen;
        v.xSleep = [](sqlite3_vfs*, int us) {
            if (!g_busyQueryFiles.load())
                g_systemFiles->xSleep(g_systemFiles, us);
            return us;
        };
        return v;
    }();
    return &vfs;
}

const char kTowns[] = "result Customers.City\nwhere Customers.Country = 'France'\nsort Customers.City";

class RefreshCommit : public QueryCommandsFixture {
protected:
    void SetUp() override
    {
        QueryCommandsFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(sqlite3_vfs_register(WatchedFiles(), 1), SQLITE_OK);
        g_testThread = std::this_thread::get_id();
    }
    void TearDown() override
    {
        g_failJournalSyncs = false;
        g_slowSyncsMs = 0;
        g_busyQueryFiles = false;
        sqlite3_vfs_register(g_systemFiles, 1);
        sqlite3_vfs_unregister(WatchedFiles());
        QueryCommandsFixture::TearDown();
    }

    // A customer of a town of France with a sale: the next fetch has one row more.
    void AddTown(int id, const std::string& town)
    {
        Change("INSERT INTO customers (id, name, city, country) VALUES (" + std::to_string(id) + ", 'New', '" + town +
               "', 'France'); INSERT INTO sales (sale_date, customer_id, product_id, quantity, amount) VALUES "
               "('1995-06-01', " + std::to_string(id) + ", 1, 1, 10.0);");
    }
    // The towns added before are gone again.
    void RemoveTowns() { Change("DELETE FROM sales WHERE customer_id >= 900; DELETE FROM customers WHERE id >= 900;"); }
    void Change(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((server::UniverseDataDir() / "sales.db").c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        const std::string text = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << text;
    }

    // The range of towns at B2 with the user's cells beside and below it, and a look of
    // the user's own on a cell beside.
    void MakeRange(const std::string& name)
    {
        ASSERT_NO_FATAL_FAILURE(RemoveTowns());
        excel().NewWorkbook();
        LXRangeStore::Clear();
        ASSERT_EQ(WriteAt("Sheet1!B2", name, kTowns), 0);
        ASSERT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$B$4");
        ASSERT_TRUE(excel().Type("Sheet1!C3", "beside"));
        ASSERT_TRUE(excel().Type("Sheet1!B7", "below"));
        LXExcelRange mine = *XlGetRangeByReference("Sheet1!C3");
        XlSetFontBold(mine, true);
        XlSetInteriorColor(mine, 6);
    }

    // The cells, the look of every cell, the defined names and the rows of properties.
    std::string Shown()
    {
        std::string shown;
        for (const auto& row : excel().Table("Sheet1!A1:D9")) {
            for (const auto& cell : row)
                shown += cell + "|";
            shown += "\n";
        }
        for (const char* column : {"A", "B", "C", "D"})
            for (int row = 1; row <= 9; ++row) {
                const std::string cell = std::string("Sheet1!") + column + std::to_string(row);
                shown += cell + " " + std::to_string(Format(cell, XlDispid::Interior, XlDispid::ColorIndex)) + " " +
                         std::to_string(Format(cell, XlDispid::Font, XlDispid::Bold)) + " " +
                         std::to_string(Format(cell, XlDispid::Font, XlDispid::ColorIndex));
                for (int border : {LX_BORDER_LEFT, LX_BORDER_TOP, LX_BORDER_BOTTOM, LX_BORDER_RIGHT})
                    shown += " " + std::to_string(Format(cell, XlDispid::Borders, XlDispid::LineStyle, border)) +
                             "/" + std::to_string(Format(cell, XlDispid::Borders, XlDispid::Weight, border));
                shown += "\n";
            }
        for (auto& [name, refersTo] : excel().DefinedNames())
            shown += name + "=" + refersTo + "\n";
        for (const auto& row : excel().Table("'#Lexora#'!A1:Q3")) {
            for (const auto& cell : row)
                shown += cell + "|";
            shown += "\n";
        }
        return shown;
    }

    // The cells, the defined names and the rows of properties, without the look: what a
    // put-back keeps even when giving the look again fails (the user is told then).
    std::string ShownCells()
    {
        std::string shown;
        for (const char* area : {"Sheet1!A1:D9", "'#Lexora#'!A1:Q3"})
            for (const auto& row : excel().Table(area)) {
                for (const auto& cell : row)
                    shown += cell + "|";
                shown += "\n";
            }
        for (auto& [name, refersTo] : excel().DefinedNames())
            shown += name + "=" + refersTo + "\n";
        return shown;
    }

    // The towns the query file holds: its saved result written over the range.
    std::vector<std::string> SavedTowns()
    {
        if (!excel().Select("Sheet1!B3"))
            return {"<no cell>"};
        const int code = manager->OutputRange(Entry(1));
        if (code != 0)
            return {"<not written: " + std::to_string(code) + ">"};
        return Towns();
    }
    std::vector<std::string> Towns()
    {
        std::vector<std::string> towns;
        for (const auto& row : excel().Table("Sheet1!B3:B9"))
            if (!row.empty() && !row[0].empty() && row[0] != "below")
                towns.push_back(row[0]);
        return towns;
    }
};

// A refresh whose commit fails, with or without a failing writing: the save's code, the
// sheet as it was, the query closed and the file holding the old result; the next refresh
// goes through.
TEST_F(RefreshCommit, ACommitThatFailsLeavesTheSheetAndTheQueryFileAsTheyWere)
{
    struct Case {
        const char* what;
        int failedValueCall;  // 0: the writing succeeds
    } cases[] = {{"the writing succeeding", 0}, {"the writing failing too", 1}, {"the writing failing late", 3}};
    int id = 900;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string name = "Towns" + std::to_string(id);
        ASSERT_NO_FATAL_FAILURE(MakeRange(name));
        const std::vector<std::string> towns = Towns();
        ASSERT_FALSE(towns.empty());
        ++id;
        ASSERT_NO_FATAL_FAILURE(AddTown(id, "Aaa" + std::to_string(id)));
        const std::string before = Shown();

        DynamicRangeStruct* entry = Entry(1);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(excel().Select("Sheet1!B3"));
        g_failJournalSyncs = true;
        if (k.failedValueCall)
            excel().FailCall(lx4::excel::ObjectKind::Range, XlDispid::Value, k.failedValueCall);
        EXPECT_EQ(manager->RefreshRange(entry), 517);
        excel().ClearFaults();
        g_failJournalSyncs = false;
        EXPECT_EQ(manager->GetCurrentQuery(), nullptr);
        EXPECT_EQ(manager->IsQueryOpen(), 0);
        EXPECT_EQ(Shown(), before);

        EXPECT_EQ(SavedTowns(), towns) << "the query file lost its old result";
        ASSERT_TRUE(excel().Select("Sheet1!B3"));
        EXPECT_EQ(manager->RefreshRange(Entry(1)), 0);
        std::vector<std::string> grown = towns;
        grown.push_back("Aaa" + std::to_string(id));
        std::sort(grown.begin(), grown.end());
        EXPECT_EQ(Towns(), grown);
        EXPECT_EQ(SavedTowns(), grown);
    }
}

// A refresh whose commit succeeds and whose writing fails: the writing's code, the sheet
// put back, and the query file holding the new result, as when the save came first.
TEST_F(RefreshCommit, AWritingThatFailsAfterAGoodCommitKeepsTheNewResultInTheFile)
{
    int id = 950, failedRefreshes = 0;
    for (int failed = 1; failed <= 6; ++failed) {
        SCOPED_TRACE("Range.Value #" + std::to_string(failed));
        ASSERT_NO_FATAL_FAILURE(MakeRange("Kept" + std::to_string(failed)));
        std::vector<std::string> towns = Towns();
        ++id;
        ASSERT_NO_FATAL_FAILURE(AddTown(id, "Aaa" + std::to_string(id)));
        towns.push_back("Aaa" + std::to_string(id));
        std::sort(towns.begin(), towns.end());
        const std::string before = Shown();
        DynamicRangeStruct* entry = Entry(1);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(excel().Select("Sheet1!B3"));
        excel().FailCall(lx4::excel::ObjectKind::Range, XlDispid::Value, failed);
        const int code = manager->RefreshRange(entry);
        excel().ClearFaults();
        EXPECT_EQ(manager->GetCurrentQuery(), nullptr);
        // A failed call the writing gets over leaves a refresh that went through.
        if (code == 0) {
            EXPECT_EQ(Towns(), towns);
            continue;
        }
        ++failedRefreshes;
        EXPECT_EQ(code, 11);
        EXPECT_EQ(Shown(), before);
        EXPECT_EQ(SavedTowns(), towns) << "the commit was dropped";
    }
    EXPECT_GT(failedRefreshes, 1);
}

// A writing that returns before it writes anything (a chart sheet active: no cell to
// write at) waits for the commit all the same: a failed commit is the refresh's failure,
// as the save came first; a good one is the writing's code, the new result kept.
TEST_F(RefreshCommit, AWritingThatWritesNothingGivesTheCodesInTheSavesOrder)
{
    const struct {
        bool commitFails;
        int code;
    } cases[] = {{true, 517}, {false, 2}};
    int id = 980;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.commitFails ? "the commit failing" : "the commit succeeding");
        ASSERT_NO_FATAL_FAILURE(MakeRange("Nothing" + std::to_string(id)));
        std::vector<std::string> towns = Towns();
        ++id;
        ASSERT_NO_FATAL_FAILURE(AddTown(id, "Aaa" + std::to_string(id)));
        const std::string before = Shown();
        const std::string chart = "Chart" + std::to_string(id);
        ASSERT_TRUE(excel().AddSheet(chart, -4109));
        ASSERT_TRUE(excel().ActivateSheet(chart));
        DynamicRangeStruct* entry = Entry(1);
        ASSERT_NE(entry, nullptr);
        g_failJournalSyncs = k.commitFails;
        EXPECT_EQ(manager->RefreshRange(entry), k.code);
        g_failJournalSyncs = false;
        EXPECT_EQ(manager->GetCurrentQuery(), nullptr);
        ASSERT_TRUE(excel().ActivateSheet("Sheet1"));
        EXPECT_EQ(Shown(), before);
        if (!k.commitFails) {
            towns.push_back("Aaa" + std::to_string(id));
            std::sort(towns.begin(), towns.end());
        }
        EXPECT_EQ(SavedTowns(), towns);
    }
}

// A refresh that writes the query as a new range has nothing to put back: its commit
// is over before anything is written, and a commit that fails writes nothing.
TEST_F(RefreshCommit, ARefreshIntoANewRangeWritesNothingWhenTheCommitFails)
{
    ASSERT_NO_FATAL_FAILURE(MakeRange("Fresh"));
    const std::vector<std::string> towns = Towns();
    ASSERT_NO_FATAL_FAILURE(AddTown(990, "Aaa990"));
    ASSERT_TRUE(excel().Select("Sheet1!E2"));
    const std::string before = Shown() + [&] {
        std::string more;
        for (const auto& row : excel().Table("Sheet1!E1:G9"))
            for (const auto& cell : row)
                more += cell + "|";
        return more;
    }();
    g_failJournalSyncs = true;
    EXPECT_EQ(manager->RefreshQuery("Sales", "Shop", "Fresh", 1), 517);
    g_failJournalSyncs = false;
    EXPECT_EQ(manager->GetCurrentQuery(), nullptr);
    std::string after = Shown();
    for (const auto& row : excel().Table("Sheet1!E1:G9"))
        for (const auto& cell : row)
            after += cell + "|";
    EXPECT_EQ(after, before);
    EXPECT_EQ(SavedTowns(), towns);
}

}  // namespace

namespace {

// Each one automation call of a refresh failing in turn, with the commit failing or not:
// the sheet shows the new result only when the query file holds it, and a failed commit
// leaves both as they were (a failing call of the put-back may leave only the look). The
// commit is slowed, so that it still runs wherever the refresh fails.
TEST_F(RefreshCommit, EachFailedCallWithACommitThatFailsOrNotLosesNothing)
{
    ASSERT_NO_FATAL_FAILURE(MakeRange("Sweep"));
    const std::vector<std::string> old = Towns();
    ASSERT_NO_FATAL_FAILURE(AddTown(901, "Aaa901"));
    std::vector<std::string> grown = old;
    grown.push_back("Aaa901");
    std::sort(grown.begin(), grown.end());
    // The calls of one refresh, counted on a refresh that writes the same cells.
    ASSERT_TRUE(excel().Select("Sheet1!B3"));
    const long first = excel().CallCount();
    ASSERT_EQ(manager->RefreshRange(Entry(1)), 0);
    const long calls = excel().CallCount() - first;
    ASSERT_GT(calls, 10);
    int made = 0;
    // The commit fails at its journal's sync (SQLite ends the transaction itself) or
    // finds the file busy (the transaction stays open), or goes through.
    enum class Commit { JournalFails, Busy, Good };
    for (Commit commit : {Commit::JournalFails, Commit::Busy, Commit::Good}) {
        const bool commitFails = commit != Commit::Good;
        for (long nth = 1; nth <= calls + 1; ++nth) {
            SCOPED_TRACE(std::string(commit == Commit::JournalFails ? "journal failing, "
                                     : commit == Commit::Busy       ? "file busy, "
                                                                    : "commit good, ") +
                         "call #" + std::to_string(nth));
            ASSERT_NO_FATAL_FAILURE(MakeRange("Sweep" + std::to_string(++made)));
            ASSERT_EQ(Towns(), old);
            ASSERT_NO_FATAL_FAILURE(AddTown(901, "Aaa901"));
            const std::string before = Shown(), cellsBefore = ShownCells();
            ASSERT_TRUE(excel().Select("Sheet1!B3"));
            DynamicRangeStruct* entry = Entry(1);
            ASSERT_NE(entry, nullptr);
            g_failJournalSyncs = commit == Commit::JournalFails;
            g_busyQueryFiles = commit == Commit::Busy;
            g_slowSyncsMs = 2;
            excel().FailAnyCall(nth);
            const int code = manager->RefreshRange(entry);
            g_slowSyncsMs = 0;
            const std::string failed = excel().FailedCall();
            excel().ClearFaults();
            g_failJournalSyncs = false;
            g_busyQueryFiles = false;
            SCOPED_TRACE("failed: " + failed + ", code " + std::to_string(code));
            EXPECT_EQ(manager->GetCurrentQuery(), nullptr);
            EXPECT_EQ(manager->IsQueryOpen(), 0);
            const std::vector<std::string> shown = Towns();
            if (commitFails) {
                // The call that fails may be one of the put-back's own, of the look.
                EXPECT_NE(code, 0);
                EXPECT_EQ(ShownCells(), cellsBefore);
            } else if (code == 0) {
                EXPECT_EQ(shown, grown);
            } else {
                EXPECT_EQ(Shown(), before);
            }
            const std::vector<std::string> saved = SavedTowns();
            if (commitFails)
                EXPECT_EQ(saved, old) << "the query file lost its old result";
            else if (code == 0)
                EXPECT_EQ(saved, grown);
            else
                EXPECT_TRUE(saved == old || saved == grown) << saved.size();
        }
    }
}

}  // namespace

namespace {

// A range of two cubes whose refresh's commit fails: both areas back as they were, the
// query file keeping the old result; a good commit then writes both.
TEST_F(RefreshCommit, ARangeOfTwoCubesIsPutBackWholeWhenTheCommitFails)
{
    const std::string two = std::string(kTowns) + "\ncube\nresult Customers.Country\nwhere Customers.Country = 'France'";
    ASSERT_NO_FATAL_FAILURE(RemoveTowns());
    excel().NewWorkbook();
    LXRangeStore::Clear();
    ASSERT_EQ(WriteAt("Sheet1!B2", "TwoCubes", two), 0);
    ASSERT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$B$4,Sheet1!$C$2:$C$3");
    ASSERT_TRUE(excel().Type("Sheet1!B8", "below"));
    const auto view = [&] {
        std::string shown;
        for (const char* area : {"Sheet1!A1:E10", "'#Lexora#'!A1:Q3"})
            for (const auto& row : excel().Table(area)) {
                for (const auto& cell : row)
                    shown += cell + "|";
                shown += "\n";
            }
        for (const char* cell : {"Sheet1!B2", "Sheet1!B4", "Sheet1!B5", "Sheet1!C2", "Sheet1!C3", "Sheet1!C4"})
            shown += std::string(cell) + " " + std::to_string(Format(cell, XlDispid::Interior, XlDispid::ColorIndex)) +
                     " " + std::to_string(Format(cell, XlDispid::Borders, XlDispid::LineStyle, LX_BORDER_BOTTOM)) + "\n";
        for (auto& [name, refersTo] : excel().DefinedNames())
            shown += name + "=" + refersTo + "\n";
        return shown;
    };
    ASSERT_NO_FATAL_FAILURE(AddTown(901, "Aaa901"));
    const std::string before = view();
    for (bool commitFails : {true, false}) {
        SCOPED_TRACE(commitFails ? "the commit failing" : "the commit succeeding");
        ASSERT_TRUE(excel().Select("Sheet1!C3"));
        DynamicRangeStruct* entry = Entry(1);
        ASSERT_NE(entry, nullptr);
        g_failJournalSyncs = commitFails;
        g_slowSyncsMs = 20;
        EXPECT_EQ(manager->RefreshRange(entry), commitFails ? 517 : 0);
        g_slowSyncsMs = 0;
        g_failJournalSyncs = false;
        EXPECT_EQ(manager->GetCurrentQuery(), nullptr);
        if (commitFails) {
            EXPECT_EQ(view(), before);
        } else {
            EXPECT_EQ(RefersTo("_LX4.1"), "=Sheet1!$B$2:$B$5,Sheet1!$C$2:$C$3");
            EXPECT_EQ(excel().Table("Sheet1!B3:B3")[0][0], "Aaa901");
            EXPECT_EQ(excel().Table("Sheet1!C3:C3")[0][0], "France");
        }
    }
}

}  // namespace

namespace {

std::string FileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A refresh whose commit fails leaves the query file as it was, byte for byte, with no
// journal beside it that a later open would have to play back.
TEST_F(RefreshCommit, AFailedCommitLeavesTheQueryFileByteForByte)
{
    ASSERT_NO_FATAL_FAILURE(MakeRange("Bytes"));
    ASSERT_NO_FATAL_FAILURE(AddTown(901, "Aaa901"));
    const std::filesystem::path file = std::filesystem::path(root) / "Sales" / "Shop" / "Bytes.lxy";
    const std::string before = FileBytes(file);
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(excel().Select("Sheet1!B3"));
    g_failJournalSyncs = true;
    g_slowSyncsMs = 20;
    EXPECT_EQ(manager->RefreshRange(Entry(1)), 517);
    g_slowSyncsMs = 0;
    g_failJournalSyncs = false;
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-journal"));
    EXPECT_TRUE(FileBytes(file) == before) << "the query file was changed";
}

}  // namespace

namespace {

// A commit that finds the query file busy keeps its transaction open: the refresh fails
// with the save's code, the sheet is put back, and the close drops that transaction
// (the file is no longer busy for it), so that nothing later makes the new result
// durable; the next refresh goes through.
TEST_F(RefreshCommit, ABusyCommitsTransactionIsDroppedNotKept)
{
    ASSERT_NO_FATAL_FAILURE(MakeRange("Busy"));
    const std::vector<std::string> towns = Towns();
    ASSERT_NO_FATAL_FAILURE(AddTown(901, "Aaa901"));
    const std::filesystem::path file = std::filesystem::path(root) / "Sales" / "Shop" / "Busy.lxy";
    const std::string bytes = FileBytes(file), before = Shown();
    ASSERT_TRUE(excel().Select("Sheet1!B3"));
    g_busyQueryFiles = true;
    EXPECT_EQ(manager->RefreshRange(Entry(1)), 517);
    g_busyQueryFiles = false;
    EXPECT_EQ(manager->GetCurrentQuery(), nullptr);
    EXPECT_EQ(Shown(), before);
    EXPECT_TRUE(FileBytes(file) == bytes) << "the query file was changed";
    EXPECT_EQ(SavedTowns(), towns);
    ASSERT_TRUE(excel().Select("Sheet1!B3"));
    EXPECT_EQ(manager->RefreshRange(Entry(1)), 0);
    std::vector<std::string> grown = towns;
    grown.push_back("Aaa901");
    std::sort(grown.begin(), grown.end());
    EXPECT_EQ(Towns(), grown);
    EXPECT_EQ(SavedTowns(), grown);
}

}  // namespace

