// The local result database: an SQLite database in a private temporary file, with a
// catalogue of frames and columns and one generated table per frame. Saved as the
// file's image; an image is opened back only after its structure and contents have
// been checked.
#include "PrivateFile.h"
#include "Store.h"

#include <cstring>
#include <map>
#include <set>

using namespace cellar;

namespace {

const char* const kFormat = "LX4 local database";
// Version 2 keeps a frame's cells in column blocks; version 1 kept a table row per
// frame row, and is still opened (and turned into blocks as it is).
const char* const kVersion = "2";
const char* const kRowsVersion = "1";

// The catalogue's tables, each as it is made. Version 1 had no row count in
// ldb_frames; the upgrade adds it as a last column, which gives the same text.
#define LDB_META "CREATE TABLE ldb_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)"
#define LDB_FRAMES_V1                                                                                                  \
    "CREATE TABLE ldb_frames(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"                                      \
    " n1 INTEGER NOT NULL, n2 INTEGER NOT NULL, n3 INTEGER NOT NULL"
#define LDB_FRAMES LDB_FRAMES_V1 ", rows INTEGER NOT NULL DEFAULT 0)"
#define LDB_COLUMNS                                                                                                    \
    "CREATE TABLE ldb_columns(id INTEGER PRIMARY KEY, frame INTEGER NOT NULL, pos INTEGER NOT NULL,"                  \
    " name TEXT NOT NULL, type INTEGER NOT NULL, formula TEXT NOT NULL, UNIQUE(frame, name))"

const char* const kSchema = LDB_META ";" LDB_FRAMES ";" LDB_COLUMNS ";";

// Settings that keep an image from doing more than holding data: no triggers or views
// run, and the schema cannot be written through ordinary statements.
void Harden(sqlite3* db)
{
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_extended_result_codes(db, 1);
}

// A database that gives freed pages back at once needs them not overwritten first: a
// result of many megabytes would otherwise be copied into the undo journal only to be
// let go. What is deleted inside a page that stays is still cleared: a table's first
// page is kept or reused as it is emptied, and would carry the old result's cells into
// the image. One that keeps freed pages (an image of the previous layout that could
// not be compacted) has them cleared too, so that no old result lingers in its image.
void ForgetFreedPages(sqlite3* db)
{
    Stmt mode(db, "PRAGMA auto_vacuum");
    const bool givesBack = mode.step() == SQLITE_ROW && mode.integer(0) == 1;
    Exec(db, givesBack ? "PRAGMA secure_delete = FAST" : "PRAGMA secure_delete = ON");
}

std::string Meta(sqlite3* db, const char* key)
{
    Stmt s(db, "SELECT value FROM ldb_meta WHERE key = ?");
    s.bind(1, std::string(key));
    return s.step() == SQLITE_ROW ? s.text(0) : std::string();
}

bool SoundCatalogue(sqlite3* db);

// The frame's table has exactly these columns, keyed by the integer column `key`.
// Hidden and generated columns count too: a table holds nothing but its cells.
bool TableHolds(sqlite3* db, long long f, const char* key, const std::set<std::string>& expected)
{
    std::set<std::string> actual;
    bool keyed = false;
    Stmt info(db, "SELECT name, pk, type, hidden FROM pragma_table_xinfo(?)");
    info.bind(1, TableName(f));
    while (info.step() == SQLITE_ROW) {
        if (info.integer(3) != 0)
            return false;
        actual.insert(info.text(0));
        if (info.text(0) == key && info.integer(1) == 1 && info.text(2) == "INTEGER")
            keyed = true;
    }
    return keyed && actual == expected;
}

// Each frame table of a version 2 image: the block key and the block, every block of
// a column of the frame, within its rows, of its column's kind and row count.
bool SoundBlocks(sqlite3* db, const std::set<long long>& frames)
{
    for (long long f : frames) {
        if (!TableHolds(db, f, "k", {"k", "v"}))
            return false;
        Stmt count(db, "SELECT rows, typeof(rows) FROM ldb_frames WHERE id = ?");
        count.bind(1, f);
        if (count.step() != SQLITE_ROW || count.text(1) != "integer" || count.integer(0) < 0 ||
            count.integer(0) > 0xffffffffLL)
            return false;
        const unsigned long long rows = (unsigned long long)count.integer(0);
        std::map<long long, long> types;
        for (const ColumnInfo& c : ColumnsOf(db, f)) {
            if (c.id < 1 || c.id > kMaxColumnId)
                return false;
            types[c.id] = c.type;
        }
        Stmt s(db, "SELECT k, v, typeof(v) FROM " + TableName(f));
        Block block;
        int rc;
        while ((rc = s.step()) == SQLITE_ROW) {
            const long long key = s.integer(0);
            auto type = types.find(ColumnOfKey(key));
            if (key < 0 || type == types.end() || s.text(2) != "blob")
                return false;
            const unsigned long long first = (unsigned long long)BlockOfKey(key) * kBlockRows;
            if (first >= rows)
                return false;
            if (!block.Load(sqlite3_column_blob(s.get(), 1), (size_t)sqlite3_column_bytes(s.get(), 1)) ||
                block.Count() != std::min<unsigned long long>(kBlockRows, rows - first) ||
                block.GetKind() != KindOf(type->second))
                return false;
        }
        if (rc != SQLITE_DONE)
            return false;
    }
    return true;
}

// Turns a sound version 1 image into blocks: each frame's rows are read in order and
// written a block per column, and the catalogue keeps the row counts.
bool Upgrade(sqlite3* db)
{
    if (!Exec(db, "BEGIN"))
        return false;
    bool ok = Exec(db, "ALTER TABLE ldb_frames ADD COLUMN rows INTEGER NOT NULL DEFAULT 0");
    std::vector<long long> frames;
    {
        Stmt s(db, "SELECT id FROM ldb_frames ORDER BY id");
        while (ok && s.step() == SQLITE_ROW)
            frames.push_back(s.integer(0));
    }
    for (size_t n = 0; ok && n < frames.size(); ++n) {
        const long long f = frames[n];
        std::vector<ColumnInfo> cols = ColumnsOf(db, f);
        for (const ColumnInfo& c : cols)
            ok = ok && c.id >= 1 && c.id <= kMaxColumnId;
        ok = ok && Exec(db, "CREATE TABLE ldb_upgrade(k INTEGER PRIMARY KEY, v BLOB NOT NULL)");
        unsigned long rows = 0;
        if (ok && !cols.empty()) {
            std::string sql = "SELECT ";
            for (size_t i = 0; i < cols.size(); ++i)
                sql += (i ? "," : "") + ColumnName(cols[i].id);
            Stmt read(db, sql + " FROM " + TableName(f) + " ORDER BY r");
            Stmt put(db, "INSERT INTO ldb_upgrade(k, v) VALUES (?, ?)");
            std::vector<BlockWriter> cells;
            for (const ColumnInfo& c : cols)
                cells.emplace_back(c.type);
            std::string bytes;
            auto flush = [&](unsigned long block) {
                for (size_t i = 0; ok && i < cols.size(); ++i) {
                    cells[i].Encode(bytes);
                    put.reset();
                    put.bind(1, BlockKey(block, cols[i].id));
                    ok = put.ok() && sqlite3_bind_blob64(put.get(), 2, bytes.data(), bytes.size(), SQLITE_STATIC) == SQLITE_OK &&
                         put.step() == SQLITE_DONE;
                    cells[i].Clear();
                }
                put.reset();
            };
            int rc;
            while (ok && (rc = read.step()) == SQLITE_ROW) {
                for (size_t i = 0; i < cols.size(); ++i)
                    if (!cells[i].Put(ReadCell(read.get(), (int)i, cols[i].type)))
                        cells[i].Null();
                if (++rows % kBlockRows == 0)
                    flush(rows / kBlockRows - 1);
                ok = ok && rows < 0xffffffffUL;
            }
            ok = ok && rc == SQLITE_DONE;
            if (ok && rows % kBlockRows)
                flush(rows / kBlockRows);
        }
        std::string drop = "DROP TABLE " + TableName(f);
        std::string rename = "ALTER TABLE ldb_upgrade RENAME TO " + TableName(f);
        ok = ok && Exec(db, drop.c_str()) && Exec(db, rename.c_str()) && SetRowCount(db, f, rows);
    }
    if (ok) {
        Stmt version(db, "UPDATE ldb_meta SET value = ? WHERE key = 'version'");
        version.bind(1, std::string(kVersion));
        ok = version.run();
    }
    if (!ok || !Exec(db, "COMMIT")) {
        Exec(db, "ROLLBACK");
        return false;
    }
    return true;
}

// True when every part of the image is what Save makes: the catalogue tables, one
// table per frame with the catalogue's columns, and nothing else.
bool Sound(sqlite3* db)
{
    {
        Stmt check(db, "PRAGMA integrity_check");
        if (check.step() != SQLITE_ROW || check.text(0) != "ok")
            return false;
    }
    if (Meta(db, "format") != kFormat)
        return false;
    const std::string version = Meta(db, "version");
    const bool blocks = version == kVersion;
    if (!blocks && version != kRowsVersion)
        return false;

    std::set<long long> frames;
    {
        Stmt s(db, "SELECT id FROM ldb_frames");
        int rc;
        while ((rc = s.step()) == SQLITE_ROW)
            frames.insert(s.integer(0));
        if (rc != SQLITE_DONE)
            return false;
    }
    // Only the catalogue, frame tables and their automatic indexes may be present; a
    // frame's table is named by its id exactly (a name that merely reads as the id,
    // such as f01, is another table, left behind when the frame's own goes).
    std::set<std::string> expected;
    for (long long f : frames)
        expected.insert(TableName(f));
    std::set<std::string> tables;
    {
        // Names and types stored as blobs read as the same texts here, but are no
        // table to SQLite's own copying, which would drop them in a compaction.
        Stmt s(db, "SELECT type, name, sql, typeof(type) = 'text' AND typeof(name) = 'text'"
                   " AND typeof(tbl_name) = 'text' AND typeof(sql) IN ('text', 'null') FROM sqlite_schema");
        int rc;
        while ((rc = s.step()) == SQLITE_ROW) {
            std::string type = s.text(0), name = s.text(1);
            if (s.integer(3) != 1)
                return false;
            // SQLite's own indexes of a table's constraints have no text; one of that
            // name with a text is an index of anything, made as it says.
            if (type == "index" && name.rfind("sqlite_autoindex_", 0) == 0 &&
                sqlite3_column_type(s.get(), 2) == SQLITE_NULL)
                continue;
            if (type != "table")
                return false;
            const std::string sql = s.text(2);
            if (name == "ldb_meta" || name == "ldb_frames" || name == "ldb_columns") {
                // A catalogue of another shape would open, then neither take a result
                // nor save into an image that opens again.
                const bool made = name == "ldb_meta"     ? sql == LDB_META
                                  : name == "ldb_columns" ? sql == LDB_COLUMNS
                                  : blocks                ? sql == LDB_FRAMES
                                                          : sql == LDB_FRAMES_V1 ")";
                if (!made)
                    return false;
                continue;
            }
            if (!expected.count(name) || !tables.insert(name).second)
                return false;
            // A block table of other constraints (a unique block, a check on the key)
            // would lose blocks or refuse new ones; it is as made, or as the
            // conversion's rename leaves it. The previous layout's tables are only
            // read, once, and dropped.
            if (blocks && sql != "CREATE TABLE " + name + "(k INTEGER PRIMARY KEY, v BLOB NOT NULL)" &&
                sql != "CREATE TABLE \"" + name + "\"(k INTEGER PRIMARY KEY, v BLOB NOT NULL)")
                return false;
        }
        if (rc != SQLITE_DONE)
            return false;
    }
    if (tables != expected)
        return false;
    if (blocks)
        return SoundBlocks(db, frames) && SoundCatalogue(db);
    // Each frame table: the row key, then exactly the catalogue's columns.
    for (long long f : frames) {
        std::set<std::string> expected{"r"};
        for (const ColumnInfo& c : ColumnsOf(db, f))
            expected.insert(ColumnName(c.id));
        if (!TableHolds(db, f, "r", expected))
            return false;
    }
    return SoundCatalogue(db);
}

// Columns belong to frames that exist, with one position each.
bool SoundCatalogue(sqlite3* db)
{
    Stmt orphans(db, "SELECT count(*) FROM ldb_columns WHERE frame NOT IN (SELECT id FROM ldb_frames)"
                     " OR typeof(type) <> 'integer' OR typeof(pos) <> 'integer' OR typeof(name) <> 'text'");
    if (orphans.step() != SQLITE_ROW || orphans.integer(0) != 0)
        return false;
    // A name kept as a blob is listed but never found by name.
    Stmt names(db, "SELECT count(*) FROM ldb_frames WHERE typeof(name) <> 'text'");
    if (names.step() != SQLITE_ROW || names.integer(0) != 0)
        return false;
    Stmt dup(db, "SELECT count(*) FROM (SELECT frame, pos FROM ldb_columns GROUP BY frame, pos HAVING count(*) > 1)");
    return dup.step() == SQLITE_ROW && dup.integer(0) == 0;
}

} // namespace

