// Renaming a converted query's local-database columns after the items of its
// universe: "<frame>.<item name>" becomes "<frame>.<item number>".
#pragma once

class MVDataProviderClient;
class MVUniverse;

// Renames each column of the client whose local-database name ends, after its last
// point, in the name of an item of the universe. A name without a point, or whose
// item the universe does not know, stays as it is. Returns 0.
int RenameLDBColumns(MVDataProviderClient* client, MVUniverse* universe);
