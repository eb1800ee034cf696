// The SQL of a cube: SELECT (DISTINCT without measures) the result objects' expressions FROM their table,
// WHERE (HAVING for measures) the conditions with bound values, GROUP BY the non-measure results when
// measures aggregate, ORDER BY the sorts.
#include "DataProviderSql.h"
#include "Sqlite.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace server {

namespace {

// Builds the SQL of one cube and binds its values. UniverseCatalog indexes the universe's objects
// by class and object name; BuildCubeSql resolves each reference through it, collects the clauses
// in separate strings and joins them at the end. Object expressions go into the SQL as text, while
// condition values become '?' placeholders with an SqlParameter each. BindParameters must get
// those parameters in the order of the placeholders. The catalog and CubeSql's columns hold
// pointers to universe items, so those items must outlive both.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return s;
}

// Lower case makes lookups ignore case. As the parts are joined by a dot, "Sales" with "Net.Total"
// gives the same key as "Sales.Net" with "Total", so a class name with a dot is still found after
// ParseRef has split it at the first one.
std::string Key(const std::string& cls, const std::string& obj) {
    return Lower(cls) + "." + Lower(obj);
}

bool IsMeasure(const MVItemOfClass& item) {
    return item.GetKind() == MVItemMeasure;
}
bool IsNumber(const MVItemOfClass& item) {
    return item.GetDataType().str() == "number";
}

// Accepts blanks on either side but nothing else around the number: " 12 " passes, while "12x" and
// an empty text fail.
bool ParseNumber(const std::string& text, double& value) {
    const char* begin = text.c_str();
    while (*begin == ' ')
        ++begin;
    char* end = nullptr;
    value = std::strtod(begin, &end);
    if (end == begin)
        return false;
    while (*end == ' ')
        ++end;
    return *end == '\0';
}

// The object's data type decides, not how the operand was written: '1994' in quotes is bound as a
// number for a number object, and 5 is bound as text for any other.
SqlParameter MakeParameter(const MVItemOfClass& item, const std::string& value,
                           const std::string& objectText) {
    SqlParameter p;
    if (IsNumber(item)) {
        if (!ParseNumber(value, p.number))
            throw QuerySqlError(objectText + " takes a number, not \"" + value + "\"");
        p.isNumber = true;
    } else
        p.text = value;
    return p;
}

} // namespace

// A quote inside the name is doubled so that it cannot end the identifier: a"b becomes "a""b".
std::string QuoteIdentifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

UniverseCatalog::UniverseCatalog(MVUniverse& universe) {
    MVArrayLong* ids = universe.GetItemIDs();
    if (!ids)
        return;
    // Maps a class ID to its position in m_classes. Positions stay valid while the vector grows,
    // which pointers to its elements would not.
    std::map<long, size_t> classIndex;
    for (int i = 0; i < ids->GetSize(); ++i) {
        const MVItemOfClass* item = universe.GetItem(ids->GetAt(i));
        if (item && item->GetKind() == MVItemClass) {
            classIndex[item->GetID()] = m_classes.size();
            m_classes.push_back(Class{item, {}});
        }
    }
    // A second pass, because an object's ID may come before that of its class. Objects whose class
    // was not found are left out.
    for (int i = 0; i < ids->GetSize(); ++i) {
        const MVItemOfClass* item = universe.GetItem(ids->GetAt(i));
        if (!item || item->GetKind() == MVItemClass)
            continue;
        auto it = classIndex.find(item->GetClassID());
        if (it == classIndex.end())
            continue;
        Class& cls = m_classes[it->second];
        cls.objects.push_back(item);
        // If two objects share a key, the later one is found by name, though both stay listed in
        // their class.
        m_objects[Key(cls.item->GetName().str(), item->GetName().str())] = item;
    }
    universe.ReleaseItemIDs(ids);
}

const MVItemOfClass* UniverseCatalog::find(const QueryObjectRef& ref) const {
    auto it = m_objects.find(Key(ref.className, ref.objectName));
    return it == m_objects.end() ? nullptr : it->second;
}

const MVItemOfClass& UniverseCatalog::require(const QueryObjectRef& ref) const {
    const MVItemOfClass* item = find(ref);
    if (!item)
        throw QuerySqlError("the universe has no object " + ref.text());
    return *item;
}

