// A received workbook as the add-in reads it: opened in the host, its query ranges
// loaded from their defined names and the rows of the hidden properties sheet (numbers,
// flags, dates given as texts), without crash, hang or undefined behaviour.
#include "FuzzSupport.h"

#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/RangeStore.h"

#include <excel/Excel.h>
#include <mfc/afx.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lx4::excel::Excel::Start();
  if (XlConnect() != 0) {
    std::fprintf(stderr, "the add-in's layer cannot attach\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lx4::excel::Excel& excel = *lx4::excel::Excel::Running();
  const std::string path = fuzz::WriteScratch("received.xlsx", data, size);
  if (!excel.OpenWorkbook(path)) return 0;
  const std::string name = excel.ActiveWorkbookName();
  try {
    LXRangeStore::Load();
  } catch (CException* e) {
    e->Delete();
  }
  LXRangeStore::Clear();
  fuzz::Check(excel.CloseWorkbook(name), "a received workbook cannot be closed");
  return 0;
}
