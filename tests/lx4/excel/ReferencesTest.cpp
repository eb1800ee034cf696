// R1C1 recognition and conversion in Excel's own letters, and column letters.
#include "lx4/excel/References.h"
#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/RangeOps.h"

#include "support/ExcelFixture.h"

#include <excel/dispids.h>

// Checks the reference helpers against fixed tables of input and expected text. Column letters are
// asked for without Excel, while the R1C1 cases depend on the row and column letters set in the
// simulated Excel, so each of them calls UseLetters before it converts anything. Conversion is
// tested for a whole reference and for a single part, and the last test carries both notations
// through to a range in the workbook.
TEST(ColumnLetters, Edges)
{
    // Columns count from 0 and the letters have no zero digit: 26 single letters and 676 pairs
    // fill 0 to 701, so 702 is the first with three.
    const struct {
        unsigned int column;
        const char* letters;
    } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {255, "IV"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& c : cases)
        EXPECT_STREQ(XlColumnLetters(c.column), c.letters) << c.column;
    const char* first = XlColumnLetters(0);
    // The pointer kept from column 0 now reads "B", so a caller that needs two columns at once
    // must copy the first text.
    EXPECT_EQ(XlColumnLetters(1), first);  // one static buffer
    EXPECT_STREQ(first, "B");
}

namespace {

class R1C1 : public ExcelFixture {
protected:
    void UseLetters(const char* row, const char* column)
    {
        // The add-in is released before the letters change and attached again after both are set,
        // so it starts with the letters under test.
        ReleaseAddin();
        excel().SetInternationalText(XlConst::xlUpperCaseRowLetter, row);
        excel().SetInternationalText(XlConst::xlUpperCaseColumnLetter, column);
        AttachAddin();
    }
    static std::string Converted(const char* text)
    {
        MVString reference(text);
        XlConvertR1C1ToA1(reference);
        return reference.str();
    }
};

}  // namespace

TEST_F(R1C1, EnglishLetters)
{
    UseLetters("R", "C");
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"R2C3", "C2"},
        {"r10c1:r12c2", "A10:B12"},
        {"R1C1;R3C3", "A1;C3"},
        {"R1C256", "IV1"},
        {"A1", "A1"},              // not R1C1: only upper-cased
        {"myName", "MYNAME"},
        {"R1C1:", "A1:"},          // a trailing separator stays
        {"R1C1::R2C2", "A1::B2"},  // so does an empty part
        {"R1C1X", "R1C1X"},        // a part that only begins like R1C1 is kept whole
        {"R0C1", "R0C1"},          // no row 0 or column 0
        {"R1C0", "R1C0"},
        {"Z5S27", "Z5S27"},
        {"R1C1:SHEETNAME_LONGER_THAN_THIRTY_ONE_CHARACTERS", "A1:SHEETNAME_LONGER_THAN_THIRTY_ONE_CHARACTERS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Converted(c.text), c.expected) << c.text;
}

TEST_F(R1C1, GermanLetters)
{
    UseLetters("Z", "S");
    EXPECT_EQ(Converted("Z5S27"), "AA5");
    EXPECT_EQ(Converted("z1s1:z2s2"), "A1:B2");
    EXPECT_EQ(Converted("R5C27"), "R5C27");
    MVString german("z2s3");
    EXPECT_TRUE(XlIsR1C1Reference(german));
    EXPECT_EQ(german, "Z2S3");  // upper-cased in place
    MVString english("r2c3");
    EXPECT_FALSE(XlIsR1C1Reference(english));
    EXPECT_EQ(english, "R2C3");
}

TEST_F(R1C1, PartConversion)
{
    UseLetters("R", "C");
    MVString out("old");
    MVString& result = XlConvertR1C1PartToA1(out, MVString("r3c2"));
    // The result is the caller's own string, with "old" replaced rather than extended.
    EXPECT_EQ(&result, &out);
    EXPECT_EQ(out, "B3");
    XlConvertR1C1PartToA1(out, MVString("b3"));
    EXPECT_EQ(out, "B3");
}

TEST_F(R1C1, RangeByReferenceTakesBothForms)
{
    UseLetters("R", "C");
    const struct {
        const char* reference;
        const char* address;
    } cases[] = {{"R2C3", "$C$2"}, {"r1c1:r2c2", "$A$1:$B$2"}, {"b3", "$B$3"}, {"Sheet1!A1:A2", "$A$1:$A$2"}};
    for (const auto& c : cases) {
        LXExcelRange* range = XlGetRangeByReference(c.reference);
        ASSERT_NE(range, nullptr) << c.reference;
        EXPECT_STREQ(XlGetRangeAddress(*range, XlConst::xlA1), c.address) << c.reference;
    }
}
