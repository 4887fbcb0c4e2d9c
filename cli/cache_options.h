#pragma once

#include "cli/command_line.h"
#include "core/services/hand_history_cache.h"

namespace feltmark::cli {

// The cache database named by --db, else the user's own.
HandHistoryCacheOptions cacheOptions(const CommandLine& line);

}  // namespace feltmark::cli
