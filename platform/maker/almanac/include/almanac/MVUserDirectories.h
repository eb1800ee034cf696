// The user's working directories of each predefined kind (MVInternalDirectoryId),
// recorded per user in the application section ("Directories\<user>") so that the
// file manager's predefined directories are the ones the user chose last.
#pragma once

#include <plinth/MVFileManager.h>

class MVSession;

// Records dir as the directory of that kind for the session's user (for the file
// manager's current user when session is null) and, when that user is the file
// manager's current one, makes it the predefined directory at once.
MVSuccess MVPrfUser_SetUserDirectory(const MVDirectory* dir, MVInternalDirectoryId id, MVSession* session);
// Makes user the file manager's current user and its recorded directories the
// predefined ones (kinds with nothing recorded keep their defaults).
MVSuccess MVPrfUser_LoadUserDirectories(const MVString& user);
