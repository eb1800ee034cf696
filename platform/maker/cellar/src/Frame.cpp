// Frames and their columns: the catalogue rows behind them, bulk appends in one
// savepoint, and typed reads of a column's cells (read a column at a time).
#include "Store.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

using namespace cellar;

// ---- MVFrame ------------------------------------------------------------------

MVFrame::~MVFrame()
{
    // The frame owns its column objects, so pointers handed out by GetColumn and AddColumn die
    // with it. The null test matters because MVLDB sets m_pColumns after constructing the frame.
    if (m_pColumns) {
        for (auto& [id, column] : m_pColumns->byId)
            delete column;
        delete m_pColumns;
    }
}

MVString MVFrame::GetName() const
{
    // Read from the catalogue on each call, so a rename through MVLDB shows at once. A frame whose
    // row is gone gives an empty name.
    Stmt s(m_pLDB->m_db, "SELECT name FROM ldb_frames WHERE id = ?");
    s.bind(1, m_id);
    return s.step() == SQLITE_ROW ? MVString(s.text(0)) : MVString();
}

template <class Cache>
static const std::vector<ColumnInfo>& Catalogue(Cache& cache, sqlite3* db, long long frameId)
{
    // The list is read once and kept until Forget is called, which is why the methods here that
    // change columns call it. The returned reference points into the cache and must not be held
    // across such a change.
    if (!cache.columns)
        cache.columns = ColumnsOf(db, frameId);
    return *cache.columns;
}

long MVFrame::GetColumnCount() const { return (long)Catalogue(*m_pColumns, m_pLDB->m_db, m_id).size(); }

unsigned long MVFrame::GetRowCount() const
{
    // Kept in the same cache as the column list and shared with CachedBlock, so a writer that
    // changes the count without calling Forget would leave reads bounded by the old one.
    if (!m_pColumns->rowCount)
        m_pColumns->rowCount = RowCountOf(m_pLDB->m_db, m_id);
    return *m_pColumns->rowCount;
}

