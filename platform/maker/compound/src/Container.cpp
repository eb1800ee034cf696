// Containers over SQLite: one database file per container, storages and objects as
// rows. The first change after a commit opens a transaction, so that Commit and
// Discard are COMMIT and ROLLBACK; reads outside one lock nothing, so that another
// container on the same file can commit meanwhile. Every statement binds its values.
#include <compound/MVContainer.h>

#include <plinth/MVFileManager.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// An object's write stream: it remembers a write that failed, so that giving it back
// keeps the stored bytes rather than storing a part of them.
class ObjectWriteStream : public MVMemoryOutputStream {
public:
    using MVMemoryOutputStream::MVMemoryOutputStream;
    MVSuccess WriteNBytes(const void* from, unsigned long count) override
    {
        MVSuccess ok = MVMemoryOutputStream::WriteNBytes(from, count);
        if (!ok)
            m_failed = true;
        return ok;
    }
    bool Failed() const { return m_failed; }

private:
    bool m_failed = false;
};


const char* const kFormat = "LX4 container";
const char* const kVersion = "1";
// How long a connection waits for another process's lock before it reports busy.
constexpr int kBusyTimeoutMs = 10000;

// A prepared statement that finalizes itself.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) { m_ok = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) == SQLITE_OK; }
    // Finalizing a null statement does nothing, so a failed prepare needs no special case.
    ~Stmt() { sqlite3_finalize(m_stmt); }
    // A copy would finalize the same statement a second time.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return m_ok; }
    Stmt& bind(int i, long long v) { m_ok = m_ok && sqlite3_bind_int64(m_stmt, i, v) == SQLITE_OK; return *this; }
    Stmt& bind(int i, const std::string& v)
    {
        m_ok = m_ok && sqlite3_bind_text(m_stmt, i, v.data(), (int)v.size(), SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    // `inPlace`: the bytes stay as they are until the statement is done, so SQLite
    // need not copy them first (an object's data may be large).
    Stmt& bindBlob(int i, const void* p, unsigned long n, bool inPlace = false)
    {
        // A zero-length blob must still be a blob, not null.
        m_ok = m_ok && sqlite3_bind_blob64(m_stmt, i, p ? p : "", n, inPlace ? SQLITE_STATIC : SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return m_ok ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    bool run() { return step() == SQLITE_DONE; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = false;
};

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The unique keys are what make a create fail when the name is taken: no lookup is made
// beforehand. Storages and objects have separate names, so one of each may share a name in the
// same parent. The container itself is parent 0 and has no row in storages.
const char* const kSchema =
    "CREATE TABLE lx_container(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE storages(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,"
    " UNIQUE(parent, name));"
    "CREATE TABLE objects(storage INTEGER NOT NULL, name TEXT NOT NULL, data BLOB NOT NULL,"
    " PRIMARY KEY(storage, name));";

bool WriteSchema(sqlite3* db)
{
    if (!Exec(db, "BEGIN IMMEDIATE") || !Exec(db, kSchema))
        return Exec(db, "ROLLBACK"), false;
    Stmt put(db, "INSERT INTO lx_container(key, value) VALUES (?, ?), (?, ?)");
    put.bind(1, std::string("format")).bind(2, std::string(kFormat)).bind(3, std::string("version")).bind(4, std::string(kVersion));
    if (!put.run())
        return Exec(db, "ROLLBACK"), false;
    return Exec(db, "COMMIT");
}

// True when the database is a container of ours; reading a file that is not a
// database at all fails here too.
bool IsContainer(sqlite3* db)
{
    // SQLite reads the file only when a statement needs it, so opening may succeed on foreign
    // content. The failure then shows here, as a statement that cannot be prepared.
    Stmt get(db, "SELECT value FROM lx_container WHERE key = 'format'");
    if (get.step() != SQLITE_ROW)
        return false;
    const unsigned char* v = sqlite3_column_text(get.get(), 0);
    if (!v || std::string((const char*)v) != kFormat)
        return false;
    Stmt version(db, "SELECT value FROM lx_container WHERE key = 'version'");
    if (version.step() != SQLITE_ROW)
        return false;
    const unsigned char* n = sqlite3_column_text(version.get(), 0);
    return n && std::string((const char*)n) == kVersion;
}

} // namespace

struct MVContainerFile {
    sqlite3* db = nullptr;
    bool readOnly = false;
    // The page cache as it was before a large object widened it for the transaction
    // (see WriteInPieces); 0 while it is not widened.
    long long narrowCache = 0;
    // A commit running on its own thread (BeginCommit) and what it gave. The connection
    // is the thread's alone until it is joined: every entry point settles first.
    std::thread committer;
    bool committed = true;

    void Settle()
    {
        if (committer.joinable())
            committer.join();
    }
    ~MVContainerFile() { Settle(); }
};

namespace {

// The most a transaction's page cache is widened to, in KiB: an object larger than
// this has its pages written out before the commit, each time the cache is full.
constexpr long long kWidestCacheKiB = 256 * 1024;

long long PragmaValue(sqlite3* db, const char* sql)
{
    Stmt s(db, sql);
    return s.step() == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : 0;
}

// Replacing an object overwrites its pages, and the journal must hold every page's old
// bytes, synced, before any page is written: each time the cache fills and must write
// pages out during the transaction, the journal is synced again (twice). A cache that
// holds the whole change writes nothing before the commit, which syncs the journal
// once. The pages replaced are the larger of the old and the new object.
void WidenCache(MVContainerFile* f, unsigned long long oldBytes, unsigned long long newBytes)
{
    const long long needKiB = (long long)(std::max(oldBytes, newBytes) / 1024) + 4096;
    const long long current = PragmaValue(f->db, "PRAGMA cache_size");
    const long long pageSize = PragmaValue(f->db, "PRAGMA page_size");
    const long long currentKiB = current < 0 ? -current : current * pageSize / 1024;
    // A second large object in the same transaction needs room beside the first's.
    const long long wantKiB = std::min(f->narrowCache ? currentKiB + needKiB : needKiB, kWidestCacheKiB);
    if (wantKiB <= currentKiB)
        return;
    if (f->narrowCache == 0)
        f->narrowCache = current ? current : -2000;
    Exec(f->db, ("PRAGMA cache_size = " + std::to_string(-wantKiB)).c_str());
}

// Once the transaction has ended, the cache goes back to its size and gives the memory
// of the pages beyond it back.
void NarrowCache(MVContainerFile* f)
{
    if (f->narrowCache == 0 || !sqlite3_get_autocommit(f->db))
        return;
    Exec(f->db, ("PRAGMA cache_size = " + std::to_string(f->narrowCache)).c_str());
    f->narrowCache = 0;
    sqlite3_db_release_memory(f->db);
}

} // namespace

// The handles given out by one container or storage, which owns them. Opening the same name twice
// adds two separate handles, each to be released on its own.
struct MVContainer::Children {
    std::vector<MVContainer*> storages;
    std::vector<MVContainerObject*> objects;
};

// ---- MVContainer ------------------------------------------------------------

MVContainer::MVContainer(MVContainerFile* file, MVContainer* parent, long long id, const MVString& name)
    : MVBaseObject(1), m_pFile(file), m_pParent(parent), m_id(id), m_name(name), m_pChildren(new Children) {}

MVContainer::~MVContainer()
{
    m_pFile->Settle();
    for (MVContainerObject* o : m_pChildren->objects)
        delete o;
    for (MVContainer* s : m_pChildren->storages)
        delete s;
    delete m_pChildren;
}

MVContainer* MVContainer::Open(const MVFileDescriptor* file, long access, long flags, long create)
{
    if (!file)
        return nullptr;
    return Open(file->GetFullName().GetBuffer(), access, flags, create);
}

MVContainer* MVContainer::Open(const char* path, long access, long flags, long create)
{
    if (!path || !*path || (access != MV_CNT_READ && access != MV_CNT_READWRITE) || flags != 0)
        return nullptr;
    std::error_code ec;
    std::filesystem::path p(path);
    bool exists = std::filesystem::exists(p, ec);
    // A file of no bytes holds nothing to lose and is taken as missing.
    bool fresh = !exists || (std::filesystem::is_regular_file(p, ec) && std::filesystem::file_size(p, ec) == 0);
    if (fresh && (!create || access == MV_CNT_READ))
        return nullptr;
    if (exists && !std::filesystem::is_regular_file(p, ec))
        return nullptr;

    int openFlags = access == MV_CNT_READ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (fresh)
        openFlags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, openFlags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    // Another process (a second host on the same home) may hold the file for a moment.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // What an object held before it was replaced or removed is overwritten, not left in
    // the file's free pages: a query file's old result must not be readable from it.
    Exec(db, "PRAGMA secure_delete = ON");
    bool ok = fresh ? WriteSchema(db) : IsContainer(db);
    if (!ok) {
        sqlite3_close(db);
        return nullptr;
    }
    MVContainerFile* f = new MVContainerFile{db, access == MV_CNT_READ};
    MVContainer* c = new MVContainer(f, nullptr, 0, MVString());
    if (!c) {
        sqlite3_close(db);
        delete f;
        return nullptr;
    }
    return c;
}

MVBool MVContainer::IsReadOnly() const
{
    m_pFile->Settle();
    return m_pFile->readOnly;
}

// Every change runs inside the container's transaction, opened by the first change.
// The write lock is taken at once: a transaction that began as a reader cannot wait
// for another writer, it could only fail.
static bool Changing(sqlite3* db)
{
    return !sqlite3_get_autocommit(db) || Exec(db, "BEGIN IMMEDIATE");
}

// A storage handed out before a discard may no longer exist; nothing is made in it then.
static bool StorageExists(sqlite3* db, long long id)
{
    // The container itself has no row to look for.
    if (id == 0)
        return true;
    Stmt s(db, "SELECT 1 FROM storages WHERE id = ?");
    s.bind(1, id);
    return s.step() == SQLITE_ROW;
}

MVContainer* MVContainer::FindOrMakeStorage(const MVString& name, bool create)
{
    m_pFile->Settle();
    sqlite3* db = m_pFile->db;
    if (name.IsEmpty() || !StorageExists(db, m_id))
        return nullptr;
    long long id = 0;
    if (create) {
        if (m_pFile->readOnly || !Changing(db))
            return nullptr;
        Stmt ins(db, "INSERT INTO storages(parent, name) VALUES (?, ?)");
        ins.bind(1, m_id).bind(2, name.str());
        if (!ins.run())
            return nullptr; // the name is taken
        id = sqlite3_last_insert_rowid(db);
    } else {
        Stmt get(db, "SELECT id FROM storages WHERE parent = ? AND name = ?");
        get.bind(1, m_id).bind(2, name.str());
        if (get.step() != SQLITE_ROW)
            return nullptr;
        id = sqlite3_column_int64(get.get(), 0);
    }
    MVContainer* s = new MVContainer(m_pFile, this, id, name);
    if (s)
        m_pChildren->storages.push_back(s);
    return s;
}

MVContainer* MVContainer::CreateStorage(const MVString& name) { return FindOrMakeStorage(name, true); }
MVContainer* MVContainer::OpenStorage(const MVString& name) { return FindOrMakeStorage(name, false); }

MVBool MVContainer::HasStorage(const MVString& name) const
{
    m_pFile->Settle();
    Stmt get(m_pFile->db, "SELECT 1 FROM storages WHERE parent = ? AND name = ?");
    get.bind(1, m_id).bind(2, name.str());
    return get.step() == SQLITE_ROW;
}

MVSuccess MVContainer::ReleaseStorage(MVContainer* storage)
{
    m_pFile->Settle();
    auto& v = m_pChildren->storages;
    auto it = std::find(v.begin(), v.end(), storage);
    if (it == v.end())
        return MVSuccess(0);
    v.erase(it);
    delete storage;
    return MVSuccess(1);
}

MVContainerObject* MVContainer::FindOrMakeObject(const MVString& name, bool create)
{
    m_pFile->Settle();
    sqlite3* db = m_pFile->db;
    if (name.IsEmpty() || !StorageExists(db, m_id))
        return nullptr;
    if (create) {
        if (m_pFile->readOnly || !Changing(db))
            return nullptr;
        Stmt ins(db, "INSERT INTO objects(storage, name, data) VALUES (?, ?, ?)");
        ins.bind(1, m_id).bind(2, name.str()).bindBlob(3, nullptr, 0);
        if (!ins.run())
            return nullptr; // the name is taken
    } else if (!HasObject(name)) {
        return nullptr;
    }
    MVContainerObject* o = new MVContainerObject(this, name);
    if (o)
        m_pChildren->objects.push_back(o);
    return o;
}

MVContainerObject* MVContainer::CreateObject(const MVString& name) { return FindOrMakeObject(name, true); }
MVContainerObject* MVContainer::OpenObject(const MVString& name) { return FindOrMakeObject(name, false); }

MVBool MVContainer::HasObject(const MVString& name) const
{
    m_pFile->Settle();
    Stmt get(m_pFile->db, "SELECT 1 FROM objects WHERE storage = ? AND name = ?");
    get.bind(1, m_id).bind(2, name.str());
    return get.step() == SQLITE_ROW;
}

MVSuccess MVContainer::ReleaseObject(MVContainerObject* object)
{
    m_pFile->Settle();
    auto& v = m_pChildren->objects;
    auto it = std::find(v.begin(), v.end(), object);
    if (it == v.end())
        return MVSuccess(0);
    // A write stream still out is given back first, so that nothing written is lost.
    MVSuccess result(1);
    if (object->m_pStream)
        result = object->ReleaseStream(object->m_pStream);
    v.erase(it);
    delete object;
    return result;
}

// With no transaction open nothing is pending. A commit that fails (the file is busy
// or cannot be written) keeps the transaction, so a later commit may still succeed.
MVSuccess MVContainer::Commit()
{
    m_pFile->Settle();
    sqlite3* db = m_pFile->db;
    // A transaction SQLite rolled back itself has ended too.
    NarrowCache(m_pFile);
    if (sqlite3_get_autocommit(db))
        return MVSuccess(1);
    const bool ok = Exec(db, "COMMIT");
    NarrowCache(m_pFile);
    return MVSuccess(ok ? 1 : 0);
}

// The commit runs on the thread alone: no call of the host, no log, nothing shared but
// the container's own connection, which nobody else uses until the thread is joined.
MVSuccess MVContainer::BeginCommit()
{
    m_pFile->Settle();
    MVContainerFile* f = m_pFile;
    NarrowCache(f);
    // EndCommit tells of this commit: an earlier one's outcome, never asked for, is over.
    f->committed = true;
    if (sqlite3_get_autocommit(f->db))
        return MVSuccess(1);
    f->committed = false;
    try {
        f->committer = std::thread([f] {
            f->committed = Exec(f->db, "COMMIT");
            NarrowCache(f);
        });
    } catch (...) {
        // No thread to be had (none left, or no memory for one): the commit runs now,
        // and its outcome is told here alone.
        const bool ok = Exec(f->db, "COMMIT");
        NarrowCache(f);
        f->committed = true;
        return MVSuccess(ok ? 1 : 0);
    }
    return MVSuccess(1);
}

MVSuccess MVContainer::EndCommit()
{
    m_pFile->Settle();
    const bool ok = m_pFile->committed;
    m_pFile->committed = true;
    return MVSuccess(ok ? 1 : 0);
}

MVSuccess MVContainer::Discard()
{
    m_pFile->Settle();
    sqlite3* db = m_pFile->db;
    NarrowCache(m_pFile);
    if (sqlite3_get_autocommit(db))
        return MVSuccess(1);
    const bool ok = Exec(db, "ROLLBACK");
    NarrowCache(m_pFile);
    return MVSuccess(ok ? 1 : 0);
}

MVSuccess MVContainer::Close()
{
    m_pFile->Settle();
    if (m_pParent)
        return MVSuccess(0);
    MVContainerFile* f = m_pFile;
    // Streams still out are given back while the database is open.
    MVSuccess result(1);
    for (MVContainerObject* o : m_pChildren->objects)
        if (o->m_pStream && !o->ReleaseStream(o->m_pStream))
            result = MVSuccess(0);
    for (MVContainer* s : m_pChildren->storages) {
        std::vector<MVContainer*> pending{s};
        while (!pending.empty()) {
            MVContainer* c = pending.back();
            pending.pop_back();
            for (MVContainerObject* o : c->m_pChildren->objects)
                if (o->m_pStream && !o->ReleaseStream(o->m_pStream))
                    result = MVSuccess(0);
            pending.insert(pending.end(), c->m_pChildren->storages.begin(), c->m_pChildren->storages.end());
        }
    }
    if (!sqlite3_get_autocommit(f->db) && !Exec(f->db, "COMMIT")) {
        Exec(f->db, "ROLLBACK");
        result = MVSuccess(0);
    }
    delete this;
    if (sqlite3_close(f->db) != SQLITE_OK)
        result = MVSuccess(0);
    delete f;
    return result;
}

// ---- MVContainerObject ------------------------------------------------------

MVContainerObject::MVContainerObject(MVContainer* owner, const MVString& name)
    : MVBaseObject(1), m_pOwner(owner), m_name(name) {}

// The stream works on m_bytes, so it goes first, before the members are destroyed. Bytes written
// to it are not stored here; only ReleaseStream does that.
MVContainerObject::~MVContainerObject() { delete m_pStream; }

MVInputStream* MVContainerObject::GetReadStream()
{
    m_pOwner->m_pFile->Settle();
    if (m_pStream)
        return nullptr;
    sqlite3* db = m_pOwner->m_pFile->db;
    Stmt get(db, "SELECT data FROM objects WHERE storage = ? AND name = ?");
    get.bind(1, m_pOwner->m_id).bind(2, m_name.str());
    if (get.step() != SQLITE_ROW)
        return nullptr; // gone with a discard
    const void* p = sqlite3_column_blob(get.get(), 0);
    int n = sqlite3_column_bytes(get.get(), 0);
    if (!m_bytes.Fill(p, (unsigned long)n))
        return nullptr;
    MVMemoryInputStream* s = new MVMemoryInputStream(&m_bytes);
    if (!s)
        return nullptr;
    m_pStream = s;
    m_writing = false;
    return s;
}

MVOutputStream* MVContainerObject::GetWriteStream()
{
    m_pOwner->m_pFile->Settle();
    if (m_pStream || m_pOwner->m_pFile->readOnly)
        return nullptr;
    m_bytes.Clear();
    ObjectWriteStream* s = new ObjectWriteStream(&m_bytes);
    if (!s)
        return nullptr;
    m_pStream = s;
    m_writing = true;
    return s;
}

MVSuccess MVContainerObject::ReleaseStream(MVBaseObject* stream)
{
    m_pOwner->m_pFile->Settle();
    if (!stream || stream != m_pStream)
        return MVSuccess(0);
    bool ok = true;
    if (m_writing && static_cast<ObjectWriteStream*>(m_pStream)->Failed()) {
        ok = false;
    } else if (m_writing) {
        sqlite3* db = m_pOwner->m_pFile->db;
        ok = Changing(db);
        Stmt put(db, "UPDATE objects SET data = ? WHERE storage = ? AND name = ?");
        put.bindBlob(1, m_bytes.GetData(), m_bytes.GetSize(), true).bind(2, m_pOwner->m_id).bind(3, m_name.str());
        ok = ok && put.run() && sqlite3_changes(db) == 1;
    }
    delete m_pStream;
    m_pStream = nullptr;
    m_writing = false;
    m_bytes.Clear();
    return MVSuccess(ok ? 1 : 0);
}

unsigned long MVContainerObject::GetSize() const
{
    m_pOwner->m_pFile->Settle();
    Stmt get(m_pOwner->m_pFile->db, "SELECT length(data) FROM objects WHERE storage = ? AND name = ?");
    get.bind(1, m_pOwner->m_id).bind(2, m_name.str());
    if (get.step() != SQLITE_ROW)
        return 0;
    return (unsigned long)sqlite3_column_int64(get.get(), 0);
}

MVSuccess MVContainerObject::ReadBytes(unsigned long offset, void* into, unsigned long count)
{
    m_pOwner->m_pFile->Settle();
    if (m_pStream || (count && !into))
        return MVSuccess(0);
    sqlite3* db = m_pOwner->m_pFile->db;
    Stmt get(db, "SELECT rowid FROM objects WHERE storage = ? AND name = ?");
    get.bind(1, m_pOwner->m_id).bind(2, m_name.str());
    if (get.step() != SQLITE_ROW)
        return MVSuccess(0);
    sqlite3_blob* blob = nullptr;
    bool ok = sqlite3_blob_open(db, "main", "objects", "data", sqlite3_column_int64(get.get(), 0), 0, &blob) == SQLITE_OK;
    // A read outside the range fails rather than reading a part.
    ok = ok && (unsigned long long)offset + count <= (unsigned long long)sqlite3_blob_bytes(blob) &&
         (count == 0 || sqlite3_blob_read(blob, into, (int)count, (int)offset) == SQLITE_OK);
    sqlite3_blob_close(blob);
    return MVSuccess(ok ? 1 : 0);
}

MVSuccess MVContainerObject::WriteBytes(const void* from, unsigned long count)
{
    m_pOwner->m_pFile->Settle();
    if (m_pStream || m_pOwner->m_pFile->readOnly || (count && !from))
        return MVSuccess(0);
    sqlite3* db = m_pOwner->m_pFile->db;
    if (!Changing(db))
        return MVSuccess(0);
    Stmt put(db, "UPDATE objects SET data = ? WHERE storage = ? AND name = ?");
    put.bindBlob(1, from, count, true).bind(2, m_pOwner->m_id).bind(3, m_name.str());
    return MVSuccess(put.run() && sqlite3_changes(db) == 1 ? 1 : 0);
}

// The rowid of the object's row, by which a blob handle reaches its bytes.
static bool ObjectRow(sqlite3* db, long long storage, const MVString& name, sqlite3_int64& row)
{
    Stmt get(db, "SELECT rowid FROM objects WHERE storage = ? AND name = ?");
    get.bind(1, storage).bind(2, name.str());
    if (get.step() != SQLITE_ROW)
        return false;
    row = sqlite3_column_int64(get.get(), 0);
    return true;
}

MVSuccess MVContainerObject::ReadInPieces(const std::function<bool(const Reader& at)>& read)
{
    m_pOwner->m_pFile->Settle();
    if (m_pStream)
        return MVSuccess(0);
    sqlite3* db = m_pOwner->m_pFile->db;
    sqlite3_int64 row = 0;
    sqlite3_blob* blob = nullptr;
    if (!ObjectRow(db, m_pOwner->m_id, m_name, row) ||
        sqlite3_blob_open(db, "main", "objects", "data", row, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return MVSuccess(0);
    }
    const unsigned long long stored = (unsigned long long)sqlite3_blob_bytes(blob);
    const Reader at = [&](unsigned long offset, void* into, unsigned long count) {
        // A read outside the range fails rather than reading a part.
        if ((unsigned long long)offset + count > stored || (count && !into))
            return false;
        return count == 0 || sqlite3_blob_read(blob, into, (int)count, (int)offset) == SQLITE_OK;
    };
    const bool ok = read(at);
    sqlite3_blob_close(blob);
    return MVSuccess(ok ? 1 : 0);
}

namespace {

// Puts the bytes written into a blob of the size announced, in order.
class BlobStream : public MVOutputStream {
public:
    BlobStream(sqlite3_blob* blob, unsigned long size) : m_blob(blob), m_size(size) {}
    MVSuccess WriteNBytes(const void* from, unsigned long count) override
    {
        if (m_failed || count > m_size - m_written || (count && !from) ||
            (count && sqlite3_blob_write(m_blob, from, (int)count, (int)m_written) != SQLITE_OK)) {
            m_failed = true;
            return MVSuccess(0);
        }
        m_written += count;
        return MVSuccess(1);
    }
    bool Whole() const { return !m_failed && m_written == m_size; }

private:
    sqlite3_blob* m_blob;
    unsigned long m_size;
    unsigned long m_written = 0;
    bool m_failed = false;
};

} // namespace

namespace {

// The statements that end WriteInPieces' savepoint, prepared before it is opened: undoing
// must work when memory has run out, and preparing a statement takes memory.
struct PiecesEnd {
    explicit PiecesEnd(MVContainerFile* file)
        : f(file), release(file->db, "RELEASE object_pieces"), undo(file->db, "ROLLBACK TO object_pieces"),
          abandon(file->db, "ROLLBACK")
    {
    }
    bool ok() const { return release.ok() && undo.ok() && abandon.ok(); }
    bool Keep() { return release.run(); }
    // Undoes what WriteInPieces changed. When even that fails, the whole transaction is
    // rolled back: a part of the object must not be committed with the rest. SQLite may
    // also have rolled the transaction back itself (on an I/O error), which ends the
    // widened cache's time too.
    void Undo()
    {
        if (!sqlite3_get_autocommit(f->db) && !(undo.run() && release.run()))
            abandon.run();
        NarrowCache(f);
    }

    MVContainerFile* f;
    Stmt release, undo, abandon;
};

} // namespace

MVSuccess MVContainerObject::WriteInPieces(unsigned long size, const std::function<bool(MVOutputStream& into)>& write)
{
    m_pOwner->m_pFile->Settle();
    if (m_pStream || m_pOwner->m_pFile->readOnly || size > (unsigned long)INT32_MAX)
        return MVSuccess(0);
    sqlite3* db = m_pOwner->m_pFile->db;
    // A widening left from a transaction SQLite ended itself is not this one's.
    NarrowCache(m_pOwner->m_pFile);
    PiecesEnd end(m_pOwner->m_pFile);
    // The room is made first and filled afterwards, both inside a savepoint of the
    // container's transaction: a write that fails on the way leaves the stored bytes.
    if (!end.ok() || !Changing(db) || !Exec(db, "SAVEPOINT object_pieces"))
        return MVSuccess(0);
    WidenCache(m_pOwner->m_pFile, GetSize(), size);
    bool ok = false;
    {
        Stmt room(db, "UPDATE objects SET data = zeroblob(?) WHERE storage = ? AND name = ?");
        room.bind(1, (long long)size).bind(2, m_pOwner->m_id).bind(3, m_name.str());
        sqlite3_int64 row = 0;
        sqlite3_blob* blob = nullptr;
        ok = room.run() && sqlite3_changes(db) == 1 && ObjectRow(db, m_pOwner->m_id, m_name, row) &&
             sqlite3_blob_open(db, "main", "objects", "data", row, 1, &blob) == SQLITE_OK;
        if (ok) {
            BlobStream out(blob, size);
            try {
                ok = write(out) && out.Whole();
            } catch (...) {
                // The handle would keep the transaction from committing, and the
                // part written would be committed with the rest.
                sqlite3_blob_close(blob);
                end.Undo();
                throw;
            }
        }
        ok = sqlite3_blob_close(blob) == SQLITE_OK && ok;
    }
    if (ok && end.Keep())
        return MVSuccess(1);
    end.Undo();
    return MVSuccess(0);
}
