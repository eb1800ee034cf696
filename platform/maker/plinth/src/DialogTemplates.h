// Serving the loaded modules' dialog templates to the application framework's
// modeless dialogs, as a module's resources serve them on Windows.
#pragma once

namespace plinth {
void InstallDialogTemplateResolver();
}
