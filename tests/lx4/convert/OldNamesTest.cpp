// Recognising the previous version's result-range names, and telling a workbook that
// holds one from a workbook that holds none.
#include "lx4/convert/WorkbookConverter.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/WorkbookOps.h"

#include "support/ExcelFixture.h"

#include <string>

TEST(OldQueryName, ParsesOrRejects)
{
    // For rejected texts only the result is compared; the other fields are there to fill the row.
    struct Case {
        const char* text;
        int result;
        const char* universe;
        const char* request;
        BOOL header;
        long number;
    };
    // The parts after the prefix are universe, request, header flag and number.
    // "Lexora.Sales.Q1.0.12" gives Sales, Q1, FALSE and 12.
    const Case cases[] = {
        {"Lexora.Sales.Q1.1.7", 0, "Sales", "Q1", TRUE, 7},
        {"Lexora.Sales.Q1.0.12", 0, "Sales", "Q1", FALSE, 12},
        {"Lexora.Sales.Q1.1.", -1, "", "", FALSE, 0},   // empty rest
        {"Lexora.Sales.Q1", -1, "", "", FALSE, 0},      // missing point
        {"Other.Sales.Q1.1.7", -1, "", "", FALSE, 0},   // not the prefix
        {"", -1, "", "", FALSE, 0},
    };
    for (const Case& c : cases) {
        // Fresh variables for each case, so that a value left by one parse cannot make the next
        // one pass.
        MVString universe, request;
        BOOL header = FALSE;
        long number = 0;
        EXPECT_EQ(ParseOldQueryName(c.text, universe, request, header, number), c.result) << c.text;
        // IsOldQueryName must agree with the parser on every text, accepted or rejected.
        EXPECT_EQ(IsOldQueryName(c.text), c.result == 0) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(std::string(universe), c.universe);
            EXPECT_EQ(std::string(request), c.request);
            EXPECT_EQ(header, c.header);
            EXPECT_EQ(number, c.number);
        }
    }
}

// Uses the plain Excel fixture, as looking for old names needs neither a login nor settings files.
class OldNamesInWorkbook : public ExcelFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        // The add-in is attached before any test body runs, since the Xl helpers used there work
        // on the running Excel.
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
    }
    void Name(const char* text, const char* reference)
    {
        LXExcelRange range = *XlGetRangeByReference(reference);
        ASSERT_NE(XlAddRangeName(text, range), nullptr) << text;
    }
};

TEST_F(OldNamesInWorkbook, FoundOnlyWhenOneNameIsOld)
{
    LXExcelWorkbook book = *XlGetActiveWorkbook();
    EXPECT_FALSE(HasOldQueryNames(book));  // no names at all
    Name("Totals", "A1:B2");
    // A query range name of the present kind does not make a workbook old. The names add up
    // through the test, so the last check also shows that one old name among others is enough.
    Name("_LX4.1", "C1:D2");
    EXPECT_FALSE(HasOldQueryNames(book));
    Name("Lexora.Sales.Q1.1.7", "E1:F4");
    EXPECT_TRUE(HasOldQueryNames(book));
}
