// A reader for the subset of the Windows resource-script syntax that the modules use:
//   STRINGTABLE BEGIN <id>, "text" ... END
//   <id> DIALOG x, y, cx, cy  [CAPTION "..."] [STYLE ...] [FONT ...]
//        BEGIN CONTROL "text", <id>, "KIND", style, x, y, cx, cy ... END
//   <id> BITMAP "file.bmp"
//   #include "other.rc"   (or "folder/*.rc": every match, in name order)
// Identifiers are numbers; a duplicate number in one module is an error.
#include "ResourceScript.h"

#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace {

// Turns script text into the maps of a ResourceScript in two layers. Lexer cuts one file's text
// into tokens, and ScriptReader pulls them one at a time and hands each statement to the method
// for its kind, which stores the finished entry. An include starts a new Lexer on another file but
// stays in the same ScriptReader, so nested files share one output, one duplicate check and one
// record of open files. Failures travel up as false with a message in error, and reading stops at
// the first one.
struct Token {
    enum Kind { Word, Number, Text, Comma, Bar, End } kind = End;
    std::string text;
    long value = 0;
    int line = 0;
};

// Keeps a position, a line number and a line-start flag over one file's text. The text is held by
// reference, so it must outlive the lexer; ReadFile keeps it in a local for that reason.
class Lexer {
public:
    Lexer(const std::string& src, const std::string& file) : m_src(src), m_file(file) {}

    // Pre-processor lines are handed back whole through include.
    bool Next(Token& t, std::string& include, std::string& error)
    {
        // Cleared on each call, so a non-empty include afterwards belongs to this token and not to
        // an earlier one.
        include.clear();
        SkipBlanks();
        t = Token();
        // Taken after the blanks are skipped, so it is the line the token starts on.
        t.line = m_line;
        // The fresh token already has kind End, so the end of the text is a successful result, and
        // asking again gives End again.
        if (m_pos >= m_src.size()) return true;
        char c = m_src[m_pos];
        // A '#' counts as a directive only while nothing but blanks or comments has come before it
        // on its line; elsewhere it ends up as an unexpected character.
        if (c == '#' && m_atLineStart) {
            size_t eol = m_src.find('\n', m_pos);
            std::string dir = m_src.substr(m_pos, eol == std::string::npos ? std::string::npos : eol - m_pos);
            // Stops on the line break and not after it, so that SkipBlanks still counts the line
            // and sets the line-start flag again.
            m_pos = eol == std::string::npos ? m_src.size() : eol;
            std::istringstream in(dir);
            std::string word;
            in >> word;
            if (word == "#include") {
                size_t a = dir.find('"'), b = dir.rfind('"');
                // Catches both no quotes and a single one, where both searches find the same
                // position. The angle-bracket form is refused here too.
                if (a == std::string::npos || b <= a) {
                    error = Where() + "an #include needs a quoted file name";
                    return false;
                }
                include = dir.substr(a + 1, b - a - 1);
            } else if (word != "#pragma") {
                error = Where() + "unsupported directive " + word;
                return false;
            }
            t.kind = Token::Word;
            t.text = "#";
            return true;
        }
        m_atLineStart = false;
        ++m_pos;
        if (c == ',') { t.kind = Token::Comma; return true; }
        if (c == '|') { t.kind = Token::Bar; return true; }
        // Braces become the words BEGIN and END, so the reader's methods need to know only one
        // spelling of a block.
        if (c == '{') { t.kind = Token::Word; t.text = "BEGIN"; return true; }
        if (c == '}') { t.kind = Token::Word; t.text = "END"; return true; }
        if (c == '"') return ReadText(t, error);
        // The scan takes letters as well as digits, so a malformed number is one token and is
        // refused whole: 12ab is an error, not 12 followed by a word. Examples: 010 gives 10, 0x10
        // gives 16, and -1 gives -1.
        if (std::isdigit((unsigned char)c) || c == '-') {
            size_t start = m_pos - 1;
            while (m_pos < m_src.size() && std::isalnum((unsigned char)m_src[m_pos])) ++m_pos;
            std::string num = m_src.substr(start, m_pos - start);
            char* end = nullptr;
            // Decimal, or hexadecimal after 0x; a leading zero does not make octal.
            bool hex = num.size() > 2 && num[0] == '0' && (num[1] == 'x' || num[1] == 'X');
            t.value = std::strtol(num.c_str(), &end, hex ? 16 : 10);
            // strtol leaves end at the first character it could not use, so anything but the final
            // zero there means the token was not wholly a number.
            if (!end || *end || num == "-") {
                error = Where() + "not a number: " + num;
                return false;
            }
            t.kind = Token::Number;
            t.text = num;
            return true;
        }
        if (std::isalpha((unsigned char)c) || c == '_') {
            size_t start = m_pos - 1;
            while (m_pos < m_src.size() && (std::isalnum((unsigned char)m_src[m_pos]) || m_src[m_pos] == '_')) ++m_pos;
            t.kind = Token::Word;
            t.text = m_src.substr(start, m_pos - start);
            return true;
        }
        error = Where() + "unexpected character '" + std::string(1, c) + "'";
        return false;
    }

