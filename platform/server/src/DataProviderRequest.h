// Reading a data provider's definition from a request of the previous version: the
// request file is converted by the request library and its result objects and
// conditions become the provider's query definition.
#pragma once

#include "DataProviderQuery.h"

#include <string>
#include <vector>

namespace server {

// An operand of the request that the workbook answers: the cells of a reference
// (source kind 1) or a defined name (2). The definition asks it as the prompt of that
// text, whose variable the workbook gives.
struct WorkbookOperand {
    std::string reference;
    short sourceKind = 1;
    bool multiValued = true;
};

// True when a definition parameter text is a file name (an absolute or drive path)
// rather than a query text.
bool IsRequestFileName(const std::string& text);

// Reads the request named by path: the path must name an existing regular file,
// either the request itself or the data file beside it (the request is then the file
// of the same name with the request extension). False, with the reason, when the file
// cannot be read or converted or holds something the provider cannot express.
bool ReadRequestDefinition(const std::string& path, QueryDefinition& definition,
                           std::vector<WorkbookOperand>& workbook, std::string& error);

// True when a definition parameter text is a request itself, in its file's text form
// (a converted request handed over in memory).
bool IsRequestText(const std::string& text);
bool ReadRequestText(const std::string& text, QueryDefinition& definition, std::vector<WorkbookOperand>& workbook,
                     std::string& error);

} // namespace server
