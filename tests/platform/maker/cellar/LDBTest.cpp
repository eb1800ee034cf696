// The local result database: frames filled in bulk and read back by typed cells,
// saved as an image and opened back, and damaged or foreign images refused.
#include <cellar/MVLDB.h>

#include "support/OpenFiles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Fills a frame with cells of each type used here, reads them back, and does the same after the
// database has been saved to memory and opened again. Filled builds the data and ExpectFilled
// checks it, so the two must change together: a new column or row in one breaks the counts and
// indexes in the other. Further tests cover refused appends, deleted frames and images that must
// not open. For the last of these, a good image is altered either byte by byte or through SQL run
// by Tampered.
struct LDBDeleter {
    void operator()(MVLDB* p) const { delete p; }
};
using LDBPtr = std::unique_ptr<MVLDB, LDBDeleter>;

// A frame "DP1" with a column of each type and three rows, the second all null.
LDBPtr Filled()
{
    LDBPtr ldb(MVLDB::Create());
    if (!ldb) {
        ADD_FAILURE() << "no database";
        return ldb;
    }
    MVFrame* f = nullptr;
    EXPECT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("DP1")), f));
    f->AddColumn(MVString("L"), MVLDB_LONG);
    f->AddColumn(MVString("U"), MVLDB_ULONG);
    f->AddColumn(MVString("D"), MVLDB_DOUBLE);
    f->AddColumn(MVString("T"), MVLDB_TIME);
    f->AddColumn(MVString("DA"), MVLDB_DATE);
    f->AddColumn(MVString("DT"), MVLDB_DATETIME);
    f->AddColumn(MVString("S"), MVLDB_TEXT);
    std::vector<MVLDBRow> rows = {
        {MVLDBValue::Long(-7), MVLDBValue::ULong(4000000000UL), MVLDBValue::Double(2.5),
         MVLDBValue::Time({13, 45, 30}), MVLDBValue::Date({1997, 6, 15}),
         MVLDBValue::DateTime({2000, 2, 29, 23, 59, 58, 0}), MVLDBValue::Text(MVString("=SUM(A1)"))},
        MVLDBRow(7, MVLDBValue::Null()),
        {MVLDBValue::Long(2147483647), MVLDBValue::ULong(0), MVLDBValue::Long(3), MVLDBValue::Time({0, 0, 0}),
         MVLDBValue::Date({1899, 12, 30}), MVLDBValue::Date({2026, 1, 2}), MVLDBValue::Text(MVString(""))},
    };
    EXPECT_TRUE(f->AppendRows(rows));
    return ldb;
}

// An ASSERT that fails here leaves only this helper, and the calling test goes on. The index
// passed to GetColumn follows the order of the AddColumn calls in Filled, and row 1 is the
// all-null one.
void ExpectFilled(MVLDB* ldb)
{
    MVFrame* f = nullptr;
    ASSERT_TRUE(ldb->OpenFrame(MVString("DP1"), f, 0));
    ASSERT_EQ(f->GetColumnCount(), 7);
    ASSERT_EQ(f->GetRowCount(), 3u);
    EXPECT_EQ(f->GetName().str(), "DP1");
    EXPECT_EQ(f->GetColumn(6)->GetName().str(), "S");
    EXPECT_EQ(f->GetColumn(3)->GetDataType(), MVLDB_TIME);

    long l = 0;
    unsigned long u = 1;
    double d = 0;
    MVDBTime t{};
    MVDBDate da{};
    MVDBDateTime dt{};
    MVString s;
    EXPECT_TRUE(f->GetColumn(0)->GetLong(0, l));
    EXPECT_EQ(l, -7);
    EXPECT_TRUE(f->GetColumn(1)->GetULong(0, u));
    EXPECT_EQ(u, 4000000000UL);
    EXPECT_TRUE(f->GetColumn(2)->GetDouble(0, d));
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(f->GetColumn(3)->GetTime(0, t));
    // Packing the fields into one number checks them together: 13 * 10000 + 45 * 100 + 30 =
    // 134530.
    EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 134530);
    EXPECT_TRUE(f->GetColumn(4)->GetDate(0, da));
    EXPECT_EQ(da.year * 10000 + da.month * 100 + da.day, 19970615);
    EXPECT_TRUE(f->GetColumn(5)->GetDateTime(0, dt));
    // Day 29, hour 23 and minute 59 give 290000 + 2300 + 59 = 292359. The leap day also shows that
    // 29 February 2000 is accepted as a date.
    EXPECT_EQ(dt.day * 10000 + dt.hour * 100 + dt.minute, 292359);
    EXPECT_TRUE(f->GetColumn(6)->GetString(0, s));
    EXPECT_EQ(s.str(), "=SUM(A1)");

    // Null cells and rows beyond the end report failure, as a writer expects.
    for (long c = 0; c < 7; ++c)
        EXPECT_TRUE(f->GetColumn(c)->GetValue(1).isNull) << c;
    EXPECT_FALSE(f->GetColumn(0)->GetLong(1, l));
    EXPECT_FALSE(f->GetColumn(0)->GetLong(3, l));
    EXPECT_FALSE(f->GetColumn(6)->GetString(1, s));
    // A read of another kind than the column's fails.
    EXPECT_FALSE(f->GetColumn(0)->GetDouble(0, d));

    // Converted on the way in: a long into a double column, a date into a date-time.
    EXPECT_TRUE(f->GetColumn(2)->GetDouble(2, d));
    EXPECT_EQ(d, 3.0);
    EXPECT_TRUE(f->GetColumn(5)->GetDateTime(2, dt));
    EXPECT_EQ(dt.hour + dt.minute + dt.second, 0);
    EXPECT_TRUE(f->GetColumn(6)->GetString(2, s));
    // An empty text is a value and not a null: GetString succeeds here, while it fails for the
    // null cell in row 1.
    EXPECT_EQ(s.str(), "");
}

// The filled database's frame, and its frame "big" of the given rows.
void ExpectFilledWithBig(MVLDB* ldb, unsigned long bigRows)
{
    ASSERT_NO_FATAL_FAILURE(ExpectFilled(ldb));
    MVFrame* big = nullptr;
    ASSERT_TRUE(ldb->OpenFrame(MVString("big"), big));
    EXPECT_EQ(big->GetRowCount(), bigRows);
}

TEST(LDBTest, FramesSurviveSaveAndOpen)
{
    LDBPtr ldb = Filled();
    // Checking before the save tells a fault in filling or reading apart from one in saving or
    // opening.
    ExpectFilled(ldb.get());
    MVMemory image;
    ASSERT_TRUE(ldb->Save(image));
    LDBPtr back(MVLDB::Open(image));
    ASSERT_NE(back, nullptr);
    ExpectFilled(back.get());

    // An opened database goes on working and saves again.
    MVFrame* f = nullptr;
    ASSERT_TRUE(back->CreateFrame(MVFrameDescription(MVString("second"), 0, 0, 0), f));
    // f still points to the frame just created when it is passed in again. The refused call sets
    // it to null, so a caller must not count on keeping its old pointer.
    EXPECT_FALSE(back->CreateFrame(MVFrameDescription(MVString("second")), f)) << "a name is taken once";
    EXPECT_EQ(f, nullptr);
    MVListMVString names;
    ASSERT_TRUE(back->GetFrameNames(names));
    EXPECT_EQ(names.GetCount(), 2);
    MVMemory again;
    ASSERT_TRUE(back->Save(again));
    LDBPtr third(MVLDB::Open(again));
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->HasFrame(MVString("second")));
}

// Saved into a stream, a new database and one opened from an image (and changed since)
// both open back with every row, as often as they are saved.
TEST(LDBTest, SavedIntoAStreamOpensBackWithEveryRow)
{
    LDBPtr ldb = Filled();
    MVMemory first;
    {
        MVMemoryOutputStream out(&first);
        ASSERT_TRUE(ldb->Save(out));
    }
    LDBPtr opened(MVLDB::Open(first));
    ASSERT_NE(opened, nullptr);
    ExpectFilled(opened.get());
    // Changed after it was opened: a large frame makes its image grow.
    MVFrame* big = nullptr;
    ASSERT_TRUE(opened->CreateFrame(MVFrameDescription(MVString("big")), big));
    ASSERT_NE(big->AddColumn(MVString("S"), MVLDB_TEXT), nullptr);
    std::vector<MVLDBRow> rows;
    for (int i = 0; i < 5000; ++i)
        rows.push_back({MVLDBValue::Text(MVString(std::string(100, static_cast<char>('a' + i % 26))))});
    ASSERT_TRUE(big->AppendRows(rows));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        MVMemory image, viaStream;
        ASSERT_TRUE(opened->Save(image));
        {
            MVMemoryOutputStream out(&viaStream);
            ASSERT_TRUE(opened->Save(out));
        }
        ASSERT_EQ(image.GetSize(), viaStream.GetSize());
        EXPECT_EQ(std::memcmp(image.GetData(), viaStream.GetData(), image.GetSize()), 0);
        LDBPtr back(MVLDB::Open(viaStream));
        ASSERT_NE(back, nullptr);
        ExpectFilled(back.get());
        MVFrame* f = nullptr;
        ASSERT_TRUE(back->OpenFrame(MVString("big"), f, 0));
        EXPECT_EQ(f->GetRowCount(), 5000u + round);
        ASSERT_TRUE(big->AppendRows({{MVLDBValue::Text(MVString("one more"))}}));
    }
}

TEST(LDBTest, RenamedFrameKeepsItsObjectAndRows)
{
    LDBPtr ldb = Filled();
    MVFrame* before = nullptr;
    ASSERT_TRUE(ldb->OpenFrame(MVString("DP1"), before));
    MVFrame* other = nullptr;
    ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("other")), other));
    EXPECT_FALSE(ldb->RenameFrame(MVString("DP1"), MVString("other"))) << "the name is taken";
    EXPECT_FALSE(ldb->RenameFrame(MVString("none"), MVString("new"))) << "no such frame";
    EXPECT_FALSE(ldb->RenameFrame(MVString("DP1"), MVString(""))) << "no name";
    ASSERT_TRUE(ldb->RenameFrame(MVString("DP1"), MVString("Result")));
    EXPECT_FALSE(ldb->HasFrame(MVString("DP1")));
    MVFrame* after = nullptr;
    ASSERT_TRUE(ldb->OpenFrame(MVString("Result"), after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(after->GetName().str(), "Result");
    EXPECT_EQ(after->GetRowCount(), 3u);
}

TEST(LDBTest, AppendIsAllOrNothing)
{
    LDBPtr ldb = Filled();
    MVFrame* f = nullptr;
    ASSERT_TRUE(ldb->OpenFrame(MVString("DP1"), f));
    // Seven nulls make a row that fits the frame, and each bad row below differs from it in one
    // respect only.
    MVLDBRow good(7, MVLDBValue::Null());
    MVLDBRow badType = good;
    badType[0] = MVLDBValue::Text(MVString("not a number"));
    MVLDBRow outOfRange = good;
    // 3e10 is 30000000000, which does not fit in 32 bits, so the long column has to refuse it
    // rather than cut it down.
    outOfRange[0] = MVLDBValue::Double(3e10);
    MVLDBRow badDate = good;
    // Cell 4 belongs to the date column DA, and February 1997 had 28 days.
    badDate[4] = MVLDBValue::Date({1997, 2, 30});
    MVLDBRow shortRow(6, MVLDBValue::Null());
    for (const MVLDBRow* bad : {&badType, &outOfRange, &badDate, &shortRow}) {
        // The good row goes first, so an append that stored rows while still checking them would
        // leave four rows instead of three.
        EXPECT_FALSE(f->AppendRows({good, *bad}));
        EXPECT_EQ(f->GetRowCount(), 3u) << "no row of a refused call is kept";
    }
    // The good row is accepted on its own, which shows that the bad partner caused each refusal
    // and that the frame still works after four of them.
    EXPECT_TRUE(f->AppendRow(good));
    EXPECT_EQ(f->GetRowCount(), 4u);
}

TEST(LDBTest, DeletedFrameIsGone)
{
    LDBPtr ldb = Filled();
    EXPECT_TRUE(ldb->DeleteFrame(MVString("DP1")));
    EXPECT_FALSE(ldb->HasFrame(MVString("DP1")));
    // A made-up pointer that is never followed. It shows that a failed OpenFrame writes null,
    // which a pointer starting as null could not show.
    MVFrame* f = reinterpret_cast<MVFrame*>(1);
    EXPECT_FALSE(ldb->OpenFrame(MVString("DP1"), f));
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(ldb->DeleteFrame(MVString("DP1")));
}

// Replacing a frame by another gives the other its name and rows; the replaced one is
// gone, and a replacement that cannot be done changes nothing.
TEST(LDBTest, ReplacedFrameTakesTheNameOfTheOld)
{
    LDBPtr ldb = Filled();
    MVFrame* fresh = nullptr;
    ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("new")), fresh));
    ASSERT_NE(fresh->AddColumn(MVString("S"), MVLDB_TEXT), nullptr);
    ASSERT_TRUE(fresh->AppendRows({{MVLDBValue::Text(MVString("one"))}}));
    EXPECT_FALSE(ldb->ReplaceFrame(MVString("none"), MVString("DP1"))) << "no such frame";
    EXPECT_FALSE(ldb->ReplaceFrame(MVString("new"), MVString(""))) << "no name";
    ExpectFilled(ldb.get());
    ASSERT_TRUE(ldb->ReplaceFrame(MVString("new"), MVString("DP1")));
    EXPECT_FALSE(ldb->HasFrame(MVString("new")));
    MVFrame* f = nullptr;
    ASSERT_TRUE(ldb->OpenFrame(MVString("DP1"), f));
    EXPECT_EQ(f, fresh);
    EXPECT_EQ(f->GetRowCount(), 1u);
    MVListMVString names;
    ASSERT_TRUE(ldb->GetFrameNames(names));
    EXPECT_EQ(names.GetCount(), 1);
}

// A change of several steps that fails is undone whole: the frames it made are gone and
// the others are as they were; one that succeeds is kept.
TEST(LDBTest, AChangeThatFailsIsUndoneWhole)
{
    LDBPtr ldb = Filled();
    EXPECT_FALSE(ldb->Atomically([&] {
        MVFrame* made = nullptr;
        EXPECT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("made")), made));
        EXPECT_NE(made->AddColumn(MVString("S"), MVLDB_TEXT), nullptr);
        EXPECT_TRUE(made->AppendRows({{MVLDBValue::Text(MVString("x"))}}));
        MVFrame* old = nullptr;
        EXPECT_TRUE(ldb->OpenFrame(MVString("DP1"), old));
        EXPECT_NE(old->AddColumn(MVString("more"), MVLDB_TEXT), nullptr);
        EXPECT_TRUE(old->AppendRow(MVLDBRow(8, MVLDBValue::Null())));
        return false;
    }));
    EXPECT_FALSE(ldb->HasFrame(MVString("made")));
    ExpectFilled(ldb.get());
    EXPECT_TRUE(ldb->Atomically([&] {
        MVFrame* made = nullptr;
        return bool(ldb->CreateFrame(MVFrameDescription(MVString("made")), made));
    }));
    EXPECT_TRUE(ldb->HasFrame(MVString("made")));
    ExpectFilled(ldb.get());
}

