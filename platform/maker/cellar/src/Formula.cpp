// Formula columns: a frame whose column holds PROJECTION(...) or
// SELECTION_NOT_EMPTY(...) takes its rows and data columns from another frame when
// it is evaluated. References are written frame name, slash, column name.
#include "Store.h"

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
        Stmt ins(db, "INSERT INTO ldb_columns(frame, pos, name, type, formula) VALUES (?, ?, ?, ?, '')");
        long pos = 0;
        for (const ColumnInfo& c : d->columns) {
            ins.bind(1, m_id).bind(2, (long long)pos++).bind(3, c.name).bind(4, (long long)c.type);
            if (!ins.run())
                return MVSuccess(0); // the same column named twice
            ins.reset();
            newIds.push_back(sqlite3_last_insert_rowid(db));
        }
        Stmt move(db, "UPDATE ldb_columns SET pos = ? WHERE id = ?");
        for (const ColumnInfo& f : formulas) {
            move.bind(1, (long long)pos++).bind(2, f.id);
            if (!move.run())
                return MVSuccess(0);
            move.reset();
        }

        std::string table = TableName(m_id);
        std::string create = "CREATE TABLE " + table + "(r INTEGER PRIMARY KEY";
        std::string into, from;
        for (size_t i = 0; i < newIds.size(); ++i) {
            create += "," + ColumnName(newIds[i]);
            into += (i ? "," : "") + ColumnName(newIds[i]);
            from += (i ? "," : "") + ColumnName(d->columns[i].id);
        }
        for (const ColumnInfo& f : formulas)
            create += "," + ColumnName(f.id);
        create += ")";
        std::string drop = "DROP TABLE " + table;
        if (!Exec(db, drop.c_str()) || !Exec(db, create.c_str()))
            return MVSuccess(0);
        if (!newIds.empty()) {
            std::string copy = "INSERT INTO " + table + "(" + into + ") SELECT " + from + " FROM " + TableName(d->source);
            if (d->notEmpty) {
                std::string x = ColumnName(d->notEmpty->id);
                copy += " WHERE " + x + " IS NOT NULL AND " + x + " <> ''";
            }
            copy += " ORDER BY r";
            if (!Exec(db, copy.c_str()))
                return MVSuccess(0);
        }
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
