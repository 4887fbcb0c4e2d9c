// Measures the folder import: parse speed-up with workers, the cached load against a
// fresh parse, the startup index against the cached load, and resident memory per hand
// after a cached load. Modes (each prints "name value" lines):
//   import_bench parse FOLDER            parse with 1 worker and with 2
//   import_bench store FOLDER DB         parse and store into DB (setup)
//   import_bench cached FOLDER DB        cached and index loads; run in a fresh process
#include "bench/bench_util.h"
#include "core/services/file_service.h"
#include "core/services/hand_history_cache.h"
#include "core/util/worker_pool.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace feltmark;

namespace {

constexpr int kRuns = 2;

// Resident set size of this process, from /proc.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double parseSeconds(const std::string& folder, std::size_t workers) {
    const FileService files("Hero", std::make_shared<WorkerPool>(workers));
    return bench::fastestSeconds(kRuns, [&] { files.loadHandHistoryDirectory(folder).get(); });
}

int parse(const std::string& folder) {
    const double one = parseSeconds(folder, 1);
    const double two = parseSeconds(folder, 2);
    bench::report("import.parse_1_worker_s", one);
    bench::report("import.parse_2_workers_s", two);
    bench::report("import.parse_speedup_2_workers", one / two);
    return 0;
}

int store(const std::string& folder, const std::string& database) {
    const FileService files("Hero");
    const std::vector<Session> sessions = files.loadHandHistoryDirectory(folder).get();
    HandHistoryCacheOptions options;
    options.databasePath = database;
    HandHistoryCacheService cache(options);
    const double seconds = bench::fastestSeconds(1, [&] { cache.saveSessions(folder, sessions); });
    bench::report("import.store_s", seconds);
    return 0;
}

int cached(const std::string& folder, const std::string& database) {
    HandHistoryCacheOptions options;
    options.databasePath = database;
    HandHistoryCacheService cache(options);
    cache.warmup();
    const double before = residentBytes();
    std::optional<CachedSessionsResult> kept = cache.loadSessionsWithStamp(folder);
    if (!kept) {
        std::cerr << "import_bench: nothing cached for " << folder << "\n";
        return 1;
    }
    const double after = residentBytes();
    std::size_t hands = 0;
    for (const Session& session : kept->sessions) hands += session.hands.size();
    bench::report("import.cached_decode_s", kept->decodeMs / 1000);
    bench::report("import.cached_build_s", kept->hydrateMs / 1000);
    bench::report("import.bytes_per_hand", (after - before) / static_cast<double>(hands));
    kept.reset();

    const double load = bench::fastestSeconds(kRuns, [&] {
        if (!cache.loadSessionsWithStamp(folder)) std::abort();
    });
    const double index = bench::fastestSeconds(kRuns * 5, [&] {
        if (!cache.loadStartupIndexWithMetrics(folder)) std::abort();
    });
    bench::report("import.cached_load_s", load);
    bench::report("import.index_load_s", index);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "parse" && argc == 3) return parse(argv[2]);
    if (mode == "store" && argc == 4) return store(argv[2], argv[3]);
    if (mode == "cached" && argc == 4) return cached(argv[2], argv[3]);
    std::cerr << "usage: import_bench parse FOLDER | store FOLDER DB | cached FOLDER DB\n";
    return 2;
}