// Rewrites a saved image through SQLite itself, making it well-formed but not ours.
std::string Tampered(const std::string& image, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    unsigned char* copy = (unsigned char*)sqlite3_malloc64(image.size());
    std::memcpy(copy, image.data(), image.size());
    sqlite3_deserialize(db, "main", copy, image.size(), image.size(),
                        SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_int64 n = 0;
    unsigned char* bytes = sqlite3_serialize(db, "main", &n, 0);
    std::string out((const char*)bytes, (size_t)n);
    sqlite3_free(bytes);
    sqlite3_close(db);
    return out;
}

std::string Tampered(const MVMemory& image, const char* sql)
{
    return Tampered(std::string((const char*)image.GetData(), image.GetSize()), sql);
}

std::string RowLayoutImage();

TEST(LDBTest, DamagedOrForeignImagesAreRefused)
{
    LDBPtr ldb = Filled();
    MVMemory image;
    ASSERT_TRUE(ldb->Save(image));
    std::string good((const char*)image.GetData(), image.GetSize());

    std::string bigPages = good;
    bigPages[16] = '\x7f';  // page size field no longer matches the data
    std::string countLies = good;
    countLies[28] = '\x7f'; // claims far more pages than the image holds
    std::string scrambled = good;
    for (size_t i = good.size() / 2; i < good.size(); i += 7)
        scrambled[i] = (char)~scrambled[i];

    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a database", std::string(4096, 'x')},
        {"truncated", good.substr(0, good.size() / 2)},
        {"header only", good.substr(0, 100)},
        {"bad page size", bigPages},
        {"page count beyond the image", countLies},
        {"scrambled pages", scrambled},
        {"another kind of database", Tampered(image, "UPDATE ldb_meta SET value = 'other' WHERE key = 'format'")},
        {"an extra table", Tampered(image, "CREATE TABLE extra(x)")},
        {"a view", Tampered(image, "CREATE VIEW v AS SELECT 1")},
        {"a trigger", Tampered(image, "CREATE TRIGGER t AFTER INSERT ON ldb_frames BEGIN DELETE FROM ldb_meta; END")},
        {"a frame without its table", Tampered(image, "DROP TABLE f1")},
        {"a computed column", Tampered(image, "ALTER TABLE f1 ADD COLUMN g AS (1)")},
        {"a table of rows", Tampered(image, "ALTER TABLE f1 ADD COLUMN c1")},
        {"a block of a column not in the frame", Tampered(image, "INSERT INTO f1 VALUES (99, x'01000300')")},
        {"a block past the last row", Tampered(image, "INSERT INTO f1 SELECT k + (1 << 32), v FROM f1 WHERE k = 1")},
        {"a block cut short", Tampered(image, "UPDATE f1 SET v = substr(v, 1, length(v) - 1) WHERE k = 7")},
        {"a block of another kind", Tampered(image, "UPDATE f1 SET v = (SELECT v FROM f1 WHERE k = 7) WHERE k = 1")},
        {"a block that is no blob", Tampered(image, "UPDATE f1 SET v = 'text' WHERE k = 1")},
        {"more rows than the blocks hold", Tampered(image, "UPDATE ldb_frames SET rows = 600")},
        {"a negative row count", Tampered(image, "UPDATE ldb_frames SET rows = -1")},
    };
    // The catalogue's own tables must be as they are made, in either layout: a catalogue
    // of another shape would open, then neither take a result nor save into an image
    // that opens again.
    const std::string rows = RowLayoutImage();
    const char* catalogues[] = {
        "ALTER TABLE ldb_frames RENAME COLUMN name TO neme",
        "ALTER TABLE ldb_columns ADD COLUMN extra",
        "ALTER TABLE ldb_meta RENAME COLUMN value TO v",
        "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, 'ldb_columns', 'ldb_Columns')"
        " WHERE name = 'ldb_columns'",
        // Read as the same text, but no table to SQLite's own copying.
        "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET type = CAST(type AS BLOB) WHERE name = 'ldb_meta'",
        "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET name = CAST(name AS BLOB) WHERE name = 'f1'",
        "DROP TABLE ldb_meta; CREATE TABLE ldb_meta(key, value);"
        " INSERT INTO ldb_meta VALUES ('format', 'LX4 local database'), ('version', '1'), ('version', '2')",
    };
    std::vector<Case> shapes;
    for (const char* sql : catalogues) {
        shapes.push_back({sql, Tampered(image, sql)});
        shapes.push_back({sql, Tampered(rows, sql)});
    }
    for (const Case& k : shapes) {
        SCOPED_TRACE(k.what);
        MVLDB* opened = MVLDB::Open(k.bytes.data(), (unsigned long)k.bytes.size());
        EXPECT_EQ(opened, nullptr);
        delete opened;
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MVLDB* opened = MVLDB::Open(k.bytes.data(), (unsigned long)k.bytes.size());
        EXPECT_EQ(opened, nullptr);
        delete opened;
    }
    LDBPtr fine(MVLDB::Open(good.data(), (unsigned long)good.size()));
    EXPECT_NE(fine, nullptr);
}

// The image of a database as the previous version saved it: a table row per frame row
// (the rows of Filled, and a frame of 1030 rows with a null in every seventh).
std::string RowLayoutImage()
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    const char* sql =
        "PRAGMA page_size = 65536;"
        "CREATE TABLE ldb_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "CREATE TABLE ldb_frames(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
        " n1 INTEGER NOT NULL, n2 INTEGER NOT NULL, n3 INTEGER NOT NULL);"
        "CREATE TABLE ldb_columns(id INTEGER PRIMARY KEY, frame INTEGER NOT NULL, pos INTEGER NOT NULL,"
        " name TEXT NOT NULL, type INTEGER NOT NULL, formula TEXT NOT NULL, UNIQUE(frame, name));"
        "INSERT INTO ldb_meta VALUES ('format', 'LX4 local database'), ('version', '1');"
        "INSERT INTO ldb_frames VALUES (1, 'DP1', 0, 0, 0), (2, 'big', 1, 2, 3);"
        "INSERT INTO ldb_columns VALUES (1, 1, 0, 'L', 0, ''), (2, 1, 1, 'U', 1, ''), (3, 1, 2, 'D', 2, ''),"
        " (4, 1, 3, 'T', 3, ''), (5, 1, 4, 'DA', 4, ''), (6, 1, 5, 'DT', 5, ''), (7, 1, 6, 'S', 6, ''),"
        " (8, 2, 0, 'N', 2, ''), (9, 2, 1, 'S', 6, '');"
        "CREATE TABLE f1(r INTEGER PRIMARY KEY, c1, c2, c3, c4, c5, c6, c7);"
        "INSERT INTO f1 VALUES (1, -7, 4000000000, 2.5, '13:45:30', '1997-06-15', '2000-02-29 23:59:58', '=SUM(A1)'),"
        " (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
        " (3, 2147483647, 0, 3.0, '00:00:00', '1899-12-30', '2026-01-02 00:00:00', '');"
        "CREATE TABLE f2(r INTEGER PRIMARY KEY, c8, c9);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1030)"
        " INSERT INTO f2 SELECT i, CASE WHEN i % 7 = 0 THEN NULL ELSE (i - 1) * 0.5 END,"
        " CASE WHEN i % 7 = 0 THEN NULL ELSE 't' || i END FROM n;";
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_int64 n = 0;
    unsigned char* bytes = sqlite3_serialize(db, "main", &n, 0);
    std::string out((const char*)bytes, (size_t)n);
    sqlite3_free(bytes);
    sqlite3_close(db);
    return out;
}

// Row i of a generated frame of a number and a text column: a null in every seventh.
MVLDBRow GeneratedRow(unsigned i)
{
    if (i % 7 == 6)
        return MVLDBRow(2, MVLDBValue::Null());
    return {MVLDBValue::Double(i * 0.5), MVLDBValue::Text(MVString("t" + std::to_string(i + 1)))};
}

void ExpectGenerated(MVFrame* f, unsigned rows)
{
    ASSERT_EQ(f->GetRowCount(), rows);
    MVFrameColumn* number = f->GetColumn(0L);
    MVFrameColumn* text = f->GetColumn(1);
    for (unsigned i = 0; i < rows; ++i) {
        double d = -1;
        MVString s;
        const bool null = i % 7 == 6;
        ASSERT_EQ(bool(number->GetDouble(i, d)), !null) << i;
        ASSERT_EQ(bool(text->GetString(i, s)), !null) << i;
        if (!null) {
            ASSERT_EQ(d, i * 0.5) << i;
            ASSERT_EQ(s.str(), "t" + std::to_string(i + 1)) << i;
        }
    }
    double d = 0;
    EXPECT_FALSE(number->GetDouble(rows, d)) << "beyond the last row";
}

// A file saved by the previous version opens with every cell, goes on taking rows and
// a new result, and saves in the present layout.
TEST(LDBTest, AnImageOfThePreviousLayoutOpensAndTakesANewResult)
{
    const std::string old = RowLayoutImage();
    LDBPtr ldb(MVLDB::Open(old.data(), (unsigned long)old.size()));
    ASSERT_NE(ldb, nullptr);
    ExpectFilled(ldb.get());
    MVFrame* big = nullptr;
    ASSERT_TRUE(ldb->OpenFrame(MVString("big"), big));
    ExpectGenerated(big, 1030);
    ASSERT_TRUE(big->AppendRows({GeneratedRow(1030), GeneratedRow(1031)}));
    ExpectGenerated(big, 1032);

    // A refresh: a new frame replaces the result.
    MVFrame* fresh = nullptr;
    ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("fresh")), fresh));
    fresh->AddColumn(MVString("N"), MVLDB_DOUBLE);
    fresh->AddColumn(MVString("S"), MVLDB_TEXT);
    std::vector<MVLDBRow> rows;
    for (unsigned i = 0; i < 600; ++i)
        rows.push_back(GeneratedRow(i));
    ASSERT_TRUE(fresh->AppendRows(rows));
    ASSERT_TRUE(ldb->ReplaceFrame(MVString("fresh"), MVString("big")));

    MVMemory image;
    ASSERT_TRUE(ldb->Save(image));
    LDBPtr back(MVLDB::Open(image));
    ASSERT_NE(back, nullptr);
    ExpectFilled(back.get());
    ASSERT_TRUE(back->OpenFrame(MVString("big"), big));
    ExpectGenerated(big, 600);
}

// Rows appended in pieces of every size around a block's 512 rows read back whole, and
// so after a save; an empty frame has no row at all.
TEST(LDBTest, RowsAppendedInPiecesReadBackAcrossBlocks)
{
    struct Case {
        unsigned rows, piece;
    } cases[] = {{0, 1}, {1, 1}, {511, 511}, {512, 512}, {513, 512}, {1030, 300}, {1024, 1}, {1025, 513}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.rows) + " rows by " + std::to_string(k.piece));
        LDBPtr ldb(MVLDB::Create());
        MVFrame* f = nullptr;
        ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("DP1")), f));
        f->AddColumn(MVString("N"), MVLDB_DOUBLE);
        f->AddColumn(MVString("S"), MVLDB_TEXT);
        for (unsigned first = 0; first < k.rows; first += k.piece) {
            std::vector<MVLDBRow> rows;
            for (unsigned i = first; i < std::min(k.rows, first + k.piece); ++i)
                rows.push_back(GeneratedRow(i));
            ASSERT_TRUE(f->AppendRows(rows));
            // Reading between appends must not keep a block the next append fills.
            ExpectGenerated(f, std::min(k.rows, first + k.piece));
        }
        ExpectGenerated(f, k.rows);
        EXPECT_TRUE(f->GetColumn(1)->GetValue(k.rows).isNull);
        MVMemory image;
        ASSERT_TRUE(ldb->Save(image));
        LDBPtr back(MVLDB::Open(image));
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(back->OpenFrame(MVString("DP1"), f));
        ExpectGenerated(f, k.rows);
    }
}

// Rows put a cell at a time continue a frame's last block and count once finished; a
// cell that does not fit its column, or a row short of cells, fails every later step.
TEST(LDBTest, RowsPutCellByCellContinueTheFrame)
{
    LDBPtr ldb(MVLDB::Create());
    MVFrame* f = nullptr;
    ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("DP1")), f));
    f->AddColumn(MVString("N"), MVLDB_DOUBLE);
    f->AddColumn(MVString("S"), MVLDB_TEXT);
    std::vector<MVLDBRow> firstRows;
    for (unsigned i = 0; i < 300; ++i)
        firstRows.push_back(GeneratedRow(i));
    ASSERT_TRUE(f->AppendRows(firstRows));
    {
        MVFrameRows rows(f);
        for (unsigned i = 300; i < 1100; ++i) {
            const MVLDBRow row = GeneratedRow(i);
            ASSERT_TRUE(row[0].isNull ? rows.PutNull() : rows.PutNumber(row[0].d));
            const std::string& text = row[1].text.str();
            ASSERT_TRUE(row[1].isNull ? rows.PutNull() : rows.PutText(text.data(), text.size()));
            ASSERT_TRUE(rows.EndRow());
        }
        ASSERT_TRUE(rows.Finish());
    }
    ExpectGenerated(f, 1100);

    struct Case {
        const char* what;
        std::function<bool(MVFrameRows&)> put;
    } cases[] = {
        {"a text in a number column", [](MVFrameRows& r) { return r.PutText("x", 1); }},
        {"a date in a number column", [](MVFrameRows& r) { return r.PutDate({2020, 1, 1}); }},
        {"a number in a text column", [](MVFrameRows& r) { return r.PutNull() && r.PutNumber(1); }},
        {"a row short of a cell", [](MVFrameRows& r) { return r.PutNull() && r.EndRow(); }},
        {"a row of a cell too many", [](MVFrameRows& r) { return r.PutNull() && r.PutNull() && r.PutNull(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MVFrameRows rows(f);
        // Whole blocks written before the failure go with it.
        for (unsigned i = 0; i < 600; ++i)
            ASSERT_TRUE(rows.PutNull() && rows.PutNull() && rows.EndRow());
        EXPECT_FALSE(k.put(rows));
        EXPECT_FALSE(rows.PutNull());
        EXPECT_FALSE(rows.Finish());
    }
    ExpectGenerated(f, 1100);
    MVMemory image;
    ASSERT_TRUE(ldb->Save(image));
    LDBPtr back(MVLDB::Open(image));
    ASSERT_NE(back, nullptr) << "no block of a failed put is left behind";
}

// Compacted after a large result was replaced, the database keeps its frames, their
// objects and cells, and goes on changing; inside a change it is not compacted.
TEST(LDBTest, ACompactedDatabaseKeepsItsFramesAndObjects)
{
    LDBPtr ldb = Filled();
    MVFrame* big = nullptr;
    ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("big")), big));
    big->AddColumn(MVString("N"), MVLDB_DOUBLE);
    big->AddColumn(MVString("S"), MVLDB_TEXT);
    std::vector<MVLDBRow> rows;
    for (unsigned i = 0; i < 3000; ++i)
        rows.push_back(GeneratedRow(i));
    ASSERT_TRUE(big->AppendRows(rows));
    ExpectGenerated(big, 3000); // leaves a block of each column read
    MVFrame* small = nullptr;
    ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("small")), small));
    small->AddColumn(MVString("N"), MVLDB_DOUBLE);
    small->AddColumn(MVString("S"), MVLDB_TEXT);
    ASSERT_TRUE(small->AppendRows({GeneratedRow(0), GeneratedRow(1)}));
    ASSERT_TRUE(ldb->ReplaceFrame(MVString("small"), MVString("big")));
    EXPECT_TRUE(ldb->Atomically([&] {
        EXPECT_FALSE(ldb->Compact()) << "inside a change";
        return true;
    }));

    ASSERT_TRUE(ldb->Compact());
    ExpectFilled(ldb.get());
    MVFrame* f = nullptr;
    ASSERT_TRUE(ldb->OpenFrame(MVString("big"), f));
    EXPECT_EQ(f, small);
    ExpectGenerated(f, 2);
    ASSERT_TRUE(f->AppendRows({GeneratedRow(2)}));
    ExpectGenerated(f, 3);
    MVMemory image;
    ASSERT_TRUE(ldb->Save(image));
    EXPECT_LT(image.GetSize(), 1024u * 1024u) << "the replaced result's room is given back";
    LDBPtr back(MVLDB::Open(image));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->OpenFrame(MVString("big"), f));
    ExpectGenerated(f, 3);
}