MVLDB::MVLDB(sqlite3* db) : MVBaseObject(1), m_db(db), m_pFrames(new Frames) {}

MVLDB::~MVLDB()
{
    for (auto& [id, frame] : m_pFrames->byId)
        delete frame;
    delete m_pFrames;
    ClosePrivateFile(m_db);
}

MVLDB* MVLDB::Create()
{
    sqlite3* db = OpenPrivateFile();
    if (!db)
        return nullptr;
    Harden(db);
    // Large pages keep most blocks whole on one page. The pages a replaced result
    // frees are given back at once, so that an image never carries the old result.
    bool ok = Exec(db, "PRAGMA page_size = 65536") && BoundCache(db) && Exec(db, "PRAGMA auto_vacuum = FULL") &&
              Exec(db, kSchema);
    ForgetFreedPages(db);
    if (ok) {
        Stmt put(db, "INSERT INTO ldb_meta(key, value) VALUES ('format', ?), ('version', ?)");
        put.bind(1, std::string(kFormat)).bind(2, std::string(kVersion));
        ok = put.run();
    }
    MVLDB* ldb = ok ? new MVLDB(db) : nullptr;
    if (!ldb)
        ClosePrivateFile(db);
    return ldb;
}

MVLDB* MVLDB::Open(const MVMemory& image) { return Open(image.GetData(), image.GetSize()); }

