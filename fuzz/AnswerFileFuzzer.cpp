// An answer file of variables (pairs of lines, a name and its value or list): read
// into a variable server, which is archived and reads back into the same variables
// (the password variables are never archived, by design).
#include "FuzzSupport.h"

#include <plinth/MVArchive.h>
#include <plinth/MVFileManager.h>
#include <tally/MVVariableServer.h>

namespace {

std::string Archived(MVVariableServer& server) {
  MVMemory memory;
  MVMemoryOutputStream stream(&memory);
  MVArchiveOut ar(&stream);
  server.WriteToArchive(ar);
  fuzz::Check(ar.IsOpen(), "the variables cannot be archived");
  return std::string(reinterpret_cast<const char*>(memory.GetData()), memory.GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteScratch("answers.var", data, size);
  MVFileManager* files = MVFileManager::Instance();
  MVFileDescriptor* file = files->GetFileDescriptor(MVString(path), MV_FILE_ANY);
  if (!file) return 0;
  MVVariableServer server(0);
  server.LoadFile(file);
  files->DestroyFileDescriptor(file);
  const std::string archived = Archived(server);
  MVMemory memory;
  memory.Fill(archived.data(), static_cast<unsigned long>(archived.size()));
  MVMemoryInputStream stream(&memory);
  MVArchiveIn ar(&stream);
  MVVariableServer back(0);
  back.ReadFromArchive(ar);
  fuzz::Check(ar.IsOpen(), "archived variables do not read back");
  fuzz::Check(Archived(back) == archived, "archived variables read back other variables");
  return 0;
}