namespace cellar {

// A table name cannot be a bound parameter, so the four statements are built for one frame's
// table, whose name comes from the numeric id. A block's number and its column are packed together
// into the key k.
Blocks::Blocks(sqlite3* db, long long frameId)
    : m_get(db, "SELECT v FROM " + TableName(frameId) + " WHERE k = ?"),
      m_put(db, "INSERT INTO " + TableName(frameId) + "(k, v) VALUES (?, ?)"),
      m_replace(db, "UPDATE " + TableName(frameId) + " SET v = ? WHERE k = ?"),
      m_remove(db, "DELETE FROM " + TableName(frameId) + " WHERE k = ?")
{
}

// A block that was never written is not an error: the result is true with present false, and
// callers take its rows as nulls. False means that the read failed or the bytes did not load.
bool Blocks::Get(unsigned long block, long long columnId, Block& into, bool& present)
{
    m_get.reset();
    m_get.bind(1, BlockKey(block, columnId));
    int rc = m_get.step();
    present = rc == SQLITE_ROW;
    // The blob pointer is valid only until the statement is stepped or reset, so Load has to run
    // before the reset below.
    bool ok = rc == SQLITE_DONE ||
              (present && into.Load(sqlite3_column_blob(m_get.get(), 0), (size_t)sqlite3_column_bytes(m_get.get(), 0)));
    m_get.reset();
    return ok;
}

// A new block is inserted, one already stored is updated: either statement changes one
// row, so SQLite keeps no statement journal for it (a replacing insert would, and
// write it to a temporary file for every block).
bool Blocks::Put(unsigned long block, long long columnId, const BlockWriter& cells)
{
    // SQLITE_STATIC makes SQLite use m_bytes in place, without a copy, so the buffer must stay
    // unchanged until the step is done. The update further down binds the same bytes again.
    cells.Encode(m_bytes);
    const long long key = BlockKey(block, columnId);
    m_put.reset();
    m_put.bind(1, key);
    int rc = m_put.ok() && sqlite3_bind_blob64(m_put.get(), 2, m_bytes.data(), m_bytes.size(), SQLITE_STATIC) == SQLITE_OK
                 ? m_put.step()
                 : SQLITE_ERROR;
    m_put.reset();
    if (rc == SQLITE_DONE)
        return true;
    // This code arrives only because Harden turns on extended result codes for the connection.
    // With plain codes a block already stored would look like any other constraint failure and
    // never reach the update.
    if (rc != SQLITE_CONSTRAINT_PRIMARYKEY)
        return false;
    m_replace.reset();
    // The parameters are in the opposite order from the insert: here the bytes are 1 and the key
    // is 2.
    m_replace.bind(2, key);
    rc = m_replace.ok() && sqlite3_bind_blob64(m_replace.get(), 1, m_bytes.data(), m_bytes.size(), SQLITE_STATIC) == SQLITE_OK
             ? m_replace.step()
             : SQLITE_ERROR;
    m_replace.reset();
    // An update that matches no row also ends in SQLITE_DONE, so the change count is what proves
    // the block was stored.
    return rc == SQLITE_DONE && sqlite3_changes(sqlite3_db_handle(m_replace.get())) == 1;
}

bool Blocks::Remove(unsigned long block, long long columnId)
{
    // Once removed, the block is reported by Get as not present, so its rows read as nulls; the
    // frame's row count is not touched.
    m_remove.reset();
    m_remove.bind(1, BlockKey(block, columnId));
    bool ok = m_remove.run();
    m_remove.reset();
    return ok;
}

unsigned long RowCountOf(sqlite3* db, long long frameId)
{
    // Asks the database and not the cache, so rows added inside an open savepoint are counted. A
    // missing frame and a failed read both give 0, the same as an empty frame.
    Stmt s(db, "SELECT rows FROM ldb_frames WHERE id = ?");
    s.bind(1, frameId);
    return s.step() == SQLITE_ROW ? (unsigned long)s.integer(0) : 0;
}

bool SetRowCount(sqlite3* db, long long frameId, unsigned long rows)
{
    // Reads are bounded by this count, so blocks written beyond it stay out of reach until it is
    // raised. Writers set it after their blocks, within the same savepoint.
    Stmt s(db, "UPDATE ldb_frames SET rows = ? WHERE id = ?");
    s.bind(1, (long long)rows).bind(2, frameId);
    return s.run();
}

bool Resume(Blocks& blocks, unsigned long rows, long long columnId, long columnType, BlockWriter& into)
{
    into.Clear();
    // Prepares a writer to go on where the column ends. If a block held 100 rows, a frame of 250
    // would give held = 50, and the first 50 cells of block 2 would be put back into the writer.
    // With 200 rows held is 0 and the writer starts empty.
    const unsigned long held = rows % kBlockRows;
    if (held == 0)
        return true;
    Block last;
    bool present = false;
    if (!blocks.Get(rows / kBlockRows, columnId, last, present))
        return false;
    // An absent block still has to contribute its nulls: the writer's cell count must equal held,
    // or the rows that follow would land in the wrong cells. A stored value the writer refuses
    // fails the call, so it is not lost silently.
    for (unsigned long i = 0; i < held; ++i)
        if (!present)
            into.Null();
        else if (!into.Put(last.Value(i, columnType)))
            return false;
    return true;
}

} // namespace cellar

template <class Columns>
static MVFrameColumn* Handle(Columns& columns, MVFrame* frame, long long id,
                             MVFrameColumn* (*make)(MVFrame*, long long))
{
    // There is one object per column id, so repeated look-ups return the same pointer and the
    // destructor deletes it once.
    auto it = columns.byId.find(id);
    if (it != columns.byId.end())
        return it->second;
    MVFrameColumn* c = make(frame, id);
    if (c)
        columns.byId[id] = c;
    return c;
}

MVFrameColumn* MVFrame::GetColumn(long index)
{
    const std::vector<ColumnInfo>& cols = Catalogue(*m_pColumns, m_pLDB->m_db, m_id);
    // The negative test comes first because the cast would turn -1 into a huge index.
    if (index < 0 || (size_t)index >= cols.size())
        return nullptr;
    return Handle(*m_pColumns, this, cols[(size_t)index].id,
                  [](MVFrame* f, long long id) { return new MVFrameColumn(f, id); });
}

MVFrameColumn* MVFrame::GetColumn(const MVString& name)
{
    // The catalogue's UNIQUE(frame, name) leaves at most one match, so the first one found is the
    // answer.
    for (const ColumnInfo& c : Catalogue(*m_pColumns, m_pLDB->m_db, m_id))
        if (c.name == name.str())
            return Handle(*m_pColumns, this, c.id, [](MVFrame* f, long long id) { return new MVFrameColumn(f, id); });
    return nullptr;
}