MVLDB* MVLDB::Open(const void* image, unsigned long size)
{
    if (!image)
        return nullptr;
    return Open(size, [&](unsigned long offset, void* into, unsigned long count) {
        if ((unsigned long long)offset + count > size)
            return false;
        std::memcpy(into, (const char*)image + offset, count);
        return true;
    });
}

MVLDB* MVLDB::Open(unsigned long size, const Reader& read)
{
    // The image must at least hold a database header; SQLite then checks the rest
    // against the real size it is given, never against sizes the image claims.
    static const char magic[] = "SQLite format 3";
    unsigned char header[100];
    if (size < 100 || !read(0, header, sizeof header) || std::memcmp(header, magic, sizeof magic) != 0)
        return nullptr;
    // An image is whole pages: SQLite would take a short last page with zeros for the rest.
    const unsigned claimed = header[16] << 8 | header[17];
    if (size % (claimed == 1 ? 65536 : claimed ? claimed : 1) != 0)
        return nullptr;
    sqlite3* db = OpenPrivateFile();
    if (!db)
        return nullptr;
    Harden(db);
    // The copy takes the image's page size; a memory file must have it beforehand, and
    // the cache is counted in pages of that size.
    const unsigned pageSize = header[16] << 8 | header[17];
    const std::string setPageSize = "PRAGMA page_size = " + std::to_string(pageSize == 1 ? 65536 : pageSize);
    const bool sound = Exec(db, setPageSize.c_str()) && BoundCache(db) && CopyImage(size, read, db) && Sound(db);
    const bool upgrade = sound && Meta(db, "version") == kRowsVersion;
    if (!sound || (upgrade && !Upgrade(db))) {
        ClosePrivateFile(db);
        return nullptr;
    }
    // An image of the previous layout is compacted once, to give pages back from now on.
    // It must still be sound after: what SQLite copies is all the image keeps.
    if (upgrade && Exec(db, "PRAGMA auto_vacuum = FULL") && Exec(db, "VACUUM") && !Sound(db)) {
        ClosePrivateFile(db);
        return nullptr;
    }
    ForgetFreedPages(db);
    MVLDB* ldb = new MVLDB(db);
    if (!ldb)
        ClosePrivateFile(db);
    return ldb;
}

