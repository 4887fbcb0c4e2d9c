#pragma once

#include "server/storage/sql.h"

#include <vector>

namespace feltmark::server {

// Brings the schema up to date and returns the versions applied now (empty when it was
// current). Runs as one transaction under a lock, so several server processes starting
// together apply each version once.
std::vector<int> migrate(SqlConnection& db);

// The newest version applied, 0 on an empty database.
int schemaVersion(SqlConnection& db);

// The newest version this build knows.
int latestSchemaVersion();

}  // namespace feltmark::server
