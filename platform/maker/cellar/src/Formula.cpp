// Formula columns: a frame whose column holds PROJECTION(...) or
// SELECTION_NOT_EMPTY(...) takes its rows and data columns from another frame when
// it is evaluated. References are written frame name, slash, column name.
#include "Store.h"

#include <climits>

using namespace cellar;

namespace {

struct Call {
    std::string function;
    std::vector<std::string> args;
};

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// FUNCTION(arg, ...) with arguments that hold no comma or parenthesis.
std::optional<Call> Parse(const std::string& text)
{
    std::string t = Trim(text);
    size_t open = t.find('(');
    if (open == std::string::npos || t.empty() || t.back() != ')')
        return std::nullopt;
    Call call{Trim(t.substr(0, open)), {}};
    std::string inner = t.substr(open + 1, t.size() - open - 2);
    if (inner.find_first_of("()") != std::string::npos)
        return std::nullopt;
    size_t start = 0;
    for (;;) {
        size_t comma = inner.find(',', start);
        std::string arg = Trim(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (arg.empty())
            return std::nullopt;
        call.args.push_back(arg);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return call;
}

std::optional<long long> FrameId(sqlite3* db, const std::string& name)
{
    Stmt s(db, "SELECT id FROM ldb_frames WHERE name = ?");
    s.bind(1, name);
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    return s.integer(0);
}

// The column a reference "frame/column" names in the given frame. The frame part is
// everything before the last slash, since frame names may hold dots but columns no slash.
std::optional<ColumnInfo> Reference(sqlite3* db, const std::string& frameName, long long frameId, const std::string& ref)
{
    size_t slash = ref.rfind('/');
    if (slash == std::string::npos || Trim(ref.substr(0, slash)) != frameName)
        return std::nullopt;
    std::string column = Trim(ref.substr(slash + 1));
    for (const ColumnInfo& c : ColumnsOf(db, frameId))
        if (c.name == column && c.formula.empty())
            return c;
    return std::nullopt;
}

// What a formula derives: the source frame, its columns to copy, and the column whose
// empty cells drop a row (none for a projection).
struct Derivation {
    long long source;
    std::vector<ColumnInfo> columns;
    std::optional<ColumnInfo> notEmpty;
};

std::optional<Derivation> Resolve(sqlite3* db, long long self, const std::string& formula)
{
    std::optional<Call> call = Parse(formula);
    if (!call || call->args.size() < 2)
        return std::nullopt;
    const std::string& frameName = call->args[0];
    std::optional<long long> source = FrameId(db, frameName);
    if (!source || *source == self)
        return std::nullopt;
    Derivation d{*source, {}, std::nullopt};
    if (call->function == "PROJECTION") {
        for (size_t i = 1; i < call->args.size(); ++i) {
            std::optional<ColumnInfo> c = Reference(db, frameName, *source, call->args[i]);
            if (!c)
                return std::nullopt;
            d.columns.push_back(*c);
        }
        return d;
    }
    if (call->function == "SELECTION_NOT_EMPTY" && call->args.size() == 2) {
        d.notEmpty = Reference(db, frameName, *source, call->args[1]);
        if (!d.notEmpty)
            return std::nullopt;
        for (const ColumnInfo& c : ColumnsOf(db, *source))
            if (c.formula.empty())
                d.columns.push_back(c);
        return d;
    }
    return std::nullopt;
}

} // namespace

MVSuccess MVFrame::Evaluate()
{
    sqlite3* db = m_pLDB->m_db;
    std::vector<ColumnInfo> formulas;
    for (const ColumnInfo& c : ColumnsOf(db, m_id))
        if (!c.formula.empty())
            formulas.push_back(c);
    if (formulas.empty())
        return MVSuccess(1);

    Savepoint sp(db);
    if (!sp.ok())
        return MVSuccess(0);
    std::vector<long long> dropped;
    // With several formula columns each derivation replaces the one before.
    for (const ColumnInfo& formula : formulas) {
        std::optional<Derivation> d = Resolve(db, m_id, formula.formula);
        if (!d)
            return MVSuccess(0);
        for (const ColumnInfo& c : d->columns)
            for (const ColumnInfo& f : formulas)
                if (c.name == f.name)
                    return MVSuccess(0); // a derived column would take a formula column's name

        // Drop the frame's data columns and rows, then rebuild its table: the derived
        // columns first, the formula columns after them.
        for (const ColumnInfo& c : ColumnsOf(db, m_id))
            if (c.formula.empty())
                dropped.push_back(c.id);
        Stmt del(db, "DELETE FROM ldb_columns WHERE frame = ? AND formula = ''");
        del.bind(1, m_id);
        if (!del.run())
            return MVSuccess(0);
        std::vector<long long> newIds;
        Stmt ins(db, "INSERT INTO ldb_columns(id, frame, pos, name, type, formula) VALUES (?, ?, ?, ?, ?, '')");
        long pos = 0;
        for (const ColumnInfo& c : d->columns) {
            const long long id = NewColumnId(db);
            if (id == 0)
                return MVSuccess(0);
            ins.bind(1, id).bind(2, m_id).bind(3, (long long)pos++).bind(4, c.name).bind(5, (long long)c.type);
            if (!ins.run())
                return MVSuccess(0); // the same column named twice
            ins.reset();
            newIds.push_back(id);
        }
        Stmt move(db, "UPDATE ldb_columns SET pos = ? WHERE id = ?");
        for (const ColumnInfo& f : formulas) {
            move.bind(1, (long long)pos++).bind(2, f.id);
            if (!move.run())
                return MVSuccess(0);
            move.reset();
        }

        // The frame's cells are made again: the derived columns take the source's cells
        // (for a selection, of the rows whose column is not empty); formula columns
        // hold none.
        std::string clear = "DELETE FROM " + TableName(m_id);
        if (!Exec(db, clear.c_str()))
            return MVSuccess(0);
        Blocks from(db, d->source), into(db, m_id);
        if (!from.ok() || !into.ok())
            return MVSuccess(0);
        const unsigned long sourceRows = RowCountOf(db, d->source);
        std::vector<unsigned long> kept;
        for (unsigned long b = 0; d->notEmpty && b * kBlockRows < sourceRows; ++b) {
            Block cells;
            bool present = false;
            if (!from.Get(b, d->notEmpty->id, cells, present))
                return MVSuccess(0);
            for (unsigned long i = 0; present && i < cells.Count(); ++i) {
                MVLDBValue v = cells.Value(i, d->notEmpty->type);
                if (!v.isNull && !(IsTextType(v.type) && v.text.IsEmpty()))
                    kept.push_back(b * kBlockRows + i);
            }
        }
        const unsigned long rows = newIds.empty() ? 0 : d->notEmpty ? (unsigned long)kept.size() : sourceRows;
        for (size_t k = 0; k < newIds.size(); ++k) {
            const ColumnInfo& source = d->columns[k];
            BlockWriter cells(source.type);
            Block read;
            bool present = false;
            unsigned long readBlock = ULONG_MAX, block = 0;
            for (unsigned long r = 0; r < rows; ++r) {
                const unsigned long row = d->notEmpty ? kept[r] : r;
                if (row / kBlockRows != readBlock) {
                    readBlock = row / kBlockRows;
                    if (!from.Get(readBlock, source.id, read, present))
                        return MVSuccess(0);
                }
                if (!present)
                    cells.Null();
                else if (!cells.Put(read.Value(row % kBlockRows, source.type)))
                    cells.Null();
                if (cells.Count() == kBlockRows) {
                    if (!into.Put(block++, newIds[k], cells))
                        return MVSuccess(0);
                    cells.Clear();
                }
            }
            if (cells.Count() && !into.Put(block, newIds[k], cells))
                return MVSuccess(0);
        }
        if (!SetRowCount(db, m_id, rows))
            return MVSuccess(0);
    }
    if (!sp.release())
        return MVSuccess(0);
    // Handles of the columns that were replaced are gone with them.
    for (long long id : dropped) {
        auto it = m_pColumns->byId.find(id);
        if (it != m_pColumns->byId.end()) {
            delete it->second;
            m_pColumns->byId.erase(it);
        }
    }
    m_pColumns->Forget();
    return MVSuccess(1);
}
