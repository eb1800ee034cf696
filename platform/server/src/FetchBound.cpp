// The bound of a fetch's progress, counted beside the rows where a second connection reads the
// rows' own snapshot.
#include "FetchBound.h"

#include <cstring>

namespace server {

namespace {

struct Prepared {
    sqlite3_stmt* stmt = nullptr;
    Prepared(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            throw SqlError(sqlite3_errmsg(db));
        }
    }
    ~Prepared() { sqlite3_finalize(stmt); }
};

bool InWal(sqlite3* db) {
    Prepared mode(db, "PRAGMA journal_mode");
    if (sqlite3_step(mode.stmt) != SQLITE_ROW)
        throw SqlError(sqlite3_errmsg(db));
    const unsigned char* text = sqlite3_column_text(mode.stmt, 0);
    return text && sqlite3_stricmp(reinterpret_cast<const char*>(text), "wal") == 0;
}

} // namespace

FetchBound::FetchBound(const std::filesystem::path& file, Database& source, const std::vector<CubeSql>& cubes,
                       long maxRows)
    : m_cubes(cubes), m_maxRows(maxRows) {
    // Without WAL no writer commits while the fetch's connection holds its snapshot open, so a
    // second connection that starts reading now reads that very snapshot. In WAL mode a writer
    // may have committed past it, and the count stays on the fetch's connection.
    {
        // The fetch's connection takes its snapshot now, if no statement has read yet.
        Prepared first(source.handle(), "PRAGMA schema_version");
        if (sqlite3_step(first.stmt) != SQLITE_ROW)
            throw SqlError(sqlite3_errmsg(source.handle()));
    }
    if (!InWal(source.handle())) {
        try {
            auto own = std::make_unique<Database>(file, Database::Mode::ReadOnly);
            // A writer waiting to commit keeps a new reader out (the fetch's connection already
            // reads): then the count is not worth waiting for.
            sqlite3_busy_timeout(own->handle(), 0);
            // A count reads each page once: a cache would only hold memory.
            own->exec("PRAGMA cache_size = 16");
            auto read = std::make_unique<ReadTransaction>(*own);
            Prepared first(own->handle(), "PRAGMA schema_version");
            if (sqlite3_step(first.stmt) == SQLITE_ROW) {
                m_read = std::move(read);
                m_own = std::move(own);
            }
        } catch (const SqlError&) {
        }
    }
    if (!m_own) {
        Count(source.handle());
        if (m_thrown)
            std::rethrow_exception(m_thrown);
        return;
    }
    // An interrupt reaches only a statement that runs (the next one clears it): the count's
    // statements also look at the stop as they run.
    sqlite3_progress_handler(
        m_own->handle(), 1000, [](void* stop) { return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0; },
        &m_stop);
    m_thread = std::thread([this] { Count(m_own->handle()); });
}

FetchBound::~FetchBound() {
    if (!m_thread.joinable())
        return;
    m_stop = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_done)
            sqlite3_interrupt(m_own->handle());
    }
    m_thread.join();
}

void FetchBound::Count(sqlite3* db) {
    long bound = 0;
    std::exception_ptr thrown;
    try {
        for (const CubeSql& s : m_cubes) {
            // A count of the source that SQLite cannot run apart from the cube's statement (a
            // condition naming a result by its alias) gives way to a count of the cube's rows.
            std::unique_ptr<Prepared> count;
            try {
                count = std::make_unique<Prepared>(db, "SELECT COUNT(*)" + s.source);
                BindParameters(count->stmt, std::vector<SqlParameter>(
                                                s.parameters.begin(), s.parameters.begin() + (long)s.sourceParameters));
            } catch (const SqlError&) {
                count = std::make_unique<Prepared>(db, "SELECT COUNT(*) FROM (" + s.sql + ")");
                BindParameters(count->stmt, s.parameters);
            }
            if (sqlite3_step(count->stmt) != SQLITE_ROW)
                throw SqlError(sqlite3_errmsg(db));
            long n = (long)sqlite3_column_int64(count->stmt, 0);
            if (s.atLeastOneRow && n < 1)
                n = 1;
            bound += m_maxRows > 0 && n > m_maxRows ? m_maxRows : n;
        }
    } catch (...) {
        thrown = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bound = bound;
    m_thrown = thrown;
    m_done = true;
}

bool FetchBound::Ready() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
}

long FetchBound::Get() {
    if (m_thread.joinable())
        m_thread.join();
    if (m_thrown)
        std::rethrow_exception(m_thrown);
    return m_bound;
}

} // namespace server
