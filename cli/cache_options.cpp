/*
 * Builds cache options from the command line: --db sets the database path, otherwise the defaults
 * stay.
 */
#include "cli/cache_options.h"

namespace feltmark::cli {

HandHistoryCacheOptions cacheOptions(const CommandLine& line) {
    HandHistoryCacheOptions options;
    if (const auto db = line.option("db")) options.databasePath = *db;
    return options;
}

}  // namespace feltmark::cli
