// Reading and writing the query text of a data provider.
#include "DataProviderQuery.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace server {

// Turns query text into a QueryDefinition and writes one back as text. Parse lets SplitLines cut
// the text, takes the first word of a line as its keyword and hands the rest to ParseRef,
// ParseCondition, ParseSort or ParseRowCount, adding the outcome to the cube opened last or to the
// definition. The line number travels with each piece, so a throw from deep inside an operand
// still names the line on which that entry began. ToText writes the same grammar, with Quote
// undoing what ParseQuoted does.
QueryTextError::QueryTextError(int line, const std::string& message)
    : std::runtime_error("line " + std::to_string(line) + ": " + message), m_line(line) {}

namespace {

// The carriage return is in the set because SplitLines cuts at '\n' and ';' only, which leaves the
// '\r' of a "\r\n" break at the end of a line.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return s;
}

// Only the first dot separates, so later dots stay in the object name: "Sales.Net.Total" gives
// "Sales" and "Net.Total". Both sides are trimmed, so "Sales . Total" reads like "Sales.Total".
QueryObjectRef ParseRef(const std::string& text, int line) {
    std::string t = Trim(text);
    size_t dot = t.find('.');
    if (dot == std::string::npos)
        throw QueryTextError(line, "expected <Class>.<Object>, found \"" + t + "\"");
    QueryObjectRef ref{Trim(t.substr(0, dot)), Trim(t.substr(dot + 1))};
    if (ref.className.empty() || ref.objectName.empty())
        throw QueryTextError(line, "expected <Class>.<Object>, found \"" + t + "\"");
    return ref;
}

// Reads a quoted text starting at pos (which holds the opening quote); pos moves past
// the closing quote.
std::string ParseQuoted(const std::string& s, size_t& pos, int line) {
    std::string out;
    for (size_t i = pos + 1; i < s.size(); ++i) {
        if (s[i] != '\'') {
            out += s[i];
            continue;
        }
        // A doubled quote is looked for before this one may count as closing; stepping over its
        // second half keeps that from ending the text. 'O''Hare' yields O'Hare.
        if (i + 1 < s.size() && s[i + 1] == '\'') {
            out += '\'';
            ++i;
            continue;
        }
        pos = i + 1;
        return out;
    }
    throw QueryTextError(line, "a quoted text has no closing quote");
}

QueryOperand ParseOperand(const std::string& text, int line) {
    std::string t = Trim(text);
    QueryOperand operand;
    if (t.empty())
        throw QueryTextError(line, "a condition needs a value after its operator");
    if (t[0] == '\'') {
        size_t pos = 0;
        operand.kind = QueryOperand::Kind::Text;
        operand.text = ParseQuoted(t, pos, line);
        if (!Trim(t.substr(pos)).empty())
            throw QueryTextError(line, "unexpected text after the quoted value");
        return operand;
    }
    if (Lower(t.substr(0, 6)) == "prompt") {
        std::string rest = Trim(t.substr(6));
        if (rest.empty() || rest[0] != '(')
            throw QueryTextError(line, "expected prompt('question')");
        rest = Trim(rest.substr(1));
        if (rest.empty() || rest[0] != '\'')
            throw QueryTextError(line, "expected prompt('question')");
        size_t pos = 0;
        operand.kind = QueryOperand::Kind::Prompt;
        operand.text = ParseQuoted(rest, pos, line);
        if (Trim(rest.substr(pos)) != ")")
            throw QueryTextError(line, "expected prompt('question')");
        if (Trim(operand.text).empty())
            throw QueryTextError(line, "a prompt needs a question");
        return operand;
    }
    // The number must use up the entire text, so "12abc" is refused because reading stops at the
    // 'a'. The converted value is dropped and the text kept as typed, so ToText gives "1.50" back
    // unchanged.
    char* end = nullptr;
    std::strtod(t.c_str(), &end);
    if (end == t.c_str() || end != t.c_str() + t.size())
        throw QueryTextError(line, "a value is a quoted text, a number or prompt('question'): \"" + t + "\"");
    operand.kind = QueryOperand::Kind::Number;
    operand.text = t;
    return operand;
}

