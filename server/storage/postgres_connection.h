#pragma once

#include "server/storage/sql.h"

#include <memory>
#include <string>

namespace feltmark::server {

// Connects with a libpq connection string or postgresql:// URI.
std::unique_ptr<SqlConnection> openPostgres(const std::string& connectionUri);

// The statement with "?" placeholders rewritten to PostgreSQL's "$1", "$2", ...; question
// marks inside quoted literals and identifiers are left alone.
std::string numberPlaceholders(std::string_view sql);

}  // namespace feltmark::server