MVSuccess MVLDB::Save(MVOutputStream& out) { return MVSuccess(WriteImage(m_db, out) ? 1 : 0); }

unsigned long MVLDB::GetImageSize() { return ImageSize(m_db); }

MVSuccess MVLDB::Save(MVMemory& image)
{
    image.Clear();
    MVMemoryOutputStream out(&image);
    if (WriteImage(m_db, out)) {
        image.Rewind();
        return MVSuccess(1);
    }
    image.Clear();
    return MVSuccess(0);
}

MVSuccess MVLDB::Compact()
{
    // The file gave the room of a replaced result back as the change ended, and holds
    // every page the change made: the cache can let them go.
    if (!sqlite3_get_autocommit(m_db))
        return MVSuccess(0);
    sqlite3_db_release_memory(m_db);
    return MVSuccess(1);
}

MVSuccess MVLDB::CreateFrame(const MVFrameDescription& description, MVFrame*& frame)
{
    frame = nullptr;
    if (description.GetName().IsEmpty())
        return MVSuccess(0);
    Savepoint sp(m_db);
    Stmt ins(m_db, "INSERT INTO ldb_frames(name, n1, n2, n3) VALUES (?, ?, ?, ?)");
    ins.bind(1, description.GetName().str())
        .bind(2, (long long)description.GetNumber(0))
        .bind(3, (long long)description.GetNumber(1))
        .bind(4, (long long)description.GetNumber(2));
    if (!sp.ok() || !ins.run())
        return MVSuccess(0); // the name is taken
    long long id = sqlite3_last_insert_rowid(m_db);
    std::string create = "CREATE TABLE " + TableName(id) + "(k INTEGER PRIMARY KEY, v BLOB NOT NULL)";
    if (!Exec(m_db, create.c_str()))
        return MVSuccess(0);
    MVFrame* f = new MVFrame(this, id);
    if (!f)
        return MVSuccess(0);
    f->m_pColumns = new MVFrame::Columns;
    if (!sp.release()) {
        delete f;
        return MVSuccess(0);
    }
    m_pFrames->byId[id] = f;
    frame = f;
    return MVSuccess(1);
}

