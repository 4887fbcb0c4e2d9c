/*
 * Runs SessionNotifier against real hand-history folders written into a per-test workspace, with a
 * CacheDatabase file and a recording StartupMetrics. Each test builds notifiers through
 * makeNotifier, drives their coroutines to completion with finish, and then checks the published
 * SessionState, the Qt signals and the order of the startup marks. record keeps every stateChanged
 * value, so a test can check states that were only shown briefly. init creates a workspace, a
 * thread pool and a metrics handle for each test. cleanup resets the pool first, which waits for
 * its threads before the workspace and its files go away.
 */
#include "app/providers/session_provider.h"
#include "app/services/ai_overlay_fetcher.h"
#include "app/services/cache_database.h"
#include "app/services/folder_reader.h"
#include "core/services/file_service.h"
#include "core/state/day_session.h"
#include "core/util/text.h"
#include "tests/app/app_test_support.h"

#include <QSignalSpy>
#include <QTest>


using namespace feltmark;
using namespace feltmark::testing;

namespace {

// The names of the recorded marks, in order, leaving out the first `skipped`.
std::vector<std::string> markNames(const StartupMetrics& metrics, std::size_t skipped = 0) {
    std::vector<std::string> names;
    for (const auto& event : metrics.events()) names.push_back(event["name"].get<std::string>());
    // The min keeps the erase inside the list: with skipped 10 and 4 names, the list is emptied
    // instead of erasing past its end.
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(std::min(skipped, names.size())));
    return names;
}

// True when wanted is a subsequence of names, with other names allowed in between. For names {a,
// x, b}, wanted {a, b} is true, while {b, a} is false because the search for a starts after b.
bool hasInOrder(const std::vector<std::string>& names, const std::vector<std::string>& wanted) {
    auto at = names.begin();
    for (const std::string& name : wanted) {
        at = std::find(at, names.end(), name);
        if (at == names.end()) return false;
        // The search resumes after the match, so a name listed twice in wanted needs two
        // occurrences in names.
        ++at;
    }
    return true;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Answers at once with one grade per hand and records which hands it was asked about.
class RecordingFetcher final : public AiOverlayFetcher {
public:
    // One entry per fetchGrades call, in call order, holding the hand ids asked about; tests count
    // the requests by its size.
    std::vector<std::vector<std::string>> asked;

    bool canFetch() const override { return true; }
    QCoro::Task<AiGradeMap> fetchGrades(std::vector<std::string> handIds) override {
        asked.push_back(handIds);
        AiGradeMap grades;
        // Every hand asked about gets a grade, so the map size equals the number of hands in the
        // request.
        for (const std::string& id : handIds) grades[id] = "B";
        co_return grades;
    }
    QCoro::Task<AiPredictionMap> fetchPredictions(std::vector<std::string>) override {
        // The body has no co_await or co_return, so this is not a coroutine and the exception
        // leaves the call itself rather than an awaited task; the test expects aiPredictions to
        // stay empty.
        throw std::runtime_error("predictions are down");
    }
    QCoro::Task<AILeakPatternSummary> fetchLeakPatterns(std::vector<std::string> handIds) override {
        // The first field is the count of hands asked about, which the test compares with
        // aiLeakPatterns.totalHands.
        co_return AILeakPatternSummary{static_cast<std::int64_t>(handIds.size()), 0, {}};
    }
};

}  // namespace

class SessionNotifierTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> workspace_;
    // Pool handed to each FolderReader; it is owned here so cleanup can stop it before the
    // workspace is removed.
    std::unique_ptr<QThreadPool> waits_;
    // Shared with the workspace, so marks from every notifier in one test land in one list.
    std::shared_ptr<StartupMetrics> metrics_;

    std::filesystem::path folder(const std::string& name) const { return workspace_->path(name); }

    // Each call opens a new CacheDatabase on the same file, so a later notifier reads what an
    // earlier one stored; this is how the second start gets a cache hit.
    std::shared_ptr<CacheDatabase> openCache() const {
        HandHistoryCacheOptions options;
        options.databasePath = workspace_->databasePath();
        return std::make_shared<CacheDatabase>(std::move(options));
    }

    std::unique_ptr<SessionNotifier> makeNotifier(std::shared_ptr<CacheDatabase> cache) const {
        auto reader = std::make_shared<const FolderReader>(std::make_shared<const FileService>(kCorpusHero), *waits_);
        return std::make_unique<SessionNotifier>(std::move(reader), std::move(cache), *metrics_);
    }

    // Every published value, in order.
    static std::shared_ptr<std::vector<SessionStatePtr>> record(SessionNotifier& notifier) {
        // Held by a shared_ptr so the vector outlives record; the lambda's copy keeps it alive for
        // as long as the connection exists.
        auto states = std::make_shared<std::vector<SessionStatePtr>>();
        QObject::connect(&notifier, &SessionNotifier::stateChanged,
                         [states](const SessionStatePtr& state) { states->push_back(state); });
        return states;
    }

    // True only for the settled full view: full data mode, neither loading nor hydrating, and at
    // least one session.
    static bool isShowingSessions(const SessionState& state) {
        return state.dataMode == SessionDataMode::full && !state.isLoading && !state.isHydratingFullData &&
               !state.sessions->isEmpty();
    }