    // The prefix of an error message, such as "app.rc:12: ". It uses the line the lexer has
    // reached, so call it before reading further.
    std::string Where() const { return m_file + ":" + std::to_string(m_line) + ": "; }

private:
    // Moves past spaces, line breaks and both comment styles. Comments leave the line-start flag
    // alone, so a directive may follow a block comment on its line.
    void SkipBlanks()
    {
        while (m_pos < m_src.size()) {
            char c = m_src[m_pos];
            if (c == '\n') {
                ++m_line;
                ++m_pos;
                m_atLineStart = true;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++m_pos;
            } else if (c == '/' && m_pos + 1 < m_src.size() && m_src[m_pos + 1] == '/') {
                while (m_pos < m_src.size() && m_src[m_pos] != '\n') ++m_pos;
            } else if (c == '/' && m_pos + 1 < m_src.size() && m_src[m_pos + 1] == '*') {
                m_pos += 2;
                while (m_pos + 1 < m_src.size() && !(m_src[m_pos] == '*' && m_src[m_pos + 1] == '/')) {
                    // Line breaks inside a comment are counted here because the branch above never
                    // sees them; without this, later messages would name too low a line.
                    if (m_src[m_pos] == '\n') ++m_line;
                    ++m_pos;
                }
                // Skips the closing mark. An unclosed comment runs to the end of the text and
                // leaves the position beyond it, which is why Next tests with >= and not for
                // equality.
                m_pos += 2;
            } else {
                break;
            }
        }
    }

    // A quoted text: "" is a quote; \n \t \\ \" are escapes.
    bool ReadText(Token& t, std::string& error)
    {
        std::string out;
        while (true) {
            // A text must close on the line it opens, so a forgotten quote is reported there and
            // does not swallow the following lines.
            if (m_pos >= m_src.size() || m_src[m_pos] == '\n') {
                error = Where() + "unterminated text";
                return false;
            }
            char c = m_src[m_pos++];
            if (c == '"') {
                // Two quotes in a row add one quote and the text goes on: "a""b" reads as a"b. A
                // single one closes it.
                if (m_pos < m_src.size() && m_src[m_pos] == '"') {
                    out += '"';
                    ++m_pos;
                    continue;
                }
                break;
            }
            if (c == '\\' && m_pos < m_src.size()) {
                char e = m_src[m_pos++];
                switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                // An unknown escape keeps its backslash, so "a\dir" stays as written, while
                // "a\new" gets a line break after the a.
                default: out += '\\'; out += e; break;
                }
                continue;
            }
            out += c;
        }
        t.kind = Token::Text;
        t.text = out;
        return true;
    }

    const std::string& m_src;
    std::string m_file;
    size_t m_pos = 0;
    int m_line = 1;
    bool m_atLineStart = true;
};

// The folder against which a script's includes and bitmaps are resolved. "res/app.rc" gives "res"
// and "app.rc" gives "."; "/app.rc" gives an empty text, which works because callers add the "/"
// themselves.
std::string DirOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Parses statements with one token of push-back. The module name serves messages and the dialogs'
// module field; results go straight into the caller's object, so entries stored before an error
// stay there.
class ScriptReader {
public:
    ScriptReader(const std::string& module, ResourceScript& out) : m_module(module), m_out(out) {}

