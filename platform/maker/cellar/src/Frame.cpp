// Frames and their columns: the catalogue rows behind them, bulk appends in one
// savepoint, and typed reads of a column's cells (read a column at a time).
#include "Store.h"

using namespace cellar;

// ---- MVFrame ------------------------------------------------------------------

MVFrame::~MVFrame()
{
    if (m_pColumns) {
        for (auto& [id, column] : m_pColumns->byId)
            delete column;
        delete m_pColumns;
    }
}

MVString MVFrame::GetName() const
{
    Stmt s(m_pLDB->m_db, "SELECT name FROM ldb_frames WHERE id = ?");
    s.bind(1, m_id);
    return s.step() == SQLITE_ROW ? MVString(s.text(0)) : MVString();
}

long MVFrame::GetColumnCount() const { return (long)ColumnsOf(m_pLDB->m_db, m_id).size(); }

unsigned long MVFrame::GetRowCount() const
{
    if (!m_pColumns->rowCount) {
        Stmt s(m_pLDB->m_db, "SELECT count(*) FROM " + TableName(m_id));
        m_pColumns->rowCount = s.step() == SQLITE_ROW ? (unsigned long)s.integer(0) : 0;
    }
    return *m_pColumns->rowCount;
}

template <class Columns>
static MVFrameColumn* Handle(Columns& columns, MVFrame* frame, long long id,
                             MVFrameColumn* (*make)(MVFrame*, long long))
{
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
    std::vector<ColumnInfo> cols = ColumnsOf(m_pLDB->m_db, m_id);
    if (index < 0 || (size_t)index >= cols.size())
        return nullptr;
    return Handle(*m_pColumns, this, cols[(size_t)index].id,
                  [](MVFrame* f, long long id) { return new MVFrameColumn(f, id); });
}

MVFrameColumn* MVFrame::GetColumn(const MVString& name)
{
    for (const ColumnInfo& c : ColumnsOf(m_pLDB->m_db, m_id))
        if (c.name == name.str())
            return Handle(*m_pColumns, this, c.id, [](MVFrame* f, long long id) { return new MVFrameColumn(f, id); });
    return nullptr;
}

MVFrameColumn* MVFrame::AddColumn(const MVString& name, long type)
{
    sqlite3* db = m_pLDB->m_db;
    if (name.IsEmpty())
        return nullptr;
    Savepoint sp(db);
    Stmt ins(db, "INSERT INTO ldb_columns(frame, pos, name, type, formula) VALUES"
                 " (?, (SELECT coalesce(max(pos), -1) + 1 FROM ldb_columns WHERE frame = ?), ?, ?, '')");
    ins.bind(1, m_id).bind(2, m_id).bind(3, name.str()).bind(4, (long long)type);
    if (!sp.ok() || !ins.run())
        return nullptr; // the name is taken
    long long id = sqlite3_last_insert_rowid(db);
    std::string alter = "ALTER TABLE " + TableName(m_id) + " ADD COLUMN " + ColumnName(id);
    if (!Exec(db, alter.c_str()) || !sp.release())
        return nullptr;
    m_pColumns->Forget();
    return Handle(*m_pColumns, this, id, [](MVFrame* f, long long cid) { return new MVFrameColumn(f, cid); });
}

MVSuccess MVFrame::AppendRow(const MVLDBRow& row) { return AppendRows(std::vector<MVLDBRow>{row}); }