// Integers and texts are stored in as few bytes as a block's cells need: each read
// back as it was put, at every width and across a save, beside a null.
TEST(LDBTest, IntegersAndTextsOfEveryWidthReadBack)
{
    const long longs[] = {0, -1, 127, -128, 128, -129, 32767, -32768, 32768, -32769, 2147483647, -2147483647 - 1};
    const unsigned long ulongs[] = {0, 255, 256, 65535, 65536, 4294967295UL};
    const size_t lengths[] = {0, 255, 256, 65535, 65536};
    for (size_t k = 0; k < std::size(longs) + std::size(ulongs) + std::size(lengths); ++k) {
        SCOPED_TRACE(k);
        LDBPtr ldb(MVLDB::Create());
        MVFrame* f = nullptr;
        ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("DP1")), f));
        f->AddColumn(MVString("L"), MVLDB_LONG);
        f->AddColumn(MVString("U"), MVLDB_ULONG);
        f->AddColumn(MVString("S"), MVLDB_TEXT);
        const long l = k < std::size(longs) ? longs[k] : 1;
        const size_t u = k - std::size(longs), t = u - std::size(ulongs);
        const unsigned long ul = u < std::size(ulongs) ? ulongs[u] : 1;
        const std::string text(t < std::size(lengths) ? lengths[t] : 1, 'x');
        ASSERT_TRUE(f->AppendRows({{MVLDBValue::Long(l), MVLDBValue::ULong(ul), MVLDBValue::Text(MVString(text))},
                                   MVLDBRow(3, MVLDBValue::Null())}));
        MVMemory image;
        ASSERT_TRUE(ldb->Save(image));
        LDBPtr back(MVLDB::Open(image));
        ASSERT_NE(back, nullptr);
        for (MVLDB* db : {ldb.get(), back.get()}) {
            ASSERT_TRUE(db->OpenFrame(MVString("DP1"), f));
            long gotLong = 0;
            unsigned long gotULong = 0;
            MVString gotText;
            ASSERT_TRUE(f->GetColumn(0L)->GetLong(0, gotLong));
            EXPECT_EQ(gotLong, l);
            ASSERT_TRUE(f->GetColumn(1)->GetULong(0, gotULong));
            EXPECT_EQ(gotULong, ul);
            ASSERT_TRUE(f->GetColumn(2)->GetString(0, gotText));
            EXPECT_EQ(gotText.str(), text);
            EXPECT_FALSE(f->GetColumn(0L)->GetLong(1, gotLong));
            EXPECT_FALSE(f->GetColumn(2)->GetString(1, gotText));
        }
    }
}

// Rows read a block at a time give what each row read alone gives, across blocks, for
// nulls, cells of another kind than the read's and rows beyond the last.
TEST(LDBTest, RowsReadTogetherAreThoseReadOneByOne)
{
    LDBPtr ldb(MVLDB::Create());
    MVFrame* f = nullptr;
    ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("DP1")), f));
    for (long type : {MVLDB_LONG, MVLDB_ULONG, MVLDB_DOUBLE, MVLDB_TEXT})
        f->AddColumn(MVString(("c" + std::to_string(type)).c_str()), type);
    std::vector<MVLDBRow> rows;
    for (long i = 0; i < 1100; ++i) {
        if (i % 9 == 4)
            rows.push_back(MVLDBRow(4, MVLDBValue::Null()));
        else
            rows.push_back({MVLDBValue::Long(i - 500), MVLDBValue::ULong((unsigned long)i * 1000),
                            MVLDBValue::Double(i / 4.0), MVLDBValue::Text(MVString(std::string(size_t(i % 300), 'a')))});
    }
    ASSERT_TRUE(f->AppendRows(rows));
    struct Range {
        unsigned long first, count;
    } ranges[] = {{0, 512}, {500, 30}, {1000, 150}, {1100, 3}, {0, 1100}};
    for (long c = 0; c < 4; ++c) {
        MVFrameColumn* column = f->GetColumn(c);
        for (const Range& r : ranges) {
            SCOPED_TRACE(std::to_string(c) + ": " + std::to_string(r.first) + "+" + std::to_string(r.count));
            std::vector<long> longs(r.count);
            std::vector<unsigned long> ulongs(r.count);
            std::vector<double> doubles(r.count);
            std::vector<MVString> texts(r.count);
            std::unique_ptr<bool[]> a(new bool[r.count]), b(new bool[r.count]), d(new bool[r.count]),
                t(new bool[r.count]);
            column->GetLongs(r.first, r.count, longs.data(), a.get());
            column->GetULongs(r.first, r.count, ulongs.data(), b.get());
            column->GetDoubles(r.first, r.count, doubles.data(), d.get());
            column->GetStrings(r.first, r.count, texts.data(), t.get());
            for (unsigned long k = 0; k < r.count; ++k) {
                const unsigned long row = r.first + k;
                long l = 0;
                unsigned long u = 0;
                double x = 0;
                MVString s;
                ASSERT_EQ(a[k], bool(column->GetLong(row, l))) << row;
                ASSERT_EQ(b[k], bool(column->GetULong(row, u))) << row;
                ASSERT_EQ(d[k], bool(column->GetDouble(row, x))) << row;
                ASSERT_EQ(t[k], bool(column->GetString(row, s))) << row;
                if (a[k])
                    ASSERT_EQ(longs[k], l);
                if (b[k])
                    ASSERT_EQ(ulongs[k], u);
                if (d[k])
                    ASSERT_EQ(doubles[k], x);
                if (t[k])
                    ASSERT_EQ(texts[k].str(), s.str());
            }
        }
    }
}

// Texts read as views are the texts GetStrings copies, nulls inside them and empty ones
// included; a read stops at the end of a block, the views of each read still reading
// their texts after another column was read; a null cell, a column of
// another kind and rows beyond the last are not present.
TEST(LDBTest, TextsReadAsViewsAreTheTextsReadAsStrings)
{
    LDBPtr ldb(MVLDB::Create());
    MVFrame* f = nullptr;
    ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("DP1")), f));
    f->AddColumn(MVString("T"), MVLDB_TEXT);
    f->AddColumn(MVString("N"), MVLDB_LONG);
    std::vector<MVLDBRow> rows;
    std::vector<std::string> expected;
    for (long i = 0; i < 1100; ++i) {
        std::string text;
        if (i % 5 == 1)
            text = std::string("a\0b", 3) + std::to_string(i);
        else if (i % 5 == 2)
            text = std::string(2, '\0');
        else if (i % 5 != 3)
            text = "row " + std::to_string(i);
        rows.push_back({i % 7 == 6 ? MVLDBValue::Null() : MVLDBValue::Text(MVString(text)), MVLDBValue::Long(i)});
        expected.push_back(text);
    }
    ASSERT_TRUE(f->AppendRows(rows));
    MVFrameColumn* texts = f->GetColumn(0L);
    struct Case {
        unsigned long first, count, read;  // rows asked for, rows the read gives
    } cases[] = {{0, 512, 512}, {0, 1100, 512}, {500, 30, 12}, {512, 512, 512}, {1000, 150, 24},
                 {1090, 10, 10}, {1100, 3, 3}, {5000, 2, 2}, {7, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count));
        std::vector<std::string_view> views(c.count);
        std::unique_ptr<bool[]> present(new bool[c.count]);
        ASSERT_EQ(texts->GetStringViews(c.first, c.count, views.data(), present.get()), c.read);
        std::vector<MVString> copies(c.read);
        std::unique_ptr<bool[]> copied(new bool[c.read]);
        texts->GetStrings(c.first, c.read, copies.data(), copied.get());
        for (unsigned long k = 0; k < c.read; ++k) {
            const unsigned long row = c.first + k;
            ASSERT_EQ(present[k], copied[k]) << row;
            ASSERT_EQ(present[k], row < 1100 && row % 7 != 6) << row;
            if (present[k])
                ASSERT_EQ(std::string(views[k]), copies[k].str()) << row;
        }
    }
    // Views of the second block still read their texts after another column was read.
    std::vector<std::string_view> views(512);
    std::unique_ptr<bool[]> present(new bool[512]);
    ASSERT_EQ(texts->GetStringViews(512, 512, views.data(), present.get()), 512u);
    long n = 0;
    ASSERT_TRUE(f->GetColumn(1)->GetLong(0, n));
    for (unsigned long k = 0; k < 512; ++k) {
        const unsigned long row = 512 + k;
        ASSERT_EQ(present[k], row % 7 != 6) << row;
        if (present[k])
            ASSERT_EQ(std::string(views[k]), expected[row]) << row;
    }
    // A column of numbers gives no texts.
    ASSERT_EQ(f->GetColumn(1)->GetStringViews(0, 4, views.data(), present.get()), 4u);
    for (unsigned long k = 0; k < 4; ++k)
        EXPECT_FALSE(present[k]);
}

// Views of one column's block stay whole while other columns, of this frame and of
// another, are read block after block; texts longer than 64K, wide ones, and a block
// of nulls only read as GetStrings reads them.
TEST(LDBTest, ViewsOfAColumnOutliveReadsOfOtherColumns)
{
    LDBPtr ldb(MVLDB::Create());
    MVFrame* f = nullptr;
    MVFrame* g = nullptr;
    ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("DP1")), f));
    ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("DP2")), g));
    for (const char* name : {"A", "B", "C"})
        f->AddColumn(MVString(name), MVLDB_TEXT);
    g->AddColumn(MVString("A"), MVLDB_TEXT);
    const std::string longText(70000, 'L');
    auto text = [&](int column, long i) -> MVLDBValue {
        if (i >= 512 && i < 1024)
            return MVLDBValue::Null();  // a block of nulls only
        switch ((i + column) % 4) {
        case 0: return MVLDBValue::Text(MVString(longText + std::to_string(i)));
        case 1: return MVLDBValue::Text(MVString("\xe2\x82\xac\xf0\x9f\x98\x80 " + std::to_string(i)));
        case 2: return MVLDBValue::Text(MVString(std::string()));
        default: return MVLDBValue::Text(MVString(std::to_string(column) + ":" + std::to_string(i)));
        }
    };
    std::vector<MVLDBRow> rows, others;
    for (long i = 0; i < 1300; ++i) {
        rows.push_back({text(0, i), text(1, i), text(2, i)});
        others.push_back({text(3, i)});
    }
    ASSERT_TRUE(f->AppendRows(rows));
    ASSERT_TRUE(g->AppendRows(others));
    struct Case {
        unsigned long first, count, read;
    } cases[] = {{3, 600, 509}, {512, 512, 512}, {700, 10, 10}, {1024, 400, 400}, {1299, 5, 5}};  // rows past the last are read, not present
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<std::string_view> views(c.count);
        std::unique_ptr<bool[]> present(new bool[c.count]);
        ASSERT_EQ(f->GetColumn(0L)->GetStringViews(c.first, c.count, views.data(), present.get()), c.read);
        // Every block of the other columns read between the read and the look at the views.
        std::vector<MVString> scratch(1300);
        std::unique_ptr<bool[]> scratchPresent(new bool[1300]);
        f->GetColumn(1)->GetStrings(0, 1300, scratch.data(), scratchPresent.get());
        f->GetColumn(2)->GetStrings(0, 1300, scratch.data(), scratchPresent.get());
        g->GetColumn(0L)->GetStrings(0, 1300, scratch.data(), scratchPresent.get());
        for (unsigned long k = 0; k < c.read; ++k) {
            const unsigned long row = c.first + k;
            const MVLDBValue want = row < 1300 ? text(0, long(row)) : MVLDBValue::Null();
            ASSERT_EQ(present[k], !want.isNull) << row;
            if (present[k])
                ASSERT_EQ(std::string(views[k]), want.text.str()) << row;
        }
    }
}

// A column added to a frame that has rows holds nulls in them; a column whose type
// changes keeps the values that convert, in every block.
TEST(LDBTest, AddedAndRetypedColumnsKeepTheirRows)
{
    LDBPtr ldb(MVLDB::Create());
    MVFrame* f = nullptr;
    ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("DP1")), f));
    MVFrameColumn* n = f->AddColumn(MVString("N"), MVLDB_LONG);
    std::vector<MVLDBRow> rows;
    for (long i = 0; i < 700; ++i)
        rows.push_back({i % 5 == 0 ? MVLDBValue::Null() : MVLDBValue::Long(i - 3)});
    ASSERT_TRUE(f->AppendRows(rows));
    MVFrameColumn* later = f->AddColumn(MVString("Later"), MVLDB_TEXT);
    ASSERT_TRUE(f->AppendRow({MVLDBValue::Long(1), MVLDBValue::Text(MVString("last"))}));
    ASSERT_TRUE(n->SetDataType(MVLDB_ULONG));
    for (unsigned long i = 0; i < 700; ++i) {
        unsigned long u = 0;
        MVString s;
        EXPECT_EQ(bool(n->GetULong(i, u)), i % 5 != 0 && i >= 3) << i;
        EXPECT_FALSE(later->GetString(i, s)) << i;
    }
    ASSERT_TRUE(n->SetDataType(MVLDB_DOUBLE));
    double d = 0;
    ASSERT_TRUE(n->GetDouble(699, d));
    EXPECT_EQ(d, 696.0);
    MVString s;
    ASSERT_TRUE(later->GetString(700, s));
    EXPECT_EQ(s.str(), "last");
}