long long cellar::NewColumnId(sqlite3* db)
{
    // Ids are shared by all frames. Normally the next one is the highest plus 1, and 1 for an
    // empty table. Once the highest has reached the limit, a gap is reused: with a limit of 5 and
    // ids 1, 2 and 5, id 2 is the lowest without a successor, which gives 3.
    Stmt next(db, "SELECT CASE WHEN coalesce(max(id), 0) < ?1 THEN coalesce(max(id), 0) + 1 ELSE"
                  " (SELECT min(c.id) + 1 FROM ldb_columns c WHERE c.id < ?1 AND NOT EXISTS"
                  " (SELECT 1 FROM ldb_columns d WHERE d.id = c.id + 1)) END FROM ldb_columns");
    next.bind(1, kMaxColumnId);
    // With the limit reached and no gap left the subquery yields NULL; 0 is returned for that, as
    // for a failed read, and AddColumn takes it as a refusal.
    if (next.step() != SQLITE_ROW || sqlite3_column_type(next.get(), 0) == SQLITE_NULL)
        return 0;
    const long long id = next.integer(0);
    // The id becomes part of a block key, so one outside 1 to kMaxColumnId is refused here, even
    // if the catalogue's own ids led to it.
    return id >= 1 && id <= kMaxColumnId ? id : 0;
}

MVFrameColumn* MVFrame::AddColumn(const MVString& name, long type)
{
    sqlite3* db = m_pLDB->m_db;
    if (name.IsEmpty())
        return nullptr;
    // One statement makes the column, so it needs no savepoint of its own: inside a
    // change, each savepoint copies the catalogue's pages it touches into a temporary
    // file (a result of many columns would copy them once per column).
    const long long id = NewColumnId(db);
    if (id == 0)
        return nullptr;
    // The position is one past the frame's highest; with no columns yet, -1 + 1 gives 0. The frame
    // id is bound twice because each plain question mark is a parameter of its own.
    Stmt ins(db, "INSERT INTO ldb_columns(id, frame, pos, name, type, formula) VALUES"
                 " (?, ?, (SELECT coalesce(max(pos), -1) + 1 FROM ldb_columns WHERE frame = ?), ?, ?, '')");
    ins.bind(1, id).bind(2, m_id).bind(3, m_id).bind(4, name.str()).bind(5, (long long)type);
    if (!ins.run())
        return nullptr; // the name is taken
    // A column with no block yet holds nulls in every row.
    m_pColumns->Forget();
    return Handle(*m_pColumns, this, id, [](MVFrame* f, long long cid) { return new MVFrameColumn(f, cid); });
}

// Each call opens a savepoint and rewrites the last, partly filled block of each column, so many
// rows are far cheaper passed to AppendRows together.
MVSuccess MVFrame::AppendRow(const MVLDBRow& row) { return AppendRows(std::vector<MVLDBRow>{row}); }

MVSuccess MVFrame::AppendRows(const std::vector<MVLDBRow>& rows)
{
    sqlite3* db = m_pLDB->m_db;
    std::vector<ColumnInfo> cols = ColumnsOf(db, m_id);
    // Without columns there is nowhere to keep a row, so only an empty list succeeds.
    if (cols.empty())
        return MVSuccess(rows.empty() ? 1 : 0);
    if (rows.empty())
        return MVSuccess(1);
    // All widths are checked before anything is written, which also keeps row[c] below in range.
    for (const MVLDBRow& row : rows)
        if (row.size() != cols.size())
            return MVSuccess(0);
    // Declared before the statements so that it is destroyed after them. The early returns below
    // leave it unreleased, and what was written so far is undone.
    Savepoint sp(db);
    Blocks blocks(db, m_id);
    if (!sp.ok() || !blocks.ok())
        return MVSuccess(0);
    m_pColumns->Forget();
    const unsigned long first = RowCountOf(db, m_id);
    // The sum is made in 64 bits since unsigned long may have 32. SoundBlocks refuses an image
    // with a larger row count, so such a frame could not be opened again.
    if ((unsigned long long)first + rows.size() > 0xffffffffULL)
        return MVSuccess(0);
    // Column by column: each block of a column is made whole before it is written.
    for (size_t c = 0; c < cols.size(); ++c) {
        BlockWriter cells(cols[c].type);
        if (!Resume(blocks, first, cols[c].id, cols[c].type, cells))
            return MVSuccess(0);
        // If a block held 100 rows, appending 70 to 250 would resume block 2 with 50 cells, write
        // it after 50 more, and leave 20 cells for block 3.
        unsigned long block = first / kBlockRows;
        for (const MVLDBRow& row : rows) {
            // One value the column cannot take fails the whole append, whereas SetDataType turns
            // such a value into null.
            if (!cells.Put(row[c]))
                return MVSuccess(0);
            if (cells.Count() == kBlockRows) {
                if (!blocks.Put(block++, cols[c].id, cells))
                    return MVSuccess(0);
                cells.Clear();
            }
        }
        // The count is zero when the rows ended exactly on a block boundary. An empty block must
        // not be stored then: it would start beyond the last row, which SoundBlocks rejects.
        if (cells.Count() && !blocks.Put(block, cols[c].id, cells))
            return MVSuccess(0);
    }
    if (!SetRowCount(db, m_id, first + (unsigned long)rows.size()))
        return MVSuccess(0);
    return MVSuccess(sp.release() ? 1 : 0);
}