MVSuccess MVFrame::AppendRows(const std::vector<MVLDBRow>& rows)
{
    sqlite3* db = m_pLDB->m_db;
    std::vector<ColumnInfo> cols = ColumnsOf(db, m_id);
    if (cols.empty())
        return MVSuccess(rows.empty() ? 1 : 0);
    std::string sql = "INSERT INTO " + TableName(m_id) + "(";
    std::string params;
    for (size_t i = 0; i < cols.size(); ++i) {
        sql += (i ? "," : "") + ColumnName(cols[i].id);
        params += i ? ",?" : "?";
    }
    sql += ") VALUES (" + params + ")";
    Savepoint sp(db);
    Stmt ins(db, sql);
    if (!sp.ok() || !ins.ok())
        return MVSuccess(0);
    m_pColumns->Forget();
    for (const MVLDBRow& row : rows) {
        if (row.size() != cols.size())
            return MVSuccess(0);
        for (size_t i = 0; i < cols.size(); ++i) {
            std::optional<MVLDBValue> v = Convert(row[i], cols[i].type);
            if (!v)
                return MVSuccess(0);
            BindValue(ins, (int)i + 1, *v);
        }
        if (!ins.run())
            return MVSuccess(0);
        ins.reset();
    }
    return MVSuccess(sp.release() ? 1 : 0);
}

MVSuccess MVFrame::RemoveAllRows()
{
    m_pColumns->Forget();
    std::string sql = "DELETE FROM " + TableName(m_id);
    return MVSuccess(Exec(m_pLDB->m_db, sql.c_str()) ? 1 : 0);
}

// ---- MVFrameColumn ------------------------------------------------------------

