/*
 * Holds the sessions screen state and publishes each new value through stateChanged, followed by a
 * signal for each derived selection that changed. Loading a folder publishes a loading state. When
 * asked, it shows a startup index snapshot from the cache database and hydrates the full sessions
 * behind it; otherwise it reads cached sessions or parses the folder and saves them.
 * latestRequestPath_ lets results of an older load be dropped, and QPointer checks after each
 * await stop work when the notifier is gone. The stored directory stamp lets refreshIfChanged and
 * the deferred validation reload only when the folder changed. AI overlays are fetched per session
 * after a delay and cached, and aiGeneration_ discards answers to outdated requests.
 */
#include "app/providers/session_provider.h"

#include "app/services/ai_overlay_fetcher.h"
#include "app/services/cache_database.h"
#include "app/services/folder_reader.h"
#include "app/services/run_in_pool.h"
#include "core/services/startup_metrics.h"
#include "core/state/day_session.h"
#include "core/util/log.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace feltmark {

using Json = nlohmann::json;

namespace {

// Flattens the cache read's facts into one metrics record along with the session count.
Json cacheHitData(const CachedSessionsResult& facts, std::size_t sessions) {
    return {{"sessions", sessions},
            {"stamp_validated", facts.stampValidated},
            {"payload_compressed", facts.payloadCompressed},
            {"payload_migrated", facts.payloadMigrated},
            {"payload_migration_queued", facts.payloadMigrationQueued},
            {"payload_storage", facts.payloadStorage},
            {"payload_bytes", facts.payloadBytes},
            {"query_ms", facts.queryMs},
            {"stamp_ms", facts.stampMs},
            {"decode_ms", facts.decodeMs},
            {"hydrate_ms", facts.hydrateMs}};
}

// The day count comes from the snapshot's list; the session and hand counts are the snapshot's own
// totals.
Json indexLoadData(const StartupIndexLoadResult& loaded, const StartupIndexSnapshot& snapshot) {
    return {{"days", snapshot.days.size()},
            {"sessions", snapshot.sessions},
            {"hands", snapshot.hands},
            {"stamp_validated", loaded.stampValidated},
            {"lookup_mode", loaded.lookupMode},
            {"payload_bytes", loaded.payloadBytes},
            {"db_open_ms", loaded.dbOpenMs},
            {"query_ms", loaded.queryMs},
            {"stamp_ms", loaded.stampMs},
            {"decode_ms", loaded.decodeMs},
            {"payload_compaction_queued", loaded.payloadCompactionQueued}};
}

// Stores a hydration record off the interface thread, as it writes the preferences.
QFuture<void> endHydrationRecord(StartupMetrics& metrics, Json data, std::string outcome) {
    // Metrics is captured by reference, so it must outlive the task; loadFullSessions awaits the
    // future before going on.
    return runInPool(*QThreadPool::globalInstance(), [&metrics, data = std::move(data), outcome = std::move(outcome)] {
        metrics.endBackgroundHydration(data, outcome);
    });
}

// Sets the field to the value; true when that changed it.
template <typename T>
bool replace(T& field, const T& value) {
    // Needs the type's ==; for example, an index of 3 replaced by 3 returns false and no signal is
    // sent.
    if (field == value) return false;
    field = value;
    return true;
}

// The same for a hand list, which counts as unchanged when it holds the same hands.
bool replaceHands(HandListPtr& field, const HandListPtr& value) {
    // Compares the lists' contents, then stores the new pointer whatever the outcome, so later
    // comparisons run against the newest list; both pointers must be non-null.
    const bool changed = *field != *value;
    field = value;
    return changed;
}

// A session's cached overlay, or the empty one.
template <typename Cache>
typename Cache::mapped_type cachedFor(const Cache& cache, const std::string& sessionId) {
    // A session never fetched gives a default-constructed overlay.
    const auto found = cache.find(sessionId);
    return found == cache.end() ? typename Cache::mapped_type() : found->second;
}

}  // namespace

