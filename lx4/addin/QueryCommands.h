// The current query's operations and the query commands' bodies are LXManager members
// (declared with the manager); this header holds the small helpers they share with
// the dialogs that call them.
#pragma once

#include <plinth/MVString.h>

// The text the dialogs show for the personal domain becomes the folder "." of the
// personal query files; any other domain is left as it is.
void LXPersonalDomainToFolder(MVString& domain);
// "domain\universe\name.lxy", the text a stored query is known by in the activity log.
MVString LXQueryFilePath(const MVString& domain, const MVString& universe, const MVString& name);
