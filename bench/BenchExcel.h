// A simulated Excel for one benchmark: started with its workbook "Book1", the add-in's
// Excel layer attached, and everything released and stopped at the end.
#pragma once

#include "lx4/excel/ExcelObjects.h"

#include <excel/Excel.h>

#include <string>

namespace bench {

class ExcelSession {
public:
    ExcelSession();
    ~ExcelSession();
    ExcelSession(const ExcelSession&) = delete;
    ExcelSession& operator=(const ExcelSession&) = delete;

    // Empty when Excel runs and the add-in is attached; the reason otherwise.
    const std::string& error() const { return m_error; }
    lx4::excel::Excel& excel() { return *lx4::excel::Excel::Running(); }
    LXExcelWorksheet& sheet() { return m_sheet; }

    // The range of the active sheet from A1 over rows by columns.
    LXExcelRange Block(unsigned rows, unsigned columns);

private:
    std::string m_error;
    LXExcelWorksheet m_sheet;
};

// The text of an Excel error caught as a framework exception (which it deletes).
std::string ExceptionText(CException* e);

} // namespace bench
