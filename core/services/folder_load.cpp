/*
 * Runs the app's start-up sequence for one folder and records every stage as a timed
 * FolderLoadStep in a report. loadFolder optionally reads the startup index first. loadSessions
 * then tries the cached sessions and otherwise parses the folder and stores the result. When the
 * cached sessions were taken on trust, the folder's stamp is checked afterwards, and a changed
 * folder triggers a strict reload whose steps are appended. step turns an exception thrown by a
 * stage into a "failed: …" outcome, so a broken cache leads on to the next stage.
 */
#include "core/services/folder_load.h"

#include "core/services/file_service.h"
#include "core/services/hand_history_cache.h"
#include "core/util/text.h"

#include <chrono>
#include <utility>

namespace feltmark {
namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Gives the "N sessions, M hands" text shared by several step outcomes.
std::string counts(std::size_t sessions, std::int64_t hands) {
    return std::to_string(sessions) + " sessions, " + std::to_string(hands) + " hands";
}

std::int64_t handsIn(const std::vector<Session>& sessions) {
    std::int64_t hands = 0;
    for (const Session& session : sessions) hands += static_cast<std::int64_t>(session.hands.size());
    return hands;
}

// Runs a step that may fail; its failure becomes the step's outcome.
template <typename Work>
void step(FolderLoadReport& report, const std::string& name, Work work) {
    // The time measured includes a failing run, and the step is recorded either way. Only
    // std::exception is turned into an outcome; anything else propagates.
    const auto start = Clock::now();
    std::string outcome;
    try {
        outcome = work();
    } catch (const std::exception& error) {
        outcome = std::string("failed: ") + error.what();
    }
    report.steps.push_back({name, millisSince(start), std::move(outcome)});
}

void loadSessions(const FileService& files, HandHistoryCacheService& cache, const std::string& folder,
                  bool allowStaleCache, bool hydration, FolderLoadReport& report) {
    std::optional<CachedSessionsResult> cached;
    // If the cache call throws, cached stays empty and the function falls through to a parse.
    step(report, "cache", [&] {
        cached = cache.loadSessionsWithStamp(folder, allowStaleCache, hydration, files.heroName());
        if (!cached) return std::string("nothing stored for this folder stamp");
        return counts(cached->sessions.size(), handsIn(cached->sessions)) + " from " + cached->payloadStorage + " (" +
               std::to_string(cached->payloadBytes) + " bytes; query " + formatFixed2(cached->queryMs) + " ms, stamp " +
               formatFixed2(cached->stampMs) + " ms, decode " + formatFixed2(cached->decodeMs) + " ms, build " +
               formatFixed2(cached->hydrateMs) + " ms)";
    });
    if (cached) {
        report.stamp = cached->stamp;
        report.sessions = std::move(cached->sessions);
        report.sessionsSource = "cache";
        // When the index was already shown (hydration), it is left alone. Otherwise it is rebuilt
        // from the cached sessions with the cached stamp, so the next start finds one.
        if (!hydration) {
            step(report, "index_backfill", [&] {
                cache.saveStartupIndex(folder, report.sessions, cached->stamp, files.heroName());
                return std::string("stored");
            });
        }
        return;
    }
    const auto start = Clock::now();
    // The parse is not wrapped in step, so its failure, such as a missing folder, leaves
    // loadFolder through get().
    report.sessions = files.loadHandHistoryDirectory(folder).get();
    report.steps.push_back({"parse", millisSince(start), counts(report.sessions.size(), handsIn(report.sessions))});
    report.sessionsSource = "parse";
    // If storing fails, report.stamp keeps its earlier value, 0 in a new report, while the parsed
    // sessions are still returned.
    step(report, "store", [&] {
        report.stamp = cache.saveSessions(folder, report.sessions, files.heroName());
        return "stamp " + std::to_string(report.stamp);
    });
}

}  // namespace

std::int64_t FolderLoadReport::handCount() const {
    // With the index as source, the figures come from the snapshot, not from the sessions loaded
    // after it.
    if (source == "index") return index->hands;
    return handsIn(sessions);
}

double FolderLoadReport::heroProfit() const {
    if (source == "index") return index->pnlUsd;
    std::int64_t micros = 0;
    // Profits are summed in the integer units toMicros returns and converted back once, so the
    // total does not depend on the order of floating-point additions.
    for (const Session& session : sessions) micros += toMicros(session.summary.netProfit);
    return fromMicros(micros);
}

FolderLoadReport loadFolder(const FileService& files, HandHistoryCacheService& cache, const std::string& folder,
                            bool preferIndex) {
    FolderLoadReport report;
    if (preferIndex) {
        // A failing or empty index step leaves report.index empty, and the load goes on without
        // hydration.
        step(report, "index", [&] {
            const auto loaded =
                cache.loadStartupIndexWithMetrics(folder, /*allowStaleCache=*/true, files.heroName());
            if (!loaded) return std::string("no index stored");
            report.index = loaded->snapshot();
            return std::to_string(report.index->days.size()) + " days, " +
                   counts(static_cast<std::size_t>(report.index->sessions), report.index->hands) + " (" +
                   loaded->lookupMode + ", " + std::to_string(loaded->payloadBytes) + " bytes)";
        });
    }
    const bool hydration = report.index.has_value();
    // preferIndex is passed as allowStaleCache, so the stored sessions are also taken without
    // checking the stamp.
    loadSessions(files, cache, folder, preferIndex, hydration, report);
    // The source stays "index" even when the sessions were later reloaded, because the index was
    // what gave the first picture.
    report.source = hydration ? "index" : report.sessionsSource;
    if (preferIndex && report.sessionsSource == "cache") {
        // The stored stamp was trusted; check it now and load again when the folder changed.
        std::int64_t current = report.stamp;
        step(report, "validate", [&] {
            current = cache.getDirectoryStamp(folder);
            return current == report.stamp ? std::string("unchanged") : "changed to " + std::to_string(current);
        });
        if (current != report.stamp) {
            FolderLoadReport fresh;
            // The reload is strict (stamp must match) and not hydrating, so a stale row is passed
            // over for a parse, and an index is written from whatever sessions it brings. It fills
            // a separate report, so only its sessions, source, stamp and steps replace or extend
            // the first one.
            loadSessions(files, cache, folder, false, false, fresh);
            report.sessions = std::move(fresh.sessions);
            report.sessionsSource = fresh.sessionsSource;
            report.stamp = fresh.stamp;
            for (FolderLoadStep& later : fresh.steps) report.steps.push_back(std::move(later));
        }
    }
    return report;
}

}  // namespace feltmark