// Cells at the edges of their types read back bit for bit, put as values or a cell at a
// time, and so after a save.
TEST(LDBTest, CellsAtTheEdgesOfTheirTypesReadBackAsPut)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double doubles[] = {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::max(), 9007199254740993.0, 1e-300};
    const std::string texts[] = {"", std::string("a\0b", 3), std::string(1, '\0'), std::string(300000, 'z'),
                                 "\xff\xfe", "=1+1"};
    const MVDBDate dates[] = {{1, 1, 1}, {9999, 12, 31}, {2000, 2, 29}, {1900, 2, 28}};
    const MVDBDateTime stamps[] = {{1, 1, 1, 0, 0, 0, 0}, {9999, 12, 31, 23, 59, 59, 999999999UL}};
    const size_t rows = std::max({std::size(doubles), std::size(texts), std::size(dates), std::size(stamps)});
    auto cell = [&](size_t i, auto& table) { return i < std::size(table) ? &table[i] : nullptr; };

    for (bool byCell : {false, true}) {
        SCOPED_TRACE(byCell ? "a cell at a time" : "as values");
        LDBPtr ldb(MVLDB::Create());
        MVFrame* f = nullptr;
        ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("DP1")), f));
        f->AddColumn(MVString("D"), MVLDB_DOUBLE);
        f->AddColumn(MVString("S"), MVLDB_TEXT);
        f->AddColumn(MVString("DA"), MVLDB_DATE);
        f->AddColumn(MVString("DT"), MVLDB_DATETIME);
        if (byCell) {
            MVFrameRows put(f);
            for (size_t i = 0; i < rows; ++i) {
                auto d = cell(i, doubles);
                auto t = cell(i, texts);
                auto da = cell(i, dates);
                ASSERT_TRUE(d ? put.PutNumber(*d) : put.PutNull());
                ASSERT_TRUE(t ? put.PutText(t->data(), t->size()) : put.PutNull());
                ASSERT_TRUE(da ? put.PutDate(*da) : put.PutNull());
                ASSERT_TRUE(put.PutNull());
                ASSERT_TRUE(put.EndRow());
            }
            ASSERT_TRUE(put.Finish());
        } else {
            std::vector<MVLDBRow> values;
            for (size_t i = 0; i < rows; ++i) {
                auto d = cell(i, doubles);
                auto t = cell(i, texts);
                auto da = cell(i, dates);
                auto dt = cell(i, stamps);
                values.push_back({d ? MVLDBValue::Double(*d) : MVLDBValue::Null(),
                                  t ? MVLDBValue::Text(MVString(*t)) : MVLDBValue::Null(),
                                  da ? MVLDBValue::Date(*da) : MVLDBValue::Null(),
                                  dt ? MVLDBValue::DateTime(*dt) : MVLDBValue::Null()});
            }
            ASSERT_TRUE(f->AppendRows(values));
        }
        MVMemory image;
        ASSERT_TRUE(ldb->Save(image));
        LDBPtr back(MVLDB::Open(image));
        ASSERT_NE(back, nullptr);
        for (MVLDB* db : {ldb.get(), back.get()}) {
            ASSERT_TRUE(db->OpenFrame(MVString("DP1"), f));
            ASSERT_EQ(f->GetRowCount(), rows);
            for (size_t i = 0; i < rows; ++i) {
                SCOPED_TRACE(i);
                double d = 1;
                MVString s;
                MVDBDate da{};
                MVDBDateTime dt{};
                ASSERT_EQ(bool(f->GetColumn(0L)->GetDouble(i, d)), cell(i, doubles) != nullptr);
                if (auto want = cell(i, doubles)) {
                    EXPECT_EQ(std::memcmp(&d, want, sizeof d), 0) << d;
                }
                ASSERT_EQ(bool(f->GetColumn(1)->GetString(i, s)), cell(i, texts) != nullptr);
                if (auto want = cell(i, texts)) {
                    EXPECT_EQ(s.str(), *want);
                }
                ASSERT_EQ(bool(f->GetColumn(2)->GetDate(i, da)), cell(i, dates) != nullptr);
                if (auto want = cell(i, dates)) {
                    EXPECT_TRUE(da.year == want->year && da.month == want->month && da.day == want->day);
                }
                const bool stamped = !byCell && cell(i, stamps) != nullptr;
                ASSERT_EQ(bool(f->GetColumn(3)->GetDateTime(i, dt)), stamped);
                if (stamped) {
                    auto want = cell(i, stamps);
                    EXPECT_TRUE(dt.year == want->year && dt.month == want->month && dt.day == want->day &&
                                dt.hour == want->hour && dt.minute == want->minute && dt.second == want->second &&
                                dt.fraction == want->fraction);
                }
            }
        }
    }
}

// A refresh replaces the result: the saved image keeps none of the old result's texts,
// whether the database was made here, opened from a saved image or of the previous
// layout, and whether the old rows went with their frame or were removed in place.
TEST(LDBTest, ASavedImageKeepsNoTextOfAReplacedResult)
{
    auto result = [](MVLDB* ldb, const char* name, const char* text, unsigned rows) {
        MVFrame* f = nullptr;
        EXPECT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString(name)), f));
        f->AddColumn(MVString("N"), MVLDB_DOUBLE);
        f->AddColumn(MVString("S"), MVLDB_TEXT);
        std::vector<MVLDBRow> values;
        for (unsigned i = 0; i < rows; ++i)
            values.push_back({MVLDBValue::Double(i), MVLDBValue::Text(MVString(text + std::to_string(i)))});
        EXPECT_TRUE(f->AppendRows(values));
        return f;
    };
    auto holds = [](MVLDB* ldb, const std::string& text) {
        MVMemory image;
        EXPECT_TRUE(ldb->Save(image));
        const char* p = (const char*)image.GetData();
        return std::search(p, p + image.GetSize(), text.begin(), text.end()) != p + image.GetSize();
    };
    struct Case {
        const char* what;
        unsigned rows;
        bool reopen;
        bool inPlace;
    } cases[] = {
        {"a small result", 3, false, false},
        {"a large result", 3000, false, false},
        {"a small result of an opened image", 3, true, false},
        {"a large result of an opened image", 3000, true, false},
        {"a small result removed in place", 3, false, true},
        {"a large result removed in place", 3000, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        LDBPtr ldb(MVLDB::Create());
        MVFrame* old = result(ldb.get(), "DP1", "OldSecret", k.rows);
        if (k.reopen) {
            MVMemory image;
            ASSERT_TRUE(ldb->Save(image));
            ldb.reset(MVLDB::Open(image));
            ASSERT_NE(ldb, nullptr);
            ASSERT_TRUE(ldb->OpenFrame(MVString("DP1"), old));
        }
        ASSERT_TRUE(holds(ldb.get(), "OldSecret1"));
        if (k.inPlace) {
            ASSERT_TRUE(old->RemoveAllRows());
            ASSERT_TRUE(old->AppendRow({MVLDBValue::Double(1), MVLDBValue::Text(MVString("New"))}));
        } else {
            result(ldb.get(), "fresh", "New", 2);
            ASSERT_TRUE(ldb->ReplaceFrame(MVString("fresh"), MVString("DP1")));
        }
        ASSERT_TRUE(ldb->Compact());
        EXPECT_FALSE(holds(ldb.get(), "OldSecret")) << "the old result lingers in the image";
    }
    // The previous layout, turned into blocks on opening.
    const std::string v1 = RowLayoutImage();
    LDBPtr ldb(MVLDB::Open(v1.data(), (unsigned long)v1.size()));
    ASSERT_NE(ldb, nullptr);
    result(ldb.get(), "fresh", "New", 2);
    ASSERT_TRUE(ldb->ReplaceFrame(MVString("fresh"), MVString("big")));
    ASSERT_TRUE(ldb->Compact());
    EXPECT_FALSE(holds(ldb.get(), "t1029")) << "the old result lingers in the image";
}

// Crafted blocks that lie about their widths, row count, null bits or text lengths
// are refused when the image opens; cells of a sound block that lie about their values
// read as nulls.
TEST(LDBTest, CraftedBlocksAreRefusedOrReadAsNulls)
{
    LDBPtr ldb = Filled();
    MVMemory image;
    ASSERT_TRUE(ldb->Save(image));
    // Texts joined are text: each made block is cast back to a blob.
    // Block 0 of column 1 (L: 4-byte integers), 3 (D: reals), 5 (DA: dates), 7 (S: texts).
    const char* refused[] = {
        "UPDATE f1 SET v = CAST(x'0104' || substr(v, 3) AS BLOB) WHERE k = 1",
        "UPDATE f1 SET v = CAST(x'01ff' || substr(v, 3) AS BLOB) WHERE k = 1",
        "UPDATE f1 SET v = CAST(x'0201' || substr(v, 3) AS BLOB) WHERE k = 3",
        "UPDATE f1 SET v = CAST(x'0603' || substr(v, 3) AS BLOB) WHERE k = 7",
        "UPDATE f1 SET v = CAST(x'0401' || substr(v, 3) AS BLOB) WHERE k = 5",
        "UPDATE f1 SET v = CAST(x'00000300' || substr(v, 5) AS BLOB) WHERE k = 1",
        "UPDATE f1 SET v = CAST(x'07000300' || substr(v, 5) AS BLOB) WHERE k = 1",
        "UPDATE f1 SET v = CAST(substr(v, 1, 2) || x'0000' || substr(v, 5) AS BLOB) WHERE k = 1",
        "UPDATE f1 SET v = CAST(substr(v, 1, 2) || x'0002' || substr(v, 5) AS BLOB) WHERE k = 1",
        "UPDATE f1 SET v = CAST(substr(v, 1, 2) || x'ffff' || substr(v, 5) AS BLOB) WHERE k = 1",
        "UPDATE f1 SET v = CAST(substr(v, 1, 2) || x'0302' || substr(v, 5) AS BLOB) WHERE k = 1",
        "UPDATE f1 SET v = x'01000300' WHERE k = 1",
        "UPDATE f1 SET v = x'010003' WHERE k = 1",
        "UPDATE f1 SET v = x'' WHERE k = 1",
        "UPDATE f1 SET v = CAST(substr(v, 1, 5) || x'ff' || substr(v, 7) AS BLOB) WHERE k = 7",
        "UPDATE f1 SET v = CAST(substr(v, 1, 5) || x'07' || substr(v, 7) AS BLOB) WHERE k = 7",
        "UPDATE f1 SET v = CAST(v || x'00' AS BLOB) WHERE k = 7",
        "UPDATE f1 SET v = CAST(v || x'00' AS BLOB) WHERE k = 1",
        "INSERT INTO f1 VALUES (-1, (SELECT v FROM f1 WHERE k = 1))",
        "INSERT INTO f1 VALUES ((1 << 32) - 1, (SELECT v FROM f1 WHERE k = 1))",
        "INSERT INTO f1 VALUES ((1 << 40) | 1, (SELECT v FROM f1 WHERE k = 1))",
        "UPDATE ldb_frames SET rows = 4294967295",
        "UPDATE ldb_frames SET rows = 4294967296",
        "UPDATE ldb_frames SET rows = 2",
        "UPDATE ldb_columns SET id = id + (1 << 33) WHERE id = 1",
    };
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        const std::string bytes = Tampered(image, sql);
        MVLDB* opened = MVLDB::Open(bytes.data(), (unsigned long)bytes.size());
        EXPECT_EQ(opened, nullptr);
        delete opened;
    }
    struct Read {
        const char* sql;
        long column;
        unsigned long row;
    } nulls[] = {
        // An 8-byte integer beyond what a long column holds.
        {"UPDATE f1 SET v = CAST(x'0103030002' || x'ffffffffff000000' || zeroblob(16) AS BLOB) WHERE k = 1", 0, 0},
        // A negative number in an unsigned column.
        {"UPDATE f1 SET v = CAST(x'0102030002' || x'ffffffff' || zeroblob(8) AS BLOB) WHERE k = 2", 1, 0},
        // A time and a date whose parts are out of range.
        {"UPDATE f1 SET v = CAST(x'0300030002' || x'18000000' || zeroblob(8) AS BLOB) WHERE k = 4", 3, 0},
        {"UPDATE f1 SET v = CAST(x'0400030002' || x'd0070d01' || zeroblob(8) AS BLOB) WHERE k = 5", 4, 0},
        {"UPDATE f1 SET v = CAST(x'0500030002' || x'd007020100000000ffffffff' || zeroblob(24) AS BLOB) WHERE k = 6", 5, 0},
    };
    for (const Read& k : nulls) {
        SCOPED_TRACE(k.sql);
        const std::string bytes = Tampered(image, k.sql);
        LDBPtr opened(MVLDB::Open(bytes.data(), (unsigned long)bytes.size()));
        ASSERT_NE(opened, nullptr);
        MVFrame* f = nullptr;
        ASSERT_TRUE(opened->OpenFrame(MVString("DP1"), f));
        MVFrameColumn* c = f->GetColumn(k.column);
        EXPECT_TRUE(c->GetValue(k.row).isNull);
        long l = 0;
        unsigned long u = 0;
        bool present = true;
        EXPECT_FALSE(c->GetLong(k.row, l));
        EXPECT_FALSE(c->GetULong(k.row, u));
        c->GetLongs(k.row, 1, &l, &present);
        EXPECT_FALSE(present);
        c->GetULongs(k.row, 1, &u, &present);
        EXPECT_FALSE(present);
        MVDBTime t{};
        MVDBDate d{};
        MVDBDateTime dt{};
        EXPECT_FALSE(c->GetTime(k.row, t));
        EXPECT_FALSE(c->GetDate(k.row, d));
        EXPECT_FALSE(c->GetDateTime(k.row, dt));
        // The frame still takes rows after the cell that lied.
        EXPECT_TRUE(f->AppendRow(MVLDBRow(7, MVLDBValue::Null())));
        EXPECT_EQ(f->GetRowCount(), 4u);
    }
}

