// A cube's rows read on a thread of their own, handed over in batches that go round.
#include "RowReader.h"
#include "RowHashing.h"
#include "Sqlite.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace server {

bool ParseDate(const char* text, MVDBDate& date) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    int n = std::sscanf(text, "%4d-%2d-%2d%c", &y, &m, &d, &tail);
    if (n < 3 || (n == 4 && tail != ' ' && tail != 'T') || m < 1 || m > 12 || d < 1 || y < 1)
        return false;
    // A day the calendar does not have is no date: the frame would refuse it, and with
    // it the whole result.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > (m == 2 && !leap ? 28 : days[m - 1]))
        return false;
    date = MVDBDate{(short)y, (unsigned short)m, (unsigned short)d};
    return true;
}

namespace {

void PutText(RowBatch& into, FetchedCell& cell, const char* text, size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max() ||
        into.texts.size() > std::numeric_limits<std::uint32_t>::max() - size)
        throw SqlError("a text too long for the result");
    cell.kind = FetchedCell::kText;
    cell.text.offset = (std::uint32_t)into.texts.size();
    cell.text.size = (std::uint32_t)size;
    into.texts.append(text, size);
}

// The cell of the result row for the frame's column, straight from what SQLite holds: a stored
// number is never printed as text first. The value is read through sqlite3_column_value, one
// call of the statement per cell where the column routines take one for each of its type,
// number, text and size; its values are unprotected, which matters only when other threads
// share the connection, and while the reader runs the connection is its alone.
// Without `convert`, a value that SQLite would have to convert for the cell (a number or a blob
// read as text) is left, and false returned: a conversion may change the type SQLite gives for
// the value, which the exact comparison of a repeat still reads.
bool ReadCell(RowBatch& into, FetchedCell& cell, sqlite3_value* value, int kind, long type, bool convert) {
    cell.kind = FetchedCell::kNull;
    if (kind == SQLITE_NULL)
        return true;
    if (type == MVLDB_DOUBLE && (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT)) {
        cell.kind = FetchedCell::kNumber;
        cell.number = sqlite3_value_double(value);
        return true;
    }
    if (kind != SQLITE_TEXT && !convert)
        return false;
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    switch (type) {
    case MVLDB_DOUBLE: {
        char* end = nullptr;
        const double v = std::strtod(text ? text : "", &end);
        if (text && end != text && *end == '\0') {
            cell.kind = FetchedCell::kNumber;
            cell.number = v;
        }
        return true;
    }
    case MVLDB_DATE: {
        MVDBDate date{};
        if (text && ParseDate(text, date)) {
            cell.kind = FetchedCell::kDate;
            cell.date = date;
        }
        return true;
    }
    default:
        // A text ends at its first NUL, as the add-in's strings are read.
        if (!text)
            PutText(into, cell, "", 0);
        else
            PutText(into, cell, text, strnlen(text, (size_t)sqlite3_value_bytes(value)));
        return true;
    }
}

} // namespace

RowReader::RowReader(sqlite3* db, sqlite3_stmt* stmt, DistinctRows* distinct, std::vector<long> types, long limit,
                     ReaderLimits limits)
    : m_db(db), m_stmt(distinct ? distinct->statement() : stmt), m_distinct(distinct), m_types(std::move(types)),
      m_limit(limit), m_limits(limits) {
    if (m_limits.batches < 2)
        m_limits.batches = 2;
    if (m_limits.cellsPerBatch < 1)
        m_limits.cellsPerBatch = 1;
    for (size_t i = 1; i < m_limits.batches; ++i)
        m_free.push_back(std::make_unique<RowBatch>());
    // A reader stopped while SQLite is still stepping (a row that takes long to come, or never
    // does) is stopped there too: an interrupt reaches a statement that runs, the stop one that
    // has yet to start.
    sqlite3_progress_handler(m_db, kTicks, &RowReader::Progress, this);
    try {
        m_thread = std::thread([this] { Read(); });
    } catch (...) {
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        throw;
    }
}

RowReader::~RowReader() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        if (!m_done)
            sqlite3_interrupt(m_db);
    }
    m_freed.notify_all();
    m_thread.join();
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

int RowReader::Progress(void* self) {
    RowReader& r = *static_cast<RowReader*>(self);
    if (r.m_stop.load(std::memory_order_relaxed))
        return 1;
    // A step that takes long while the caller waits hands over the rows read before it, so that
    // they are written, shown and can be cancelled at without waiting for a row that may be slow
    // to come, or never come.
    if (r.m_inStep && r.m_waiting.load(std::memory_order_relaxed) && ++r.m_stepTicks == kTicksBeforeHandOver)
        r.HandOverRead();
    return 0;
}

void RowReader::HandOverRead() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_filling || !m_filling->rows || m_free.empty())
        return;
    m_ready.push_back(std::move(m_filling));
    m_filling = std::move(m_free.front());
    m_free.pop_front();
    m_filling->cells.clear();
    m_filling->texts.clear();
    m_filling->rows = 0;
    m_filled.notify_all();
}

