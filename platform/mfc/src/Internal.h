// Shared between the framework's own files.
#pragma once

#include <mfc/afxwin.h>

namespace lx4::mfc::detail {
void RegisterAppModule(AFX_MODULE_STATE* state);
void UnregisterAppModule(AFX_MODULE_STATE* state);
}  // namespace lx4::mfc::detail