QueryCondition ParseCondition(const std::string& text, int line) {
    // The first operator character ends the object, so an object named in a condition cannot
    // contain '=', '<' or '>'.
    size_t at = text.find_first_of("=<>");
    if (at == std::string::npos)
        throw QueryTextError(line, "a condition needs an operator (= <> < <= > >=)");
    std::string op(1, text[at]);
    // Two characters are taken only for <>, <= and >=. In "=<" the operator is "=" alone, and
    // ParseOperand then refuses an operand that starts with '<'.
    if (at + 1 < text.size() && ((text[at] == '<' && (text[at + 1] == '>' || text[at + 1] == '=')) ||
                                 (text[at] == '>' && text[at + 1] == '=')))
        op += text[at + 1];
    QueryCondition c;
    c.object = ParseRef(text.substr(0, at), line);
    c.op = op;
    c.operand = ParseOperand(text.substr(at + op.size()), line);
    return c;
}

QuerySort ParseSort(const std::string& text, int line) {
    std::string t = Trim(text);
    QuerySort sort;
    size_t space = t.find_last_of(" \t");
    // The last word is a direction only if it is asc or desc; otherwise it belongs to the name.
    // "Measures.Net Revenue" keeps both words, while "Measures.Net Revenue desc" loses only the
    // last.
    if (space != std::string::npos) {
        std::string last = Lower(t.substr(space + 1));
        if (last == "asc" || last == "desc") {
            sort.descending = last == "desc";
            t = Trim(t.substr(0, space));
        }
    }
    sort.object = ParseRef(t, line);
    return sort;
}

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

struct TextLine {
    std::string text;
    int number; // the line of the text on which it begins
};

// Splits the text into its lines: a line break or a ';' ends a line, except inside a
// quoted text. A quote opens a text only where a value can stand, after the operator
// of a condition, so that an apostrophe in a class or object name is part of the name.
std::vector<TextLine> SplitLines(const std::string& text) {
    std::vector<TextLine> lines;
    std::string current;
    // number follows the line breaks and start remembers where the current entry began; they
    // differ once a quoted text spans lines. After a ';' the next entry starts on the same number.
    int number = 1, start = 1;
    bool quoted = false, operatorSeen = false;
    enum { Unknown, Where, Other } kind = Unknown;
    size_t wordStart = std::string::npos;
    for (char c : text) {
        if (!quoted && (c == '\n' || c == ';')) {
            lines.push_back({current, start});
            current.clear();
            operatorSeen = false;
            kind = Unknown;
            wordStart = std::string::npos;
            if (c == '\n')
                ++number;
            start = number;
            continue;
        }
        if (c == '\n')
            ++number;
        // The line's keyword, once its first word has ended.
        if (kind == Unknown) {
            bool blank = c == ' ' || c == '\t';
            // The character is appended at the end of the pass, so the current size is the index
            // it is about to get. When the blank after the word arrives, current ends with exactly
            // that word.
            if (wordStart == std::string::npos && !blank && c != '\r')
                wordStart = current.size();
            else if (wordStart != std::string::npos && blank)
                kind = Lower(current.substr(wordStart)) == "where" ? Where : Other;
        }
        // A doubled quote inside a text closes and reopens it, so no look ahead is needed. In
        // "where A.B = 'x;y'" the '=' allows the quote to open, and the ';' is kept as data.
        if (c == '\'' && (quoted || operatorSeen))
            quoted = !quoted;
        else if (kind == Where && !quoted && (c == '=' || c == '<' || c == '>'))
            operatorSeen = true;
        current += c;
    }
    // Pushed even when empty, so the result holds at least one line. A quoted text that is never
    // closed arrives here whole and is refused when its operand is parsed.
    lines.push_back({current, start});
    return lines;
}

