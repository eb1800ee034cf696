// What the exchange object does: export and send copy documents of the user's
// document folder into the repository or other users' inboxes, import and retrieve
// copy them back. The person chooses through the exchange's dialog; the server checks
// the session's rights and never writes outside the document folder.
#pragma once

#include <conduit/DocExchange.h>

#include <string>

namespace server {

// The only driver this service answers to.
extern const char* const kExchangeDriver;
// Rights: the repository's documents, and exchanging with other users.
enum : long { kRepositoryExchangeRight = 109, kUserExchangeRight = 108 };

// The documents go to the store; ids and names receive what was stored.
MVSuccess SendDocumentsTo(const MVString& driver, MVDocumentStore* store, MVIdArray& ids, MVArrayMVString& names);
// The documents come from the store; names receives what was written.
MVSuccess ReceiveDocumentsFrom(const MVString& driver, MVDocumentStore* store, MVArrayMVString& names);

// A name that is one file of the folder: no path separators, drive, "." or "..".
bool IsPlainDocumentName(const std::string& name);

} // namespace server
