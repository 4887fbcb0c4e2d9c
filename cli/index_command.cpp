/*
 * Prints the startup index the cache holds for one folder: the session, hand and profit totals,
 * then one line per day with its hands and profit. When no index is found, it prints the lookup
 * details (normalized path, database path, row count and whether a normalized match exists) and
 * returns 1. An exception from the cache also returns 1.
 */
#include "cli/cache_options.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "core/services/hand_history_cache.h"
#include "core/util/text.h"

#include <iostream>
#include <stdexcept>

namespace feltmark::cli {

int runIndex(const std::vector<std::string>& args) {
    const CommandLine line = parseCommandLine(args, {"db"});
    if (line.positional.size() != 1) throw std::invalid_argument("give exactly one FOLDER");
    const std::string& folder = line.positional[0];
    HandHistoryCacheService cache(cacheOptions(line));
    try {
        // Passing true lets an index that the cache counts as stale still be shown.
        const auto loaded = cache.loadStartupIndexWithMetrics(folder, /*allowStaleCache=*/true);
        if (!loaded) {
            // The debug info explains the miss, for example a folder path stored in another
            // normalized form.
            const StartupIndexDebugInfo info = cache.startupIndexDebugInfo(folder);
            std::cerr << "feltmark-cli index: no startup index for " << info.normalizedPath << " in " << info.dbPath
                      << " (" << info.rows << " rows, normalized match: " << (info.normalizedMatch ? "yes" : "no")
                      << ")\n";
            return 1;
        }
        // The snapshot is taken once, so the totals and the day lines below come from the same
        // values.
        const StartupIndexSnapshot index = loaded->snapshot();
        std::cout << "sessions: " << index.sessions << "\nhands: " << index.hands
                  << "\nhero profit: " << formatProfit(index.pnlUsd) << "\ndays: " << index.days.size() << "\n";
        for (const StartupIndexDay& day : index.days) {
            std::cout << "  " << day.day << "  " << day.hands << " hands  " << formatProfit(day.pnlUsd) << "\n";
        }
    } catch (const std::exception& error) {
        std::cerr << "feltmark-cli index: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace feltmark::cli
