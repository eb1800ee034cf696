// The demo universe: a generated sales database and the business layer over it.
#pragma once

#include "SystemStore.h"

namespace server {

// Writes the sales database (customers, products, sales and the sales_facts view that
// joins them) into file, replacing one that is there. The rows are generated from a
// fixed seed, so every demo home holds the same figures.
void CreateSalesDatabase(const std::filesystem::path& file);

// Defines the "Sales" universe of the domain "Demo" over that database and lets the
// user use it; an existing one is kept, and its database made when missing.
// Returns the universe's id.
std::int64_t DefineDemoUniverse(SystemStore& store, std::int64_t userId);

} // namespace server