void RowReader::Read() {
    int code = SQLITE_DONE;
    std::string error;
    std::exception_ptr thrown;
    try {
        ReadRows(code, error);
    } catch (...) {
        thrown = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The rows whole before the end come too: a row cut short by a failure does not.
        if (m_filling) {
            m_filling->cells.resize(m_filling->rows * m_types.size());
            if (m_filling->rows)
                m_ready.push_back(std::move(m_filling));
        }
        m_code = code;
        m_error = error;
        m_thrown = thrown;
        m_done = true;
    }
    m_filled.notify_all();
}

bool RowReader::HandOver() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_filling && m_filling->rows) {
        m_ready.push_back(std::move(m_filling));
        m_filled.notify_all();
    }
    m_freed.wait(lock, [this] { return m_stop.load(std::memory_order_relaxed) || !m_free.empty(); });
    if (m_stop.load(std::memory_order_relaxed))
        return false;
    if (!m_filling) {
        m_filling = std::move(m_free.front());
        m_free.pop_front();
    }
    m_filling->cells.clear();
    m_filling->texts.clear();
    m_filling->rows = 0;
    return true;
}

// Runs on the reader's thread, which alone touches the statement and the batch being filled.
void RowReader::ReadRows(int& code, std::string& error) {
    if (!HandOver())
        return;
    const int columns = (int)m_types.size();
    const size_t width = m_types.size();
    long read = 0;
    for (;;) {
        RowBatch* filling = m_filling.get();
        int rc;
        if (m_distinct) {
            // Each value read once, for the row's hash and for its cell; a repeat's cells are
            // dropped before the next row is read. While SQLite steps the batch holds whole rows
            // only, and may be handed over meanwhile; not while a repeat is compared.
            size_t texts = filling->texts.size();
            bool later = false;
            m_stepTicks = 0;
            m_inStep = true;
            auto hash = [&] {
                m_inStep = false;
                if (filling != m_filling.get()) {
                    filling = m_filling.get();
                    texts = filling->texts.size();
                }
                RowBatch& batch = *filling;
                later = false;
                std::uint64_t h = m_distinct->seed();
                for (int c = 0; c < columns; ++c) {
                    sqlite3_value* v = sqlite3_column_value(m_stmt, c);
                    const int kind = sqlite3_value_type(v);
                    h = hashing::HashValue(h, v, kind);
                    if (!ReadCell(batch, batch.cells.emplace_back(), v, kind, m_types[(size_t)c], false))
                        later = true;
                }
                return hashing::Finish(h);
            };
            rc = m_distinct->Step(hash, [&] {
                filling->cells.resize(filling->rows * width);
                filling->texts.resize(texts);
                m_stepTicks = 0;
                m_inStep = true;
            });
            m_inStep = false;
            filling = m_filling.get();
            RowBatch& batch = *filling;
            // The values left wait until the row is known to be kept.
            if (rc == SQLITE_ROW && later)
                for (int c = 0; c < columns; ++c) {
                    FetchedCell& cell = batch.cells[batch.rows * width + (size_t)c];
                    sqlite3_value* v = sqlite3_column_value(m_stmt, c);
                    const int kind = sqlite3_value_type(v);
                    if (cell.kind == FetchedCell::kNull && kind != SQLITE_NULL)
                        ReadCell(batch, cell, v, kind, m_types[(size_t)c], true);
                }
        } else {
            // The batch holds whole rows only while SQLite steps: it may be handed over meanwhile.
            m_stepTicks = 0;
            m_inStep = true;
            rc = sqlite3_step(m_stmt);
            m_inStep = false;
            filling = m_filling.get();
            RowBatch& batch = *filling;
            if (rc == SQLITE_ROW && !(m_limit > 0 && read == m_limit))
                for (int c = 0; c < columns; ++c) {
                    sqlite3_value* v = sqlite3_column_value(m_stmt, c);
                    ReadCell(batch, batch.cells.emplace_back(), v, sqlite3_value_type(v), m_types[(size_t)c], true);
                }
        }
        RowBatch& batch = *filling;
        if (rc != SQLITE_ROW || (m_limit > 0 && read == m_limit)) {
            batch.cells.resize(batch.rows * width);
            code = rc;
            if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != DistinctRows::kOverBudget)
                error = sqlite3_errmsg(m_db);
            return;
        }
        ++batch.rows;
        ++read;
        if (batch.cells.size() + width > m_limits.cellsPerBatch || batch.texts.size() >= m_limits.textBytesPerBatch) {
            if (!HandOver())
                return;
        } else if (m_stop.load(std::memory_order_relaxed)) {
            return;
        }
    }
}

const RowBatch* RowReader::Next() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_held) {
        m_free.push_back(std::move(m_held));
        m_freed.notify_all();
    }
    m_waiting = true;
    m_filled.wait(lock, [this] { return m_done || !m_ready.empty(); });
    m_waiting = false;
    if (!m_ready.empty()) {
        m_held = std::move(m_ready.front());
        m_ready.pop_front();
        return m_held.get();
    }
    if (m_thrown)
        std::rethrow_exception(m_thrown);
    return nullptr;
}

} // namespace server