bool SessionNotifier::AiOverlayCaches::holds(const std::string& sessionId) const {
    // True only when all three overlays are cached; a session with grades alone still counts as
    // missing and is fetched for the rest.
    return grades.contains(sessionId) && predictions.contains(sessionId) && leakPatterns.contains(sessionId);
}

void SessionNotifier::AiOverlayCaches::clear() {
    grades.clear();
    predictions.clear();
    leakPatterns.clear();
}

// sessions_ and filteredHands_ start from the initial state, so the first publication announces
// only what differs from it.
SessionNotifier::SessionNotifier(std::shared_ptr<const FolderReader> reader, std::shared_ptr<CacheDatabase> cache,
                                 StartupMetrics& metrics, QObject* parent)
    : QObject(parent),
      reader_(std::move(reader)),
      cache_(std::move(cache)),
      metrics_(metrics),
      state_(std::make_shared<const SessionState>()),
      sessions_(state_->sessions),
      filteredHands_(state_->filteredHands()) {
    // Single-shot and restarted on each schedule, so stepping quickly through sessions fetches
    // only for the last one after the delay.
    gradeFetchTimer_.setSingleShot(true);
    gradeFetchTimer_.setInterval(kGradeFetchDelayMs);
    // Reads the id when the timer fires, so the session scheduled last is the one fetched.
    connect(&gradeFetchTimer_, &QTimer::timeout, this, [this] { fetchAnalysisGrades(gradeFetchSessionId_); });
}

SessionNotifier::~SessionNotifier() { gradeFetchTimer_.stop(); }

const FileService& SessionNotifier::fileService() const { return reader_->files(); }

// ---- publication -------------------------------------------------------------------

void SessionNotifier::publish(SessionState next) {
    state_ = std::make_shared<const SessionState>(std::move(next));
    // A stateChanged listener may call publish again; the counter then moves on, and this call
    // skips its selections, which the inner call already announced for the newer state.
    const std::uint64_t publication = ++publications_;
    emit stateChanged(state_);
    if (publication == publications_) publishSelections();
}

void SessionNotifier::publishSelections() {
    // Each selection is stored as it is announced: when a listener publishes a newer value
    // meanwhile, that publication announces whatever is left against what was announced.
    const SessionStatePtr state = state_;
    // Captures the publication being announced so each step can tell when a listener has published
    // since.
    const std::uint64_t publication = publications_;
    const auto stale = [&] { return publication != publications_; };
    // Each selection is stored before its signal, so a nested publication compares against what
    // was already announced.
    if (replace(sessions_, state->sessions)) emit sessionsChanged(sessions_);
    if (stale()) return;
    if (replace(currentSession_, state->currentSession())) emit currentSessionChanged(currentSession_);
    if (stale()) return;
    if (replace(currentHand_, state->currentHand())) emit currentHandChanged(currentHand_);
    if (stale()) return;
    if (replaceHands(filteredHands_, state->filteredHands())) emit filteredHandsChanged(filteredHands_);
    if (stale()) return;
    if (replace(currentHandIndex_, state->currentHandIndex())) emit currentHandIndexChanged(currentHandIndex_);
    if (stale()) return;
    if (replace(totalProfit_, state->totalProfit())) emit totalProfitChanged(totalProfit_);
    if (stale()) return;
    if (replace(totalHands_, state->totalHands())) emit totalHandsChanged(totalHands_);
}

void SessionNotifier::takeOverlays(SessionStateChanges& changes, const std::optional<std::string>& sessionId) const {
    // Without a session, the id is one that fetchAnalysisGrades returns on before storing
    // anything, so all three overlays come out default-constructed.
    const std::string id = sessionId.value_or("");
    changes.aiGrades = cachedFor(aiCaches_.grades, id);
    changes.aiPredictions = cachedFor(aiCaches_.predictions, id);
    changes.aiLeakPatterns = cachedFor(aiCaches_.leakPatterns, id);
}

// ---- loading -----------------------------------------------------------------------

