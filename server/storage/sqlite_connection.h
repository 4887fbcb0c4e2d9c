#pragma once

#include "server/storage/sql.h"

#include <filesystem>
#include <memory>

namespace feltmark::server {

// Opens (creating when missing) an SQLite database in WAL mode with foreign keys on and a
// busy timeout, so that several pooled connections can share the file.
std::unique_ptr<SqlConnection> openSqlite(const std::filesystem::path& file);

}  // namespace feltmark::server
