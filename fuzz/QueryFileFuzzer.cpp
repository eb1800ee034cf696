// A query file: the container and the objects the add-in and the data provider read
// from it (the header and resource archives, the local result database's image, the
// provider's storage). A header that reads is written and reads back the same.
#include "FuzzSupport.h"

#include "DataProvider.h"

#include <cellar/MVLDB.h>
#include <compound/MVContainer.h>
#include <lathe/MVUniqueUniverseID.h>
#include <plinth/MVArchive.h>
#include <tally/MVVariableServer.h>
#include <wrench/MVDateTime.h>

#include <memory>

namespace {

// Opens the input as a container and passes its parts to the readers that handle them: header,
// resource, databases and stored definition. Parts that are absent or refused are passed over, as
// most inputs are damaged somewhere. Only the header is also written and compared; for the other
// parts it is enough that reading them ends without a crash. The same format version is used for
// reading and writing, since the written header has to be accepted by the same reader.
const MVVersionInfo kFormat("V4.0", "LX Format V4.0", 1.0);

struct Header {
  MVString comment, author, lastUser;
  MVDateTime created, lastModified;
  MVUniqueUniverseID universeId;
  bool operator==(const Header& o) const {
    return comment == o.comment && author == o.author && lastUser == o.lastUser && created == o.created &&
           lastModified == o.lastModified && universeId == o.universeId;
  }
};

// The items carry no names, so their order here must match the order in which CheckHeader writes
// them. Failure is tested once, after the last item.
bool ReadHeader(MVInputStream* stream, Header& h) {
  MVArchiveIn ar(stream, kFormat);
  if (!ar.IsOpen()) return false;
  ar >> h.comment >> h.author >> h.lastUser >> h.created >> h.lastModified >> h.universeId;
  return !ar.HasFailed();
}

// The object's bytes, read through its stream.
bool Bytes(MVContainer* storage, const char* name, MVMemory& out) {
  if (!storage->HasObject(name)) return false;
  MVContainerObject* object = storage->OpenObject(name);
  if (!object) return false;
  MVInputStream* stream = object->GetReadStream();
  bool ok = false;
  if (stream) {
    std::string bytes(object->GetSize(), '\0');
    // An empty object counts as read, and no read is attempted for it.
    ok = bytes.empty() || stream->ReadNBytes(bytes.data(), static_cast<unsigned long>(bytes.size())).Succeeded();
    // On failure out keeps its earlier contents, so callers must look at the result before using
    // it.
    if (ok) out.Fill(bytes.data(), static_cast<unsigned long>(bytes.size()));
    // The stream belongs to the object and is given back before the object is released.
    object->ReleaseStream(stream);
  }
  storage->ReleaseObject(object);
  return ok;
}

void CheckHeader(MVMemory& bytes) {
  MVMemoryInputStream in(&bytes);
  Header h;
  // A header that does not read is ordinary for damaged input and no finding.
  if (!ReadHeader(&in, h)) return;
  MVMemory written;
  {
    MVMemoryOutputStream out(&written);
    MVArchiveOut ar(&out, kFormat);
    ar << h.comment << h.author << h.lastUser << h.created << h.lastModified << h.universeId;
    fuzz::Check(ar.IsOpen(), "a header that was read cannot be written");
  }
  MVMemoryInputStream again(&written);
  Header back;
  fuzz::Check(ReadHeader(&again, back), "a written header does not read");
  fuzz::Check(back == h, "a written header reads back other items");
}

void ReadResource(MVMemory& bytes) {
  MVMemoryInputStream in(&bytes);
  MVArchiveIn ar(&in, kFormat);
  if (!ar.IsOpen()) return;
  // The object is read only to exercise the reader and is freed at once; a null is fine too.
  std::unique_ptr<MVBaseObject> resource(ar.ReadObject(nullptr));
}

void ReadStorage(MVContainer* container, const char* name) {
  if (!container->HasStorage(name)) return;
  MVContainer* storage = container->OpenStorage(name);
  if (!storage) return;
  MVMemory bytes;
  for (const char* object : {"LDB", "IMAGE"})
    if (Bytes(storage, object, bytes)) std::unique_ptr<MVLDB>(MVLDB::Open(bytes));
  // The inner block destroys the provider before the storage it was given is released below.
  if (storage->HasObject(server::DataProvider::kDefinitionObject)) {
    // The provider's stored definition, read as opening the query reads it.
    server::DataProvider provider(nullptr, storage, "DPQTC");
    std::string error;
    // The result and the error text are ignored, because a refused definition is an acceptable
    // outcome.
    provider.Load(error);
  }
  container->ReleaseStorage(storage);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Creating one server makes the variables' classes known to ReadObject before the first input
  // arrives.
  delete new MVVariableServer(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteScratch("query.lxy", data, size);
  MVContainer* container = MVContainer::Open(path.c_str(), MV_CNT_READ, 0, 0);
  if (!container) return 0;
  MVMemory bytes;
  if (Bytes(container, "HEADER", bytes)) CheckHeader(bytes);
  if (Bytes(container, "RESSOURCE", bytes)) ReadResource(bytes);
  ReadStorage(container, "#DP#1");
  ReadStorage(container, "LDB");
  // By now every object and storage opened above has been released, on the failing paths as well.
  container->Close();
  return 0;
}