    bool ReadFile(const std::string& path, std::string& error, int depth)
    {
        // The first script has depth 0 and each include adds one, so depth 16 is still read. This
        // also stops a cycle whose paths are spelled differently each time, which the set of open
        // paths cannot recognise.
        if (depth > 16) {
            error = path + ": includes nest too deeply";
            return false;
        }
        // The set holds the files being read right now, not all those seen. A file that is
        // included again while still open is a cycle.
        if (!m_open.insert(path).second) {
            error = path + ": includes itself";
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = path + ": cannot be read";
            return false;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        std::string src = ss.str();
        Lexer lex(src, path);
        bool ok = ReadStatements(lex, DirOf(path), error, depth);
        // Taken out once read, so two sibling includes of the same file are not called a cycle;
        // numbers it defines would then be reported as duplicates.
        m_open.erase(path);
        return ok;
    }

private:
    // A file name whose last part holds a '*' includes every match in name order,
    // so that each area adds its own file to a module without editing shared lines.
    bool Include(const std::string& path, std::string& error, int depth)
    {
        // The path always holds a slash, because the caller puts the including file's folder and
        // "/" in front. Only the last part is tested for '*'; a star in a folder name is taken
        // literally.
        size_t slash = path.rfind('/');
        std::string folder = path.substr(0, slash), pattern = path.substr(slash + 1);
        if (pattern.find('*') == std::string::npos) return ReadFile(path, error, depth);
        std::vector<std::string> names;
        // A folder that cannot be opened leaves the list empty, and an empty list succeeds: a
        // pattern may match nothing, whereas a plain file name must be readable.
        if (DIR* d = ::opendir(folder.c_str())) {
            while (dirent* e = ::readdir(d))
                if (e->d_name[0] != '.' && ::fnmatch(pattern.c_str(), e->d_name, 0) == 0)
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        // readdir promises no order, so sorting makes the reading order repeatable. The order is
        // by character, so "10.rc" comes before "9.rc".
        std::sort(names.begin(), names.end());
        for (const std::string& n : names)
            if (!ReadFile(folder + "/" + n, error, depth)) return false;
        return true;
    }

    // The single source of tokens for the methods below: the pushed-back token first, otherwise
    // the next one from the lexer.
    bool Get(Lexer& lex, Token& t, std::string& error)
    {
        std::string include;
        if (m_pushed) {
            t = m_back;
            m_pushed = false;
            return true;
        }
        if (!lex.Next(t, include, error)) return false;
        // Replaced with every fresh token, so it has to be used right after a "#" token arrives,
        // before anything else is read.
        m_include = include;
        return true;
    }
    // There is one slot, so a second Unget before the next Get would overwrite the first token.
    void Unget(const Token& t) { m_back = t; m_pushed = true; }

    // Reads a token and requires its kind; what completes the message "expected ...". The token is
    // consumed even when the kind is wrong, which does no harm because the failure ends the
    // reading.
    bool Expect(Lexer& lex, Token::Kind kind, Token& t, std::string& error, const char* what)
    {
        if (!Get(lex, t, error)) return false;
        if (t.kind != kind) {
            error = lex.Where() + "expected " + what;
            return false;
        }
        return true;
    }

    bool ExpectComma(Lexer& lex, std::string& error)
    {
        Token t;
        return Expect(lex, Token::Comma, t, error, "a comma");
    }

    bool Number(Lexer& lex, long& v, std::string& error)
    {
        Token t;
        if (!Expect(lex, Token::Number, t, error, "a number")) return false;
        v = t.value;
        return true;
    }

    bool IsWord(const Token& t, const char* w) const { return t.kind == Token::Word && t.text == w; }

    // The top-level loop of one file. It alone acts on directives: inside a string table or a
    // control list "#" is refused like any other unexpected word.
    bool ReadStatements(Lexer& lex, const std::string& dir, std::string& error, int depth)
    {
        while (true) {
            Token t;
            if (!Get(lex, t, error)) return false;
            if (t.kind == Token::End) return true;
            if (IsWord(t, "#")) {
                if (!m_include.empty() && !Include(dir + "/" + m_include, error, depth + 1)) {
                    error = lex.Where() + "in #include \"" + m_include + "\": " + error;
                    return false;
                }
                continue;
            }
            if (IsWord(t, "STRINGTABLE")) {
                if (!ReadStringTable(lex, error)) return false;
                continue;
            }
            if (t.kind != Token::Number) {
                error = lex.Where() + "expected STRINGTABLE or a resource number";
                return false;
            }
            unsigned long id = (unsigned long)t.value;
            Token kind;
            if (!Expect(lex, Token::Word, kind, error, "DIALOG or BITMAP")) return false;
            if (kind.text == "DIALOG" || kind.text == "DIALOGEX") {
                if (!ReadDialog(lex, id, error)) return false;
            } else if (kind.text == "BITMAP") {
                Token file;
                if (!Expect(lex, Token::Text, file, error, "a quoted file name")) return false;
                // Each kind has its own map, so string 5 and bitmap 5 can coexist. The check looks
                // at all of the output, including what other included files, or the caller
                // beforehand, put there.
                if (m_out.bitmaps.count(id)) return Duplicate(lex, "bitmap", id, error);
                // The stored path includes the script's folder: "a.bmp" in "res/app.rc" becomes
                // "res/a.bmp". Whether the file exists is not checked here.
                m_out.bitmaps[id] = MVString(dir + "/" + file.text);
            } else {
                error = lex.Where() + "unsupported resource kind " + kind.text;
                return false;
            }
        }
    }

    // Always returns false, so a caller can set the message and fail in one return statement.
    bool Duplicate(Lexer& lex, const char* what, unsigned long id, std::string& error)
    {
        error = lex.Where() + what + " " + std::to_string(id) + " is defined twice in module " + m_module;
        return false;
    }

    bool ReadStringTable(Lexer& lex, std::string& error)
    {
        Token t;
        // Options such as DISCARDABLE may come before BEGIN.
        do {
            // The end of the file is not a word, so a table without BEGIN fails here and does not
            // loop.
            if (!Expect(lex, Token::Word, t, error, "BEGIN")) return false;
        } while (t.text != "BEGIN");
        while (true) {
            if (!Get(lex, t, error)) return false;
            if (IsWord(t, "END")) return true;
            if (t.kind != Token::Number) {
                error = lex.Where() + "expected a string number or END";
                return false;
            }
            unsigned long id = (unsigned long)t.value;
            Token text;
            if (!Get(lex, text, error)) return false;
            // The comma is optional: both 5, "text" and 5 "text" are accepted.
            if (text.kind == Token::Comma && !Get(lex, text, error)) return false;
            if (text.kind != Token::Text) {
                error = lex.Where() + "expected the quoted text of string " + std::to_string(id);
                return false;
            }
            if (m_out.strings.count(id)) return Duplicate(lex, "string", id, error);
            m_out.strings[id] = MVString(text.text);
        }
    }

    // Tokens up to the next comma (or the end of the line's statement), as text.
    bool Expression(Lexer& lex, std::string& out, std::string& error)
    {
        out.clear();
        Token t;
        while (true) {
            if (!Get(lex, t, error)) return false;
            if (t.kind == Token::Comma || t.kind == Token::End) {
                // The terminator goes back so that the caller's own check sees it: a comma
                // satisfies ExpectComma, while the end of the file makes it fail. WS_CHILD | 0x1,
                // comes out as the text "WS_CHILD | 0x1", with the number as it was written.
                Unget(t);
                return true;
            }
            if (t.kind == Token::Bar) out += " | ";
            else if (t.kind == Token::Text) out += "\"" + t.text + "\"";
            else out += t.text;
        }
    }

    // Reads the position and size, then attributes up to BEGIN, then controls up to END. The
    // template is built in a local and stored last, so a dialog that fails halfway leaves no
    // entry.
    bool ReadDialog(Lexer& lex, unsigned long id, std::string& error)
    {
        MVDialogTemplate d{};
        d.id = (unsigned short)id;
        d.module = MVString(m_module);
        long x, y, cx, cy;
        if (!Number(lex, x, error) || !ExpectComma(lex, error) || !Number(lex, y, error) ||
            !ExpectComma(lex, error) || !Number(lex, cx, error) || !ExpectComma(lex, error) ||
            !Number(lex, cy, error))
            return false;
        d.x = (short)x; d.y = (short)y; d.cx = (short)cx; d.cy = (short)cy;
        Token t;
        // Attribute lines until BEGIN.
        while (true) {
            if (!Get(lex, t, error)) return false;
            if (IsWord(t, "BEGIN")) break;
            if (t.kind == Token::Comma || t.kind == Token::Number) continue;  // help id of DIALOGEX
            if (IsWord(t, "CAPTION")) {
                Token c;
                if (!Expect(lex, Token::Text, c, error, "the quoted caption")) return false;
                d.caption = MVString(c.text);
            } else if (IsWord(t, "STYLE") || IsWord(t, "EXSTYLE") || IsWord(t, "FONT") ||
                       IsWord(t, "CLASS") || IsWord(t, "MENU")) {
                // Values of attributes the dialogs do not use: skip to the next word
                // that starts an attribute or the body.
                std::string ignored;
                // Consumes the attribute's values and leaves the next keyword for this loop to
                // handle.
                if (!SkipAttribute(lex, error)) return false;
            } else {
                error = lex.Where() + "unexpected " + t.text + " in dialog " + std::to_string(id);
                return false;
            }
        }
        // Control numbers have to be unique within one dialog only, so the set starts empty for
        // each.
        std::set<unsigned> ids;
        while (true) {
            if (!Get(lex, t, error)) return false;
            if (IsWord(t, "END")) break;
            // The end of the file also lands here; its token has no text, hence the substitute
            // word in the message.
            if (!IsWord(t, "CONTROL")) {
                error = lex.Where() + "dialog " + std::to_string(id) + ": only CONTROL lines are supported, not " +
                        (t.text.empty() ? std::string("this") : t.text);
                return false;
            }
            MVDialogControl c{};
            Token text, kind;
            long cid;
            if (!Expect(lex, Token::Text, text, error, "the control's quoted text") || !ExpectComma(lex, error) ||
                !Number(lex, cid, error) || !ExpectComma(lex, error))
                return false;
            if (!Get(lex, kind, error)) return false;
            // The kind may be quoted or a bare word; both are stored as the same text.
            if (kind.kind != Token::Text && kind.kind != Token::Word) {
                error = lex.Where() + "expected the control's kind";
                return false;
            }
            std::string style;
            if (!ExpectComma(lex, error) || !Expression(lex, style, error) || !ExpectComma(lex, error))
                return false;
            long cx2, cy2, cw, ch;
            if (!Number(lex, cx2, error) || !ExpectComma(lex, error) || !Number(lex, cy2, error) ||
                !ExpectComma(lex, error) || !Number(lex, cw, error) || !ExpectComma(lex, error) ||
                !Number(lex, ch, error))
                return false;
            // One token of lookahead: a comma continues this control, and anything else is pushed
            // back for the loop to read as the next CONTROL or END.
            Token more;
            if (!Get(lex, more, error)) return false;
            if (more.kind == Token::Comma) {  // an extended style
                std::string ex;
                if (!Expression(lex, ex, error)) return false;
            } else {
                Unget(more);
            }
            // -1 may repeat, for controls that need no number of their own. Any other repeated
            // number is an error.
            if (!ids.insert((unsigned)cid).second && cid != -1) {
                error = lex.Where() + "dialog " + std::to_string(id) + " has control " + std::to_string(cid) + " twice";
                return false;
            }
            c.id = (unsigned short)cid;
            c.kind = MVString(kind.text);
            c.text = MVString(text.text);
            c.style = MVString(style);
            c.x = (short)cx2; c.y = (short)cy2; c.cx = (short)cw; c.cy = (short)ch;
            d.controls.push_back(c);
        }
        if (m_out.dialogs.count(id)) return Duplicate(lex, "dialog", id, error);
        m_out.dialogs[id] = d;
        return true;
    }

    bool SkipAttribute(Lexer& lex, std::string& error)
    {
        Token t;
        while (true) {
            if (!Get(lex, t, error)) return false;
            // Only bare words stop the skip, so a quoted value that reads "MENU", such as a font
            // name, is passed over.
            if (t.kind == Token::Word && (t.text == "BEGIN" || t.text == "CAPTION" || t.text == "STYLE" ||
                                          t.text == "EXSTYLE" || t.text == "FONT" || t.text == "CLASS" ||
                                          t.text == "MENU")) {
                Unget(t);
                return true;
            }
            // The lexer answers End again and again, so without this test a dialog lacking BEGIN
            // would loop forever.
            if (t.kind == Token::End) {
                error = lex.Where() + "a dialog ends before its BEGIN";
                return false;
            }
        }
    }

    std::string m_module;
    ResourceScript& m_out;
    // Paths of the scripts being read at this moment, from the first one down to the innermost
    // include.
    std::set<std::string> m_open;
    Token m_back;
    bool m_pushed = false;
    std::string m_include;
};

}  // namespace

// Does not clear out first: existing entries stay and count as duplicates if the script defines
// them again. On failure out keeps what was read before the error.
bool ReadResourceScript(const std::string& path, const std::string& module, ResourceScript& out,
                        std::string& error)
{
    ScriptReader reader(module, out);
    return reader.ReadFile(path, error, 0);
}
