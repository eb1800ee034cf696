// Reading a data provider's definition from a request of the previous version: the
// request file is converted by the request library and its result objects and
// conditions become the provider's query definition.
#pragma once

#include "DataProviderQuery.h"

#include <string>

namespace server {

// True when a definition parameter text is a file name (an absolute or drive path)
// rather than a query text.
bool IsRequestFileName(const std::string& text);

// Reads the request named by path: the path must name an existing regular file,
// either the request itself or the data file beside it (the request is then the file
// of the same name with the request extension). False, with the reason, when the file
// cannot be read or converted or holds something the provider cannot express.
bool ReadRequestDefinition(const std::string& path, QueryDefinition& definition, std::string& error);

} // namespace server
