// MVString's operations, its formatter codes and its parser codes.
#include <plinth/MVString.h>

#include <gtest/gtest.h>

// Takes MVString from cutting and searching to its own format and parse codes. Lengths and
// positions count characters, not bytes, so UTF-8 text is never split inside a character. SPrintf
// returns the length of its result or -1, and SScanf returns zero when text, format and targets do
// not fit together. Both hold their arguments against the codes, so a missing or wrong one is a
// failure and not a stray read.
TEST(MVString, EditingOperations)
{
    MVString s("Hello, World");
    EXPECT_EQ(s.GetLength(), 12);
    EXPECT_EQ(s.GetAt(4), 'o');
    EXPECT_EQ(s.GetAt(99), '\0');
    EXPECT_EQ(s.Left(5), "Hello");
    EXPECT_EQ(s.Right(5), "World");
    EXPECT_EQ(s.Mid(7), "World");
    EXPECT_EQ(s.Mid(7, 3), "Wor");
    // Counts and starts beyond the end are clamped: 100 of 12 characters gives the whole string,
    // and starting at 50 leaves nothing.
    EXPECT_EQ(s.Left(100), s);
    EXPECT_EQ(s.Mid(50), "");
    EXPECT_EQ(s.Find('o'), 4);
    // The search starts at index 5, past the "o" at 4, but the result still counts from the start
    // of the string.
    EXPECT_EQ(s.Find('o', 5), 8);
    EXPECT_EQ(s.Find('z'), -1);
    EXPECT_EQ(s.Find("World"), 7);
    EXPECT_EQ(s.Find(""), -1);
    EXPECT_EQ(s.Find((const char*)nullptr), -1);
    EXPECT_EQ(s.ReverseFind('o'), 8);
    EXPECT_EQ(s.ReverseFind('z'), -1);

    MVString r("a.b.c");
    EXPECT_EQ(r.Replace(".", "::"), 2);
    EXPECT_EQ(r, "a::b::c");
    r.MakeUpper();
    EXPECT_EQ(r, "A::B::C");
    EXPECT_TRUE(MVString("x") + "y" + MVString("z") == "xyz");
    EXPECT_TRUE(MVString("x") != MVString("X"));
    EXPECT_EQ(MVString::FromLong(-42), "-42");
    EXPECT_EQ(MVString::FromDouble(42.0), "42");
    EXPECT_EQ(MVString::FromDouble(3.25), "3.25");
}

TEST(MVString, PositionsAndLimitsCountCharacters)
{
    MVString s("\xC3\xA9t\xC3\xA9:x");  // "été:x": two 2-byte characters
    EXPECT_EQ(s.GetLength(), 5);
    // 2 + 1 + 2 + 1 + 1 = 7 bytes hold the five characters.
    EXPECT_EQ(s.GetByteLength(), 7);
    EXPECT_EQ(s.Left(1), "\xC3\xA9");
    EXPECT_EQ(s.Right(3), "\xC3\xA9:x");
    EXPECT_EQ(s.Mid(1, 2), "t\xC3\xA9");
    EXPECT_EQ(s.GetAt(1), 't');
    EXPECT_EQ(s.Find(':'), 3);
    EXPECT_EQ(s.Find("x"), 4);
    EXPECT_EQ(s.ReverseFind('t'), 1);
    MVString padded;
    // The width is a minimum, so five characters in a field of 4 are not cut.
    padded.SPrintf("[%4b]", &s);
    EXPECT_EQ(padded, "[\xC3\xA9t\xC3\xA9:x]");
    // One character in a field of 6 takes five spaces; counting its two bytes would give only
    // four.
    padded.SPrintf("[%6s]", "\xC3\xA9");
    EXPECT_EQ(padded, "[     \xC3\xA9]");
}

TEST(MVString, TokenizeWalksSeparators)
{
    MVString s("A1:B2;;C3");
    // Tokenize moves pos on with each call and makes it negative once the last part is taken.
    // Neighbouring separators are not merged, so ";;" yields an empty part.
    int pos = 0;
    std::vector<std::string> parts;
    while (pos >= 0) parts.push_back(s.Tokenize(":;", pos).str());
    EXPECT_EQ(parts, (std::vector<std::string>{"A1", "B2", "", "C3"}));
}

