#pragma once

#include "server/config/server_config.h"
#include "server/storage/database_url.h"
#include "server/storage/sql.h"

#include <memory>

namespace feltmark::server {

// Creates the data directory, readable by its owner only, when it is missing.
void prepareDataDir(const ServerConfig& config);

// Opens the configured database and, when auto_migrate is on, brings its schema up to
// date; with it off, a schema older than this build is an error.
std::unique_ptr<SqlConnection> openMigratedDatabase(const ServerConfig& config, const DatabaseUrl& url);

}  // namespace feltmark::server
