// The local result database's file and image. The database is a file of its own in
// the temporary folder, so that a result of any size costs the process no more than
// its page cache: the operating system keeps the rest. An image comes in through a
// read-only file over the reader (a file system of ours with that one file), copied by
// SQLite's backup a page at a time; it goes out read from the database's file, which
// holds every committed page, a piece at a time.
#include "PrivateFile.h"

#include "Store.h"

#include <signal.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace cellar {

namespace {

// The pages kept in memory: enough for a writer's walk down one column of the largest
// result (a block of every 512 rows), which would go to the file for every block with
// fewer. Counted in pages of the database's size, so set once that size is known.
const char* const kCacheSize = "PRAGMA cache_size = -8192";
// The file is the connection's alone (no other may open it meanwhile), and what a crash
// loses is a temporary file: nothing is synced. The journal is kept between changes
// (cutting it back at every commit made small changes slow), but only so large.
const char* const kPrivate = "PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_mode = PERSIST;"
                             " PRAGMA journal_size_limit = 4194304; PRAGMA synchronous = OFF";
// The piece an image goes out in.
constexpr unsigned long kPiece = 256 * 1024;

// ---- Images read through a reader ---------------------------------------------------

const char* const kImageFiles = "lx4-ldb-image";

struct Image {
    unsigned long size;
    const MVLDB::Reader* read;
};

std::mutex& ImagesLock()
{
    static std::mutex lock;
    return lock;
}

// The images being opened, by the name of their file.
std::map<std::string, const Image*>& Images()
{
    static std::map<std::string, const Image*> images;
    return images;
}

struct ImageFile {
    sqlite3_file base;
    const Image* image;
};

const Image& ImageOf(sqlite3_file* file) { return *reinterpret_cast<ImageFile*>(file)->image; }

int ImageClose(sqlite3_file*) { return SQLITE_OK; }

int ImageRead(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset)
{
    const Image& image = ImageOf(file);
    if (amount < 0 || offset < 0)
        return SQLITE_IOERR_READ;
    const unsigned long long at = (unsigned long long)offset;
    const unsigned long have =
        at >= image.size ? 0 : (unsigned long)std::min<unsigned long long>((unsigned long long)amount, image.size - at);
    if (have && !(*image.read)((unsigned long)at, into, have))
        return SQLITE_IOERR_READ;
    if (have < (unsigned long)amount) {
        // As a file reads past its end: the rest is zeros.
        std::memset((char*)into + have, 0, (size_t)amount - have);
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int ImageWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int ImageTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int ImageSync(sqlite3_file*, int) { return SQLITE_OK; }

int ImageFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    *size = (sqlite3_int64)ImageOf(file).size;
    return SQLITE_OK;
}

// One reader, one process: there is nothing to lock.
int ImageLock(sqlite3_file*, int) { return SQLITE_OK; }
int ImageCheckReservedLock(sqlite3_file*, int* reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}
int ImageFileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int ImageSectorSize(sqlite3_file*) { return 0; }
int ImageCharacteristics(sqlite3_file*) { return SQLITE_IOCAP_IMMUTABLE; }

const sqlite3_io_methods kImageMethods = {
    1,         ImageClose,       ImageRead,           ImageWrite,     ImageTruncate,
    ImageSync, ImageFileSize,    ImageLock,           ImageLock,      ImageCheckReservedLock,
    ImageFileControl, ImageSectorSize, ImageCharacteristics,
    nullptr,   nullptr,          nullptr,             nullptr,        nullptr,
    nullptr,
};

sqlite3_vfs* Fallback(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int ImageOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    file->pMethods = nullptr;
    // Only the image itself: it has no journal, and nothing is ever written.
    if (!name || !(flags & SQLITE_OPEN_MAIN_DB) || !(flags & SQLITE_OPEN_READONLY))
        return SQLITE_CANTOPEN;
    std::lock_guard<std::mutex> hold(ImagesLock());
    auto it = Images().find(name);
    if (it == Images().end())
        return SQLITE_CANTOPEN;
    reinterpret_cast<ImageFile*>(file)->image = it->second;
    file->pMethods = &kImageMethods;
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

int ImageDelete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }

int ImageAccess(sqlite3_vfs*, const char*, int, int* result)
{
    *result = 0; // no journal beside an image
    return SQLITE_OK;
}

int ImageFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    sqlite3_snprintf(size, out, "%s", name);
    return SQLITE_OK;
}

sqlite3_vfs* ImageFiles()
{
    static sqlite3_vfs vfs;
    static std::once_flag registered;
    std::call_once(registered, [] {
        vfs.iVersion = 1;
        vfs.szOsFile = sizeof(ImageFile);
        vfs.mxPathname = 64;
        vfs.zName = kImageFiles;
        vfs.pAppData = sqlite3_vfs_find(nullptr);
        vfs.xOpen = ImageOpen;
        vfs.xDelete = ImageDelete;
        vfs.xAccess = ImageAccess;
        vfs.xFullPathname = ImageFullPathname;
        // No extension is loaded through it; time and randomness are the system's.
        vfs.xDlOpen = [](sqlite3_vfs* v, const char* n) { return Fallback(v)->xDlOpen(Fallback(v), n); };
        vfs.xDlError = [](sqlite3_vfs* v, int n, char* m) { Fallback(v)->xDlError(Fallback(v), n, m); };
        vfs.xDlSym = [](sqlite3_vfs* v, void* h, const char* s) { return Fallback(v)->xDlSym(Fallback(v), h, s); };
        vfs.xDlClose = [](sqlite3_vfs* v, void* h) { Fallback(v)->xDlClose(Fallback(v), h); };
        vfs.xRandomness = [](sqlite3_vfs* v, int n, char* out) { return Fallback(v)->xRandomness(Fallback(v), n, out); };
        vfs.xSleep = [](sqlite3_vfs* v, int us) { return Fallback(v)->xSleep(Fallback(v), us); };
        vfs.xCurrentTime = [](sqlite3_vfs* v, double* now) { return Fallback(v)->xCurrentTime(Fallback(v), now); };
        vfs.xGetLastError = [](sqlite3_vfs*, int, char*) { return 0; };
        if (vfs.pAppData && sqlite3_vfs_register(&vfs, 0) != SQLITE_OK)
            vfs.pAppData = nullptr;
    });
    return vfs.pAppData ? &vfs : nullptr;
}

// Without a temporary folder to write in, the database is a memory file, as large as
// its result; it may grow as far as memory lets it (a memory file's own default stops
// at 1 GiB, short of the largest result of long texts).
sqlite3* OpenMemoryFile()
{
    sqlite3* db = nullptr;
    sqlite3_int64 limit = (sqlite3_int64)1 << 40;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
        sqlite3_deserialize(db, "main", nullptr, 0, 0, SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) !=
            SQLITE_OK ||
        sqlite3_file_control(db, "main", SQLITE_FCNTL_SIZE_LIMIT, &limit) != SQLITE_OK || limit < ((sqlite3_int64)1 << 40)) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

const char* const kPrefix = "lx4-ldb-";

// The name a database's file is made under: the prefix, the pid of the process that
// made it, and mkstemp's six characters. What is not so named is nobody's of ours.
bool OursByName(const std::string& name, pid_t& pid)
{
    const size_t prefix = std::strlen(kPrefix);
    const size_t dash = name.find('-', prefix);
    if (name.compare(0, prefix, kPrefix) != 0 || dash == std::string::npos || dash == prefix || dash - prefix > 9 ||
        name.size() != dash + 7)
        return false;
    for (size_t i = prefix; i < dash; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    for (size_t i = dash + 1; i < name.size(); ++i)
        if (!std::isalnum((unsigned char)name[i]))
            return false;
    pid = (pid_t)std::stol(name.substr(prefix, dash - prefix));
    return true;
}

// A regular file of this user's, of one name only (a hard link is a name of
// something else too).
bool PlainFileOfOurs(const std::filesystem::path& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() && st.st_nlink == 1;
}

// Whether any process holds a lock on the file, as a database in use holds its own:
// a process of another pid namespace, or one whose pid was taken again, is seen so.
bool LockedByAnyone(const std::filesystem::path& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool locked = fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
    close(fd);
    return locked;
}

// A process that ended without closing its databases (killed, or crashed) left their
// files behind: the first database made in a folder removes those of processes that no
// longer run, each file with its journal (a journal alone is left).
void RemoveOrphans(const std::filesystem::path& folder)
{
    static std::mutex lock;
    static std::set<std::string> swept;
    std::lock_guard<std::mutex> hold(lock);
    if (!swept.insert(folder.string()).second)
        return;
    std::error_code ec;
    std::vector<std::filesystem::path> orphans;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        pid_t pid = 0;
        if (!OursByName(entry.path().filename().string(), pid) || pid == getpid() ||
            !PlainFileOfOurs(entry.path()) || kill(pid, 0) == 0 || errno != ESRCH || LockedByAnyone(entry.path()))
            continue;
        orphans.push_back(entry.path());
    }
    for (const std::filesystem::path& file : orphans) {
        const std::filesystem::path journal = file.string() + "-journal";
        if (PlainFileOfOurs(journal))
            std::filesystem::remove(journal, ec);
        std::filesystem::remove(file, ec);
    }
}

} // namespace