private slots:
    void init() {
        workspace_ = std::make_unique<TestWorkspace>();
        waits_ = std::make_unique<QThreadPool>();
        metrics_ = workspace_->metrics;
    }
    void cleanup() {
        waits_.reset();
        metrics_.reset();
        workspace_.reset();
    }

    // The first notifier parses the folder and fills the cache. A second notifier, on the same
    // cache and allowed to prefer the startup index, must show the index first and then load the
    // stored sessions without parsing.
    void aSecondStartShowsTheIndexThenHydrates() {
        // More files than one hydration slice holds.
        const auto hh = writeCorpusFolder(folder("hh"), 600, 120, 7);
        std::size_t sessionCount = 0;
        std::int64_t handCount = 0;
        {
            auto first = makeNotifier(openCache());
            finish(first->loadFromDirectory(hh.string()));
            QVERIFY(isShowingSessions(*first->state()));
            sessionCount = first->state()->sessions->size();
            handCount = first->state()->totalHands();
            QVERIFY(sessionCount > 100);
        }

        // Marks recorded so far belong to the first start; markNames skips them below so only the
        // second start is checked.
        const std::size_t firstStartMarks = metrics_->events().size();
        auto second = makeNotifier(openCache());
        auto states = record(*second);
        finish(second->loadFromDirectory(hh.string(), /*allowStaleCache=*/true, /*preferStartupIndex=*/true));
        const SessionState& index = *second->state();
        QCOMPARE(index.dataMode, SessionDataMode::startupIndex);
        QVERIFY(index.isHydratingFullData);
        QVERIFY(!index.isLoading);
        QVERIFY(index.sessions->isEmpty());
        QVERIFY(index.startupIndex.has_value());
        QCOMPARE(static_cast<std::size_t>(index.startupIndex->sessions), sessionCount);
        QCOMPARE(index.startupIndex->hands, handCount);
        // Before any pick, the index screen selects the first day of the index.
        QCOMPARE(index.startupSelectedDay, std::optional<std::string>(index.startupIndex->days.front().day));

        // The day picked on the index screen becomes the selection once the sessions arrive.
        const std::string picked = index.startupIndex->days.back().day;
        second->setStartupSelectedDay(picked);
        // QTRY_VERIFY runs the event loop and polls until the background hydration publishes the
        // full sessions.
        QTRY_VERIFY(isShowingSessions(*second->state()));
        const SessionState& full = *second->state();
        QCOMPARE(full.sessions->size(), sessionCount);
        QCOMPARE(full.totalHands(), handCount);
        QVERIFY(!full.startupIndex);
        QCOMPARE(full.currentSessionId, dayIdForDayKey(picked));
        QVERIFY(full.currentHand() != nullptr);
        QCOMPARE(full.currentHand()->metadata().timestamp.dayKey(), picked);
        // Nothing was parsed: the index, then the stored sessions.
        QVERIFY(std::none_of(states->begin(), states->end(), [](const SessionStatePtr& state) {
            // A full-mode state that is loading but already has sessions would mean sessions were
            // published from a parse.
            return state->dataMode == SessionDataMode::full && state->isLoading && !state->sessions->isEmpty();
        }));

        // Deferred validation finishes after the hydration end mark, so the test waits for its
        // last mark before checking the order.
        QTRY_VERIFY(contains(markNames(*metrics_), "session_cache_validation_deferred_ok"));
        const std::vector<std::string> marks = markNames(*metrics_, firstStartMarks);
        QVERIFY(hasInOrder(marks, {"session_load_start", "session_index_load_start", "session_index_load_end",
                                   "home_index_ready", "session_full_hydration_start", "session_cache_hit",
                                   "session_full_hydration_end", "session_cache_validation_deferred_start",
                                   "session_cache_validation_deferred_ok"}));
        // A cache-miss parse mark would mean the files were parsed again.
        QVERIFY(!contains(marks, "session_cache_miss_parse_start"));
        // Exactly one hydration run must be recorded, and its details must name the cache as the
        // source and this folder as the path.
        QTRY_COMPARE(metrics_->recentHydrationRuns().size(), std::size_t(1));
        const auto run = metrics_->recentHydrationRuns().front();
        QCOMPARE(run["outcome"].get<std::string>(), std::string("completed"));
        QCOMPARE(run["data"]["source"].get<std::string>(), std::string("cache"));
        QCOMPARE(run["data"]["sessions"].get<std::size_t>(), sessionCount);
        QCOMPARE(run["context"]["path"].get<std::string>(), hh.string());
    }

    void aTouchedFileReloadsAndKeepsTheSelectedHand() {
        const auto hh = writeCorpusFolder(folder("hh"), 120, 6, 11);
        auto notifier = makeNotifier(openCache());
        finish(notifier->loadFromDirectory(hh.string()));
        QVERIFY(isShowingSessions(*notifier->state()));

        const Session& chosen = (*notifier->state()->sessions)[1];
        QVERIFY(chosen.hands.size() > 2);
        const std::string handId = chosen.hands[2]->metadata().handId;
        notifier->selectSession(chosen.id);
        notifier->selectHand(handId);
        // Kept to compare by pointer: after a reload the list must be a new object.
        const SessionListPtr before = notifier->state()->sessions;

        // Unchanged folder: nothing is loaded.
        auto states = record(*notifier);
        // The recorder is attached just before this call, so an empty list proves that nothing was
        // published.
        finish(notifier->refreshIfChanged());
        QVERIFY(states->empty());

        // Written just now, so a minute ahead is the newest time in the folder.
        setModified(handHistoryFiles(hh).front(), epochMillisNow() + 60'000);
        finish(notifier->refreshIfChanged());

        const SessionState& after = *notifier->state();
        QVERIFY(isShowingSessions(after));
        // A different pointer shows that a new list was built instead of the old one being kept.
        QVERIFY(after.sessions != before);
        QVERIFY(std::any_of(states->begin(), states->end(), [](const SessionStatePtr& s) { return s->isLoading; }));
        QCOMPARE(after.currentSessionId, std::optional<std::string>(chosen.id));
        QCOMPARE(after.currentHandId, std::optional<std::string>(handId));
        QCOMPARE(notifier->currentHand()->metadata().handId, handId);
        // The touched file forces a parse instead of a cache read.
        QVERIFY(contains(markNames(*metrics_), "session_cache_miss_parse_start"));
    }

    void aRefreshDuringALoadDoesNothing() {
        const auto hh = writeCorpusFolder(folder("hh"), 40, 2, 3);
        auto notifier = makeNotifier(openCache());
        // The load is started but not awaited; isLoading is already set when the call returns.
        QCoro::Task<> load = notifier->loadFromDirectory(hh.string());
        QVERIFY(notifier->state()->isLoading);
        QCoro::Task<> refresh = notifier->refreshIfChanged();
        // The refresh task is already complete because a load is in progress.
        QVERIFY(refresh.isReady());
        finish(std::move(load));
        QVERIFY(isShowingSessions(*notifier->state()));
    }

    // The big folder starts first and the small one second. Awaiting the small load first and the
    // big one after must still publish no state that holds sessions of the big folder.
    void overlappingLoadsPublishOnlyTheLatest() {
        const auto big = writeCorpusFolder(folder("big"), 2000, 20, 5);
        const auto small = writeCorpusFolder(folder("small"), 60, 3, 6);
        auto notifier = makeNotifier(openCache());
        auto states = record(*notifier);
        QCoro::Task<> first = notifier->loadFromDirectory(big.string());
        QCoro::Task<> second = notifier->loadFromDirectory(small.string());
        finish(std::move(second));
        finish(std::move(first));

        // The trailing slash keeps a sibling path such as one ending in "smallX" from matching.
        const std::string smallPrefix = small.string() + "/";
        for (const SessionStatePtr& state : *states) {
            for (const Session& session : *state->sessions) {
                QVERIFY(feltmark::startsWith(session.filePath, smallPrefix));
            }
        }
        const SessionState& shown = *notifier->state();
        QVERIFY(isShowingSessions(shown));
        // One session per file in the small folder.
        QCOMPARE(shown.sessions->size(), handHistoryFiles(small).size());
        QVERIFY(!shown.error);
    }

    void aMissingFolderBecomesAnError() {
        auto notifier = makeNotifier(openCache());
        finish(notifier->loadFromDirectory(folder("gone").string()));
        const SessionState& state = *notifier->state();
        QVERIFY(!state.isLoading);
        QVERIFY(!state.isHydratingFullData);
        QVERIFY(state.error.has_value());
        // The error text must name the missing directory, and the failure mark must be recorded.
        QVERIFY(state.error->find("Directory not found") != std::string::npos);
        QVERIFY(contains(markNames(*metrics_), "session_load_failed"));
        notifier->clearError();
        QVERIFY(!notifier->state()->error);
    }

    void selectionsNotifyOnlyWhenTheyChange() {
        const auto hh = writeCorpusFolder(folder("hh"), 200, 4, 9);
        auto notifier = makeNotifier(openCache());
        finish(notifier->loadFromDirectory(hh.string()));
        // The first hand is selected before the spies exist, so this setup is not counted.
        notifier->selectHand((*notifier->filteredHands())[0]->metadata().handId);
        QSignalSpy hand(notifier.get(), &SessionNotifier::currentHandChanged);
        QSignalSpy session(notifier.get(), &SessionNotifier::currentSessionChanged);
        QSignalSpy hands(notifier.get(), &SessionNotifier::filteredHandsChanged);
        QSignalSpy profit(notifier.get(), &SessionNotifier::totalProfitChanged);

        // Selecting the current hand again and setting chronological sort must emit nothing; the
        // test expects chronological to already be in effect.
        notifier->selectHand(*notifier->state()->currentHandId);
        notifier->setHandSort(HandSort::chronological);
        QCOMPARE(hand.count() + session.count() + hands.count(), 0);

        notifier->nextHand();
        QCOMPARE(hand.count(), 1);
        QCOMPARE(notifier->currentHandIndex(), 1);
        // The second previousHand call is at index 0 and does not move, so the hand count goes
        // from 1 to 2 only once.
        notifier->previousHand();
        notifier->previousHand();
        QCOMPARE(hand.count(), 2);
        QCOMPARE(notifier->currentHandIndex(), 0);

        // Hiding zero-profit hands changes only the filtered list, not the session or the total
        // profit.
        notifier->toggleHideZeroProfit();
        QCOMPARE(hands.count(), 1);
        QCOMPARE(session.count(), 0);
        QCOMPARE(profit.count(), 0);

        // The short id of a hand of another file opens its day.
        const HandPtr target = (*notifier->state()->sessions)[3].hands.back();
        // An unknown id returns false and changes nothing.
        QVERIFY(!notifier->goToHand("no such hand"));
        QVERIFY(notifier->goToHand(target->shortHandId()));
        const SessionState& state = *notifier->state();
        QCOMPARE(state.periodView, PeriodView::daily);
        // goToHand switches to the daily view and selects the day of the hand's timestamp.
        QCOMPARE(state.currentSessionId, std::optional<std::string>(dayIdFor(target->metadata().timestamp)));
        QCOMPARE(notifier->currentHand(), target);
        // The day view's session is the merged "All tables" entry, whose current hand is the
        // target.
        QCOMPARE(notifier->currentSession()->filename, std::string("All tables"));
        QCOMPARE(session.count(), 1);
        QCOMPARE(profit.count(), 0);
    }

    void aListenerThatChangesTheSelectionMissesNoAnnouncement() {
        const auto hh = writeCorpusFolder(folder("hh"), 80, 2, 15);
        auto notifier = makeNotifier(openCache());
        // On the new sessions, a screen picks the last hand of the first session at once.
        const auto lastHandOfFirstSession = [](const SessionList& sessions) {
            return sessions[0].hands.back()->metadata().handId;
        };
        // With notifier as the context object, the connection ends when the notifier is destroyed.
        QObject::connect(notifier.get(), &SessionNotifier::sessionsChanged, notifier.get(),
                         [&](const SessionListPtr& sessions) {
                             if (!sessions->isEmpty()) notifier->selectHand(lastHandOfFirstSession(*sessions));
                         });
        QSignalSpy hands(notifier.get(), &SessionNotifier::totalHandsChanged);
        QSignalSpy hand(notifier.get(), &SessionNotifier::currentHandChanged);
        finish(notifier->loadFromDirectory(hh.string()));

        const SessionState& state = *notifier->state();
        QCOMPARE(state.currentHandId, std::optional<std::string>(lastHandOfFirstSession(*state.sessions)));
        // The listener changes the selection inside sessionsChanged, yet totalHandsChanged fires
        // once, and the last announced values match the final state.
        QCOMPARE(hands.count(), 1);
        QCOMPARE(hands.last().at(0).value<qint64>(), static_cast<qint64>(state.totalHands()));
        QCOMPARE(hand.last().at(0).value<HandPtr>(), state.currentHand());
    }

    void sessionOverlaysAreFetchedOnceForTheLastSelection() {
        const auto hh = writeCorpusFolder(folder("hh"), 120, 3, 13);
        auto notifier = makeNotifier(openCache());
        auto fetcher = std::make_shared<RecordingFetcher>();
        notifier->setAiOverlayFetcher(fetcher);
        finish(notifier->loadFromDirectory(hh.string()));
        const SessionList& sessions = *notifier->state()->sessions;
        // The load triggers exactly one grade request, for the selection it sets up.
        QTRY_COMPARE(fetcher->asked.size(), std::size_t(1));

        // A burst of selections asks only about the last one.
        notifier->selectSession(sessions[1].id);
        notifier->selectSession(sessions[2].id);
        // The request is not sent at once; it is pending, so the later selection replaces the
        // earlier one.
        QVERIFY(notifier->isGradeFetchPending());
        QTRY_COMPARE(fetcher->asked.size(), std::size_t(2));
        // The second request covers exactly the hands of sessions[2].
        QCOMPARE(fetcher->asked.back().size(), sessions[2].hands.size());
        QTRY_COMPARE(notifier->state()->aiGrades.size(), sessions[2].hands.size());
        // A failed request leaves its overlay empty.
        QVERIFY(notifier->state()->aiPredictions.empty());
        QCOMPARE(notifier->state()->aiLeakPatterns.totalHands, static_cast<std::int64_t>(sessions[2].hands.size()));

        // Cached overlays come back at once, without a request.
        notifier->selectSession(sessions[0].id);
        // The test expects sessions[0]'s grades from the first request, so they are shown without
        // a new fetch.
        QVERIFY(!notifier->state()->aiGrades.empty());
        QVERIFY(!notifier->isGradeFetchPending());
        QCOMPARE(fetcher->asked.size(), std::size_t(2));

        // A load forgets them and moves the generation on.
        const std::uint64_t generation = notifier->aiGeneration();
        finish(notifier->loadFromDirectory(hh.string()));
        QVERIFY(notifier->aiGeneration() > generation);
        // After the reload, the same selection is asked about again, which is the third request.
        QTRY_COMPARE(fetcher->asked.size(), std::size_t(3));
    }
};

// Runs the tests under a QCoreApplication without a GUI, and the event loop serves the QTRY macros
// and coroutines.
QTEST_GUILESS_MAIN(SessionNotifierTest)
#include "session_notifier_test.moc"
