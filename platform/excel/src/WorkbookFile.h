// Opening and saving workbooks as .xlsx files: the model converted to and from the
// file layer's plain data.
#pragma once

#include "model/Workbook.h"

#include <memory>
#include <string>

namespace xlsim {
// Opens a file as a new workbook of the running Excel (activated); null and an error
// text when it cannot be read, leaving Excel as it was. What the file held that the
// workbook cannot keep is queued, one line per kind, for the host to tell.
std::shared_ptr<Workbook> OpenWorkbookFile(const std::string& path, std::string& error);
// Saves to the path (written aside, then renamed over); the workbook takes the file's
// name and folder and counts as saved. False and an error text otherwise.
bool SaveWorkbookFile(Workbook& book, const std::string& path, std::string& error);
}  // namespace xlsim
