/*
 * Runs the import command: it takes one FOLDER plus the hero, db and prefer-index options, loads
 * the folder through the file and cache services, and prints what the load produced. A report that
 * carries a startup index prints that index's totals first, then totals recomputed from the loaded
 * sessions, then one timed line per load step. A load failure is printed to standard error and
 * gives exit status 1, while a wrong FOLDER count throws invalid_argument for main to turn into
 * usage.
 */
#include "cli/cache_options.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "core/services/file_service.h"
#include "core/services/folder_load.h"
#include "core/services/hand_history_cache.h"
#include "core/util/text.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace feltmark::cli {
namespace {

// The hero the app assumes while no hero name is set.
constexpr const char* kDefaultHero = "01 Gullwhist";

// Each step's name is padded to a 15-character column, followed by its time right-aligned in ten
// characters with one decimal. For example, "scan" (4 characters) gets 11 spaces, and a name of 15
// or more characters gets a single space so the columns never run together.
void printSteps(const FolderLoadReport& report) {
    std::cout << "steps:\n";
    for (const FolderLoadStep& step : report.steps) {
        char ms[32];
        std::snprintf(ms, sizeof ms, "%10.1f ms", step.ms);
        std::cout << "  " << step.name << std::string(step.name.size() < 15 ? 15 - step.name.size() : 1, ' ') << ms
                  << "  " << step.outcome << "\n";
    }
}

}  // namespace

int runImport(const std::vector<std::string>& args) {
    const CommandLine line = parseCommandLine(args, {"hero", "db"}, {"prefer-index"});
    if (line.positional.size() != 1) throw std::invalid_argument("give exactly one FOLDER");
    const std::string& folder = line.positional[0];
    // Without --hero the files are read for kDefaultHero, not for an empty name.
    const FileService files(line.option("hero").value_or(kDefaultHero));
    HandHistoryCacheService cache(cacheOptions(line));

    FolderLoadReport report;
    try {
        // Any exception from the load ends the command here, before anything is printed to
        // standard output.
        report = loadFolder(files, cache, folder, line.flag("prefer-index"));
    } catch (const std::exception& error) {
        std::cerr << "feltmark-cli import: " << error.what() << "\n";
        return 1;
    }
    std::cout << "source: " << report.source << "\n";
    // The index block shows the stored totals and where the sessions came from, so they can be set
    // against the recomputed totals printed next.
    if (report.index) {
        std::cout << "sessions: " << report.index->sessions << "\nhands: " << report.index->hands
                  << "\nhero profit: " << formatProfit(report.index->pnlUsd) << "\n";
        std::cout << "hydrated from: " << report.sessionsSource << "\n";
    }
    std::cout << "sessions: " << report.sessions.size() << "\nhands: " << report.handCount()
              << "\nhero profit: " << formatProfit(report.heroProfit()) << "\n";
    printSteps(report);
    return 0;
}

}  // namespace feltmark::cli