namespace {

std::optional<ColumnInfo> Info(sqlite3* db, long long id)
{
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
    return MVSuccess(s.run() ? 1 : 0); // fails on a name taken in the frame
}

long MVFrameColumn::GetDataType() const
{
    auto info = Info(m_pFrame->m_pLDB->m_db, m_id);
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
    // Every stored value is read in the old type and rewritten in the new one.
    Savepoint sp(db);
    std::string table = TableName(m_pFrame->m_id), col = ColumnName(m_id);
    Stmt read(db, "SELECT r, " + col + " FROM " + table);
    Stmt write(db, "UPDATE " + table + " SET " + col + " = ? WHERE r = ?");
    if (!sp.ok() || !read.ok() || !write.ok())
        return MVSuccess(0);
    std::vector<std::pair<long long, MVLDBValue>> values;
    while (read.step() == SQLITE_ROW)
        values.emplace_back(read.integer(0), ReadCell(read.get(), 1, info->type));
    for (auto& [r, v] : values) {
        MVLDBValue converted = Convert(v, type).value_or(MVLDBValue::Null());
        BindValue(write, 1, converted);
        write.bind(2, r);
        if (!write.run())
            return MVSuccess(0);
        write.reset();
    }
    Stmt set(db, "UPDATE ldb_columns SET type = ? WHERE id = ?");
    set.bind(1, (long long)type).bind(2, m_id);
    if (!set.run() || !sp.release())
        return MVSuccess(0);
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
    return MVSuccess(s.run() && sqlite3_changes(m_pFrame->m_pLDB->m_db) == 1 ? 1 : 0);
}

// How many neighbouring columns one scan of a frame's rows reads into the cache.
const size_t kColumnsPerScan = 16;

// The cached cell of the row, or null beyond the last row. A column missing from the
// cache is read with the columns after it in one scan of the rows.
template <class Cache>
static const MVLDBValue* CachedCell(Cache& cache, sqlite3* db, long long frameId, long long columnId,
                                    unsigned long row)
{
    auto it = cache.cells.find(columnId);
    if (it == cache.cells.end()) {
        cache.cells.clear();
        std::vector<ColumnInfo> all = ColumnsOf(db, frameId), batch;
        for (size_t i = 0; i < all.size() && batch.size() < kColumnsPerScan; ++i)
            if (all[i].id == columnId || !batch.empty())
                batch.push_back(all[i]);
        if (batch.empty())
            return nullptr;
        std::string sql = "SELECT ";
        for (size_t i = 0; i < batch.size(); ++i)
            sql += (i ? "," : "") + ColumnName(batch[i].id);
        Stmt s(db, sql + " FROM " + TableName(frameId) + " ORDER BY r");
        // The row count is known: each column's cells are made in place, not moved
        // on every growth of a large vector.
        unsigned long rows = 0;
        if (!cache.rowCount) {
            Stmt count(db, "SELECT count(*) FROM " + TableName(frameId));
            cache.rowCount = count.step() == SQLITE_ROW ? (unsigned long)count.integer(0) : 0;
        }
        rows = *cache.rowCount;
        std::vector<std::vector<MVLDBValue>*> into;
        for (const ColumnInfo& c : batch) {
            into.push_back(&cache.cells[c.id]);
            into.back()->reserve(rows);
        }
        while (s.step() == SQLITE_ROW)
            for (size_t i = 0; i < batch.size(); ++i)
                into[i]->push_back(ReadCell(s.get(), (int)i, batch[i].type));
        it = cache.cells.find(columnId);
    }
    return row < it->second.size() ? &it->second[row] : nullptr;
}

MVLDBValue MVFrameColumn::GetValue(unsigned long row)
{
    const MVLDBValue* v = CachedCell(*m_pFrame->m_pColumns, m_pFrame->m_pLDB->m_db, m_pFrame->m_id, m_id, row);
    return v ? *v : MVLDBValue::Null();
}

MVSuccess MVFrameColumn::GetLong(unsigned long row, long& value)
{
    const MVLDBValue* v = CachedCell(*m_pFrame->m_pColumns, m_pFrame->m_pLDB->m_db, m_pFrame->m_id, m_id, row);
    if (!v || v->isNull || v->type != MVLDB_LONG)
        return MVSuccess(0);
    value = v->l;
    return MVSuccess(1);
}

MVSuccess MVFrameColumn::GetULong(unsigned long row, unsigned long& value)
{
    const MVLDBValue* v = CachedCell(*m_pFrame->m_pColumns, m_pFrame->m_pLDB->m_db, m_pFrame->m_id, m_id, row);
    if (!v || v->isNull || v->type != MVLDB_ULONG)
        return MVSuccess(0);
    value = v->ul;
    return MVSuccess(1);
}

MVSuccess MVFrameColumn::GetDouble(unsigned long row, double& value)
{
    const MVLDBValue* v = CachedCell(*m_pFrame->m_pColumns, m_pFrame->m_pLDB->m_db, m_pFrame->m_id, m_id, row);
    if (!v || v->isNull || v->type != MVLDB_DOUBLE)
        return MVSuccess(0);
    value = v->d;
    return MVSuccess(1);
}

MVSuccess MVFrameColumn::GetTime(unsigned long row, MVDBTime& value)
{
    const MVLDBValue* v = CachedCell(*m_pFrame->m_pColumns, m_pFrame->m_pLDB->m_db, m_pFrame->m_id, m_id, row);
    if (!v || v->isNull || v->type != MVLDB_TIME)
        return MVSuccess(0);
    value = v->time;
    return MVSuccess(1);
}

MVSuccess MVFrameColumn::GetDate(unsigned long row, MVDBDate& value)
{
    const MVLDBValue* v = CachedCell(*m_pFrame->m_pColumns, m_pFrame->m_pLDB->m_db, m_pFrame->m_id, m_id, row);
    if (!v || v->isNull || v->type != MVLDB_DATE)
        return MVSuccess(0);
    value = v->date;
    return MVSuccess(1);
}

MVSuccess MVFrameColumn::GetDateTime(unsigned long row, MVDBDateTime& value)
{
    const MVLDBValue* v = CachedCell(*m_pFrame->m_pColumns, m_pFrame->m_pLDB->m_db, m_pFrame->m_id, m_id, row);
    if (!v || v->isNull || v->type != MVLDB_DATETIME)
        return MVSuccess(0);
    value = v->dateTime;
    return MVSuccess(1);
}

MVSuccess MVFrameColumn::GetString(unsigned long row, MVString& value)
{
    const MVLDBValue* v = CachedCell(*m_pFrame->m_pColumns, m_pFrame->m_pLDB->m_db, m_pFrame->m_id, m_id, row);
    if (!v || v->isNull || !IsTextType(v->type))
        return MVSuccess(0);
    value = v->text;
    return MVSuccess(1);
}