MVSuccess MVFrame::RemoveAllRows()
{
    m_pColumns->Forget();
    sqlite3* db = m_pLDB->m_db;
    Savepoint sp(db);
    std::string sql = "DELETE FROM " + TableName(m_id);
    // The chain stops at the first failure and leaves the savepoint unreleased, so blocks and row
    // count change together or not at all. The columns themselves stay in the catalogue.
    bool ok = sp.ok() && Exec(db, sql.c_str()) && SetRowCount(db, m_id, 0) && sp.release();
    return MVSuccess(ok ? 1 : 0);
}

// ---- MVFrameRows --------------------------------------------------------------

struct MVFrameRows::State {
    // Must outlive this object, whose destructor still uses it.
    MVFrame* frame;
    sqlite3* db;
    // Taken once at construction: cells are expected in this order, and a column added later is
    // not seen.
    std::vector<ColumnInfo> columns;
    // Runs parallel to columns, one open block for each.
    std::vector<BlockWriter> cells;
    std::unique_ptr<Savepoint> change; // undone unless Finish succeeds
    std::unique_ptr<Blocks> blocks;
    unsigned long rows = 0;  // in the frame, with those held
    size_t next = 0;         // the column of the next cell
    // Never cleared once set, so a caller may put many cells and look at the result of Finish
    // alone.
    bool failed = false;

    bool Put(bool ok)
    {
        // After an earlier failure even a good cell counts as failed, and the position moves on
        // for accepted cells only.
        ok = ok && !failed;
        if (ok)
            ++next;
        failed = !ok;
        return ok;
    }
    bool Write(const BlockWriter& block, size_t c)
    {
        // The row just ended is already in rows, hence the minus 1. With 100 rows to a block, row
        // count 100 gives 99 / 100 = block 0, where a plain division would give block 1.
        return blocks->Put((rows - 1) / kBlockRows, columns[c].id, block);
    }
};

MVFrameRows::MVFrameRows(MVFrame* frame) : m_pState(new State{frame, frame->m_pLDB->m_db, {}, {}, {}, {}})
{
    State& s = *m_pState;
    s.columns = ColumnsOf(s.db, frame->m_id);
    s.change = std::make_unique<Savepoint>(s.db);
    s.blocks = std::make_unique<Blocks>(s.db, frame->m_id);
    s.rows = RowCountOf(s.db, frame->m_id);
    frame->m_pColumns->Forget();
    // The constructor cannot return an error, so a failure is kept here and reported by the first
    // Put, EndRow or Finish.
    s.failed = !s.change->ok() || !s.blocks->ok();
    // A last block partly filled is made whole again with the rows that come.
    for (const ColumnInfo& c : s.columns) {
        // Added even after a failure, so that cells and columns keep the same length.
        s.cells.emplace_back(c.type);
        if (!s.failed && !Resume(*s.blocks, s.rows, c.id, c.type, s.cells.back()))
            s.failed = true;
    }
}

MVFrameRows::~MVFrameRows()
{
    // The statements go before the savepoint is undone.
    m_pState->blocks.reset();
    // Undoes the rows unless Finish released the savepoint. The cache is dropped afterwards, since
    // reads made in the meantime may have kept rows that are now gone.
    m_pState->change.reset();
    m_pState->frame->m_pColumns->Forget();
    delete m_pState;
}

bool MVFrameRows::PutNull()
{
    State& s = *m_pState;
    // Null has no result to pass on, so the state is tested beforehand. A cell beyond the last
    // column fails the whole change.
    if (s.failed || s.next >= s.cells.size())
        return s.Put(false);
    s.cells[s.next].Null();
    return s.Put(true);
}

bool MVFrameRows::PutNumber(double value)
{
    State& s = *m_pState;
    // The bound is tested before the index is used, so one cell too many becomes a failure and not
    // an access past the end. PutText and PutDate work the same way.
    return s.Put(s.next < s.cells.size() && s.cells[s.next].PutNumber(value));
}

bool MVFrameRows::PutText(const char* text, size_t size)
{
    State& s = *m_pState;
    return s.Put(s.next < s.cells.size() && s.cells[s.next].PutText(text, size));
}

