#pragma once

#include "server/config/server_config.h"

#include <string>

namespace feltmark::server {

// Administration from the command line, against the configured database. Each returns
// the process exit code and prints its outcome.
int listUsers(const ServerConfig& config);
int grantAdmin(const ServerConfig& config, const std::string& email);
// Reads the new password from the terminal (asked twice, not echoed) or, when standard
// input is not a terminal, from its first line. Ends every sign-in of the account.
int resetPassword(const ServerConfig& config, const std::string& email);
int migrateDatabase(const ServerConfig& config);

}  // namespace feltmark::server
