// A data provider's query definition and the small line-based text in which the
// query panel shows it and the provider stores it:
//
//   result Customers.Customer            an object of the result, in column order
//   where Customers.Country = 'France'   a condition on a constant ('' is a quote)
//   where Time.Year >= 1994              a number constant
//   where Customers.City = prompt('Which city?')   a prompt, answered at each refresh
//   sort Measures.Revenue desc           asc (the default) or desc
//   maxrows 500                          the most rows fetched per cube (0: no limit)
//   cube                                 the lines after it make the next cube
//
// Blank lines and lines starting with '#' are ignored; keywords ignore case. A ';'
// outside quotes ends a line too, so that a query can be typed on one line.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace server {

class QueryTextError : public std::runtime_error {
public:
    QueryTextError(int line, const std::string& message);
    int line() const { return m_line; }

private:
    int m_line;
};

struct QueryObjectRef {
    std::string className;
    std::string objectName;
    std::string text() const { return className + "." + objectName; }
    bool operator==(const QueryObjectRef&) const = default;
};

struct QueryOperand {
    enum class Kind { Text, Number, Prompt };
    Kind kind = Kind::Text;
    std::string text; // the constant as written (unquoted), or the prompt's question
    bool operator==(const QueryOperand&) const = default;
};

struct QueryCondition {
    QueryObjectRef object;
    std::string op; // = <> < <= > >=
    QueryOperand operand;
    bool operator==(const QueryCondition&) const = default;
};

struct QuerySort {
    QueryObjectRef object;
    bool descending = false;
    bool operator==(const QuerySort&) const = default;
};

struct QueryCube {
    std::vector<QueryObjectRef> results;
    std::vector<QueryCondition> conditions;
    std::vector<QuerySort> sorts;
    bool operator==(const QueryCube&) const = default;
};

struct QueryDefinition {
    std::vector<QueryCube> cubes;
    long maxRows = 0;

    // Reads the text; throws QueryTextError naming the first bad line. A text with
    // no result object at all is refused (it would fetch nothing).
    static QueryDefinition Parse(const std::string& text);
    // The text that reads back into this definition.
    std::string ToText() const;
    // The prompts' questions, each once, in the order they first appear.
    std::vector<std::string> Prompts() const;
    bool operator==(const QueryDefinition&) const = default;
};

} // namespace server