MVSuccess MVLDB::OpenFrame(const MVString& name, MVFrame*& frame, long mode)
{
    frame = nullptr;
    if (mode != 0)
        return MVSuccess(0);
    Stmt get(m_db, "SELECT id FROM ldb_frames WHERE name = ?");
    get.bind(1, name.str());
    if (get.step() != SQLITE_ROW)
        return MVSuccess(0);
    long long id = get.integer(0);
    auto it = m_pFrames->byId.find(id);
    if (it == m_pFrames->byId.end()) {
        MVFrame* f = new MVFrame(this, id);
        if (!f)
            return MVSuccess(0);
        f->m_pColumns = new MVFrame::Columns;
        it = m_pFrames->byId.emplace(id, f).first;
    }
    frame = it->second;
    return MVSuccess(1);
}

// The id of the frame of that name; the statement is finished before the caller
// goes on, since a table cannot be dropped while a statement reads the database.
static std::optional<long long> FindFrame(sqlite3* db, const MVString& name)
{
    Stmt get(db, "SELECT id FROM ldb_frames WHERE name = ?");
    get.bind(1, name.str());
    if (get.step() != SQLITE_ROW)
        return std::nullopt;
    return get.integer(0);
}

MVSuccess MVLDB::DeleteFrame(const MVString& name)
{
    std::optional<long long> found = FindFrame(m_db, name);
    if (!found)
        return MVSuccess(0);
    long long id = *found;
    Savepoint sp(m_db);
    Stmt delFrame(m_db, "DELETE FROM ldb_frames WHERE id = ?");
    Stmt delColumns(m_db, "DELETE FROM ldb_columns WHERE frame = ?");
    delFrame.bind(1, id);
    delColumns.bind(1, id);
    std::string drop = "DROP TABLE " + TableName(id);
    if (!sp.ok() || !delFrame.run() || !delColumns.run() || !Exec(m_db, drop.c_str()) || !sp.release())
        return MVSuccess(0);
    auto it = m_pFrames->byId.find(id);
    if (it != m_pFrames->byId.end()) {
        delete it->second;
        m_pFrames->byId.erase(it);
    }
    return MVSuccess(1);
}

