// The data provider's query text: whatever reads, its written form reads back into
// the same query and is written the same again.
#include "FuzzSupport.h"

#include "DataProviderQuery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  server::QueryDefinition def;
  try {
    def = server::QueryDefinition::Parse(fuzz::Text(data, size));
  } catch (const server::QueryTextError&) {
    return 0;
  }
  const std::string written = def.ToText();
  server::QueryDefinition back;
  try {
    back = server::QueryDefinition::Parse(written);
  } catch (const server::QueryTextError& e) {
    fuzz::Fail(std::string("the written form does not read: ") + e.what());
  }
  fuzz::Check(back == def, "the written form reads into another query");
  fuzz::Check(back.ToText() == written, "the query is written differently the second time");
  return 0;
}