// A stored block reads the same on every machine: its integers and text lengths are
// little-endian at each width they are stored in, integers sign-extended from it, and
// the last text ends where the block does.
TEST(LDBTest, StoredCellsOfEveryWidthReadAsTheirBytesSay)
{
    LDBPtr ldb = Filled();
    MVMemory image;
    ASSERT_TRUE(ldb->Save(image));
    // Three rows, the second null; block 0 of column 1 (L), 2 (U) and 7 (S).
    struct Integer {
        const char* sql;
        long column;
        long long value;  // of row 0; out of the column's range reads as a null
    } integers[] = {
        {"UPDATE f1 SET v = CAST(x'0100030002' || x'80' || x'0000' AS BLOB) WHERE k = 1", 0, -128},
        {"UPDATE f1 SET v = CAST(x'0100030002' || x'7f' || x'0000' AS BLOB) WHERE k = 1", 0, 127},
        {"UPDATE f1 SET v = CAST(x'0101030002' || x'3412' || zeroblob(4) AS BLOB) WHERE k = 1", 0, 0x1234},
        {"UPDATE f1 SET v = CAST(x'0101030002' || x'0080' || zeroblob(4) AS BLOB) WHERE k = 1", 0, -32768},
        {"UPDATE f1 SET v = CAST(x'0102030002' || x'78563412' || zeroblob(8) AS BLOB) WHERE k = 1", 0, 0x12345678},
        {"UPDATE f1 SET v = CAST(x'0102030002' || x'00000080' || zeroblob(8) AS BLOB) WHERE k = 1", 0, INT32_MIN},
        {"UPDATE f1 SET v = CAST(x'0102030002' || x'feffffff' || zeroblob(8) AS BLOB) WHERE k = 1", 0, -2},
        {"UPDATE f1 SET v = CAST(x'0103030002' || x'00000080ffffffff' || zeroblob(16) AS BLOB) WHERE k = 1", 0, INT32_MIN},
        {"UPDATE f1 SET v = CAST(x'0103030002' || x'0000008000000000' || zeroblob(16) AS BLOB) WHERE k = 1", 0, 1LL << 31},
        {"UPDATE f1 SET v = CAST(x'0103030002' || x'ffffffff00000000' || zeroblob(16) AS BLOB) WHERE k = 2", 1, 4294967295LL},
        {"UPDATE f1 SET v = CAST(x'0103030002' || x'0000000001000000' || zeroblob(16) AS BLOB) WHERE k = 2", 1, 1LL << 32},
        {"UPDATE f1 SET v = CAST(x'0101030002' || x'ffff' || zeroblob(4) AS BLOB) WHERE k = 2", 1, -1},
    };
    for (const Integer& c : integers) {
        SCOPED_TRACE(c.sql);
        const std::string bytes = Tampered(image, c.sql);
        LDBPtr opened(MVLDB::Open(bytes.data(), (unsigned long)bytes.size()));
        ASSERT_NE(opened, nullptr);
        MVFrame* f = nullptr;
        ASSERT_TRUE(opened->OpenFrame(MVString("DP1"), f));
        MVFrameColumn* column = f->GetColumn(c.column);
        const bool isLong = c.column == 0;
        const bool fits = isLong ? c.value >= INT32_MIN && c.value <= INT32_MAX : c.value >= 0 && c.value <= UINT32_MAX;
        long values[3] = {};
        unsigned long uvalues[3] = {};
        bool present[3] = {};
        if (isLong) {
            long one = 0;
            EXPECT_EQ(bool(column->GetLong(0, one)), fits);
            column->GetLongs(0, 3, values, present);
            if (fits) {
                EXPECT_EQ(one, c.value);
                EXPECT_EQ(values[0], c.value);
                EXPECT_EQ(column->GetValue(0).l, c.value);
            }
        } else {
            unsigned long one = 0;
            EXPECT_EQ(bool(column->GetULong(0, one)), fits);
            column->GetULongs(0, 3, uvalues, present);
            if (fits) {
                EXPECT_EQ((long long)one, c.value);
                EXPECT_EQ((long long)uvalues[0], c.value);
            }
        }
        EXPECT_EQ(present[0], fits);
        EXPECT_FALSE(present[1]);
        EXPECT_TRUE(present[2]);  // zero
        EXPECT_EQ(column->GetValue(0).isNull, !fits);
    }
    // Texts whose lengths are stored in one, two and four bytes.
    const char* texts[] = {
        "UPDATE f1 SET v = CAST(x'0600030002' || x'02' || x'00' || x'03' || CAST('hiabc' AS BLOB) AS BLOB) WHERE k = 7",
        "UPDATE f1 SET v = CAST(x'0601030002' || x'0200' || x'0000' || x'0300' || CAST('hiabc' AS BLOB) AS BLOB) WHERE k = 7",
        "UPDATE f1 SET v = CAST(x'0602030002' || x'02000000' || x'00000000' || x'03000000' || CAST('hiabc' AS BLOB) AS BLOB) WHERE k = 7",
    };
    for (const char* sql : texts) {
        SCOPED_TRACE(sql);
        const std::string bytes = Tampered(image, sql);
        LDBPtr opened(MVLDB::Open(bytes.data(), (unsigned long)bytes.size()));
        ASSERT_NE(opened, nullptr);
        MVFrame* f = nullptr;
        ASSERT_TRUE(opened->OpenFrame(MVString("DP1"), f));
        MVFrameColumn* column = f->GetColumn(6);
        MVString values[3];
        bool present[3] = {};
        column->GetStrings(0, 3, values, present);
        EXPECT_TRUE(present[0]);
        EXPECT_FALSE(present[1]);
        EXPECT_TRUE(present[2]);
        EXPECT_EQ(values[0].str(), "hi");
        EXPECT_EQ(values[2].str(), "abc");
    }
}

// The image copied into a database of other settings (page size, encoding, vacuum
// mode), table by table and value by value, as another program could have written it.
std::string Rebuilt(const std::string& image, const char* settings)
{
    sqlite3* src = nullptr;
    sqlite3_open(":memory:", &src);
    unsigned char* copy = (unsigned char*)sqlite3_malloc64(image.size());
    std::memcpy(copy, image.data(), image.size());
    sqlite3_deserialize(src, "main", copy, image.size(), image.size(),
                        SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    EXPECT_EQ(sqlite3_exec(db, settings, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_stmt* tables = nullptr;
    sqlite3_prepare_v2(src, "SELECT name, sql FROM sqlite_schema WHERE type = 'table' ORDER BY rootpage", -1, &tables,
                       nullptr);
    while (sqlite3_step(tables) == SQLITE_ROW) {
        const std::string name = (const char*)sqlite3_column_text(tables, 0);
        EXPECT_EQ(sqlite3_exec(db, (const char*)sqlite3_column_text(tables, 1), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_stmt* from = nullptr;
        sqlite3_prepare_v2(src, ("SELECT * FROM \"" + name + "\"").c_str(), -1, &from, nullptr);
        std::string marks;
        for (int i = 0; i < sqlite3_column_count(from); ++i)
            marks += i ? ", ?" : "?";
        sqlite3_stmt* into = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, ("INSERT INTO \"" + name + "\" VALUES (" + marks + ")").c_str(), -1, &into,
                                     nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        while (sqlite3_step(from) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(from); ++i)
                sqlite3_bind_value(into, i + 1, sqlite3_column_value(from, i));
            EXPECT_EQ(sqlite3_step(into), SQLITE_DONE) << sqlite3_errmsg(db);
            sqlite3_reset(into);
        }
        sqlite3_finalize(into);
        sqlite3_finalize(from);
    }
    sqlite3_finalize(tables);
    sqlite3_close(src);
    sqlite3_int64 n = 0;
    unsigned char* bytes = sqlite3_serialize(db, "main", &n, 0);
    std::string out((const char*)bytes, (size_t)n);
    sqlite3_free(bytes);
    sqlite3_close(db);
    return out;
}

// Every frame, column and cell of the database as one text; "" when a listed frame
// does not open.
std::string Dump(MVLDB* ldb)
{
    std::string out;
    MVListMVString names;
    if (!ldb->GetFrameNames(names))
        return "";
    for (MVPosition p = names.GetHeadPosition(); p;) {
        MVString name = names.GetNext(p);
        MVFrame* f = nullptr;
        if (!ldb->OpenFrame(name, f) || !f)
            return "";
        out += "frame " + name.str() + " rows " + std::to_string(f->GetRowCount()) + "\n";
        for (long c = 0; c < f->GetColumnCount(); ++c) {
            MVFrameColumn* column = f->GetColumn(c);
            out += " column " + column->GetName().str() + " " + std::to_string(column->GetDataType()) + "\n";
            for (unsigned long r = 0; r < f->GetRowCount(); ++r) {
                MVString text;
                out += column->GetString(r, text) ? "  " + text.str() + "\n" : "  null\n";
            }
        }
    }
    return out;
}

// A cell of the column's type; every cell of a kind the same, so that columns of a
// kind are made of equal blocks.
MVLDBValue SameCell(long type)
{
    switch (type) {
    case MVLDB_LONG: return MVLDBValue::Long(1);
    case MVLDB_ULONG: return MVLDBValue::ULong(1);
    case MVLDB_DOUBLE: return MVLDBValue::Double(1);
    case MVLDB_TIME: return MVLDBValue::Time({1, 2, 3});
    case MVLDB_DATE: return MVLDBValue::Date({2001, 2, 3});
    case MVLDB_DATETIME: return MVLDBValue::DateTime({2001, 2, 3, 4, 5, 6, 0});
    default: return MVLDBValue::Text(MVString("same"));
    }
}

// What an opened image fails to do of what a refresh asks: read every frame, save and
// open again alike, take new rows across a block edge in a frame it had, take a new
// result in place of an old one, compact, and save into an image that opens alike.
// "" when it does all of it, or when the image is refused.
std::string Misbehaviour(const std::string& bytes)
{
    LDBPtr ldb(MVLDB::Open(bytes.data(), (unsigned long)bytes.size()));
    if (!ldb)
        return "";
    const std::string contents = Dump(ldb.get());
    if (contents.empty())
        return "a listed frame does not open";
    auto reopened = [](MVLDB* db) {
        MVMemory image;
        if (!db->Save(image))
            return LDBPtr();
        return LDBPtr(MVLDB::Open(image));
    };
    {
        LDBPtr again = reopened(ldb.get());
        if (!again)
            return "the saved image does not open";
        if (Dump(again.get()) != contents)
            return "the saved image opens into another database";
    }
    MVListMVString names;
    ldb->GetFrameNames(names);
    const unsigned rows = 600;
    std::string first;
    std::vector<long> types;
    for (MVPosition p = names.GetHeadPosition(); p;) {
        const MVString name = names.GetNext(p);
        MVFrame* f = nullptr;
        ldb->OpenFrame(name, f);
        std::vector<long> frameTypes;
        for (long c = 0; c < f->GetColumnCount(); ++c)
            frameTypes.push_back(f->GetColumn(c)->GetDataType());
        if (frameTypes.empty())
            continue;
        if (first.empty())
            first = name.str(), types = frameTypes;
        MVLDBRow row;
        for (long type : frameTypes)
            row.push_back(SameCell(type));
        if (!f->RemoveAllRows() || !f->AppendRows(std::vector<MVLDBRow>(rows, row)))
            return "frame " + name.str() + " takes no new rows";
        for (long c = 0; c < f->GetColumnCount(); ++c)
            for (unsigned r = 0; r < rows; r += 599)
                if (f->GetColumn(c)->GetValue(r).isNull)
                    return "frame " + name.str() + " lost cell " + std::to_string(r) + " of column " + std::to_string(c);
    }
    if (!first.empty()) {
        MVFrame* fresh = nullptr;
        if (!ldb->CreateFrame(MVFrameDescription(MVString("fresh")), fresh))
            return "no new frame is made";
        MVLDBRow row;
        for (size_t c = 0; c < types.size(); ++c) {
            fresh->AddColumn(MVString(("c" + std::to_string(c)).c_str()), types[c]);
            row.push_back(SameCell(types[c]));
        }
        if (!fresh->AppendRows(std::vector<MVLDBRow>(rows, row)))
            return "the new frame takes no rows";
        if (!ldb->ReplaceFrame(MVString("fresh"), MVString(first.c_str())))
            return "the new frame does not replace the old";
    }
    if (!ldb->Compact())
        return "the database does not compact";
    const std::string changed = Dump(ldb.get());
    if (changed.empty())
        return "a listed frame does not open after the change";
    LDBPtr again = reopened(ldb.get());
    if (!again)
        return "the changed database's image does not open";
    if (Dump(again.get()) != changed)
        return "the changed database's image opens into another database";
    return "";
}

// An image that passes the check behaves as one Save made: it is read, saved, takes
// new rows and a new result and saves again. Indexes, frame tables and settings that
// Save never makes are refused rather than let in.
TEST(LDBTest, ImagesThatOpenTakeANewResultAndSaveAgain)
{
    LDBPtr ldb = Filled();
    MVMemory saved;
    ASSERT_TRUE(ldb->Save(saved));
    const std::string image((const char*)saved.GetData(), saved.GetSize());
    const std::string rows = RowLayoutImage();
    // A frame table remade with other constraints under its own name.
    auto remade = [](const std::string& columns) {
        return "CREATE TABLE g(" + columns + "); INSERT INTO g SELECT * FROM f1; DROP TABLE f1;"
               " ALTER TABLE g RENAME TO f1";
    };
    const std::string unique = remade("k INTEGER PRIMARY KEY, v BLOB NOT NULL UNIQUE");
    const std::string checked = remade("k INTEGER PRIMARY KEY, v BLOB NOT NULL CHECK (k < 4294967296)");
    const std::string descending = remade("k INTEGER PRIMARY KEY DESC, v BLOB NOT NULL");
    const std::string withoutRowid = remade("k INTEGER PRIMARY KEY, v BLOB NOT NULL) WITHOUT ROWID; SELECT (1");
    const std::string strict = remade("k INTEGER PRIMARY KEY, v BLOB NOT NULL) STRICT; SELECT (1");
    const std::string collated = remade("k INTEGER PRIMARY KEY, v BLOB NOT NULL COLLATE NOCASE DEFAULT x'00'");
    // An index of any kind, given the name of one SQLite makes for a constraint.
    auto disguised = [](const char* index) {
        return std::string(index) +
               "; PRAGMA writable_schema = ON;"
               " UPDATE sqlite_schema SET name = 'sqlite_autoindex_' || tbl_name || '_9',"
               " sql = replace(sql, 'INDEX x ', 'INDEX sqlite_autoindex_' || tbl_name || '_9 ') WHERE name = 'x'";
    };
    const std::string uniqueBlocks = disguised("CREATE UNIQUE INDEX x ON f1(v)");
    const std::string uniqueNumbers = disguised("CREATE UNIQUE INDEX x ON ldb_frames(n1)");
    const std::string uniqueCells = disguised("CREATE UNIQUE INDEX x ON f1(c1)");
    const std::string partial = disguised("CREATE INDEX x ON ldb_columns(name) WHERE type < 0");
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        // Equal blocks of two columns: putting one replaces the other's.
        {"a unique block column", Tampered(image, unique.c_str())},
        {"a check on a frame table", Tampered(image, checked.c_str())},
        {"a frame key that is no row id", Tampered(image, descending.c_str())},
        {"a frame table without row ids", Tampered(image, withoutRowid.c_str())},
        {"a strict frame table", Tampered(image, strict.c_str())},
        {"a collated block column with a default", Tampered(image, collated.c_str())},
        {"a frame key counted by a sequence that is not there",
         Tampered(image, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql ="
                         " replace(sql, 'PRIMARY KEY', 'PRIMARY KEY AUTOINCREMENT') WHERE name = 'f1'")},
        // Taken for the index of a constraint, but made by its own text.
        {"a unique index on blocks named as automatic", Tampered(image, uniqueBlocks.c_str())},
        {"a unique index on frame numbers named as automatic", Tampered(image, uniqueNumbers.c_str())},
        {"a partial index named as automatic", Tampered(image, partial.c_str())},
        {"previous layout: a unique index on frame numbers named as automatic", Tampered(rows, uniqueNumbers.c_str())},
        // Left behind once the frame goes, and then no frame's table.
        {"a second table for a frame", Tampered(image, "CREATE TABLE f01 AS SELECT * FROM f1")},
        // Listed, but found by no name.
        {"a frame name that is no text", Tampered(image, "UPDATE ldb_frames SET name = CAST(name AS BLOB)")},
        {"a column name that is no text", Tampered(image, "UPDATE ldb_columns SET name = CAST(name AS BLOB)")},
        {"a column type of no kind", Tampered(image, "UPDATE ldb_columns SET type = 99 WHERE id = 7")},
        {"UTF-16", Rebuilt(image, "PRAGMA encoding = 'UTF-16le'; PRAGMA page_size = 65536; PRAGMA auto_vacuum = FULL")},
        {"small pages", Rebuilt(image, "PRAGMA page_size = 512; PRAGMA auto_vacuum = FULL")},
        {"no vacuum", Rebuilt(image, "PRAGMA page_size = 65536")},
        {"incremental vacuum", Rebuilt(image, "PRAGMA page_size = 1024; PRAGMA auto_vacuum = INCREMENTAL")},
        {"previous layout: UTF-16", Rebuilt(rows, "PRAGMA encoding = 'UTF-16be'; PRAGMA page_size = 512")},
        {"previous layout: UTF-16, small pages",
         Rebuilt(rows, "PRAGMA encoding = 'UTF-16le'; PRAGMA page_size = 512; PRAGMA auto_vacuum = FULL")},
        {"previous layout: frame columns in another order",
         Tampered(rows, "CREATE TABLE g(r INTEGER PRIMARY KEY, c9 TEXT, c8 REAL NOT NULL DEFAULT 0 CHECK (c8 >= 0));"
                        " INSERT INTO g SELECT r, c9, coalesce(c8, 0) FROM f2; DROP TABLE f2; ALTER TABLE g RENAME TO f2")},
        {"previous layout: a unique index on frame rows named as automatic", Tampered(rows, uniqueCells.c_str())},
        {"previous layout: a column id beyond a block key",
         Tampered(rows, "UPDATE ldb_columns SET id = 1 << 33 WHERE id = 9; ALTER TABLE f2 RENAME COLUMN c9 TO c8589934592")},
        {"previous layout: a column id beyond a block key in the last frame",
         Tampered(rows, "UPDATE ldb_columns SET id = 1 << 31 WHERE id = 9; ALTER TABLE f2 RENAME COLUMN c9 TO c2147483648")},
        {"previous layout: a frame of no columns",
         Tampered(rows, "DELETE FROM ldb_columns WHERE frame = 2; CREATE TABLE g(r INTEGER PRIMARY KEY);"
                        " INSERT INTO g SELECT r FROM f2; DROP TABLE f2; ALTER TABLE g RENAME TO f2")},
        {"previous layout: texts in number columns", Tampered(rows, "UPDATE f1 SET c1 = 'x', c3 = x'00', c4 = 12")},
        {"previous layout: frame numbers that are texts", Tampered(rows, "UPDATE ldb_frames SET n1 = 'x', n2 = 1.5")},
        {"frame 0",
         Tampered(image, "UPDATE ldb_frames SET id = 0; UPDATE ldb_columns SET frame = 0; ALTER TABLE f1 RENAME TO f0")},
        // The next frame made has an id of one more digit.
        {"the largest frame id", Tampered(image, "UPDATE ldb_frames SET id = 999999999999999999;"
                                                 " UPDATE ldb_columns SET frame = 999999999999999999;"
                                                 " ALTER TABLE f1 RENAME TO f999999999999999999")},
        {"a frame of rows and no columns", Tampered(image, "DELETE FROM ldb_columns; DELETE FROM f1")},
        {"columns at far positions", Tampered(image, "UPDATE ldb_columns SET pos = -pos * 4611686018427387903")},
        // The next column made has an id no block key holds.
        {"the largest column id",
         Tampered(image, "UPDATE f1 SET k = 2147483647 WHERE k = 7; UPDATE ldb_columns SET id = 2147483647 WHERE id = 7")},
        {"two columns of one name, a text and a blob",
         Tampered(image, "UPDATE ldb_columns SET name = CAST('S' AS BLOB) WHERE id = 6;"
                         " UPDATE ldb_columns SET name = 'S' WHERE id = 7")},
        {"a meta key that is a blob", Tampered(image, "INSERT INTO ldb_meta VALUES (CAST('version' AS BLOB), '1')")},
        {"a meta key that is null", Tampered(image, "INSERT INTO ldb_meta VALUES (NULL, '1')")},
        {"a frame table of no root page",
         Tampered(image, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET rootpage = 0 WHERE name = 'f1'")},
        {"a frame table on the catalogue's root page",
         Tampered(image, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET rootpage ="
                         " (SELECT rootpage FROM sqlite_schema WHERE name = 'ldb_meta') WHERE name = 'f1'")},
        {"a frame table on the schema's root page",
         Tampered(image, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET rootpage = 1 WHERE name = 'f1'")},
        {"an empty frame table of no root page",
         Tampered(image, "DELETE FROM f1; UPDATE ldb_frames SET rows = 0;"
                         " PRAGMA writable_schema = ON; UPDATE sqlite_schema SET rootpage = 0 WHERE name = 'f1'")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(Misbehaviour(k.bytes), "");
    }
}

// An image that keeps freed pages (made without vacuuming, or vacuumed only when
// asked) opens, but a result replaced in it must not linger in the image saved after.
TEST(LDBTest, AnImageThatKeepsFreedPagesKeepsNoTextOfAReplacedResult)
{
    LDBPtr made = Filled();
    MVMemory saved;
    ASSERT_TRUE(made->Save(saved));
    const std::string image((const char*)saved.GetData(), saved.GetSize());
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no vacuum", Rebuilt(image, "PRAGMA page_size = 65536")},
        {"incremental vacuum", Rebuilt(image, "PRAGMA page_size = 1024; PRAGMA auto_vacuum = INCREMENTAL")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        LDBPtr ldb(MVLDB::Open(k.bytes.data(), (unsigned long)k.bytes.size()));
        if (!ldb)
            continue; // refused is as good
        MVFrame* fresh = nullptr;
        ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("fresh")), fresh));
        fresh->AddColumn(MVString("S"), MVLDB_TEXT);
        ASSERT_TRUE(fresh->AppendRow({MVLDBValue::Text(MVString("New"))}));
        ASSERT_TRUE(ldb->ReplaceFrame(MVString("fresh"), MVString("DP1")));
        MVMemory after;
        ASSERT_TRUE(ldb->Save(after));
        const char* p = (const char*)after.GetData();
        const std::string old = "=SUM(A1)";
        EXPECT_EQ(std::search(p, p + after.GetSize(), old.begin(), old.end()), p + after.GetSize())
            << "the old result lingers in the image";
    }
}

// Rows put a cell at a time, around every block edge and across the widest result:
// each cell reads back as put, by row and by block, here and after a save.
TEST(LDBTest, WideResultsPutByCellReadBackAtEveryBlockEdge)
{
    struct Case {
        unsigned rows;
        long columns;
    } cases[] = {{0, 1}, {1, 1}, {511, 3}, {512, 3}, {513, 3}, {1023, 2}, {1024, 2}, {1025, 2}, {513, 255}};
    const long types[] = {MVLDB_LONG, MVLDB_DOUBLE, MVLDB_TEXT};
    // Cell (r, c): null on a diagonal, else a value whose width grows with the row.
    auto value = [](unsigned r, long c) { return (long)((r * 2654435761u) >> (r % 31)) * (c % 2 ? -1 : 1); };
    auto null = [](unsigned r, long c) { return (r + (unsigned)c) % 11 == 0; };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.rows) + " rows of " + std::to_string(k.columns));
        LDBPtr ldb(MVLDB::Create());
        MVFrame* f = nullptr;
        ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("DP1")), f));
        for (long c = 0; c < k.columns; ++c)
            ASSERT_NE(f->AddColumn(MVString(("c" + std::to_string(c)).c_str()), types[c % 3]), nullptr);
        {
            MVFrameRows put(f);
            for (unsigned r = 0; r < k.rows; ++r) {
                for (long c = 0; c < k.columns; ++c) {
                    const long v = value(r, c);
                    const std::string t = std::to_string(v);
                    ASSERT_TRUE(null(r, c)                  ? put.PutNull()
                                : types[c % 3] == MVLDB_TEXT ? put.PutText(t.data(), t.size())
                                                             : put.PutNumber((double)(types[c % 3] == MVLDB_LONG ? (int)v : v)));
                }
                ASSERT_TRUE(put.EndRow());
            }
            ASSERT_TRUE(put.Finish());
        }
        MVMemory image;
        ASSERT_TRUE(ldb->Save(image));
        LDBPtr back(MVLDB::Open(image));
        ASSERT_NE(back, nullptr);
        for (MVLDB* db : {ldb.get(), back.get()}) {
            ASSERT_TRUE(db->OpenFrame(MVString("DP1"), f));
            ASSERT_EQ(f->GetRowCount(), k.rows);
            ASSERT_EQ(f->GetColumnCount(), k.columns);
            for (long c = 0; c < k.columns; ++c) {
                MVFrameColumn* column = f->GetColumn(c);
                const unsigned n = k.rows + 1; // one beyond the last row
                std::vector<long> longs(n);
                std::vector<double> doubles(n);
                std::vector<MVString> texts(n);
                std::unique_ptr<bool[]> present(new bool[n]);
                for (unsigned r = 0; r < n; ++r) {
                    const bool there = r < k.rows && !null(r, c);
                    const long v = r < k.rows ? value(r, c) : 0;
                    if (types[c % 3] == MVLDB_LONG) {
                        long got = 0;
                        ASSERT_EQ(bool(column->GetLong(r, got)), there) << r << "," << c;
                        if (there) {
                            ASSERT_EQ(got, (long)(int)v) << r << "," << c;
                        }
                    } else if (types[c % 3] == MVLDB_DOUBLE) {
                        double got = 0;
                        ASSERT_EQ(bool(column->GetDouble(r, got)), there) << r << "," << c;
                        if (there) {
                            ASSERT_EQ(got, (double)v) << r << "," << c;
                        }
                    } else {
                        MVString got;
                        ASSERT_EQ(bool(column->GetString(r, got)), there) << r << "," << c;
                        if (there) {
                            ASSERT_EQ(got.str(), std::to_string(v)) << r << "," << c;
                        }
                    }
                }
                if (types[c % 3] == MVLDB_LONG)
                    column->GetLongs(0, n, longs.data(), present.get());
                else if (types[c % 3] == MVLDB_DOUBLE)
                    column->GetDoubles(0, n, doubles.data(), present.get());
                else
                    column->GetStrings(0, n, texts.data(), present.get());
                for (unsigned r = 0; r < n; ++r) {
                    const bool there = r < k.rows && !null(r, c);
                    ASSERT_EQ(present[r], there) << r << "," << c;
                    if (!there)
                        continue;
                    const long v = value(r, c);
                    if (types[c % 3] == MVLDB_LONG)
                        ASSERT_EQ(longs[r], (long)(int)v);
                    else if (types[c % 3] == MVLDB_DOUBLE)
                        ASSERT_EQ(doubles[r], (double)v);
                    else
                        ASSERT_EQ(texts[r].str(), std::to_string(v));
                }
            }
        }
    }
}

