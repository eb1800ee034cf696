// A request of the previous version: read and converted into the data provider's
// query without crash or hang; its constants and prompts, whatever they hold, come
// back the same from the query's written form.
#include "FuzzSupport.h"

#include "DataProviderRequest.h"

namespace {

// Names that the query text can hold as names: the conversion refuses the others
// when it stores the query.
bool PlainName(const std::string& s, bool inCondition) {
  if (s.empty() || s.find_first_of(";\n\r\t ") == 0 || s.find_last_of(" \t\r\n") == s.size() - 1) return false;
  if (s.find_first_of(";\n") != std::string::npos) return false;
  return !inCondition || s.find_first_of("=<>") == std::string::npos;
}

bool PlainNames(const server::QueryDefinition& def) {
  for (const auto& cube : def.cubes) {
    for (const auto& r : cube.results)
      if (!PlainName(r.className, false) || !PlainName(r.objectName, false) || r.className.find('.') != std::string::npos)
        return false;
    for (const auto& c : cube.conditions)
      if (!PlainName(c.object.className, true) || !PlainName(c.object.objectName, true) ||
          c.object.className.find('.') != std::string::npos)
        return false;
  }
  return true;
}

void CheckStored(const server::QueryDefinition& def) {
  if (!PlainNames(def)) return;
  server::QueryDefinition back;
  try {
    back = server::QueryDefinition::Parse(def.ToText());
  } catch (const server::QueryTextError& e) {
    fuzz::Fail(std::string("a converted request is stored as a text that does not read: ") + e.what());
  }
  fuzz::Check(back == def, "a converted request reads back as another query");
}

}  // namespace

// The request as a file, and as the text a converted request is handed over in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteScratch("Q.REQ", data, size);
  server::QueryDefinition def;
  std::vector<server::WorkbookOperand> workbook;
  std::string error;
  if (server::ReadRequestDefinition(path, def, workbook, error)) CheckStored(def);
  const std::string text = fuzz::Text(data, size);
  if (server::IsRequestText(text)) {
    server::QueryDefinition fromText;
    workbook.clear();
    if (server::ReadRequestText(text, fromText, workbook, error)) CheckStored(fromText);
  }
  return 0;
}