TEST(MVString, FormatterCodes)
{
    MVString name("Sales"), empty;
    struct Case {
        int got;
        const char* expected;
    };
    // The strings must exist before the table, whose initialisers format into them; each case uses
    // its own element, so the size must cover them all.
    MVString out[9];
    // "%%" yields a plain percent sign, so the fourth case builds "R%lC%l", itself a format for
    // SScanf. In "[%03d]" the sign counts towards the width, turning -7 into "-07".
    Case cases[] = {
        {out[0].SPrintf("_LX4.%u", 17u), "_LX4.17"},
        {out[1].SPrintf("%d|%l|%u", -3, 1234567890123L, 7u), "-3|1234567890123|7"},
        {out[2].SPrintf("%s.%b", "dom", &name), "dom.Sales"},
        {out[3].SPrintf("%b%%l%b%%l", MVString("R"), MVString("C")), "R%lC%l"},
        {out[4].SPrintf("%02u/%04u", 5u, 97u), "05/0097"},
        {out[5].SPrintf("[%-4d][%4d][%03d]", 7, 7, -7), "[7   ][   7][-07]"},
        {out[6].SPrintf("%b", &empty), ""},
        {out[7].SPrintf("100%%"), "100%"},
        {out[8].SPrintf("%s", (const char*)nullptr), ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(out[i], cases[i].expected) << "case " << i;
        EXPECT_EQ(cases[i].got, out[i].GetLength()) << "case " << i;
    }
}

TEST(MVString, FormatterRefusesMissingOrWrongArguments)
{
    MVString s;
    EXPECT_EQ(s.SPrintf("%d and %d", 1), -1);  // no second argument: nothing read past the first
    // The text made before the failing code stays in the string, so callers must test the result
    // and not the text.
    EXPECT_EQ(s, "1 and ");
    EXPECT_EQ(s.SPrintf("%b", 5), -1);          // a number where a string is due
    EXPECT_EQ(s, "");
    EXPECT_EQ(s.SPrintf("%d", "text"), -1);
    EXPECT_EQ(s.SPrintf("50%"), -1);            // a lone % at the end
    EXPECT_EQ(s.SPrintf("%q", 1), -1);          // not a code
    EXPECT_EQ(s.SPrintf("none", 1), -1);        // an argument no code takes
}

TEST(MVString, ParserCodes)
{
    long row = 0, col = 0;
    EXPECT_NE(MVString("R2C3").SScanf("R%lC%l", &row, &col), 0);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 3);

    struct Case {
        const char* text;
        const char* format;
        bool read;
    };
    // A case is read only if each literal letter and both numbers are found. The long run of nines
    // exceeds the largest 64-bit long, about 9.2e18, and is refused instead of wrapped.
    Case cases[] = {
        {"R10C1", "R%lC%l", true},   {"A1", "R%lC%l", false},     {"R5", "R%lC%l", false},
        {"Z5S27", "Z%lS%l", true},   {"R5C27", "Z%lS%l", false},  {"RxC1", "R%lC%l", false},
        {"", "R%lC%l", false},       {"R99999999999999999999C1", "R%lC%l", false},
    };
    for (const Case& c : cases) {
        long a = 0, b = 0;
        EXPECT_EQ(MVString(c.text).SScanf(c.format, &a, &b) != 0, c.read) << c.text << " by " << c.format;
    }

    MVString inner;
    // "%b" takes everything up to the closing bracket, semicolons included.
    EXPECT_NE(MVString("(a;b;c)").SScanf("(%b)", &inner), 0);
    EXPECT_EQ(inner, "a;b;c");
    EXPECT_EQ(MVString("a;b").SScanf("(%b)", &inner), 0);

    int d = 0;
    unsigned u = 0;
    EXPECT_NE(MVString("-12 / 40%").SScanf("%d / %u%%", &d, &u), 0);
    EXPECT_EQ(d, -12);
    EXPECT_EQ(u, 40u);
    EXPECT_EQ(MVString("-1").SScanf("%u", &u), 0);      // no sign for an unsigned
    // The limit comes from the type of the target: 70000 fits an int but not a short, which ends
    // at 32767.
    short small = 0;
    EXPECT_EQ(MVString("70000").SScanf("%d", &small), 0);  // does not fit its target
}

TEST(MVString, ParserTextIsBoundedByItsBuffer)
{
    // The buffer holds no terminator beforehand, so the one found below was written by SScanf. The
    // width of 4 includes it, leaving room for "abc"; in standard scanf the same width would store
    // a fifth byte.
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_NE(MVString("abcdef").SScanf("%4s", buf), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(MVString("abc").SScanf("%s", buf), 0);  // no width: refused, not overrun
    long l = 0;
    EXPECT_EQ(MVString("1 2").SScanf("%l %l", &l), 0); // a code with no target
}
