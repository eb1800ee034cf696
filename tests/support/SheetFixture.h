// A simulated Excel with the add-in attached and its active sheet at hand, for the
// tests that work on ranges of that sheet.
#pragma once

#include "lx4/excel/RangeOps.h"
#include "lx4/excel/WorkbookOps.h"

#include "support/ExcelFixture.h"

class SheetFixture : public ExcelFixture {
protected:
    void SetUp() override
    {
        ExcelFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
        sheet = *XlGetActiveSheet();
    }
    void TearDown() override
    {
        sheet.Release();
        ExcelFixture::TearDown();
    }

    LXExcelRange Range(const char* reference) { return *XlGetRangeByReference(reference); }

    LXExcelWorksheet sheet;
};
