// A cube's rows read from the source on a thread of their own while the caller writes the rows
// already read into the result frame: stepping SQLite and putting cells then take turns no more.
// The reader owns the source connection while it runs (no other thread touches it until the
// reader is joined); the caller alone touches the result database. The rows travel in a few
// batches that go round, so that what is read ahead stays bounded however many rows come.
#pragma once

#include "DistinctRows.h"

#include <cellar/MVLDB.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace server {

// "YYYY-MM-DD", possibly followed by a time, as the universes store dates.
bool ParseDate(const char* text, MVDBDate& date);

// A cell as the result frame takes it: the value of the source converted for its column as
// SQLite gives it (a number of a text column as SQLite prints it, a text of a number column
// read as a number when it is one whole, a date read from its text), or null.
struct FetchedCell {
    enum Kind : std::uint8_t { kNull, kNumber, kDate, kText };
    Kind kind;
    union {
        double number;
        MVDBDate date;
        struct {
            std::uint32_t offset, size; // in the batch's texts
        } text;
    };
};

// Rows, each of the cube's columns in order.
struct RowBatch {
    std::vector<FetchedCell> cells;
    std::string texts;
    size_t rows = 0;
    const char* Text(const FetchedCell& c) const { return texts.data() + c.text.offset; }
};

// How many rows a batch holds at most, and how many batches go round (the reader fills at most
// all but the one the caller holds).
struct ReaderLimits {
    size_t cellsPerBatch = 4096;
    size_t textBytesPerBatch = 1 << 16;
    size_t batches = 4;
};

class RowReader {
public:
    // Steps stmt, or the distinct rows when `distinct` is given (their statement is stepped
    // then), from where it stands; each column is converted for its type (MVLDB_DOUBLE,
    // MVLDB_DATE or MVLDB_TEXT). At most `limit` rows are read when limit > 0: a row beyond them
    // only shows that there are more. The reader starts at once.
    RowReader(sqlite3* db, sqlite3_stmt* stmt, DistinctRows* distinct, std::vector<long> types, long limit,
              ReaderLimits limits = {});
    // Stops the reader however far it is, and joins it.
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // The next rows read, held until the next call; null once every row has come. Then Code
    // gives what the last step gave: SQLITE_DONE, SQLITE_ROW when a row beyond the limit came,
    // DistinctRows::kOverBudget, or SQLite's error (Error gives its message). Throws what the
    // reader threw (SqlError when a value cannot be read), after every row read before it.
    const RowBatch* Next();
    int Code() const { return m_code; }
    const std::string& Error() const { return m_error; }

private:
    void Read();
    void ReadRows(int& code, std::string& error);
    // Hands the batch being filled over; false when the reader must stop.
    bool HandOver();
    // Hands the rows read over if there is room, without waiting; from within a step.
    void HandOverRead();
    static int Progress(void* self);
    // The progress handler runs every kTicks instructions of SQLite; a step that runs for
    // kTicksBeforeHandOver of those while the caller waits hands the rows read before it over.
    static constexpr int kTicks = 1000, kTicksBeforeHandOver = 100;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    DistinctRows* m_distinct;
    std::vector<long> m_types;
    long m_limit;
    ReaderLimits m_limits;

    std::mutex m_mutex;
    std::condition_variable m_filled, m_freed;
    std::deque<std::unique_ptr<RowBatch>> m_ready, m_free;
    std::unique_ptr<RowBatch> m_filling; // the reader's own
    std::unique_ptr<RowBatch> m_held;    // the caller's own
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_waiting{false}; // the caller waits for rows
    bool m_inStep = false;               // the reader's own: SQLite steps while the batch holds whole rows only
    int m_stepTicks = 0;
    bool m_done = false;
    int m_code = SQLITE_DONE;
    std::string m_error;
    std::exception_ptr m_thrown;
    std::thread m_thread;
};

} // namespace server
