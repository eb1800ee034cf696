// Resolves the menu description's string numbers into captions, so that the host shows
// the same texts the add-in looks its items up by.
#include "MenuSetup.h"

#include <plinth/MVModule.h>
#include <wrench/MVTools.h>

#include <fstream>
#include <sstream>

namespace host {

namespace {

// The whole text must be a number: for "12a" strtoul stops at the 'a' and the text is refused. An
// empty text needs its own test, as strtoul would stop at its end and give 0.
bool Caption(const std::string& number, std::string& caption, std::string& error) {
    char* end = nullptr;
    unsigned long id = std::strtoul(number.c_str(), &end, 10);
    if (number.empty() || *end != '\0') {
        error = "not a string number: " + number;
        return false;
    }
    MVString text;
    if (!MVFindResourceString(id, text)) {
        error = "no resource string " + number;
        return false;
    }
    caption = text.str();
    return true;
}

} // namespace

bool WriteMenuSetup(const std::string& description, const std::string& menuFile, std::string& error) {
    std::ifstream in(description);
    if (!in) {
        error = "cannot read " + description;
        return false;
    }
    void* h1 = nullptr;
    void* h2 = nullptr;
    // Caption looks its texts up in this module, so it stays loaded through the loop. The loop
    // therefore breaks on an error instead of returning, and the unload below is always reached.
    if (!MVLoadModule("lx4res", &h1, &h2)) {
        error = "cannot load the resource module lx4res: " + MVGetLastModuleError().str();
        return false;
    }
    // The result is gathered in memory, so a bad line leaves an existing menu file untouched.
    std::ostringstream out;
    std::string line;
    bool ok = true;
    while (ok && std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::string word = line.substr(0, line.find(' '));
        if (word == "end") {
            out << "end\n";
            continue;
        }
        // The size test covers a line with a word alone. Its number is then empty, and Caption
        // refuses it.
        std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
        std::string number = rest.substr(0, rest.find('|'));
        std::string macro = rest.find('|') == std::string::npos ? "" : rest.substr(rest.find('|') + 1);
        std::string caption;
        ok = Caption(number, caption, error);
        if (!ok)
            break;
        // With the caption "Refresh" for 120, "item 120|Run" becomes "item Refresh|Run". For words
        // other than item and subitem the part after the bar is dropped.
        out << word << ' ' << caption;
        if (word == "item" || word == "subitem")
            out << '|' << macro;
        out << '\n';
    }
    MVUnloadModule(h1, h2);
    if (!ok)
        return false;
    std::ofstream file(menuFile, std::ios::trunc);
    file << out.str();
    if (!file) {
        error = "cannot write " + menuFile;
        return false;
    }
    return true;
}

} // namespace host