bool MVFrameRows::PutDate(const MVDBDate& value)
{
    State& s = *m_pState;
    return s.Put(s.next < s.cells.size() && s.cells[s.next].PutDate(value));
}

bool MVFrameRows::EndRow()
{
    State& s = *m_pState;
    // A row must have exactly one cell for each column. The comma expression records the failure
    // and returns false in one step.
    if (s.failed || s.cells.empty() || s.next != s.cells.size() || s.rows == 0xffffffffUL)
        return s.failed = true, false;
    s.next = 0;
    ++s.rows;
    // The columns fill in step, one cell each per row, so they all reach the block boundary
    // together and are written in one go.
    if (s.rows % kBlockRows)
        return true;
    for (size_t c = 0; c < s.cells.size(); ++c) {
        if (!s.Write(s.cells[c], c))
            return s.failed = true, false;
        // The next row starts a new block at cell 0.
        s.cells[c].Clear();
    }
    return true;
}

bool MVFrameRows::Finish()
{
    State& s = *m_pState;
    s.frame->m_pColumns->Forget();
    // Cells put since the last EndRow are an unfinished row, and that fails the change as a whole.
    if (s.failed || s.next != 0)
        return s.failed = true, false;
    // On an exact boundary EndRow has already written the blocks and emptied the writers. Writing
    // again would replace the last full block with an empty one, as Write would compute the same
    // block number.
    if (s.rows % kBlockRows)
        for (size_t c = 0; c < s.cells.size(); ++c)
            if (!s.Write(s.cells[c], c))
                return s.failed = true, false;
    // The count goes in last and the release keeps everything. The savepoint is over after that,
    // so Finish has to be the last call.
    s.failed = !SetRowCount(s.db, s.frame->m_id, s.rows) || !s.change->release();
    return !s.failed;
}

// ---- MVFrameColumn ------------------------------------------------------------

namespace {

std::optional<ColumnInfo> Info(sqlite3* db, long long id)
{
    // Looks the column up by id in the catalogue, not in the frame's cache; an empty result means
    // the row is gone or could not be read.
    Stmt s(db, "SELECT id, name, type, formula FROM ldb_columns WHERE id = ?");
    s.bind(1, id);
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    return ColumnInfo{s.integer(0), s.text(1), (long)s.integer(2), s.text(3)};
}

} // namespace

MVString MVFrameColumn::GetName() const
{
    auto info = Info(m_pFrame->m_pLDB->m_db, m_id);
    return info ? MVString(info->name) : MVString();
}

MVSuccess MVFrameColumn::SetName(const MVString& name)
{
    if (name.IsEmpty())
        return MVSuccess(0);
    Stmt s(m_pFrame->m_pLDB->m_db, "UPDATE ldb_columns SET name = ? WHERE id = ?");
    s.bind(1, name.str()).bind(2, m_id);
    // GetColumn searches the cached list by name, which would otherwise go on finding the old one.
    m_pFrame->m_pColumns->Forget();
    return MVSuccess(s.run() ? 1 : 0); // fails on a name taken in the frame
}

long MVFrameColumn::GetDataType() const
{
    auto info = Info(m_pFrame->m_pLDB->m_db, m_id);
    // A column that is no longer in the catalogue is reported as text, so this result alone does
    // not show that it exists.
    return info ? info->type : (long)MVLDB_TEXT;
}

MVSuccess MVFrameColumn::SetDataType(long type)
{
    sqlite3* db = m_pFrame->m_pLDB->m_db;
    auto info = Info(db, m_id);
    if (!info)
        return MVSuccess(0);
    if (info->type == type)
        return MVSuccess(1);
    // Every stored value is read in the old type and rewritten in the new one; a value
    // that does not convert becomes null.
    Savepoint sp(db);
    Blocks blocks(db, m_pFrame->m_id);
    if (!sp.ok() || !blocks.ok())
        return MVSuccess(0);
    const unsigned long rows = RowCountOf(db, m_pFrame->m_id);
    // Goes block by block up to the row count: 250 rows at 100 to a block would be blocks 0, 1 and
    // 2.
    for (unsigned long b = 0; b * kBlockRows < rows; ++b) {
        Block old;
        bool present = false;
        if (!blocks.Get(b, m_id, old, present))
            return MVSuccess(0);
        // An absent block stands for nulls in the new type as well, so there is nothing to
        // rewrite.
        if (!present)
            continue;
        BlockWriter cells(type);
        // One cell goes out for each that came in, because CachedBlock rejects a block whose cell
        // count does not fit the row count.
        for (unsigned long i = 0; i < old.Count(); ++i) {
            // There are two ways to null: the conversion gives nothing, or the writer refuses the
            // converted value.
            MVLDBValue converted = Convert(old.Value(i, info->type), type).value_or(MVLDBValue::Null());
            if (!cells.Put(converted))
                cells.Null();
        }
        if (!blocks.Put(b, m_id, cells))
            return MVSuccess(0);
    }
    // The type changes in the same savepoint as the blocks. If the two disagreed in kind, the
    // typed reads would find no values and the image would not pass SoundBlocks.
    Stmt set(db, "UPDATE ldb_columns SET type = ? WHERE id = ?");
    set.bind(1, (long long)type).bind(2, m_id);
    if (!set.run() || !sp.release())
        return MVSuccess(0);
    // A cached block remembers the type it was read with, so it must be read afresh.
    m_pFrame->m_pColumns->Forget();
    return MVSuccess(1);
}

