// Recognising the previous version's result-range names: "Lexora." followed by the
// universe, the request, a header flag and a number, separated by points.
#include "lx4/convert/WorkbookConverter.h"

#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/NameOps.h"

#include <mfc/afx.h>

#include <cstdlib>
#include <string>

namespace {

const char kOldNamePrefix[] = "Lexora.";

// The text up to the next point from pos; false when there is no point left.
bool CutAtPoint(const std::string& text, size_t& pos, std::string& part)
{
    const size_t point = text.find('.', pos);
    if (point == std::string::npos)
        return false;
    part = text.substr(pos, point - pos);
    pos = point + 1;
    return true;
}

}  // namespace

int ParseOldQueryName(const MVString& text, MVString& universe, MVString& request, BOOL& header,
                      long& number)
{
    const std::string& s = text.str();
    if (s.find(kOldNamePrefix) == std::string::npos)
        return -1;
    // The first part, normally the word before the prefix's point, is passed over.
    size_t pos = 0;
    std::string ignored, universePart, requestPart, headerPart;
    if (!CutAtPoint(s, pos, ignored) || !CutAtPoint(s, pos, universePart) ||
        !CutAtPoint(s, pos, requestPart) || !CutAtPoint(s, pos, headerPart))
        return -1;
    const std::string rest = s.substr(pos);
    if (rest.empty())
        return -1;
    universe = universePart;
    request = requestPart;
    header = !headerPart.empty() && headerPart[0] == '1';
    number = std::strtol(rest.c_str(), nullptr, 10);
    return 0;
}

bool IsOldQueryName(const MVString& text)
{
    MVString universe, request;
    BOOL header = FALSE;
    long number = 0;
    return ParseOldQueryName(text, universe, request, header, number) == 0;
}

bool HasOldQueryNames(LXExcelWorkbook& workbook)
{
    bool found = false;
    LXExcelContext* walk = nullptr;
    try {
        if (XlGetNameCount(workbook) > 0) {
            walk = XlCreateContext();
            for (LXExcelName* name = XlFirstName(walk, workbook); name && !found; name = XlNextName(walk))
                found = IsOldQueryName(MVString(XlGetNameText(*name)));
        }
    } catch (CException* e) {
        // A workbook whose names cannot be read offers nothing to convert.
        e->Delete();
        found = false;
    }
    XlDeleteContext(walk);
    return found;
}
