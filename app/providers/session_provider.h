#pragma once

#include "core/models/ai_overlay.h"
#include "core/state/session_selection.h"
#include "core/state/session_state.h"

#include <nlohmann/json.hpp>

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace feltmark {

class AiOverlayFetcher;
class CacheDatabase;
class FileService;
class FolderReader;
class StartupMetrics;
struct StoredSessions;

// The loaded sessions, the selection and the hand list's filters as one published value,
// and where the sessions come from: the startup index for a fast first picture, the
// stored sessions of the cache database, or a parse of the folder. Loads may overlap; only
// the latest requested folder publishes. A reload keeps the selected hand when it still
// exists. Failures are published as `error`, never thrown.
//
// Besides the whole value (stateChanged), each selection a screen watches has a signal
// that fires only when that selection changed.
class SessionNotifier : public QObject {
    Q_OBJECT

public:
    // How long a session selection waits before its AI overlays are fetched, so that a
    // burst of selections fetches only for the last one.
    static constexpr int kGradeFetchDelayMs = 250;

    // `metrics` records the load's start-up marks and must outlive the holder.
    SessionNotifier(std::shared_ptr<const FolderReader> reader, std::shared_ptr<CacheDatabase> cache,
                    StartupMetrics& metrics, QObject* parent = nullptr);
    ~SessionNotifier() override;

    const SessionStatePtr& state() const { return state_; }
    const SessionPtr& currentSession() const { return currentSession_; }
    const HandPtr& currentHand() const { return currentHand_; }
    const HandListPtr& filteredHands() const { return filteredHands_; }
    int currentHandIndex() const { return currentHandIndex_; }
    double totalProfit() const { return totalProfit_; }
    std::int64_t totalHands() const { return totalHands_; }
    const FileService& fileService() const;

    // Loads the folder's sessions: with preferStartupIndex the stored startup index is
    // shown first and the sessions follow in the background; with allowStaleCache the
    // stored sessions are trusted without looking at the folder, which is checked after.
    // Completes when the sessions (or, with the index, the index) are shown or the load
    // failed; never raises.
    QCoro::Task<> loadFromDirectory(std::string path, bool allowStaleCache = false, bool preferStartupIndex = false);
    // Reloads the loaded folder when its stamp changed; nothing while a load runs.
    QCoro::Task<> refreshIfChanged();

    void selectSession(const std::string& id);
    void selectHand(const std::string& handId);
    void nextHand();
    void previousHand();
    // Selects the first hand whose id is the text or ends with it, in the daily view of
    // its day; false when there is none.
    bool goToHand(const std::string& text);
    void setStartupSelectedDay(const std::string& day);
    void setHandSort(HandSort sort);
    void setDaySort(DaySort sort);
    void setPeriodView(PeriodView view);
    void setMinPotSize(double value);
    void setMaxPotSize(double value);
    void toggleHideZeroProfit();
    void toggleShowdownsOnly();
    void clearFilters();
    void clearError();

    // The AI overlays of a session (grades, predictions, leak patterns) come from the
    // fetcher, which the service client installs; without one they stay empty. They are
    // cached per session until the next load.
    void setAiOverlayFetcher(std::shared_ptr<AiOverlayFetcher> fetcher);
    // Publishes a session's cached overlays at once, or fetches them after a short delay.
    void scheduleAnalysisGradesFetch(const std::string& sessionId);
    // Fetches the overlays of a session that are not cached yet and publishes them when
    // the session is still selected. A fetch started later, or a load, wins.
    QCoro::Task<> fetchAnalysisGrades(std::string sessionId);
    // Increased by every load and every overlay fetch; an overlay answer that arrives
    // after it moved on is dropped.
    std::uint64_t aiGeneration() const { return aiGeneration_; }
    bool isGradeFetchPending() const { return gradeFetchTimer_.isActive(); }

signals:
    void stateChanged(const feltmark::SessionStatePtr& state);
    void sessionsChanged(const feltmark::SessionListPtr& sessions);
    void currentSessionChanged(const feltmark::SessionPtr& session);
    void currentHandChanged(const feltmark::HandPtr& hand);
    void filteredHandsChanged(const feltmark::HandListPtr& hands);
    void currentHandIndexChanged(int index);
    void totalProfitChanged(double profit);
    void totalHandsChanged(qint64 hands);

private:
    // The three overlays of each session fetched since the last load.
    struct AiOverlayCaches {
        std::map<std::string, AiGradeMap> grades;
        std::map<std::string, AiPredictionMap> predictions;
        std::map<std::string, AILeakPatternSummary> leakPatterns;

        bool holds(const std::string& sessionId) const;
        void clear();
    };
    // True when it showed the index (the sessions then follow in the background) or
    // when a newer request made the load pointless.
    QCoro::Task<bool> showStartupIndex(std::string path, bool allowStaleCache);
    QCoro::Task<> loadFullSessions(std::string path, bool allowStaleCache, bool hydration);
    // Reads the sessions from the cache, or parses the folder and stores them, and shows
    // them. Gives what the hydration record keeps (with the source, "cache" or "parse"),
    // or nothing when the answer was dropped for a newer request.
    QCoro::Task<std::optional<nlohmann::json>> readAndShowSessions(std::string path, bool allowStaleCache,
                                                                   bool hydration);
    // Nothing when nothing usable is stored; a cache failure counts as nothing stored.
    QCoro::Task<std::optional<StoredSessions>> readStoredSessions(std::string path, bool allowStaleCache,
                                                                  bool hydration);
    // Publishes loaded sessions with the selection carried over, and schedules the overlays.
    void showSessions(const SessionListPtr& sessions, bool hydration);
    QCoro::Task<> backfillStartupIndex(std::string path, SessionListPtr sessions, std::int64_t stamp);
    QCoro::Task<> validateCachedDirectoryStamp(std::string path);
    bool isLatestRequest(const std::string& path) const { return latestRequestPath_ == path; }

    // Sets the overlays of a session from the caches (empty when not cached).
    void takeOverlays(SessionStateChanges& changes, const std::optional<std::string>& sessionId) const;
    void publish(SessionState next);
    void publishSelections();

    std::shared_ptr<const FolderReader> reader_;
    std::shared_ptr<CacheDatabase> cache_;
    StartupMetrics& metrics_;

    SessionStatePtr state_;
    // Selections as last published.
    SessionListPtr sessions_;
    SessionPtr currentSession_;
    HandPtr currentHand_;
    HandListPtr filteredHands_;
    int currentHandIndex_ = -1;
    double totalProfit_ = 0;
    std::int64_t totalHands_ = 0;
    // Counts publications, so that a publication made by a listener stops the older one.
    std::uint64_t publications_ = 0;

    std::optional<std::string> latestRequestPath_;
    // The folder stamp the shown sessions are valid for.
    std::optional<std::int64_t> cachedStamp_;

    std::shared_ptr<AiOverlayFetcher> aiFetcher_;
    AiOverlayCaches aiCaches_;
    std::uint64_t aiGeneration_ = 0;
    QTimer gradeFetchTimer_;
    std::string gradeFetchSessionId_;
};

}  // namespace feltmark
