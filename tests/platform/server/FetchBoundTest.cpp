// The bound of a fetch's progress: counted beside the rows on a second connection where that one
// reads the rows' snapshot, on the fetch's own connection in WAL mode or when a writer waiting to
// commit keeps a new reader out; the same bound either way.
#include "FetchBound.h"
#include "Sqlite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using server::CubeSql;
using server::Database;
using server::FetchBound;

struct TempFile {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("fetch-bound-" + std::to_string(::getpid()) + ".db");
    TempFile() { Remove(); }
    ~TempFile() { Remove(); }
    void Remove() {
        for (const char* tail : {"", "-journal", "-wal", "-shm"})
            std::filesystem::remove(path.string() + tail);
    }
};

void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
}

CubeSql Cube(const std::string& where, long sourceParameters = 0) {
    CubeSql cube;
    cube.sql = "SELECT DISTINCT a FROM t" + where;
    cube.source = " FROM t" + where;
    for (long i = 0; i < sourceParameters; ++i) {
        server::SqlParameter p;
        p.isNumber = true;
        p.number = 10;
        cube.parameters.push_back(p);
    }
    cube.sourceParameters = (size_t)sourceParameters;
    return cube;
}

struct Fixture {
    TempFile file;
    sqlite3* writer = nullptr;
    explicit Fixture(const char* journal) {
        EXPECT_EQ(sqlite3_open(file.path.c_str(), &writer), SQLITE_OK);
        Exec(writer, std::string("PRAGMA journal_mode = ") + journal);
        Exec(writer, "CREATE TABLE t(a); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100) "
                     "INSERT INTO t SELECT i FROM c");
    }
    ~Fixture() { sqlite3_close(writer); }
};

// Without WAL the count runs apart and gives the rows of the snapshot, cubes summed and each cut at
// the maximum; in WAL mode it runs first on the fetch's connection and gives the same.
TEST(FetchBoundTest, TheCountRunsApartOnlyWhereItReadsTheRowsSnapshot) {
    const std::vector<CubeSql> cubes = {Cube(""), Cube(" WHERE a > ?", 1)};
    for (const char* journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        Fixture f(journal);
        const struct {
            long maximum, bound;
        } cases[] = {{0, 190}, {95, 185}, {50, 100}};
        for (const auto& c : cases) {
            Database source(f.file.path, Database::Mode::ReadOnly);
            server::ReadTransaction read(source);
            FetchBound bound(f.file.path, source, cubes, c.maximum);
            EXPECT_EQ(bound.Apart(), std::string(journal) != "WAL");
            // A writer cannot commit past the snapshot without WAL; with it, past it only.
            const int written =
                sqlite3_exec(f.writer, "BEGIN; INSERT INTO t VALUES (1000); COMMIT", nullptr, nullptr, nullptr);
            if (written != SQLITE_OK)
                sqlite3_exec(f.writer, "ROLLBACK", nullptr, nullptr, nullptr);
            EXPECT_EQ(written, std::string(journal) == "WAL" ? SQLITE_OK : SQLITE_BUSY);
            EXPECT_EQ(bound.Get(), c.bound);
            if (written == SQLITE_OK)
                Exec(f.writer, "DELETE FROM t WHERE a = 1000");
        }
    }
}

// A writer that waits to commit once the rows' snapshot is taken keeps a new reader out: the count
// does not wait for it, and runs on the fetch's connection instead.
TEST(FetchBoundTest, AWriterWaitingToCommitLeavesTheCountToTheFetchsConnection) {
    Fixture f("DELETE");
    Database source(f.file.path, Database::Mode::ReadOnly);
    server::ReadTransaction read(source);
    source.exec("SELECT count(*) FROM t");
    Exec(f.writer, "BEGIN IMMEDIATE; INSERT INTO t VALUES (1000)");
    ASSERT_EQ(sqlite3_exec(f.writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_BUSY);
    FetchBound bound(f.file.path, source, {Cube("")}, 0);
    EXPECT_FALSE(bound.Apart());
    EXPECT_EQ(bound.Get(), 100);
    Exec(f.writer, "ROLLBACK");
}

// A count that fails fails the bound, whichever connection it runs on.
TEST(FetchBoundTest, ACountThatFailsIsTheBoundsFailure) {
    for (const char* journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        Fixture f(journal);
        CubeSql broken = Cube("");
        broken.source = " FROM t WHERE json('not json')";
        broken.sql = "SELECT a FROM t WHERE json('not json')";
        Database source(f.file.path, Database::Mode::ReadOnly);
        server::ReadTransaction read(source);
        try {
            FetchBound bound(f.file.path, source, {broken}, 0);
            bound.Get();
            ADD_FAILURE() << "no failure";
        } catch (const server::SqlError& e) {
            EXPECT_NE(std::string(e.what()).find("JSON"), std::string::npos) << e.what();
        }
    }
}

} // namespace