sqlite3* OpenPrivateFile()
{
    // Made owner-only under a name no one else has; an empty file is an empty database.
    std::error_code ec;
    // Absolute: SQLite takes a name that begins "file:" for a URI naming another file.
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (!ec)
        folder = std::filesystem::absolute(folder, ec);
    if (!ec)
        RemoveOrphans(folder);
    std::string path = (folder / (kPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
    const int fd = ec ? -1 : mkstemp(path.data());
    if (fd < 0)
        return OpenMemoryFile();
    close(fd);
    // The journal is made now, owner-only and new: made later by SQLite, under a name
    // anyone can foresee, it could be a link another user had put there meanwhile.
    const int journal = open((path + "-journal").c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (journal < 0) {
        unlink(path.c_str());
        return nullptr;
    }
    close(journal);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK || !Exec(db, kPrivate)) {
        sqlite3_close(db);
        unlink((path + "-journal").c_str());
        unlink(path.c_str());
        return nullptr;
    }
    return db;
}

bool BoundCache(sqlite3* db) { return Exec(db, kCacheSize); }

void ClosePrivateFile(sqlite3* db)
{
    if (!db)
        return;
    // A memory file has a name too ("x"), of no file of ours.
    sqlite3_vfs* vfs = nullptr;
    const char* name = sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) == SQLITE_OK && vfs &&
                               std::strcmp(vfs->zName, "memdb") != 0 ? sqlite3_db_filename(db, "main") : nullptr;
    std::string path = name ? name : "";
    // A forked child's copy closes on files that are its parent's.
    const std::string mine = kPrefix + std::to_string(getpid()) + "-";
    if (std::filesystem::path(path).filename().string().compare(0, mine.size(), mine) != 0)
        path.clear();
    sqlite3_close(db);
    if (!path.empty()) {
        unlink((path + "-journal").c_str());
        unlink(path.c_str());
    }
}

bool CopyImage(unsigned long size, const MVLDB::Reader& read, sqlite3* into)
{
    sqlite3_vfs* files = ImageFiles();
    if (!files)
        return false;
    static std::atomic<unsigned long long> opened{0};
    const std::string name = "image-" + std::to_string(++opened);
    const Image image{size, &read};
    {
        std::lock_guard<std::mutex> hold(ImagesLock());
        Images()[name] = &image;
    }
    sqlite3* from = nullptr;
    // Each page is read once: a few of them in memory will do (the default cache, counted
    // in small pages, would hold megabytes of large ones).
    bool ok = sqlite3_open_v2(name.c_str(), &from, SQLITE_OPEN_READONLY, kImageFiles) == SQLITE_OK &&
              Exec(from, "PRAGMA cache_size = 8");
    if (ok) {
        // SQLite checks the header against the real size here (a page count the image
        // claims beyond it is refused), and copies the pages as they are.
        sqlite3_backup* backup = sqlite3_backup_init(into, "main", from, "main");
        ok = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        ok = sqlite3_backup_finish(backup) == SQLITE_OK && ok;
    }
    sqlite3_close(from);
    {
        std::lock_guard<std::mutex> hold(ImagesLock());
        Images().erase(name);
    }
    return ok;
}

unsigned long ImageSize(sqlite3* db)
{
    if (!sqlite3_get_autocommit(db))
        return 0;
    Stmt pages(db, "PRAGMA page_count"), pageSize(db, "PRAGMA page_size");
    if (pages.step() != SQLITE_ROW || pageSize.step() != SQLITE_ROW)
        return 0;
    return (unsigned long)(pages.integer(0) * pageSize.integer(0));
}

bool WriteImage(sqlite3* db, MVOutputStream& out)
{
    // Outside a transaction the file holds the database as it was last committed.
    const unsigned long size = ImageSize(db);
    sqlite3_file* file = nullptr;
    bool ok = size > 0 && sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK &&
              file && file->pMethods;
    std::vector<unsigned char> piece;
    for (unsigned long at = 0; ok && at < size;) {
        const unsigned long n = std::min(kPiece, size - at);
        piece.resize(n);
        ok = file->pMethods->xRead(file, piece.data(), (int)n, (sqlite3_int64)at) == SQLITE_OK &&
             out.WriteNBytes(piece.data(), n);
        at += n;
    }
    return ok;
}

} // namespace cellar
