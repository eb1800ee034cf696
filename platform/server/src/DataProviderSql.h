// Turning one cube of a query into SQL over its universe's database. Object
// expressions and source tables come from the universe (a trusted definition); every
// value of a condition - constant or prompt answer - is a bound parameter, so no text
// a user typed ever becomes part of the statement.
#pragma once

#include "DataProviderQuery.h"

#include <lathe/MVUniverse.h>

#include <sqlite3.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

class QuerySqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The classes and objects of an open universe, found by "Class.Object" without
// regard to case.
class UniverseCatalog {
public:
    explicit UniverseCatalog(MVUniverse& universe);

    struct Class {
        const MVItemOfClass* item;
        std::vector<const MVItemOfClass*> objects; // in universe order
    };
    const std::vector<Class>& classes() const { return m_classes; }
    // Null when the universe has no such object.
    const MVItemOfClass* find(const QueryObjectRef& ref) const;
    // Throws QuerySqlError naming the object when it is not in the universe.
    const MVItemOfClass& require(const QueryObjectRef& ref) const;

private:
    std::vector<Class> m_classes;
    std::map<std::string, const MVItemOfClass*> m_objects; // lower-case "class.object"
};

struct SqlParameter {
    bool isNumber = false;
    double number = 0.0;
    std::string text;
    bool operator==(const SqlParameter&) const = default;
};

struct CubeSql {
    std::string sql;
    std::vector<SqlParameter> parameters;      // in the order of the statement's '?'
    std::vector<const MVItemOfClass*> columns; // the result objects, in column order
    // A query without measures in parts, so that its rows can be made distinct without SQLite's
    // DISTINCT: the table, the result expressions, and what follows FROM the table (WHERE and
    // ORDER BY, taking the same parameters), and the expressions it sorts by.
    bool distinct = false;
    std::string table;
    std::vector<std::string> expressions;
    std::string tail;
    std::vector<std::string> sorts;
    // The rows the cube's rows come from, for a bound of their number that costs no grouping,
    // sorting or distinct: "SELECT COUNT(*)" with this, FROM the table and its WHERE, taking the
    // first sourceParameters parameters. A cube has at most that many rows, or one when it has no
    // GROUP BY (its measures, or a dimension's aggregate, sum up every row into one).
    std::string source;
    size_t sourceParameters = 0;
    bool atLeastOneRow = false;
};

// A name as an SQL identifier, in double quotes.
std::string QuoteIdentifier(const std::string& name);

// Binds the parameters to the statement's '?' in order; throws SqlError when one cannot be bound.
void BindParameters(sqlite3_stmt* stmt, const std::vector<SqlParameter>& parameters);

// The answers of the prompts, by question; several values make a list.
using PromptAnswers = std::map<std::string, std::vector<std::string>>;

// Builds the statement of a cube. A prompt without an answer, an operand that does
// not suit its object (a text for a number), objects over different tables or an
// object the universe lacks throw QuerySqlError. With checkOnly set, prompts need no
// answer (the query panel checks a query before any prompt is asked).
CubeSql BuildCubeSql(const UniverseCatalog& catalog, const QueryCube& cube, const PromptAnswers& answers,
                     bool checkOnly = false);

} // namespace server
