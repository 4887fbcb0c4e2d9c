#pragma once

#include "server/config/server_config.h"

namespace feltmark::server {

// Runs the web service until SIGINT or SIGTERM; returns the process exit code.
int serve(const ServerConfig& config);

}  // namespace feltmark::server
