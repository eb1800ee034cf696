// A simulated Excel with the add-in attached for the tests of the query-range store:
// the store is emptied after each test, and the hidden properties sheet is made on
// demand.
#pragma once

#include "lx4/excel/RangeStore.h"
#include "lx4/excel/WorkbookOps.h"

#include "support/ExcelFixture.h"

class StoreFixture : public ExcelFixture {
protected:
    void TearDown() override
    {
        LXRangeStore::Clear();
        ExcelFixture::TearDown();
    }
    void MakeSheet()
    {
        LXExcelWorksheet* made = LXRangeStore::GetPropertiesSheet(TRUE);
        ASSERT_NE(made, nullptr);
        LXExcelWorksheet sheet(*made);
        XlSetSheetVisible(sheet, false);
    }
};