QCoro::Task<> SessionNotifier::loadFromDirectory(std::string path, bool allowStaleCache, bool preferStartupIndex) {
    QPointer<SessionNotifier> self(this);
    metrics_.mark("session_load_start", {{"path", path},
                                         {"allow_stale_cache", allowStaleCache},
                                         {"prefer_startup_index", preferStartupIndex}});
    SessionStateChanges loading{.isLoading = true, .isHydratingFullData = false, .clearError = true};
    // Overlays are reset with the loading state, since the caches are cleared below and a new
    // folder may not hold the shown session.
    takeOverlays(loading, std::nullopt);
    publish(state_->copyWith(loading));
    // Set before any await, so results of an earlier load compare against this path and are
    // dropped.
    latestRequestPath_ = path;
    gradeFetchTimer_.stop();
    // Bumping the generation makes any overlay fetch already under way discard its answer.
    ++aiGeneration_;
    aiCaches_.clear();

    if (preferStartupIndex) {
        metrics_.mark("session_index_load_start");
        bool handled = false;
        std::string failure;
        try {
            // True when the request was dealt with (shown, superseded, or the notifier gone);
            // false on a cache miss. Both a miss and an error fall back to the full load below.
            handled = co_await showStartupIndex(path, allowStaleCache);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (!self || handled) co_return;
        if (!failure.empty()) metrics_.mark("session_index_load_failed", {{"error", failure}});
    }
    co_await loadFullSessions(std::move(path), allowStaleCache, /*hydration=*/false);
}

QCoro::Task<bool> SessionNotifier::showStartupIndex(std::string path, bool allowStaleCache) {
    QPointer<SessionNotifier> self(this);
    const std::optional<StartupIndexLoadResult> loaded =
        co_await cache_->loadStartupIndex(path, allowStaleCache, fileService().heroName());
    // Returning true when the notifier is gone keeps the caller from starting a full load.
    if (!self) co_return true;
    if (!loaded) {
        // The debug facts only feed the miss record in the metrics.
        const StartupIndexDebugInfo info = co_await cache_->startupIndexDebugInfo(path);
        if (!self) co_return true;
        metrics_.mark("session_index_load_miss", {{"rows", info.rows},
                                                  {"exact_match", info.exactMatch},
                                                  {"normalized_match", info.normalizedMatch}});
        co_return false;
    }
    // Another folder was asked for meanwhile, so true keeps this outdated request from falling
    // back to a full load.
    if (!isLatestRequest(path)) co_return true;

    StartupIndexSnapshot snapshot = loaded->snapshot();
    metrics_.mark("session_index_load_end", indexLoadData(*loaded, snapshot));
    const Json counts = {{"days", snapshot.days.size()}, {"sessions", snapshot.sessions}, {"hands", snapshot.hands}};
    std::optional<std::string> firstDay;
    if (!snapshot.days.empty()) firstDay = snapshot.days.front().day;
    // The index replaces the sessions and clears the selection; the first day is selected, or the
    // selected day is cleared when the snapshot has no days.
    SessionStateChanges shown{.sessions = SessionList::empty(),
                              .isLoading = false,
                              .isHydratingFullData = true,
                              .dataMode = SessionDataMode::startupIndex,
                              .startupIndex = std::move(snapshot),
                              .startupSelectedDay = firstDay,
                              .clearCurrentSession = true,
                              .clearCurrentHand = true,
                              .clearStartupSelectedDay = !firstDay};
    takeOverlays(shown, std::nullopt);
    publish(state_->copyWith(shown));
    metrics_.mark("home_index_ready", counts);
    // Started without waiting, so the index is shown at once while full hydration runs;
    // showSessions later ends the hydrating state.
    loadFullSessions(std::move(path), allowStaleCache, /*hydration=*/true);
    co_return true;
}

QCoro::Task<std::optional<StoredSessions>> SessionNotifier::readStoredSessions(
    std::string path, bool allowStaleCache, bool hydration) {
    QPointer<SessionNotifier> self(this);
    try {
        const CacheDatabase::SessionsLoad load =
            co_await cache_->beginLoadSessions(path, allowStaleCache, hydration, fileService().heroName());
        // A falsy load means the cache has no usable entry, and the caller parses the folder
        // instead.
        if (!self || !load) co_return std::nullopt;
        // One slice per turn of the event loop, so a long hydration never holds up the screen.
        bool more = true;
        while (more) {
            more = co_await cache_->stepLoadSessions(load);
            if (!self) co_return std::nullopt;
        }
        StoredSessions stored = co_await cache_->finishLoadSessions(load);
        co_return stored;
    } catch (const std::exception& error) {
        logLine("Error reading cached sessions of " + path + ": " + error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<> SessionNotifier::loadFullSessions(std::string path, bool allowStaleCache, bool hydration) {
    QPointer<SessionNotifier> self(this);
    // A local reference lets the hydration record be closed even after the notifier is gone, as
    // metrics_ would need this.
    StartupMetrics& metrics = metrics_;
    if (hydration) {
        metrics.mark("session_full_hydration_start");
        metrics.beginBackgroundHydration({{"path", path}, {"allow_stale_cache", allowStaleCache}});
    }
    std::optional<Json> shown;
    std::string failure;
    try {
        shown = co_await readAndShowSessions(path, allowStaleCache, hydration);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure.empty()) {
        // A load dropped for a newer one still closes its hydration record.
        if (hydration) {
            // No result means the load was dropped for a newer one or the notifier went; the
            // record is closed as failed with "superseded".
            const std::string outcome = shown ? "completed" : "failed";
            const Json record = shown ? *shown : Json{{"error", "superseded"}};
            co_await endHydrationRecord(metrics, record, outcome);
        }
        // Only a cached result read with a stale cache allowed is checked against the folder,
        // since a parse already reflects it.
        const bool fromCache = shown && shown->value("source", "") == "cache";
        if (fromCache && allowStaleCache && self) validateCachedDirectoryStamp(path);
        co_return;
    }
    if (hydration) {
        const Json error = {{"error", failure}};
        metrics.mark("session_full_hydration_failed", error);
        const std::string outcome = "failed";
        co_await endHydrationRecord(metrics, error, outcome);
    } else {
        metrics.mark("session_load_failed", {{"error", failure}});
    }
    // Errors are shown only for the folder still asked for.
    if (!self || !isLatestRequest(path)) co_return;
    publish(state_->copyWith({.isLoading = false, .isHydratingFullData = false, .error = failure}));
}

QCoro::Task<std::optional<Json>> SessionNotifier::readAndShowSessions(std::string path, bool allowStaleCache,
                                                                      bool hydration) {
    QPointer<SessionNotifier> self(this);
    StartupMetrics& metrics = metrics_;
    const char* endMark = hydration ? "session_full_hydration_end" : "session_load_end";
    std::optional<StoredSessions> stored = co_await readStoredSessions(path, allowStaleCache, hydration);
    if (!self) co_return std::nullopt;
    if (stored) {
        metrics.mark("session_cache_hit", cacheHitData(stored->facts, stored->sessions->size()));
        if (!isLatestRequest(path)) co_return std::nullopt;
        // The stamp of the cached data is what refreshIfChanged and the deferred validation
        // compare the folder against.
        cachedStamp_ = stored->facts.stamp;
        showSessions(stored->sessions, hydration);
        // Only a non-hydration load saves a startup index; a hydration load began from an index
        // that was already found. The save is not awaited.
        if (!hydration) backfillStartupIndex(path, stored->sessions, stored->facts.stamp);
        metrics.mark(endMark);
        co_return Json{{"source", "cache"},
                       {"sessions", stored->sessions->size()},
                       {"decode_ms", stored->facts.decodeMs},
                       {"hydrate_ms", stored->facts.hydrateMs}};
    }

    metrics.mark("session_cache_miss_parse_start");
    // Cache miss: the folder is parsed from its files.
    const SessionListPtr sessions = co_await reader_->read(path);
    if (!self) co_return std::nullopt;
    metrics.mark("session_cache_miss_parse_end", {{"sessions", sessions->size()}});
    if (!isLatestRequest(path)) co_return std::nullopt;
    const std::int64_t stamp = co_await cache_->saveSessions(path, sessions, fileService().heroName());
    // Stored either way; shown only while it is still the folder asked for.
    if (!self || !isLatestRequest(path)) co_return std::nullopt;
    cachedStamp_ = stamp;
    showSessions(sessions, hydration);
    if (!hydration) backfillStartupIndex(path, sessions, stamp);
    metrics.mark(endMark);
    co_return Json{{"source", "parse"}, {"sessions", sessions->size()}};
}

void SessionNotifier::showSessions(const SessionListPtr& sessions, bool hydration) {
    const SessionState& now = *state_;
    // The helper keeps or picks the selection from the previous session, hand and startup day,
    // with the hydration flag passed along.
    const SessionSelection selection = deriveSelectionAfterSessionReload(
        {hydration, now.startupSelectedDay, now.currentHandId, now.currentSessionId}, sessions);
    SessionStateChanges shown{.sessions = sessions,
                              .currentSessionId = selection.sessionId,
                              .currentHandId = selection.handId,
                              .isLoading = false,
                              .isHydratingFullData = false,
                              .dataMode = SessionDataMode::full,
                              .clearCurrentSession = !selection.sessionId,
                              .clearCurrentHand = !selection.handId,
                              .clearStartupIndex = true,
                              .clearStartupSelectedDay = true};
    takeOverlays(shown, selection.sessionId);
    publish(now.copyWith(shown));
    // Overlays are scheduled only when a session ends up selected.
    if (selection.sessionId) scheduleAnalysisGradesFetch(*selection.sessionId);
}

QCoro::Task<> SessionNotifier::backfillStartupIndex(std::string path, SessionListPtr sessions, std::int64_t stamp) {
    QPointer<SessionNotifier> self(this);
    std::string failure;
    try {
        co_await cache_->saveStartupIndex(path, sessions, stamp, fileService().heroName());
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // Failures of the index save only reach the metrics, never the screen.
    if (!self) co_return;
    if (failure.empty()) {
        metrics_.mark("session_index_backfilled", {{"sessions", sessions->size()}, {"stamp", stamp}});
    } else {
        metrics_.mark("session_index_backfill_failed", {{"error", failure}});
    }
}

QCoro::Task<> SessionNotifier::validateCachedDirectoryStamp(std::string path) {
    QPointer<SessionNotifier> self(this);
    StartupMetrics& metrics = metrics_;
    metrics.mark("session_cache_validation_deferred_start");
    // No stamp is known yet, so there is nothing to compare against.
    if (!cachedStamp_) {
        metrics.mark("session_cache_validation_deferred_skip", {{"reason", "missing_cached_stamp"}});
        co_return;
    }
    std::int64_t current = 0;
    try {
        current = co_await cache_->directoryStamp(path);
    } catch (const std::exception& error) {
        if (self) metrics.mark("session_cache_validation_deferred_failed", {{"error", error.what()}});
        co_return;
    }
    if (!self) co_return;
    if (!isLatestRequest(path)) {
        metrics.mark("session_cache_validation_deferred_skip", {{"reason", "path_changed"}});
        co_return;
    }
    // cachedStamp_ is checked again since another load may have set it during the await.
    if (cachedStamp_ && current == *cachedStamp_) {
        metrics.mark("session_cache_validation_deferred_ok", {{"stamp", current}});
        co_return;
    }
    metrics.mark("session_cache_validation_deferred_changed",
                 {{"cached", cachedStamp_.value_or(0)}, {"current", current}});
    // Reloads with a stale cache refused, asking for the index only if the screen is still in
    // index mode.
    co_await loadFromDirectory(path, false, state_->dataMode == SessionDataMode::startupIndex);
}

QCoro::Task<> SessionNotifier::refreshIfChanged() {
    // Busy means no folder asked for yet, or a load or hydration under way; it is checked again
    // after the await.
    const auto busy = [this] { return !latestRequestPath_ || state_->isLoading || state_->isHydratingFullData; };
    if (busy()) co_return;
    QPointer<SessionNotifier> self(this);
    const std::string path = *latestRequestPath_;
    std::int64_t stamp = 0;
    try {
        stamp = co_await cache_->directoryStamp(path);
    } catch (const std::exception& error) {
        logLine("Error checking " + path + " for changes: " + error.what());
        co_return;
    }
    // A load started meanwhile will show the folder as it is now.
    if (!self || busy() || !isLatestRequest(path)) co_return;
    // The first check without a stamp only sets the baseline: stamp unknown and folder at 42
    // stores 42; a later 43 reloads.
    if (!cachedStamp_) {
        cachedStamp_ = stamp;
        co_return;
    }
    if (stamp != *cachedStamp_) co_await loadFromDirectory(path);
}

// ---- selection, filters and sorts ----------------------------------------------------

void SessionNotifier::selectSession(const std::string& id) {
    // Choosing the shown session again keeps its hand selection.
    if (state_->currentSessionId == id) return;
    // The new session's cached overlays go in with the selection, so the previous session's
    // overlays are never shown under it.
    SessionStateChanges selected{.currentSessionId = id, .clearCurrentHand = true};
    takeOverlays(selected, id);
    publish(state_->copyWith(selected));
    // Reads the state just published and selects its first hand, which publishes once more.
    if (const SessionPtr& session = state_->currentSession(); session && !session->hands.empty()) {
        selectHand(session->hands.front()->metadata().handId);
    }
    // With cached overlays this publishes at once; otherwise the fetch waits for the timer.
    scheduleAnalysisGradesFetch(id);
}

void SessionNotifier::selectHand(const std::string& handId) {
    if (state_->currentHandId == handId) return;
    publish(state_->copyWith({.currentHandId = handId}));
}

void SessionNotifier::nextHand() {
    const int index = state_->currentHandIndex();
    const HandList& hands = *state_->filteredHands();
    // An index of -1 means the hand is not in the filtered list; for example, with 5 hands, index
    // 4 stops because 5 >= 5.
    if (index < 0 || index + 1 >= static_cast<int>(hands.size())) return;
    selectHand(hands[static_cast<std::size_t>(index) + 1]->metadata().handId);
}

void SessionNotifier::previousHand() {
    const int index = state_->currentHandIndex();
    // Index 0 has no previous hand, and -1 means the hand is not in the filtered list.
    if (index <= 0) return;
    selectHand((*state_->filteredHands())[static_cast<std::size_t>(index) - 1]->metadata().handId);
}

bool SessionNotifier::goToHand(const std::string& text) {
    const HandPtr hand = findHandForGoTo(*state_->sessions, text);
    // False when no hand matches the text; nothing is published then.
    if (!hand) return false;
    // The hand's day is selected as the session, in the daily view.
    setPeriodView(PeriodView::daily);
    selectSession(dayIdFor(hand->metadata().timestamp));
    selectHand(hand->metadata().handId);
    return true;
}

void SessionNotifier::setStartupSelectedDay(const std::string& day) {
    // Ignored outside index mode or for an empty day.
    if (state_->dataMode != SessionDataMode::startupIndex || day.empty()) return;
    publish(state_->copyWith({.startupSelectedDay = day}));
}

void SessionNotifier::setHandSort(HandSort sort) {
    if (state_->handSort != sort) publish(state_->copyWith({.handSort = sort}));
}

void SessionNotifier::setDaySort(DaySort sort) {
    if (state_->daySort != sort) publish(state_->copyWith({.daySort = sort}));
}

void SessionNotifier::setPeriodView(PeriodView view) {
    if (state_->periodView != view) publish(state_->copyWith({.periodView = view}));
}

void SessionNotifier::setMinPotSize(double value) {
    publish(state_->copyWith({.filters = state_->filters.copyWith({.minPotSize = value})}));
}

void SessionNotifier::setMaxPotSize(double value) {
    publish(state_->copyWith({.filters = state_->filters.copyWith({.maxPotSize = value})}));
}

void SessionNotifier::toggleHideZeroProfit() {
    const HandFilters& filters = state_->filters;
    publish(state_->copyWith({.filters = filters.copyWith({.hideZeroProfit = !filters.hideZeroProfit})}));
}

void SessionNotifier::toggleShowdownsOnly() {
    const HandFilters& filters = state_->filters;
    publish(state_->copyWith({.filters = filters.copyWith({.showdownsOnly = !filters.showdownsOnly})}));
}

void SessionNotifier::clearFilters() { publish(state_->copyWith({.filters = HandFilters()})); }

void SessionNotifier::clearError() {
    // Publishes only when an error is set.
    if (state_->error) publish(state_->copyWith({.clearError = true}));
}

// ---- AI overlays ---------------------------------------------------------------------

void SessionNotifier::setAiOverlayFetcher(std::shared_ptr<AiOverlayFetcher> fetcher) {
    aiFetcher_ = std::move(fetcher);
}

void SessionNotifier::scheduleAnalysisGradesFetch(const std::string& sessionId) {
    // Stopping first cancels a pending fetch for another session.
    gradeFetchTimer_.stop();
    if (aiCaches_.holds(sessionId)) {
        SessionStateChanges cached;
        takeOverlays(cached, sessionId);
        publish(state_->copyWith(cached));
        return;
    }
    gradeFetchSessionId_ = sessionId;
    gradeFetchTimer_.start();
}

QCoro::Task<> SessionNotifier::fetchAnalysisGrades(std::string sessionId) {
    // Returning on an empty id means nothing is ever cached under it.
    if (sessionId.empty()) co_return;
    // Decides whether the result is published, and where the session is looked up.
    const bool current = state_->currentSessionId == sessionId;
    if (aiCaches_.holds(sessionId)) {
        if (current) {
            SessionStateChanges cached;
            takeOverlays(cached, sessionId);
            publish(state_->copyWith(cached));
        }
        co_return;
    }
    const SessionPtr session = current ? state_->currentSession() : state_->sessions->findSession(sessionId);
    if (!session || session->hands.empty()) co_return;
    // A later fetch or folder load bumps the generation again, and this answer is then discarded.
    const std::uint64_t generation = ++aiGeneration_;
    std::vector<std::string> handIds;
    handIds.reserve(session->hands.size());
    for (const HandPtr& hand : session->hands) handIds.push_back(hand->metadata().handId);
    const std::shared_ptr<AiOverlayFetcher> fetcher = aiFetcher_;
    if (!fetcher || !fetcher->canFetch()) co_return;

    QPointer<SessionNotifier> self(this);
    SessionStateChanges overlays;
    // Starts from the cached overlays, so only the missing ones are replaced.
    takeOverlays(overlays, sessionId);
    // Each overlay not cached yet is asked for; a failed request leaves it empty.
    if (!aiCaches_.grades.contains(sessionId)) {
        try {
            // The requests run one after another; a failure leaves the cached or default value in
            // place.
            overlays.aiGrades = co_await fetcher->fetchGrades(handIds);
        } catch (const std::exception&) {
        }
        if (!self) co_return;
    }
    if (!aiCaches_.predictions.contains(sessionId)) {
        try {
            overlays.aiPredictions = co_await fetcher->fetchPredictions(handIds);
        } catch (const std::exception&) {
        }
        if (!self) co_return;
    }
    if (!aiCaches_.leakPatterns.contains(sessionId)) {
        try {
            overlays.aiLeakPatterns = co_await fetcher->fetchLeakPatterns(handIds);
        } catch (const std::exception&) {
        }
        if (!self) co_return;
    }
    // Nothing is cached from an outdated request.
    if (generation != aiGeneration_) co_return;
    // An overlay whose request failed is cached as well, so it is not asked for again until the
    // next folder load clears the caches.
    aiCaches_.grades[sessionId] = *overlays.aiGrades;
    aiCaches_.predictions[sessionId] = *overlays.aiPredictions;
    aiCaches_.leakPatterns[sessionId] = *overlays.aiLeakPatterns;
    // Cached either way, but published only while the session is still selected.
    if (state_->currentSessionId == sessionId) publish(state_->copyWith(overlays));
}

}  // namespace feltmark