MVString MVFrameColumn::GetFormula() const
{
    auto info = Info(m_pFrame->m_pLDB->m_db, m_id);
    return info ? MVString(info->formula) : MVString();
}

MVSuccess MVFrameColumn::SetFormula(const MVString& formula)
{
    Stmt s(m_pFrame->m_pLDB->m_db, "UPDATE ldb_columns SET formula = ? WHERE id = ?");
    s.bind(1, formula.str()).bind(2, m_id);
    m_pFrame->m_pColumns->Forget();
    // An update for a missing column still succeeds, so the change count tells whether there was
    // one. An empty formula is accepted.
    return MVSuccess(s.run() && sqlite3_changes(m_pFrame->m_pLDB->m_db) == 1 ? 1 : 0);
}

// The block of the column that holds the row, read and kept for the next reads of
// the column; null beyond the last row or when the block cannot be read.
template <class Cache>
static const typename Cache::Read* CachedBlock(Cache& cache, sqlite3* db, long long frameId, long long columnId,
                                               unsigned long row)
{
    if (!cache.rowCount)
        cache.rowCount = RowCountOf(db, frameId);
    if (row >= *cache.rowCount)
        return nullptr;
    const unsigned long block = row / kBlockRows;
    // The shortest path: consecutive reads of one column within a block need no map look-up.
    if (cache.last && cache.lastColumn == columnId && cache.last->block == block)
        return cache.last;
    // One block is kept per column, so reading several columns row by row does not make them push
    // each other out.
    auto it = cache.blocks.find(columnId);
    if (it != cache.blocks.end() && it->second.block == block) {
        cache.lastColumn = columnId;
        cache.last = &it->second;
        return cache.last;
    }
    if (it == cache.blocks.end()) {
        // The type is looked up on the column's first read and then kept with the entry until the
        // cache is dropped.
        std::optional<ColumnInfo> info = Info(db, columnId);
        if (!info)
            return nullptr;
        it = cache.blocks.emplace(columnId, typename Cache::Read{block, info->type, false, {}}).first;
    }
    // The column's entry is reused for the new block, so pointers into the block it held before
    // are no longer good.
    typename Cache::Read& read = it->second;
    // Prepared on first use and kept with the cache for later reads of the frame's columns.
    if (!cache.readBlock &&
        sqlite3_prepare_v2(db, ("SELECT v FROM " + TableName(frameId) + " WHERE k = ?").c_str(), -1, &cache.readBlock,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(cache.readBlock);
        cache.readBlock = nullptr;
        return nullptr;
    }
    sqlite3_stmt* s = cache.readBlock;
    sqlite3_bind_int64(s, 1, BlockKey(block, columnId));
    int rc = sqlite3_step(s);
    read.block = block;
    read.present = rc == SQLITE_ROW;
    // An absent block is a good result and is kept too, so its nulls cost one query. A present one
    // must have exactly the cells its place calls for: with 250 rows at 100 to a block, block 2
    // needs min(100, 250 - 200) = 50. That makes the later cell indexes valid.
    bool ok = rc == SQLITE_DONE ||
              (read.present && read.cells.Load(sqlite3_column_blob(s, 0), (size_t)sqlite3_column_bytes(s, 0)) &&
               read.cells.Count() == std::min(kBlockRows, *cache.rowCount - block * kBlockRows));
    // Ends the read once the cells are loaded; a statement left open would keep the table from
    // being dropped.
    sqlite3_reset(s);
    if (!ok) {
        // The entry may already name the new block while its cells are unusable, so it is erased,
        // and last must not go on pointing at it.
        if (cache.last == &read)
            cache.last = nullptr;
        cache.blocks.erase(it);
        return nullptr;
    }
    cache.lastColumn = columnId;
    cache.last = &read;
    return &read;
}

// The cell of the row when it holds a value of the column's kind; null otherwise.
template <class Cache>
static const cellar::Block* CellOf(Cache& cache, sqlite3* db, long long frameId, long long columnId,
                                   unsigned long row, Kind kind, long* type)
{
    const auto* read = CachedBlock(cache, db, frameId, columnId, row);
    // Both the block's own kind and that of the column's type must match before a caller may read
    // the cell as that kind.
    if (!read || !read->present || read->cells.GetKind() != kind || KindOf(read->type) != kind ||
        read->cells.IsNull(row % kBlockRows))
        return nullptr;
    if (type)
        *type = read->type;
    return &read->cells;
}

// Takes row from the method that uses it, along with the members of MVFrameColumn.
#define LDB_CELL(kind, typeOut) \
    CellOf(*m_pFrame->m_pColumns, m_pFrame->m_pLDB->m_db, m_pFrame->m_id, m_id, row, kind, typeOut)

MVLDBValue MVFrameColumn::GetValue(unsigned long row)
{
    const auto* read =
        CachedBlock(*m_pFrame->m_pColumns, m_pFrame->m_pLDB->m_db, m_pFrame->m_id, m_id, row);
    // A null cell, a row beyond the end and an unreadable block all come back as null and cannot
    // be told apart here.
    if (!read || !read->present)
        return MVLDBValue::Null();
    return read->cells.Value(row % kBlockRows, read->type);
}

MVSuccess MVFrameColumn::GetLong(unsigned long row, long& value)
{
    long type = 0;
    const cellar::Block* b = LDB_CELL(Kind::Integer, &type);
    // Signed and unsigned columns share the integer kind, so the exact type is tested as well.
    if (!b || type != MVLDB_LONG)
        return MVSuccess(0);
    long long n = b->Integer(row % kBlockRows);
    // Cells are read as 64-bit integers, and the 32-bit range holds even where long is wider. On
    // failure value is left as it was.
    if (n < INT32_MIN || n > INT32_MAX)
        return MVSuccess(0);
    value = (long)n;
    return MVSuccess(1);
}

MVSuccess MVFrameColumn::GetULong(unsigned long row, unsigned long& value)
{
    long type = 0;
    const cellar::Block* b = LDB_CELL(Kind::Integer, &type);
    if (!b || type != MVLDB_ULONG)
        return MVSuccess(0);
    long long n = b->Integer(row % kBlockRows);
    // The unsigned range reaches further: 3000000000 is returned here but would be refused by
    // GetLong.
    if (n < 0 || n > (long long)UINT32_MAX)
        return MVSuccess(0);
    value = (unsigned long)n;
    return MVSuccess(1);
}

MVSuccess MVFrameColumn::GetDouble(unsigned long row, double& value)
{
    const cellar::Block* b = LDB_CELL(Kind::Real, nullptr);
    if (!b)
        return MVSuccess(0);
    value = b->Real(row % kBlockRows);
    return MVSuccess(1);
}

MVSuccess MVFrameColumn::GetTime(unsigned long row, MVDBTime& value)
{
    const cellar::Block* b = LDB_CELL(Kind::Time, nullptr);
    // Value may itself give null for a cell that is not marked null, so one test of isNull covers
    // both that and a missing cell. GetDate and GetDateTime do the same.
    MVLDBValue v = b ? b->Value(row % kBlockRows, MVLDB_TIME) : MVLDBValue::Null();
    if (v.isNull)
        return MVSuccess(0);
    value = v.time;
    return MVSuccess(1);
}

MVSuccess MVFrameColumn::GetDate(unsigned long row, MVDBDate& value)
{
    const cellar::Block* b = LDB_CELL(Kind::Date, nullptr);
    MVLDBValue v = b ? b->Value(row % kBlockRows, MVLDB_DATE) : MVLDBValue::Null();
    if (v.isNull)
        return MVSuccess(0);
    value = v.date;
    return MVSuccess(1);
}

MVSuccess MVFrameColumn::GetDateTime(unsigned long row, MVDBDateTime& value)
{
    const cellar::Block* b = LDB_CELL(Kind::DateTime, nullptr);
    MVLDBValue v = b ? b->Value(row % kBlockRows, MVLDB_DATETIME) : MVLDBValue::Null();
    if (v.isNull)
        return MVSuccess(0);
    value = v.dateTime;
    return MVSuccess(1);
}

MVSuccess MVFrameColumn::GetString(unsigned long row, MVString& value)
{
    const cellar::Block* b = LDB_CELL(Kind::Text, nullptr);
    if (!b)
        return MVSuccess(0);
    size_t size = 0;
    const char* text = b->Text(row % kBlockRows, size);
    // Built from pointer and length, without relying on a terminating zero.
    value = MVString(std::string(text, size));
    return MVSuccess(1);
}

// Block reads: one look-up per block of the column, then the cells in place.
template <class Cache, class Take>
static void ReadRows(Cache& cache, sqlite3* db, long long frameId, long long columnId, unsigned long first,
                     unsigned long count, Kind kind, bool* present, Take take)
{
    // Advances a block at a time. With 100 rows to a block, 120 rows from row 250 would be taken
    // as 50 from block 2 and then 70 from block 3.
    for (unsigned long k = 0; k < count;) {
        const unsigned long row = first + k;
        const auto* read = CachedBlock(cache, db, frameId, columnId, row);
        const unsigned long inBlock =
            std::min<unsigned long>(count - k, kBlockRows - row % kBlockRows);
        // When this is false, the rows of the stretch are marked not present and take is not
        // called, so their values stay unwritten.
        const bool usable = read && read->present && read->cells.GetKind() == kind && KindOf(read->type) == kind;
        for (unsigned long i = 0; i < inBlock; ++i) {
            const unsigned long cell = (row + i) % kBlockRows;
            // A block ends early at the frame's last row.
            present[k + i] = usable && cell < read->cells.Count() && !read->cells.IsNull(cell) &&
                             take(read->cells, read->type, cell, k + i);
        }
        k += inBlock;
    }
}

// Expects first, count and present to be names in the calling method; present needs room for count
// entries.
#define LDB_ROWS(kind, take) \
    ReadRows(*m_pFrame->m_pColumns, m_pFrame->m_pLDB->m_db, m_pFrame->m_id, m_id, first, count, kind, present, take)

void MVFrameColumn::GetLongs(unsigned long first, unsigned long count, long* values, bool* present)
{
    LDB_ROWS(Kind::Integer, [&](const cellar::Block& b, long type, unsigned long cell, unsigned long k) {
        const long long n = b.Integer(cell);
        // Returning false marks the row as not present, so a value out of range looks like a null
        // to the caller.
        if (type != MVLDB_LONG || n < INT32_MIN || n > INT32_MAX)
            return false;
        values[k] = (long)n;
        return true;
    });
}

void MVFrameColumn::GetULongs(unsigned long first, unsigned long count, unsigned long* values, bool* present)
{
    LDB_ROWS(Kind::Integer, [&](const cellar::Block& b, long type, unsigned long cell, unsigned long k) {
        const long long n = b.Integer(cell);
        // Same limits as GetULong, applied to each cell.
        if (type != MVLDB_ULONG || n < 0 || n > (long long)UINT32_MAX)
            return false;
        values[k] = (unsigned long)n;
        return true;
    });
}

void MVFrameColumn::GetDoubles(unsigned long first, unsigned long count, double* values, bool* present)
{
    LDB_ROWS(Kind::Real, [&](const cellar::Block& b, long, unsigned long cell, unsigned long k) {
        values[k] = b.Real(cell);
        return true;
    });
}

void MVFrameColumn::GetStrings(unsigned long first, unsigned long count, MVString* values, bool* present)
{
    LDB_ROWS(Kind::Text, [&](const cellar::Block& b, long, unsigned long cell, unsigned long k) {
        size_t size = 0;
        const char* text = b.Text(cell, size);
        // A string of its own, so unlike the views below it outlives the cached block.
        values[k] = MVString(std::string(text, size));
        return true;
    });
}

unsigned long MVFrameColumn::GetStringViews(unsigned long first, unsigned long count, std::string_view* values,
                                            bool* present)
{
    // One block at most: reading the next would drop the one the views point into.
    count = std::min<unsigned long>(count, kBlockRows - first % kBlockRows);
    LDB_ROWS(Kind::Text, [&](const cellar::Block& b, long, unsigned long cell, unsigned long k) {
        size_t size = 0;
        const char* text = b.Text(cell, size);
        // Points into the cached block: good until this column is read in another block or the
        // frame's cache is dropped.
        values[k] = std::string_view(text, size);
        return true;
    });
    // May be less than was asked for, and the caller goes on from first plus this. With 100 rows
    // to a block, asking for 120 from row 250 gives 50. Rows beyond the frame's end are counted
    // too, with present false, so a loop needs GetRowCount to stop.
    return count;
}
