// The bound of a fetch's progress: each cube's source rows, cut at the maximum. SQLite counts
// them without grouping, sorting or comparing them (a whole table without reading its rows);
// they hold every row that comes. Where another connection can read the very snapshot the rows
// come from, the count runs there on a thread of its own while the rows are read; otherwise on
// the fetch's connection before any row.
#pragma once

#include "DataProviderSql.h"
#include "Sqlite.h"

#include <sqlite3.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

class FetchBound {
public:
    // `source` is the fetch's connection, inside the read transaction of the rows, whose first
    // read has been done; `file` its database. Throws SqlError when the count fails on it.
    FetchBound(const std::filesystem::path& file, Database& source, const std::vector<CubeSql>& cubes, long maxRows);
    // Stops a count still running, and joins it.
    ~FetchBound();
    FetchBound(const FetchBound&) = delete;
    FetchBound& operator=(const FetchBound&) = delete;

    // Whether the bound is known, without waiting.
    bool Ready();
    // The bound, once counted; throws SqlError when the count failed.
    long Get();
    // Whether the count runs beside the rows.
    bool Apart() const { return m_thread.joinable(); }

private:
    void Count(sqlite3* db);

    const std::vector<CubeSql> m_cubes; // a copy: the count may outlast the caller's
    long m_maxRows;
    std::unique_ptr<Database> m_own;        // the other connection, inside a read transaction
    std::unique_ptr<ReadTransaction> m_read; // of the other connection
    std::atomic<bool> m_stop{false}; // seen by the count's statements as they run
    std::mutex m_mutex;
    bool m_done = false;
    long m_bound = 0;
    std::exception_ptr m_thrown;
    std::thread m_thread;
};

} // namespace server
