// A resource script: string tables, dialog templates and bitmaps read without crash
// or hang, whatever the script holds.
#include "FuzzSupport.h"

#include "ResourceScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteScratch("fuzz.rc", data, size);
  ResourceScript script;
  std::string error;
  ReadResourceScript(path, "fuzz", script, error);
  return 0;
}
