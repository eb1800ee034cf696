// R1C1 recognition and conversion with Excel's localized letters, and column letters.
#include "lx4/excel/References.h"

#include "lx4/excel/ExcelContext.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The scanner pattern made of Excel's letters: "R%lC%l" in an English Excel.
MVString R1C1Pattern()
{
    // The letters are asked from Excel at each call; the English "R" and "C" stand in only when no
    // international settings are available.
    const LXExcelInternational* international = XlGetInternational();
    MVString rowLetter = international != nullptr ? international->RowLetter : MVString("R");
    MVString columnLetter = international != nullptr ? international->ColumnLetter : MVString("C");
    MVString pattern;
    // %b inserts a letter and %% leaves one percent sign, so the result is itself a format with
    // two %l fields for the row and the column.
    pattern.SPrintf("%b%%l%b%%l", rowLetter, columnLetter);
    return pattern;
}

bool StartsWith(const std::string& text, size_t at, const std::string& prefix)
{
    // An empty prefix is refused because it would match at every position. The position must not
    // lie past the end of the text, or compare throws.
    return !prefix.empty() && text.compare(at, prefix.size(), prefix) == 0;
}

// Counts the decimal digits at position at.
size_t Digits(const std::string& text, size_t at)
{
    size_t n = 0;
    // The cast matters: isdigit is undefined for a negative char, which an accented ANSI letter
    // can be.
    while (at + n < text.size() && std::isdigit(static_cast<unsigned char>(text[at + n])))
        ++n;
    return n;
}

// True when the whole text is row letter, digits, column letter, digits: the scanner
// accepts a reference followed by anything, and such text must not be rewritten.
bool IsWholeR1C1Cell(const std::string& text)
{
    const LXExcelInternational* international = XlGetInternational();
    std::string rowLetter = international != nullptr ? international->RowLetter.str() : "R";
    std::string columnLetter = international != nullptr ? international->ColumnLetter.str() : "C";
    if (!StartsWith(text, 0, rowLetter))
        return false;
    size_t at = rowLetter.size();
    size_t rowDigits = Digits(text, at);
    if (rowDigits == 0)
        return false;
    at += rowDigits;
    if (!StartsWith(text, at, columnLetter))
        return false;
    at += columnLetter.size();
    size_t columnDigits = Digits(text, at);
    // "R2C3" ends with at = 3 and one digit, and 3 + 1 equals the length 4. "R2C3X" has length 5
    // and fails.
    return columnDigits > 0 && at + columnDigits == text.size();
}

}  // namespace

bool XlIsR1C1Reference(MVString& reference)
{
    reference.MakeUpper();
    MVString pattern = R1C1Pattern();
    long row = 0, column = 0;
    return reference.SScanf(pattern, &row, &column) != 0;
}

void XlConvertR1C1ToA1(MVString& reference)
{
    MVString result;
    int position = 0;
    const int length = reference.GetLength();
    while (position >= 0 && position < length) {
        int colon = reference.Find(':', position);
        int semicolon = reference.Find(';', position);
        int separator = -1;
        // The nearer separator ends the part. "R1C1:R2C3;R4C5" is cut at 4 and then at 9, and
        // becomes "A1:C2;E4".
        if (colon >= 0 && semicolon >= 0)
            separator = std::min(colon, semicolon);
        else
            separator = colon >= 0 ? colon : semicolon;

        MVString part = separator >= 0 ? reference.Mid(position, separator - position)
                                       : reference.Mid(position);
        MVString converted;
        result += XlConvertR1C1PartToA1(converted, part);
        if (separator < 0)
            break;
        result += reference.GetAt(separator);
        position = separator + 1;
    }
    reference = result;
}

MVString& XlConvertR1C1PartToA1(MVString& converted, const MVString& part)
{
    MVString copy(part);
    copy.MakeUpper();
    long row = 0, column = 0;
    // The lower bounds also keep column - 1 from wrapping around as an unsigned number; "R0C3"
    // stays as it is.
    if (IsWholeR1C1Cell(copy.str()) && copy.SScanf(R1C1Pattern(), &row, &column) != 0 &&
        row >= 1 && column >= 1) {
        MVString a1;
        a1.SPrintf("%s%l", XlColumnLetters(static_cast<unsigned int>(column - 1)), row);
        copy = a1;
    }
    converted = copy;
    return converted;
}

const char* XlColumnLetters(unsigned int column)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Seven letters take any 32-bit column number; the buffer keeps room to spare.
    static char letters[10];
    // Clearing the whole buffer supplies the terminator and removes letters left by a longer
    // earlier result.
    std::memset(letters, 0, sizeof letters);
    size_t length = 0;
    unsigned int n = column;
    while (n / 26 != 0) {
        letters[length++] = alphabet[n % 26];
        // The letters have no zero digit, hence the extra 1 taken off for each further letter. For
        // 255 the remainder 21 gives V, then (255 - 21 - 1) / 26 = 8 gives I, and the reversal
        // makes IV.
        n = (n - n % 26 - 1) / 26;
    }
    letters[length++] = alphabet[n];
    std::reverse(letters, letters + length);
    return letters;
}
