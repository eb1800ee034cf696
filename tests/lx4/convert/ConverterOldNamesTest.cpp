// Enumerating a sheet's old names (from mvapi.ini when the previous version kept one,
// else from the workbook's names) and numbering them as the query ranges they become.
#include "ConverterFixture.h"

#include <vector>

namespace {

// Old names are counted from 1, and the first result other than 0 ends the list, so a bad entry
// hides those after it.
std::vector<std::string> SheetNames(LXWorkbookConverter& converter, const char* sheet)
{
    std::vector<std::string> names;
    MVString name;
    for (int index = 1; converter.GetOldName(sheet, index, name) == 0; ++index)
        names.push_back(name.str());
    return names;
}

}  // namespace

TEST_F(ConverterFixture, OldNamesFromMvapiIni)
{
    WriteOldSettings();
    // The section is named after workbook and sheet. A value puts the number before the header
    // flag and the old name has them the other way round: "Sales/Q1:7.1" becomes
    // "Lexora.Sales.Q1.1.7". Entry 4 is well formed but is never reached, because entry 3 ends the
    // list.
    WriteFile(Drive() / "old/mvapi.ini",
              "[Book1.Sheet1]\r\n1=Sales/Q1:7.1\r\n2=Stock/Levels:3.0\r\n3=broken\r\n4=Sales/Q2:8.1\r\n");
    LXWorkbookConverter converter(Book());
    ASSERT_EQ(converter.Init(), 0);
    // A value without its separators ends the sheet.
    EXPECT_EQ(SheetNames(converter, "Sheet1"),
              (std::vector<std::string>{"Lexora.Sales.Q1.1.7", "Lexora.Stock.Levels.0.3"}));
    EXPECT_TRUE(SheetNames(converter, "Nowhere").empty());
}

TEST_F(ConverterFixture, OldNamesFromTheWorkbookDropThoseDeletedMeanwhile)
{
    WriteOldSettings();
    ASSERT_TRUE(excel().AddSheet("Sheet2"));
    Name("Lexora.Sales.Q1.1.1", "Sheet1!A1:B3");
    Name("Lexora.Sales.Q2.1.2", "Sheet2!A1:B3");
    Name("Lexora.Sales.Q3.0.3", "Sheet1!D1:E3");
    Name("Totals", "Sheet1!G1");
    LXWorkbookConverter converter(Book());
    ASSERT_EQ(converter.Init(), 0);
    converter.CollectOldNames();
    // Three of the four names count, as "Totals" is not an old name. The collected list covers the
    // whole workbook, and GetOldName picks out those of the sheet asked for.
    EXPECT_EQ(converter.GetOldNames().GetCount(), 3);
    EXPECT_EQ(SheetNames(converter, "Sheet1"),
              (std::vector<std::string>{"Lexora.Sales.Q1.1.1", "Lexora.Sales.Q3.0.3"}));

    LXExcelWorkbook book = Book();
    // The name is deleted behind the converter's back. Asking for index 1 then finds it gone,
    // drops it from the list and gives Q3 in its place, so the count falls from 3 to 2.
    XlDeleteName(*XlFindName("Lexora.Sales.Q1.1.1", book));
    EXPECT_EQ(SheetNames(converter, "Sheet1"), (std::vector<std::string>{"Lexora.Sales.Q3.0.3"}));
    EXPECT_EQ(converter.GetOldNames().GetCount(), 2);
}

TEST_F(ConverterFixture, NumbersSkipQueryRangeNamesInUse)
{
    WriteOldSettings();
    ASSERT_TRUE(excel().AddSheet("Sheet2"));
    // Added before the Sheet1 name, so that numbering by sheet and numbering by order of creation
    // would give different tables.
    Name("Lexora.Sales.Q2.1.2", "Sheet2!A1:B3");
    Name("Lexora.Sales.Q1.1.1", "Sheet1!A1:B3");
    Name("_LX4.1", "Sheet1!H1:H2");
    LXWorkbookConverter converter(Book());
    ASSERT_EQ(converter.Init(), 0);
    converter.CollectOldNames();
    converter.NumberOldNames();
    // The index in the table is the number of the query range the old name becomes, so entry 2
    // stands for "_LX4.2".
    const MVArrayMVString& table = converter.GetOldNameTable();
    // Sheets in order: Sheet1's name first, given 2 since "_LX4.1" is taken.
    EXPECT_EQ(std::string(table.GetAt(1)), "");
    EXPECT_EQ(std::string(table.GetAt(2)), "Lexora.Sales.Q1.1.1");
    EXPECT_EQ(std::string(table.GetAt(3)), "Lexora.Sales.Q2.1.2");
}
