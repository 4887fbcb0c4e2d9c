// Measures the folder import. Each mode is meant to run in a fresh process, as the app
// starts in one, and prints "name value" lines:
//   import_bench parse FOLDER WORKERS    one parse of the folder with that many workers
//   import_bench store FOLDER DB         parse and store into DB (setup)
//   import_bench cached FOLDER DB        the startup index, then a validated cached load,
//                                        and the resident memory the sessions keep
#include "bench/bench_util.h"
#include "core/services/file_service.h"
#include "core/services/hand_history_cache.h"
#include "core/util/worker_pool.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace feltmark;

namespace {

// Resident set size of this process, from /proc.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

int parse(const std::string& folder, std::size_t workers) {
    const FileService files("Hero", std::make_shared<WorkerPool>(workers));
    const double seconds = bench::fastestSeconds(1, [&] { files.loadHandHistoryDirectory(folder).get(); });
    bench::report(("import.parse_" + std::to_string(workers) + "_workers_s").c_str(), seconds);
    return 0;
}

int store(const std::string& folder, const std::string& database) {
    const FileService files("Hero");
    const std::vector<Session> sessions = files.loadHandHistoryDirectory(folder).get();
    HandHistoryCacheOptions options;
    options.databasePath = database;
    HandHistoryCacheService cache(options);
    bench::report("import.store_s", bench::fastestSeconds(1, [&] { cache.saveSessions(folder, sessions); }));
    return 0;
}

int cached(const std::string& folder, const std::string& database) {
    HandHistoryCacheOptions options;
    options.databasePath = database;
    HandHistoryCacheService cache(options);
    cache.warmup();
    const double index = bench::fastestSeconds(1, [&] {
        if (!cache.loadStartupIndexWithMetrics(folder)) throw std::runtime_error("no startup index stored");
    });
    const double before = residentBytes();
    std::optional<CachedSessionsResult> kept;
    const double load = bench::fastestSeconds(1, [&] { kept = cache.loadSessionsWithStamp(folder); });
    if (!kept) throw std::runtime_error("no sessions stored for this folder stamp");
    const double after = residentBytes();
    std::size_t hands = 0;
    for (const Session& session : kept->sessions) hands += session.hands.size();
    bench::report("import.index_load_s", index);
    bench::report("import.cached_load_s", load);
    bench::report("import.cached_decode_s", kept->decodeMs / 1000);
    bench::report("import.cached_build_s", kept->hydrateMs / 1000);
    bench::report("import.bytes_per_hand", (after - before) / static_cast<double>(hands));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "parse" && argc == 4) return parse(argv[2], std::stoul(argv[3]));
        if (mode == "store" && argc == 4) return store(argv[2], argv[3]);
        if (mode == "cached" && argc == 4) return cached(argv[2], argv[3]);
    } catch (const std::exception& error) {
        std::cerr << "import_bench: " << error.what() << "\n";
        return 1;
    }
    std::cerr << "usage: import_bench parse FOLDER WORKERS | store FOLDER DB | cached FOLDER DB\n";
    return 2;
}
