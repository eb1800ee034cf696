// Where the local result database lives, and how its image comes in and goes out.
#pragma once

#include <cellar/MVLDB.h>

#include <sqlite3.h>

namespace cellar {

// A new connection on a private file of its own: made owner-only in the temporary
// folder, used by this connection alone, and removed by ClosePrivateFile (with its
// journal). Only a bounded cache of its pages is in memory, once BoundCache has set it
// for the database's page size. Without a temporary folder to write in, a memory file.
// Null when it cannot be made.
sqlite3* OpenPrivateFile();
bool BoundCache(sqlite3* db);
void ClosePrivateFile(sqlite3* db);

// Copies the image of size bytes that `read` hands over into `into`, a connection
// with nothing in it yet, page by page; false when the image cannot be read or is not
// an SQLite database of a sound size (what it holds is checked afterwards).
bool CopyImage(unsigned long size, const MVLDB::Reader& read, sqlite3* into);

// The size of the database's image, and the image written into a stream a piece at a
// time, read straight from the file; 0 and false inside a transaction.
unsigned long ImageSize(sqlite3* db);
bool WriteImage(sqlite3* db, MVOutputStream& out);

} // namespace cellar