MVSuccess MVLDB::RenameFrame(const MVString& from, const MVString& to)
{
    if (to.IsEmpty())
        return MVSuccess(0);
    Stmt s(m_db, "UPDATE ldb_frames SET name = ? WHERE name = ?");
    s.bind(1, to.str()).bind(2, from.str());
    return MVSuccess(s.run() && sqlite3_changes(m_db) == 1 ? 1 : 0); // fails on a name taken
}

MVSuccess MVLDB::ReplaceFrame(const MVString& from, const MVString& to)
{
    std::optional<long long> source = FindFrame(m_db, from);
    if (!source || to.IsEmpty())
        return MVSuccess(0);
    std::optional<long long> replaced = from == to ? std::nullopt : FindFrame(m_db, to);
    Savepoint sp(m_db);
    bool ok = sp.ok();
    if (ok && replaced) {
        Stmt delFrame(m_db, "DELETE FROM ldb_frames WHERE id = ?");
        Stmt delColumns(m_db, "DELETE FROM ldb_columns WHERE frame = ?");
        delFrame.bind(1, *replaced);
        delColumns.bind(1, *replaced);
        std::string drop = "DROP TABLE " + TableName(*replaced);
        ok = delFrame.run() && delColumns.run() && Exec(m_db, drop.c_str());
    }
    if (ok) {
        Stmt rename(m_db, "UPDATE ldb_frames SET name = ? WHERE id = ?");
        rename.bind(1, to.str()).bind(2, *source);
        ok = rename.run() && sqlite3_changes(m_db) == 1;
    }
    if (!ok || !sp.release())
        return MVSuccess(0);
    if (replaced) {
        auto it = m_pFrames->byId.find(*replaced);
        if (it != m_pFrames->byId.end()) {
            delete it->second;
            m_pFrames->byId.erase(it);
        }
    }
    return MVSuccess(1);
}

MVSuccess MVLDB::Atomically(const std::function<bool()>& change)
{
    // The frame and column objects there are now: those a change undone made go with it.
    std::map<long long, std::set<long long>> before;
    for (const auto& [id, frame] : m_pFrames->byId) {
        std::set<long long>& columns = before[id];
        for (const auto& [columnId, column] : frame->m_pColumns->byId)
            columns.insert(columnId);
    }
    const bool outermost = sqlite3_get_autocommit(m_db) != 0;
    if (!Exec(m_db, "SAVEPOINT ldb_change"))
        return MVSuccess(0);
    // A change whose transaction SQLite already rolled back (it may on running out of
    // memory) is not kept either.
    if (change() && !sqlite3_get_autocommit(m_db) && Exec(m_db, "RELEASE ldb_change"))
        return MVSuccess(1);
    // Undoing takes no new memory, so it works when the change ran out of it.
    if (!sqlite3_get_autocommit(m_db)) {
        if (outermost)
            Exec(m_db, "ROLLBACK");
        else
            Exec(m_db, "ROLLBACK TO ldb_change"), Exec(m_db, "RELEASE ldb_change");
    }
    for (auto it = m_pFrames->byId.begin(); it != m_pFrames->byId.end();) {
        auto known = before.find(it->first);
        if (known == before.end()) {
            delete it->second;
            it = m_pFrames->byId.erase(it);
            continue;
        }
        MVFrame::Columns* columns = it->second->m_pColumns;
        columns->Forget();
        for (auto c = columns->byId.begin(); c != columns->byId.end();) {
            if (known->second.count(c->first)) {
                ++c;
            } else {
                delete c->second;
                c = columns->byId.erase(c);
            }
        }
        ++it;
    }
    return MVSuccess(0);
}

MVBool MVLDB::HasFrame(const MVString& name)
{
    Stmt get(m_db, "SELECT 1 FROM ldb_frames WHERE name = ?");
    get.bind(1, name.str());
    return get.step() == SQLITE_ROW;
}

MVSuccess MVLDB::GetFrameNames(MVListMVString& names)
{
    names.RemoveAll();
    Stmt s(m_db, "SELECT name FROM ldb_frames ORDER BY id");
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        names.AddTail(MVString(s.text(0)));
    return MVSuccess(rc == SQLITE_DONE ? 1 : 0);
}
