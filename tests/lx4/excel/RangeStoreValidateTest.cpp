// The validation of the query-range store under host errors: an entry is dropped only
// when its defined name is known to be gone or to refer elsewhere; a check that fails
// keeps the entry and its properties row.
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/WorkbookOps.h"

#include "StoreFixture.h"

#include <mfc/afx.h>

#include <excel/dispids.h>

#include <string>

namespace {

class RangeStoreValidate : public StoreFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
        LXRangeStore::Clear();
        ASSERT_NO_FATAL_FAILURE(MakeSheet());
        ASSERT_TRUE(excel().Select("Sheet1!A1"));
        for (const char* reference : {"A1:B3", "D1:E2"}) {
            LXExcelRange range(*XlGetRangeByReference(reference));
            QueryPropertiesStruct p;
            p.Domain = "Sales";
            p.Universe = "Demo";
            p.QueryName = "Q";
            p.RowStrategy = 2;
            p.ColumnStrategy = 2;
            p.Action = 3;
            LXExcelName name;
            ASSERT_EQ(LXRangeStore::AddRange(range, p, name), 0);
        }
        ASSERT_TRUE(excel().Select("Sheet1!A1"));
    }
    int Entries() const { return LXRangeStore::AllRanges.GetCount(); }
    std::string Rows()
    {
        return excel().Cell("'#Lexora#'!A2").text + "," + excel().Cell("'#Lexora#'!A3").text;
    }
};

// Every call the validation makes is failed once, one at a time: each run keeps both
// ranges, their rows and their names.
TEST_F(RangeStoreValidate, AFailedCheckKeepsTheEntry)
{
    long before = excel().CallCount();
    LXRangeStore::Validate();
    long calls = excel().CallCount() - before;
    ASSERT_GT(calls, 0);
    ASSERT_EQ(Entries(), 2);
    for (long n = 1; n <= calls; ++n) {
        excel().FailAnyCall(n);
        try {
            LXRangeStore::Validate();
        } catch (CException* e) {
            e->Delete();  // a failure outside the entries' checks reaches the caller
        }
        excel().ClearFaults();
        EXPECT_EQ(Entries(), 2) << "call " << n << ": " << excel().FailedCall();
        EXPECT_EQ(Rows(), "1,2") << "call " << n << ": " << excel().FailedCall();
        EXPECT_EQ(excel().DefinedNames().size(), 2u) << "call " << n;
    }
}

// The losses the validation is there for still happen.
TEST_F(RangeStoreValidate, ANameGoneOrMovedDropsTheEntry)
{
    LXExcelName gone(*XlFindName("_LX4.1", *XlGetActiveWorkbook()));
    XlDeleteName(gone);
    LXRangeStore::Validate();
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(excel().Cell("'#Lexora#'!A2").text, "2");

    LXExcelName moved(*XlFindName("_LX4.2", *XlGetActiveWorkbook()));
    XlDeleteName(moved);
    LXExcelRange elsewhere(*XlGetRangeByReference("H8"));
    ASSERT_NE(XlAddRangeName("_LX4.2", elsewhere), nullptr);
    LXRangeStore::Validate();
    EXPECT_EQ(Entries(), 0);
}

TEST_F(RangeStoreValidate, ARangeWhoseCellsWereDeletedIsDropped)
{
    LXExcelRange columns(*XlSelectEntireColumns(*XlGetRangeByReference("D1:E1")));
    XlDeleteCells(columns, XlConst::xlShiftToLeft);
    LXRangeStore::Validate();
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(excel().Cell("'#Lexora#'!A2").text, "1");
}

}  // namespace