// A whole number of rows, all of the text read: not up to a NUL, not beyond a long.
// An optional sign is read as before ("-0" is 0); a count below zero is refused.
bool ParseRowCount(const std::string& text, long& value) {
    // strtol would skip leading blanks, so a digit is demanded right after the optional sign.
    size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (digits >= text.size() || !std::isdigit(static_cast<unsigned char>(text[digits])))
        return false;
    // strtol sets errno on overflow but does not clear it; a value left by an earlier call would
    // make a good number fail.
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size() && value >= 0;
}

} // namespace

QueryDefinition QueryDefinition::Parse(const std::string& text) {
    QueryDefinition def;
    // One cube exists from the start, so back() is valid throughout and the first cube needs no
    // "cube" line.
    def.cubes.emplace_back();
    int line = 1;
    int cubeLine = 0;
    for (const TextLine& l : SplitLines(text)) {
        line = l.number;
        std::string t = Trim(l.text);
        // A ';' ends a comment too: in "# old; result A.B" the second part is read as a result
        // line.
        if (t.empty() || t[0] == '#')
            continue;
        size_t space = t.find_first_of(" \t");
        std::string keyword = Lower(t.substr(0, space));
        std::string rest = space == std::string::npos ? std::string() : t.substr(space + 1);
        // Taken anew for each line, because emplace_back can move the cubes and leave an earlier
        // reference dangling.
        QueryCube& cube = def.cubes.back();
        if (keyword == "result")
            cube.results.push_back(ParseRef(rest, line));
        else if (keyword == "where")
            cube.conditions.push_back(ParseCondition(rest, line));
        else if (keyword == "sort")
            cube.sorts.push_back(ParseSort(rest, line));
        else if (keyword == "maxrows") {
            long v = 0;
            if (!ParseRowCount(Trim(rest), v))
                throw QueryTextError(line, "maxrows takes a number of rows (0: no limit)");
            // The limit belongs to the whole definition, whichever cube the line stands in, and
            // the last maxrows line wins.
            def.maxRows = v;
        } else if (keyword == "cube") {
            if (!Trim(rest).empty())
                throw QueryTextError(line, "cube takes nothing after it");
            if (cube.results.empty())
                throw QueryTextError(line, "a cube needs at least one result object");
            def.cubes.emplace_back();
            cubeLine = line;
        } else
            throw QueryTextError(line,
                                 "unknown line \"" + keyword + "\" (result, where, sort, maxrows, cube)");
    }
    if (def.cubes.back().results.empty())
        throw QueryTextError(cubeLine ? cubeLine : std::max(line, 1),
                             cubeLine ? "a cube needs at least one result object"
                                      : "the query has no result object");
    return def;
}

std::string QueryDefinition::ToText() const {
    std::string out;
    if (maxRows > 0)
        out += "maxrows " + std::to_string(maxRows) + "\n";
    for (size_t i = 0; i < cubes.size(); ++i) {
        if (i > 0)
            out += "cube\n";
        for (const auto& r : cubes[i].results)
            out += "result " + r.text() + "\n";
        for (const auto& c : cubes[i].conditions) {
            out += "where " + c.object.text() + " " + c.op + " ";
            switch (c.operand.kind) {
            case QueryOperand::Kind::Text:
                out += Quote(c.operand.text);
                break;
            case QueryOperand::Kind::Number:
                out += c.operand.text;
                break;
            case QueryOperand::Kind::Prompt:
                out += "prompt(" + Quote(c.operand.text) + ")";
                break;
            }
            out += "\n";
        }
        // The direction is written even when ascending, so that ParseSort does not take the last
        // word of a name ending in "desc" for one.
        for (const auto& s : cubes[i].sorts)
            out += "sort " + s.object.text() + (s.descending ? " desc\n" : " asc\n");
    }
    return out;
}

// Questions are compared exactly, so two that differ only in case are asked separately.
std::vector<std::string> QueryDefinition::Prompts() const {
    std::vector<std::string> prompts;
    for (const auto& cube : cubes)
        for (const auto& c : cube.conditions)
            if (c.operand.kind == QueryOperand::Kind::Prompt &&
                std::find(prompts.begin(), prompts.end(), c.operand.text) == prompts.end())
                prompts.push_back(c.operand.text);
    return prompts;
}

} // namespace server