// A frame "big" of `rows` generated rows whose texts are long enough to make a result
// of several megabytes.
void AddLongTexts(MVLDB* ldb, const char* name, unsigned rows)
{
    MVFrame* f = nullptr;
    ASSERT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString(name)), f));
    f->AddColumn(MVString("N"), MVLDB_DOUBLE);
    f->AddColumn(MVString("S"), MVLDB_TEXT);
    std::vector<MVLDBRow> values;
    for (unsigned i = 0; i < rows; ++i)
        values.push_back({MVLDBValue::Double(i), MVLDBValue::Text(MVString(std::to_string(i) + std::string(500, char('a' + i % 26))))});
    ASSERT_TRUE(f->AppendRows(values));
}

// A temporary folder of the test's own, made TMPDIR while it lives, so that what the
// database leaves in the temporary folder shows.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        if (const char* previous = std::getenv("TMPDIR"))
            m_previous = previous;
        m_path = std::filesystem::temp_directory_path() /
                 ("lx4-ldbtest-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
        m_path = std::filesystem::canonical(m_path);
        setenv("TMPDIR", m_path.c_str(), 1);
    }
    ~TemporaryFolder()
    {
        if (m_previous.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", m_previous.c_str(), 1);
        std::filesystem::remove_all(m_path);
    }
    const std::filesystem::path& path() const { return m_path; }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path m_path;
    std::string m_previous;
};

// The database lives in a private temporary file: owner-only, in the temporary folder,
// and holding the result rather than memory. Deleting the database removes its files;
// refusing an image leaves none behind.
TEST(LDBTest, TheDatabaseLivesInAPrivateFileThatGoesWithIt)
{
    TemporaryFolder temp;
    const auto before = lx4test::OpenFiles();
    auto expectPrivate = [&](unsigned long holding) {
        const std::vector<lx4test::OpenFile> made = lx4test::FilesOpenedSince(before);
        ASSERT_FALSE(made.empty()) << "the database has no file";
        unsigned long largest = 0;
        for (const lx4test::OpenFile& f : made) {
            SCOPED_TRACE(f.target);
            EXPECT_EQ(f.st.st_mode & 07777, 0600u);
            EXPECT_EQ(std::filesystem::path(f.target).parent_path(), temp.path());
            largest = std::max(largest, (unsigned long)f.st.st_size);
        }
        EXPECT_GE(largest, holding) << "the result is not held in the file";
    };
    auto expectRemoved = [&] {
        EXPECT_TRUE(lx4test::FilesOpenedSince(before).empty()) << "a file outlives its database";
        EXPECT_EQ(temp.Files(), std::vector<std::string>()) << "a file outlives its database";
    };
    MVMemory image;
    {
        LDBPtr ldb = Filled();
        AddLongTexts(ldb.get(), "big", 20000);
        ASSERT_TRUE(ldb->Save(image));
        ASSERT_GT(image.GetSize(), 8u * 1024 * 1024);
        expectPrivate(image.GetSize());
    }
    expectRemoved();
    {
        LDBPtr back(MVLDB::Open(image));
        ASSERT_NE(back, nullptr);
        ExpectFilled(back.get());
        MVMemory again;
        ASSERT_TRUE(back->Save(again));
        expectPrivate(image.GetSize());
    }
    expectRemoved();
    const std::string truncated((const char*)image.GetData(), image.GetSize() / 2);
    EXPECT_EQ(MVLDB::Open(truncated.data(), (unsigned long)truncated.size()), nullptr);
    EXPECT_TRUE(lx4test::FilesOpenedSince(before).empty()) << "a refused image leaves a file open";
    EXPECT_EQ(temp.Files(), std::vector<std::string>()) << "a refused image leaves a file behind";
}

