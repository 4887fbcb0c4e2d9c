#pragma once

#include "server/storage/sql.h"

#include <filesystem>
#include <memory>
#include <string>

namespace feltmark::server {

// Where the service keeps its records: "sqlite://PATH" or a "postgresql://" (or
// "postgres://") URI as libpq reads it.
struct DatabaseUrl {
    SqlDialect dialect = SqlDialect::sqlite;
    std::string target;  // the SQLite file, or the libpq URI
};

// Raises std::invalid_argument for any other scheme or an empty SQLite path.
DatabaseUrl parseDatabaseUrl(const std::string& url);

// The URL with any password replaced by "***", for log lines and messages.
std::string redactDatabaseUrl(const std::string& url);

std::unique_ptr<SqlConnection> openDatabase(const DatabaseUrl& url);

}  // namespace feltmark::server
