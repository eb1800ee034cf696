// Resource strings and UTF-8 character counts for the framework.
#include "Text.h"

#include <easel/Driver.h>
#include <plinth/MVModule.h>

#include <cctype>

namespace easel {

// Looks up resource strings by number and offers small helpers that return new strings. FindString
// tells of a missing string only through its result, while ResourceText builds on it and also
// reports the number and purpose to the dialog driver. The helpers work byte by byte, and only
// TruncateChars takes account of UTF-8 sequences.
bool FindString(unsigned long id, std::string& text)
{
    MVString s;
    if (!MVFindResourceString(id, s)) {
        text.clear();
        return false;
    }
    text = s.str();
    return true;
}

std::string ResourceText(unsigned long id, const char* purpose)
{
    std::string text;
    if (!FindString(id, text))
        MVGetDialogDriver().ReportError("string " + std::to_string(id) + " (" + purpose +
                                        ") is not in the loaded resource modules");
    return text;
}

std::string TruncateChars(const std::string& text, int limit)
{
    // A negative limit means no limit.
    if (limit < 0)
        return text;
    int chars = 0;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = (unsigned char)text[i];
        // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte
        // such as 0x80 counts as one character, so the loop still advances.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // Tested before counting, so limit 2 cuts "abc" to "ab" but returns "ab" whole.
        if (chars == limit)
            return text.substr(0, i);
        ++chars;
        i += len;
    }
    return text;
}

std::string Trim(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

} // namespace easel