// The files of a process that ended without closing its databases (killed, or
// crashed) are removed by the next database made in that folder; those of a process
// still running, and other files, stay.
TEST(LDBTest, FilesOfAProcessThatEndedAreRemovedByTheNextDatabase)
{
    TemporaryFolder temp;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string ended = "lx4-ldb-" + std::to_string(child) + "-a1B2c3";
    const std::string running = "lx4-ldb-" + std::to_string(getppid()) + "-d4E5f6";
    for (const std::string& name : {ended, ended + "-journal", running, std::string("lx4-ldb-notes.txt"), std::string("other")})
        std::ofstream(temp.path() / name) << "x";
    LDBPtr ldb(MVLDB::Create());
    ASSERT_NE(ldb, nullptr);
    ldb.reset();
    std::vector<std::string> left = temp.Files();
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept{"lx4-ldb-notes.txt", running, "other"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}

// The pid of a process that has ended.
pid_t EndedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// Only what a database of an ended process left is removed: a file of the user's that
// merely starts like one stays, and so does a file in use under a name whose pid is not
// running here (a process of another pid namespace sharing the folder, or one whose pid
// has been reused), and links and folders of that name, and what they point at.
TEST(LDBTest, WhatTheSweepRemovesIsOnlyWhatAnEndedDatabaseLeft)
{
    TemporaryFolder temp;
    const std::string ended = "lx4-ldb-" + std::to_string(EndedProcess()) + "-";
    const std::filesystem::path mine = temp.path() / "mine";
    std::filesystem::create_directory(mine);
    std::ofstream(mine / "letter.txt") << "keep";
    std::ofstream(mine / "linked.txt") << "keep";
    std::ofstream(temp.path() / (ended + "my report.txt")) << "keep";
    std::ofstream(temp.path() / (ended + "a1B2c3.bak")) << "keep";
    std::ofstream(temp.path() / (ended + "inUse1")) << "in use";
    std::filesystem::create_symlink(mine / "letter.txt", temp.path() / (ended + "sym123"));
    std::filesystem::create_directory(temp.path() / (ended + "dir123"));
    std::ofstream(temp.path() / (ended + "dir123") / "inside") << "keep";
    std::filesystem::create_hard_link(mine / "linked.txt", temp.path() / (ended + "hard12"));
    // Another process holds the file in use, locked as a database holds its file.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = open((temp.path() / (ended + "inUse1")).c_str(), O_RDWR);
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const bool locked = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
        char c = locked ? '1' : '0';
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    LDBPtr ldb(MVLDB::Create());
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    ASSERT_NE(ldb, nullptr);
    ldb.reset();
    std::vector<std::string> left = temp.Files();
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept{"mine", ended + "my report.txt", ended + "a1B2c3.bak", ended + "inUse1",
                                  ended + "sym123", ended + "dir123", ended + "hard12"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
    EXPECT_TRUE(std::filesystem::exists(mine / "letter.txt"));
    EXPECT_TRUE(std::filesystem::exists(mine / "linked.txt"));
    EXPECT_TRUE(std::filesystem::exists(temp.path() / (ended + "dir123") / "inside"));
}

// A temporary folder whose name needs quoting, given relative to the current folder,
// or through a link, holds the database's files as any other and keeps none after.
TEST(LDBTest, ATemporaryFolderOfAnyNameHoldsTheFilesAndKeepsNone)
{
    TemporaryFolder temp;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    std::filesystem::create_directory("real");
    std::filesystem::create_directory_symlink(temp.path() / "real", temp.path() / "link");
    const std::vector<std::pair<std::string, std::filesystem::path>> cases{
        {"a b'c\"d%20?x=1#f", temp.path() / "a b'c\"d%20?x=1#f"},
        {"file:victim?x=", temp.path() / "file:victim?x="},
        {"relative", temp.path() / "relative"},
        {(temp.path() / "link").string(), temp.path() / "real"},
    };
    // A database of the user's in the current folder.
    sqlite3* users = nullptr;
    ASSERT_EQ(sqlite3_open((temp.path() / "victim").c_str(), &users), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(users, "CREATE TABLE mine(x); INSERT INTO mine VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(users);
    for (const auto& [tmpdir, folder] : cases) {
        SCOPED_TRACE(tmpdir);
        std::filesystem::create_directories(folder);
        setenv("TMPDIR", tmpdir.c_str(), 1);
        const bool made = LDBPtr(MVLDB::Create()) != nullptr;
        EXPECT_TRUE(std::filesystem::exists(temp.path() / "victim")) << "a file of the user's was removed";
        if (!made) {
            ADD_FAILURE() << "no database in this folder";
            continue;
        }
        {
            LDBPtr ldb = Filled();
            ASSERT_NE(ldb, nullptr);
            EXPECT_FALSE(std::filesystem::is_empty(folder)) << "the database is not in the temporary folder";
            MVMemory image;
            ASSERT_TRUE(ldb->Save(image));
            LDBPtr back(MVLDB::Open(image));
            ASSERT_NE(back, nullptr);
            ExpectFilled(back.get());
        }
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a file outlives its database";
        EXPECT_TRUE(std::filesystem::exists(temp.path() / "victim")) << "a file of the user's was removed";
    }
    std::filesystem::current_path(previous);
}

// An image the folder has no room for is refused, and leaves no file behind.
TEST(LDBTest, AnImageTheFolderHasNoRoomForIsRefusedAndLeavesNoFile)
{
    MVMemory image;
    {
        LDBPtr ldb = Filled();
        AddLongTexts(ldb.get(), "big", 20000);
        ASSERT_TRUE(ldb->Save(image));
    }
    TemporaryFolder temp;
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = previous;
    tight.rlim_cur = image.GetSize() / 2;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    LDBPtr refused(MVLDB::Open(image));
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(temp.Files(), std::vector<std::string>());
    LDBPtr back(MVLDB::Open(image));
    ASSERT_NE(back, nullptr);
    ExpectFilled(back.get());
}

// The database held in memory has no file to remove: closing it removes nothing of
// the user's in the current folder, whatever its files are called.
TEST(LDBTest, ADatabaseHeldInMemoryRemovesNoFileWhenItCloses)
{
    TemporaryFolder temp;
    setenv("TMPDIR", (temp.path() / "no-such-folder").c_str(), 1);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    for (const char* name : {"x", "x-journal"})
        std::ofstream(temp.path() / name) << "the user's";
    {
        LDBPtr ldb = Filled();
        ASSERT_NE(ldb, nullptr);
    }
    std::filesystem::current_path(previous);
    std::vector<std::string> left = temp.Files();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"x", "x-journal"})) << "a file of the user's in the current folder was removed";
}

// A child made by fork that lets go of its copy of a database leaves the parent's file
// alone: the parent's database keeps its file, and it goes when the parent closes it.
TEST(LDBTest, AForkedChildClosingItsCopyLeavesTheParentsFile)
{
    TemporaryFolder temp;
    LDBPtr ldb = Filled();
    ASSERT_NE(ldb, nullptr);
    const std::vector<std::string> files = temp.Files();
    ASSERT_FALSE(files.empty());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ldb.reset();
        _exit(0);
    }
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(temp.Files(), files) << "the child removed the parent's file";
    AddLongTexts(ldb.get(), "big", 100);
    MVMemory image;
    EXPECT_TRUE(ldb->Save(image));
    ldb.reset();
    EXPECT_EQ(temp.Files(), std::vector<std::string>());
}

// Names that only look like ours, and what lies beside an ended database's file, are
// left by the sweep: a pid of 0, of 1 or of more digits than a pid has, suffixes of
// another length or alphabet, a journal alone, and a journal that is a link or a
// folder (the database's own file goes; what the link points at stays).
TEST(LDBTest, TheSweepLeavesNamesNotOursAndJournalsThatAreNotPlainFiles)
{
    TemporaryFolder temp;
    const std::string ended = "lx4-ldb-" + std::to_string(EndedProcess()) + "-";
    const std::filesystem::path mine = temp.path() / "mine";
    std::filesystem::create_directory(mine);
    std::ofstream(mine / "letter.txt") << "keep";
    std::ofstream(mine / "linked.txt") << "keep";
    std::vector<std::string> kept{"mine"};
    for (const std::string& name : {std::string("lx4-ldb-0-abc123"), std::string("lx4-ldb-1-abc123"),
                                    std::string("lx4-ldb-1000000000-abc123"), ended + "abc12", ended + "abc1234",
                                    ended + "abc_12", ended + "lone12-journal"}) {
        std::ofstream(temp.path() / name) << "keep";
        kept.push_back(name);
    }
    for (const std::string& db : {ended + "symJnl", ended + "hrdJnl", ended + "dirJnl"})
        std::ofstream(temp.path() / db) << "ended";
    std::filesystem::create_symlink(mine / "letter.txt", temp.path() / (ended + "symJnl-journal"));
    std::filesystem::create_hard_link(mine / "linked.txt", temp.path() / (ended + "hrdJnl-journal"));
    std::filesystem::create_directory(temp.path() / (ended + "dirJnl-journal"));
    for (const char* journal : {"symJnl-journal", "hrdJnl-journal", "dirJnl-journal"})
        kept.push_back(ended + journal);
    ASSERT_NE(LDBPtr(MVLDB::Create()), nullptr);
    std::vector<std::string> left = temp.Files();
    std::sort(left.begin(), left.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
    EXPECT_TRUE(std::filesystem::exists(mine / "letter.txt"));
    EXPECT_TRUE(std::filesystem::exists(mine / "linked.txt"));
}

// Whether this machine lets a folder be watched (a container may have no watches left).
bool CanWatch(const std::filesystem::path& folder)
{
    const int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const bool ok = in >= 0 && inotify_add_watch(in, folder.c_str(), IN_CREATE) >= 0;
    if (in >= 0)
        close(in);
    return ok;
}

// The names made and removed in a folder while something runs, as inotify saw them.
std::vector<std::string> ChangesWhile(const std::filesystem::path& folder, const std::function<void()>& run)
{
    std::vector<std::string> changes;
    const int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (in < 0 || inotify_add_watch(in, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0) {
        ADD_FAILURE() << "no inotify";
        return changes;
    }
    run();
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + n;) {
            const inotify_event* e = reinterpret_cast<const inotify_event*>(at);
            changes.push_back(std::string(e->mask & (IN_CREATE | IN_MOVED_TO) ? "+" : "-") + e->name);
            at += sizeof(inotify_event) + e->len;
        }
    close(in);
    return changes;
}

// What shares the temporary folder cannot get between the database and its files: the
// journal made with the database is the one SQLite writes (never removed and made
// again under its foreseeable name while the database lives), and a database in use by
// a process whose pid is not running here (another pid namespace) is locked from its
// first moment, so that no sweep takes it.
TEST(LDBTest, TheJournalMadeWithTheDatabaseIsTheOneUsedAndALiveDatabaseIsNeverSwept)
{
    TemporaryFolder temp;
    if (!CanWatch(temp.path()))
        GTEST_SKIP() << "no folder can be watched on this machine";
    MVMemory image;
    auto journalChanges = [&](const std::vector<std::string>& changes) {
        std::vector<std::string> journal;
        for (const std::string& c : changes)
            if (c.size() > 8 && c.compare(c.size() - 8, 8, "-journal") == 0)
                journal.push_back(c.substr(0, 1));
        return journal;
    };
    {
        LDBPtr ldb;
        const std::vector<std::string> made = ChangesWhile(temp.path(), [&] {
            ldb = Filled();
            AddLongTexts(ldb.get(), "big", 200);
            ASSERT_TRUE(ldb->Save(image));
        });
        ASSERT_NE(ldb, nullptr);
        EXPECT_EQ(journalChanges(made), (std::vector<std::string>{"+"}))
            << "the journal made with a new database was replaced by SQLite's own";
    }
    {
        LDBPtr back;
        const std::vector<std::string> made = ChangesWhile(temp.path(), [&] {
            back.reset(MVLDB::Open(image));
            ASSERT_NE(back, nullptr);
            AddLongTexts(back.get(), "more", 200);
        });
        EXPECT_EQ(journalChanges(made), (std::vector<std::string>{"+"}))
            << "the journal made with an opened database was replaced by SQLite's own";
    }
    // A live database under a name whose pid is not running here, used as far as each
    // case goes; the sweep of a folder of its own must leave it.
    const std::string ended = "lx4-ldb-" + std::to_string(EndedProcess()) + "-";
    const std::vector<std::pair<std::string, std::string>> uses{
        {"opened", ""},
        {"read", "SELECT count(*) FROM sqlite_schema"},
        {"written", "CREATE TABLE t(x); INSERT INTO t VALUES (1)"},
    };
    for (const auto& [use, sql] : uses) {
        SCOPED_TRACE(use);
        const std::filesystem::path folder = temp.path() / use;
        std::filesystem::create_directory(folder);
        const std::filesystem::path file = folder / (ended + "live12");
        close(open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
        close(open((file.string() + "-journal").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t holder = fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            sqlite3* db = nullptr;
            const bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                            sqlite3_exec(db,
                                         "PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_mode = PERSIST;"
                                         " PRAGMA journal_size_limit = 4194304; PRAGMA synchronous = OFF",
                                         nullptr, nullptr, nullptr) == SQLITE_OK &&
                            (sql.empty() || sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK);
            char c = ok ? '1' : '0';
            (void)!write(ready[1], &c, 1);
            pause();
            _exit(0);
        }
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, '1');
        setenv("TMPDIR", folder.c_str(), 1);
        const bool made = LDBPtr(MVLDB::Create()) != nullptr;
        setenv("TMPDIR", temp.path().c_str(), 1);
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        close(ready[0]);
        close(ready[1]);
        EXPECT_TRUE(made);
        EXPECT_TRUE(std::filesystem::exists(file)) << "the sweep took a live database's file";
        EXPECT_TRUE(std::filesystem::exists(file.string() + "-journal")) << "the sweep took a live database's journal";
    }
}

// Without a temporary folder to write in, the database is held in memory and works as
// ever: filled, saved, opened back, a failed change undone, and no file opened.
TEST(LDBTest, WithoutATemporaryFolderTheDatabaseIsHeldInMemory)
{
    TemporaryFolder temp;
    setenv("TMPDIR", (temp.path() / "no-such-folder").c_str(), 1);
    const auto before = lx4test::OpenFiles();
    LDBPtr ldb = Filled();
    ASSERT_NE(ldb, nullptr);
    AddLongTexts(ldb.get(), "big", 3000);
    EXPECT_FALSE(ldb->Atomically([&] {
        MVFrame* made = nullptr;
        EXPECT_TRUE(ldb->CreateFrame(MVFrameDescription(MVString("made")), made));
        return false;
    }));
    EXPECT_FALSE(ldb->HasFrame(MVString("made")));
    MVMemory image;
    ASSERT_TRUE(ldb->Save(image));
    LDBPtr back(MVLDB::Open(image));
    ASSERT_NE(back, nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectFilledWithBig(back.get(), 3000u));
    EXPECT_TRUE(back->Compact());
    EXPECT_TRUE(lx4test::FilesOpenedSince(before).empty());
    EXPECT_EQ(temp.Files(), std::vector<std::string>());
}

// An image handed over in pieces opens as a whole one does; a reader that fails at any
// point refuses the image and leaves no file behind.
TEST(LDBTest, AnImageReadInPiecesOpensAndAFailedReadIsRefused)
{
    MVMemory image;
    {
        LDBPtr ldb = Filled();
        AddLongTexts(ldb.get(), "big", 3000);
        ASSERT_TRUE(ldb->Save(image));
    }
    const unsigned long size = image.GetSize();
    auto failingAt = [&](unsigned long end) {
        return [&image, end](unsigned long offset, void* into, unsigned long count) {
            if ((unsigned long long)offset + count > end || (unsigned long long)offset + count > image.GetSize())
                return false;
            std::memcpy(into, image.GetData() + offset, count);
            return true;
        };
    };
    TemporaryFolder temp;
    const auto before = lx4test::OpenFiles();
    for (unsigned long end : {0UL, 15UL, 100UL, 4096UL, 65536UL, size / 2, size - 1}) {
        SCOPED_TRACE(end);
        EXPECT_EQ(MVLDB::Open(size, failingAt(end)), nullptr);
        EXPECT_TRUE(lx4test::FilesOpenedSince(before).empty()) << "a refused image leaves a file open";
        EXPECT_EQ(temp.Files(), std::vector<std::string>()) << "a refused image leaves a file behind";
    }
    LDBPtr whole(MVLDB::Open(size, failingAt(ULONG_MAX)));
    ASSERT_NE(whole, nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectFilledWithBig(whole.get(), 3000u));
}

// A reader that tells a size other than the image's own: shorter by a byte or by a
// page, or longer (more than 4 GiB among them) with nothing there, refuses the image or
// opens it whole, never part of it; and leaves no file behind when it refuses.
TEST(LDBTest, AnImageWhoseReaderLiesAboutItsSizeOpensWholeOrNotAtAll)
{
    MVMemory image;
    {
        LDBPtr ldb = Filled();
        AddLongTexts(ldb.get(), "big", 3000);
        ASSERT_TRUE(ldb->Save(image));
    }
    const unsigned long size = image.GetSize();
    const auto reader = [&image](unsigned long offset, void* into, unsigned long count) {
        if ((unsigned long long)offset + count > image.GetSize())
            return false;
        std::memcpy(into, image.GetData() + offset, count);
        return true;
    };
    // Past the image the reader hands zeros, as a file with room after it would.
    const auto zerosAfter = [&image](unsigned long offset, void* into, unsigned long count) {
        std::memset(into, 0, count);
        if (offset < image.GetSize())
            std::memcpy(into, image.GetData() + offset, std::min<unsigned long>(count, image.GetSize() - offset));
        return true;
    };
    // What an image opened as it is saves as (opening it changes its header).
    MVMemory honest;
    {
        LDBPtr ldb(MVLDB::Open(size, reader));
        ASSERT_NE(ldb, nullptr);
        ASSERT_TRUE(ldb->Save(honest));
        ASSERT_EQ(honest.GetSize(), size);
    }
    TemporaryFolder temp;
    const unsigned long fourGiB = 4UL * 1024 * 1024 * 1024;
    for (unsigned long told : {size - 1, size - 65536, size + 1, size + 65536, fourGiB + size, 6 * fourGiB}) {
        for (bool zeros : {false, true}) {
            SCOPED_TRACE(std::to_string(told) + (zeros ? " zeros after" : ""));
            LDBPtr ldb(zeros ? MVLDB::Open(told, zerosAfter) : MVLDB::Open(told, reader));
            if (ldb) {
                ASSERT_NO_FATAL_FAILURE(ExpectFilledWithBig(ldb.get(), 3000u));
                MVMemory again;
                ASSERT_TRUE(ldb->Save(again));
                EXPECT_EQ(again.GetSize(), size);
                unsigned long differs = 0;
                while (differs < size && again.GetData()[differs] == honest.GetData()[differs])
                    ++differs;
                EXPECT_EQ(differs, size) << "opened other than the image: byte " << differs << " of " << size << " differs";
            } else {
                EXPECT_EQ(temp.Files(), std::vector<std::string>()) << "a refused image leaves a file behind";
            }
        }
    }
}

// An output stream that takes so many bytes and then fails.
class FailingStream : public MVOutputStream {
public:
    explicit FailingStream(unsigned long room) : m_room(room) {}
    MVSuccess WriteNBytes(const void*, unsigned long count) override
    {
        if (count > m_room)
            return MVSuccess(0);
        m_room -= count;
        return MVSuccess(1);
    }

private:
    unsigned long m_room;
};

// A save into a stream that fails on the way fails, and the database goes on as it
// was: it saves again whole. Inside a change there is no image to save.
TEST(LDBTest, ASaveThatFailsOnTheWayLeavesTheDatabaseWhole)
{
    LDBPtr ldb = Filled();
    AddLongTexts(ldb.get(), "big", 3000);
    const unsigned long size = ldb->GetImageSize();
    ASSERT_GT(size, 1024u * 1024);
    for (unsigned long room : {0UL, 1UL, 65536UL, size / 2, size - 1}) {
        SCOPED_TRACE(room);
        FailingStream out(room);
        EXPECT_FALSE(ldb->Save(out));
    }
    EXPECT_TRUE(ldb->Atomically([&] {
        MVMemory inside;
        EXPECT_FALSE(ldb->Save(inside)) << "inside a change";
        EXPECT_EQ(inside.GetSize(), 0u);
        EXPECT_EQ(ldb->GetImageSize(), 0u) << "inside a change";
        return true;
    }));
    MVMemory image;
    ASSERT_TRUE(ldb->Save(image));
    EXPECT_EQ(image.GetSize(), size);
    LDBPtr back(MVLDB::Open(image));
    ASSERT_NE(back, nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectFilledWithBig(back.get(), 3000u));
}

// A change the file has no room for (the temporary folder is full) is undone whole: the
// database keeps what it had, and takes the change once there is room.
TEST(LDBTest, AChangeTheFileHasNoRoomForIsUndoneWhole)
{
    LDBPtr ldb = Filled();
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Past the limit a write fails (rather than the process getting a signal).
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = previous;
    tight.rlim_cur = 2 * 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const bool kept = (bool)ldb->Atomically([&] {
        MVFrame* f = nullptr;
        if (!ldb->CreateFrame(MVFrameDescription(MVString("big")), f))
            return false;
        f->AddColumn(MVString("N"), MVLDB_DOUBLE);
        f->AddColumn(MVString("S"), MVLDB_TEXT);
        for (unsigned first = 0; first < 40000; first += 1000) {
            std::vector<MVLDBRow> values;
            for (unsigned i = first; i < first + 1000; ++i)
                values.push_back({MVLDBValue::Double(i), MVLDBValue::Text(MVString(std::string(500, 'x')))});
            if (!f->AppendRows(values))
                return false;
        }
        return true;
    });
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(kept) << "the change found room after all: the test needs a lower limit";
    EXPECT_FALSE(ldb->HasFrame(MVString("big")));
    ExpectFilled(ldb.get());

    AddLongTexts(ldb.get(), "big", 20000);
    MVMemory image;
    ASSERT_TRUE(ldb->Save(image));
    LDBPtr back(MVLDB::Open(image));
    ASSERT_NE(back, nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectFilledWithBig(back.get(), 20000u));
}

} // namespace

namespace {

// The bytes SQLite writes into statement and savepoint journals, counted by a file
// system over the system's that is the default while a test runs.
std::atomic<long long> g_subJournalBytes{0};
sqlite3_vfs* g_systemFiles = nullptr;

struct CountedFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool subJournal;
};

sqlite3_file* RealOf(sqlite3_file* f) { return reinterpret_cast<CountedFile*>(f)->real; }
int CountedClose(sqlite3_file* f)
{
    const int rc = RealOf(f)->pMethods ? RealOf(f)->pMethods->xClose(RealOf(f)) : SQLITE_OK;
    sqlite3_free(RealOf(f));
    return rc;
}
int CountedRead(sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return RealOf(f)->pMethods->xRead(RealOf(f), p, n, at); }
int CountedWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 at)
{
    if (reinterpret_cast<CountedFile*>(f)->subJournal)
        g_subJournalBytes += n;
    return RealOf(f)->pMethods->xWrite(RealOf(f), p, n, at);
}
int CountedTruncate(sqlite3_file* f, sqlite3_int64 n) { return RealOf(f)->pMethods->xTruncate(RealOf(f), n); }
int CountedSync(sqlite3_file* f, int flags) { return RealOf(f)->pMethods->xSync(RealOf(f), flags); }
int CountedSize(sqlite3_file* f, sqlite3_int64* n) { return RealOf(f)->pMethods->xFileSize(RealOf(f), n); }
int CountedLock(sqlite3_file* f, int l) { return RealOf(f)->pMethods->xLock(RealOf(f), l); }
int CountedUnlock(sqlite3_file* f, int l) { return RealOf(f)->pMethods->xUnlock(RealOf(f), l); }
int CountedReserved(sqlite3_file* f, int* r) { return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), r); }
int CountedControl(sqlite3_file* f, int op, void* a) { return RealOf(f)->pMethods->xFileControl(RealOf(f), op, a); }
int CountedSector(sqlite3_file* f) { return RealOf(f)->pMethods->xSectorSize(RealOf(f)); }
int CountedCaps(sqlite3_file* f) { return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f)); }
const sqlite3_io_methods kCountedMethods = {1, CountedClose, CountedRead, CountedWrite, CountedTruncate,
                                            CountedSync, CountedSize, CountedLock, CountedUnlock, CountedReserved,
                                            CountedControl, CountedSector, CountedCaps};

int CountingOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* f = reinterpret_cast<CountedFile*>(file);
    file->pMethods = nullptr;
    f->subJournal = (flags & SQLITE_OPEN_SUBJOURNAL) != 0;
    f->real = static_cast<sqlite3_file*>(sqlite3_malloc(g_systemFiles->szOsFile));
    if (!f->real)
        return SQLITE_NOMEM;
    std::memset(f->real, 0, (size_t)g_systemFiles->szOsFile);
    const int rc = g_systemFiles->xOpen(g_systemFiles, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        sqlite3_free(f->real);
        return rc;
    }
    file->pMethods = &kCountedMethods;
    return SQLITE_OK;
}

class CountingSubJournals {
public:
    CountingSubJournals()
    {
        g_systemFiles = sqlite3_vfs_find(nullptr);
        m_vfs = *g_systemFiles;
        m_vfs.zName = "lx4-counting";
        m_vfs.szOsFile = sizeof(CountedFile);
        m_vfs.xOpen = CountingOpen;
        g_subJournalBytes = 0;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~CountingSubJournals()
    {
        sqlite3_vfs_register(g_systemFiles, 1);
        sqlite3_vfs_unregister(&m_vfs);
    }

private:
    sqlite3_vfs m_vfs;
};

} // namespace

// A change that makes a wide frame and fills it, as a refresh does, copies no page into
// a statement or savepoint journal for each column or block; replacing a block still
// works.
TEST(LDBTest, AWideChangeJournalsNoPagePerColumnOrBlock)
{
    CountingSubJournals counting;
    {
        LDBPtr ldb(MVLDB::Create());
        ASSERT_TRUE(ldb);
        const int columns = 60;
        const unsigned long rows = 3000;
        MVFrame* f = nullptr;
        ASSERT_TRUE(ldb->Atomically([&] {
            if (!ldb->CreateFrame(MVFrameDescription(MVString("wide")), f))
                return false;
            for (int c = 0; c < columns; ++c)
                if (!f->AddColumn(MVString(("c" + std::to_string(c)).c_str()), MVLDB_DOUBLE))
                    return false;
            MVFrameRows put(f);
            for (unsigned long r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c)
                    if (!put.PutNumber(double(r * 1000 + c)))
                        return false;
                if (!put.EndRow())
                    return false;
            }
            return put.Finish();
        }));
        // A few pages of the catalogue at most, however many columns and blocks.
        EXPECT_LE(g_subJournalBytes.load(), 16 * 65536);
        ASSERT_EQ(f->GetRowCount(), rows);
        // Rows appended to a partly filled last block replace that block.
        ASSERT_TRUE(ldb->Atomically([&] {
            MVFrameRows put(f);
            for (int c = 0; c < columns; ++c)
                if (!put.PutNumber(-1.0 - c))
                    return false;
            return put.EndRow() && put.Finish();
        }));
        EXPECT_EQ(f->GetRowCount(), rows + 1);
        MVFrameColumn* c7 = f->GetColumn(MVString("c7"));
        ASSERT_NE(c7, nullptr);
        const MVLDBValue last = c7->GetValue(rows), before = c7->GetValue(rows - 1);
        EXPECT_EQ(last.d, -8.0);
        EXPECT_EQ(before.d, double((rows - 1) * 1000 + 7));
    }
}

namespace {

// A frame "R" of a refresh's shape: numbers and texts, rows over several blocks,
// each value telling its row, column and generation.
bool FillResult(MVLDB* ldb, int generation, unsigned rows)
{
    MVFrame* f = nullptr;
    if (!ldb->CreateFrame(MVFrameDescription(MVString("R")), f))
        return false;
    for (int c = 0; c < 6; ++c)
        if (!f->AddColumn(MVString(("c" + std::to_string(c)).c_str()), c % 2 ? MVLDB_TEXT : MVLDB_DOUBLE))
            return false;
    std::vector<MVLDBRow> values;
    for (unsigned r = 0; r < rows; ++r) {
        MVLDBRow row;
        for (int c = 0; c < 6; ++c)
            row.push_back(c % 2 ? MVLDBValue::Text(MVString(std::to_string(generation) + ":" + std::to_string(r * 10 + c)))
                                : MVLDBValue::Double(generation * 1e7 + r * 10 + c));
        values.push_back(row);
    }
    // A second append fills the partly filled last block, which is then stored again.
    const size_t half = values.size() / 2 + 3;
    return f->AppendRows(std::vector<MVLDBRow>(values.begin(), values.begin() + half)) &&
           f->AppendRows(std::vector<MVLDBRow>(values.begin() + half, values.end()));
}

void ExpectResult(MVLDB* ldb, int generation, unsigned rows)
{
    MVFrame* f = nullptr;
    ASSERT_TRUE(ldb->OpenFrame(MVString("R"), f, 0));
    ASSERT_EQ(f->GetColumnCount(), 6);
    ASSERT_EQ(f->GetRowCount(), rows);
    for (unsigned r : {0u, rows / 2, rows / 2 + 3, rows - 1}) {
        EXPECT_EQ(f->GetColumn(0)->GetValue(r).d, generation * 1e7 + r * 10) << "row " << r;
        EXPECT_EQ(f->GetColumn(5)->GetValue(r).text.str(), std::to_string(generation) + ":" + std::to_string(r * 10 + 5))
            << "row " << r;
    }
}

} // namespace

// A refresh's change that runs out of memory at any of SQLite's allocations - making the
// frame, a column, a block, a block stored again - is undone whole, whether it is the
// outermost change or one inside another that goes on: the old result stays as it was
// and the database takes the change once there is memory.
TEST(LDBTest, AResultChangeOutOfMemoryAnywhereKeepsTheOldResult)
{
    const unsigned rows = 3000;
    for (bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "inside another change" : "the outermost change");
        LDBPtr ldb(MVLDB::Create());
        ASSERT_TRUE(ldb);
        ASSERT_TRUE(ldb->Atomically([&] { return FillResult(ldb.get(), 1, rows); }));
        const sqlite3_int64 base = sqlite3_memory_used();
        int failures = 0;
        bool kept = false;
        for (sqlite3_int64 room = 0; !kept && room < 64 * 1024 * 1024; room += 1024 + room / 64) {
            SCOPED_TRACE("room " + std::to_string(room));
            auto change = [&] { return ldb->DeleteFrame(MVString("R")) && FillResult(ldb.get(), 2, rows); };
            sqlite3_hard_heap_limit64(base + room);
            if (inside) {
                // The outer change keeps whatever the inner one left.
                const bool outer = (bool)ldb->Atomically([&] { return (kept = (bool)ldb->Atomically(change)), true; });
                kept = outer && kept;
            } else {
                kept = (bool)ldb->Atomically(change);
            }
            sqlite3_hard_heap_limit64(0);
            if (!kept) {
                ++failures;
                ExpectResult(ldb.get(), 1, rows);
                if (HasFatalFailure())
                    return;
            }
        }
        ASSERT_TRUE(kept);
        EXPECT_GT(failures, 10);
        ExpectResult(ldb.get(), 2, rows);
        MVMemory image;
        ASSERT_TRUE(ldb->Save(image));
        LDBPtr back(MVLDB::Open(image));
        ASSERT_NE(back, nullptr);
        ExpectResult(back.get(), 2, rows);
    }
}
