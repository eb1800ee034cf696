// The simulated Excel of a benchmark.
#include "BenchExcel.h"

#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/WorkbookOps.h"

#include "BenchData.h"

#include <mfc/afx.h>

namespace bench {

ExcelSession::ExcelSession()
{
    lx4::excel::Excel::Start();
    // Returning early still leaves a constructed object, so the destructor runs and stops Excel.
    if (XlConnect() != 0) {
        m_error = "the add-in cannot attach to Excel";
        return;
    }
    try {
        m_sheet = *XlGetActiveSheet();
    } catch (CException* e) {
        m_error = "no active sheet: " + ExceptionText(e);
    }
}

ExcelSession::~ExcelSession()
{
    // The member's own destructor would run only after Excel has stopped, so the sheet is released
    // by hand first.
    m_sheet.Release();
    while (XlGetContext() != nullptr)
        XlDisconnect();
    lx4::excel::Excel::Stop();
}

LXExcelRange ExcelSession::Block(unsigned rows, unsigned columns)
{
    // Block(3, 28) asks for "A1:AB3".
    std::string reference = "A1:" + ColumnLetters(columns) + std::to_string(rows);
    return *XlGetRangeByReference(reference.c_str());
}

std::string ExceptionText(CException* e)
{
    char text[512] = {};
    if (!e->GetErrorMessage(text, sizeof text))
        text[0] = '\0';
    // The message is already in the local buffer; the caller must not touch the exception after
    // this.
    e->Delete();
    return text[0] ? text : "an Excel error";
}

} // namespace bench
