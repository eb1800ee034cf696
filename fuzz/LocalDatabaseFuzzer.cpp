// The local result database's image: a damaged or foreign image is refused; one that
// opens gives every frame's cells, and is saved as an image that opens into the same
// database.
#include "FuzzSupport.h"

#include <cellar/MVFrame.h>
#include <cellar/MVLDB.h>

#include <memory>

namespace {

// The frames, columns and cells of the database as one text.
std::string Contents(MVLDB& db) {
  std::string out;
  MVListMVString names;
  db.GetFrameNames(names);
  for (MVPosition p = names.GetHeadPosition(); p;) {
    MVString name = names.GetNext(p);
    MVFrame* frame = nullptr;
    if (!db.OpenFrame(name, frame).Succeeded() || !frame) {
      out += "frame " + name.str() + " does not open\n";
      continue;
    }
    out += "frame " + name.str() + " rows " + std::to_string(frame->GetRowCount()) + "\n";
    for (long c = 0; c < frame->GetColumnCount(); ++c) {
      MVFrameColumn* column = frame->GetColumn(c);
      if (!column) continue;
      out += " column " + column->GetName().str() + " type " + std::to_string(column->GetDataType()) +
             " formula " + column->GetFormula().str() + "\n";
      for (unsigned long r = 0; r < frame->GetRowCount() && r < 64; ++r) {
        MVString text;
        out += column->GetString(r, text).Succeeded() ? "  " + text.str() + "\n" : "  null\n";
      }
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<MVLDB> db(MVLDB::Open(data, static_cast<unsigned long>(size)));
  if (!db) return 0;
  const std::string contents = Contents(*db);
  MVMemory image;
  fuzz::Check(db->Save(image).Succeeded(), "an opened database cannot be saved");
  std::unique_ptr<MVLDB> again(MVLDB::Open(image));
  fuzz::Check(again != nullptr, "a saved image does not open");
  fuzz::Check(Contents(*again) == contents, "a saved image opens into another database");
  return 0;
}