CubeSql BuildCubeSql(const UniverseCatalog& catalog, const QueryCube& cube, const PromptAnswers& answers,
                     bool checkOnly) {
    CubeSql out;
    std::string table;
    // Each object the cube mentions goes through here, including those used only in a condition or
    // sort. The first one sets the table; the others must name the same one, ignoring case.
    auto use = [&](const QueryObjectRef& ref) -> const MVItemOfClass& {
        const MVItemOfClass& item = catalog.require(ref);
        const std::string& source = item.GetSourceTable().str();
        if (source.empty())
            throw QuerySqlError(ref.text() + " names no table");
        if (table.empty())
            table = source;
        else if (Lower(table) != Lower(source))
            throw QuerySqlError("the objects of a cube come from one table: " + ref.text() + " is over " +
                                source + ", not " + table);
        return item;
    };

    if (cube.results.empty())
        throw QuerySqlError("a cube needs at least one result object");
    // Becomes true for a measure in a result, a condition or a sort, since each of them makes the
    // query aggregate.
    bool aggregates = false;
    std::string select, groupBy;
    for (const auto& ref : cube.results) {
        const MVItemOfClass& item = use(ref);
        out.columns.push_back(&item);
        out.expressions.push_back(item.GetExpression().str());
        select += (select.empty() ? "" : ", ") + item.GetExpression().str();
        if (IsMeasure(item))
            aggregates = true;
        else
            groupBy += (groupBy.empty() ? "" : ", ") + item.GetExpression().str();
    }

    std::string where, having;
    std::vector<SqlParameter> whereParams, havingParams;
    for (const auto& c : cube.conditions) {
        const MVItemOfClass& item = use(c.object);
        std::vector<std::string> values;
        if (c.operand.kind == QueryOperand::Kind::Prompt) {
            auto it = answers.find(c.operand.text);
            if (it != answers.end())
                values = it->second;
            // A check has no answers yet, so one filler value completes the SQL. It is "0" for a
            // number object because MakeParameter refuses an empty text there.
            if (values.empty() && checkOnly)
                values.push_back(IsNumber(item) ? "0" : "");
            if (values.empty())
                throw QuerySqlError("the prompt \"" + c.operand.text + "\" has no answer");
        } else
            values.push_back(c.operand.text);

        std::string test = item.GetExpression().str();
        if (values.size() == 1)
            test += " " + c.op + " ?";
        else if (c.op == "=" || c.op == "<>") {
            test += c.op == "=" ? " IN (" : " NOT IN (";
            for (size_t i = 0; i < values.size(); ++i)
                test += i ? ", ?" : "?";
            test += ")";
        } else
            throw QuerySqlError("only = and <> take several values (" + c.object.text() + ")");

        bool measure = IsMeasure(item);
        if (measure)
            aggregates = true;
        // A measure can be tested only after grouping, hence HAVING. The values are kept apart as
        // well, because WHERE comes before HAVING in the SQL whatever the order of the conditions.
        std::string& clause = measure ? having : where;
        auto& params = measure ? havingParams : whereParams;
        clause += (clause.empty() ? "" : " AND ") + test;
        for (const auto& v : values)
            params.push_back(MakeParameter(item, v, c.object.text()));
    }

    std::string orderBy;
    for (const auto& s : cube.sorts) {
        const MVItemOfClass& item = use(s.object);
        if (IsMeasure(item))
            aggregates = true;
        out.sorts.push_back(item.GetExpression().str());
        orderBy +=
            (orderBy.empty() ? "" : ", ") + item.GetExpression().str() + (s.descending ? " DESC" : " ASC");
    }

    // Without a measure a query lists the distinct combinations of its objects.
    std::string tail;
    if (!where.empty())
        tail += " WHERE " + where;
    // With measures alone there is nothing to group by, and the whole table gives one row.
    if (aggregates && !groupBy.empty())
        tail += " GROUP BY " + groupBy;
    if (!having.empty())
        tail += " HAVING " + having;
    if (!orderBy.empty())
        tail += " ORDER BY " + orderBy;
    out.sql = (aggregates ? "SELECT " : "SELECT DISTINCT ") + select + " FROM " + QuoteIdentifier(table) + tail;
    // The same rows without grouping, HAVING or order. Its placeholders are those of WHERE only,
    // so it takes just the first sourceParameters values.
    out.source = " FROM " + QuoteIdentifier(table) + (where.empty() ? "" : " WHERE " + where);
    out.sourceParameters = whereParams.size();
    // Without GROUP BY, measures or a dimension that sums up (an aggregate in its expression) make
    // one row of no row at all.
    out.atLeastOneRow = !aggregates || groupBy.empty();
    // Expressions, sorts, table and tail are handed on only for a DISTINCT query; an aggregating
    // one keeps its columns but clears the lists gathered above.
    if (!aggregates) {
        out.distinct = true;
        out.table = table;
        out.tail = tail;
    } else {
        out.expressions.clear();
        out.sorts.clear();
    }
    // WHERE values go first to match the placeholders. With Revenue > 100 listed before Country =
    // 'France', the order is still France, 100.
    out.parameters = whereParams;
    out.parameters.insert(out.parameters.end(), havingParams.begin(), havingParams.end());
    return out;
}

void BindParameters(sqlite3_stmt* stmt, const std::vector<SqlParameter>& parameters) {
    for (size_t i = 0; i < parameters.size(); ++i) {
        const SqlParameter& p = parameters[i];
        // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the text, so the vector
        // may be gone by the time the statement runs.
        int rc = p.isNumber ? sqlite3_bind_double(stmt, (int)i + 1, p.number)
                            : sqlite3_bind_text(stmt, (int)i + 1, p.text.c_str(), (int)p.text.size(),
                                                SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            throw SqlError("a value could not be bound");
    }
}

} // namespace server
