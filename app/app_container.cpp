/*
 * Builds the application's state holders and services lazily: each accessor creates its object on
 * first call and pulls in what it depends on through the other accessors, so calling charts()
 * first also builds the file service, the cache and the session holder. The settings holder's
 * stateChanged signal drives onSettingsChanged. When the hero name changes, that handler drops the
 * file service, rebuilds the session holder, keeps the chart holder wired to the new one and
 * announces it through sessionNotifierReplaced. Two thread pools are owned here: background_ backs
 * the executor and the sync runner, and waits_ serves the folder reader. The destructor releases
 * every holder before it joins both pools.
 */
#include "app/app_container.h"

#include "app/providers/auth_provider.h"
#include "app/providers/chart_provider.h"
#include "app/providers/hand_summary_uploader_provider.h"
#include "app/providers/replayer_provider.h"
#include "app/providers/session_provider.h"
#include "app/providers/sync_provider.h"
#include "app/services/cache_database.h"
#include "app/services/folder_reader.h"
#include "app/services/qsettings_preferences_store.h"
#include "app/services/service_connection.h"
#include "app/services/sync_runner.h"
#include "app/services/sync_service.h"
#include "app/services/thread_pool_executor.h"
#include "app/services/token_store.h"
#include "core/services/file_service.h"
#include "core/services/startup_metrics.h"
#include "core/util/worker_pool.h"

namespace feltmark {
namespace {

// Uses the store given in the options when one is set, and otherwise a QSettings store, so the
// container and the metrics recorder share one preferences object.
std::shared_ptr<PreferencesStore> preferencesOf(const AppContainerOptions& options) {
    if (options.preferences) return options.preferences;
    return std::make_shared<QSettingsPreferencesStore>();
}

}  // namespace

// Members are initialised in declaration order, so options_ is moved in before preferences_ and
// metrics_ read it, and background_ already exists when executor_ is given it.
AppContainer::AppContainer(AppContainerOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      preferences_(preferencesOf(options_)),
      metrics_(options_.metrics ? *options_.metrics : StartupMetrics::instance()),
      workers_(std::make_shared<WorkerPool>()),
      executor_(std::make_shared<ThreadPoolExecutor>(background_)) {
    // Folder reads only wait here for the parse; a few at a time cover overlapping loads.
    waits_.setMaxThreadCount(4);
    // The recorder keeps its runs in the same preferences store the container hands to its
    // services.
    metrics_.setStore(preferences_);
}

// Holders are reset from the last-built consumers toward their sources: the uploader, sync runner
// and sync service go before the auth holder, connection, settings and cache they were built on.
// The pools are joined only after every holder is gone.
AppContainer::~AppContainer() {
    summaryUploader_.reset();
    // A retired holder whose deferred delete has already run reads as null here, and deleting null
    // does nothing.
    for (const QPointer<SessionNotifier>& retired : retiredSessions_) delete retired.data();
    syncRunner_.reset();
    syncService_.reset();
    sync_.reset();
    replayer_.reset();
    charts_.reset();
    sessions_.reset();
    auth_.reset();
    service_.reset();
    settings_.reset();
    cache_.reset();
    waits_.waitForDone();
    background_.waitForDone();
}

// Built on first use. An empty databasePath leaves the cache options at their own default path,
// and the cache shares the container's executor and worker pool.
CacheDatabase& AppContainer::handHistoryCache() {
    if (!cache_) {
        HandHistoryCacheOptions cache;
        if (!options_.databasePath.empty()) cache.databasePath = options_.databasePath;
        cache.background = executor_;
        cache.workers = workers_;
        cache_ = std::make_shared<CacheDatabase>(std::move(cache));
    }
    return *cache_;
}

SettingsNotifier& AppContainer::settings() {
    if (!settings_) {
        settings_ = std::make_unique<SettingsNotifier>(preferences_);
        // Every settings change reaches onSettingsChanged, which decides whether the hero changed.
        connect(settings_.get(), &SettingsNotifier::stateChanged, this, &AppContainer::onSettingsChanged);
    }
    return *settings_;
}

// An empty hero setting gives kFallbackHeroName, so folders are still read from that player's
// side.
std::string AppContainer::heroName() {
    const std::string& name = settings().state()->heroName;
    return name.empty() ? std::string(kFallbackHeroName) : name;
}

// Built for the hero name current at its first call. After onSettingsChanged resets it, the next
// call builds one for the new name. A caller that copied the shared_ptr keeps the old service.
const std::shared_ptr<const FileService>& AppContainer::fileService() {
    if (!fileService_) fileService_ = std::make_shared<const FileService>(heroName(), workers_);
    return fileService_;
}

SessionNotifier& AppContainer::sessions() {
    if (!sessions_) buildSessions();
    return *sessions_;
}

void AppContainer::buildSessions() {
    auto reader = std::make_shared<const FolderReader>(fileService(), waits_);
    // Called only so that cache_ exists before its shared pointer is passed on.
    handHistoryCache();
    sessions_ = std::make_unique<SessionNotifier>(std::move(reader), cache_, metrics_);
    // An existing chart holder is wired to the new session holder and seeded with its current
    // sessions. Without one, charts() does this when it is first built.
    if (charts_) {
        connect(sessions_.get(), &SessionNotifier::sessionsChanged, charts_.get(), &ChartNotifier::setSessions);
        charts_->setSessions(sessions_->state()->sessions);
    }
}

void AppContainer::onSettingsChanged(const SettingsStatePtr&) {
    // Nothing changes when no file service was built yet, because the next build reads the current
    // name anyway. Nothing changes either when the hero is the same, as after a change to some
    // other setting.
    if (!fileService_ || fileService_->heroName() == heroName()) return;
    fileService_.reset();
    // Without a session holder, only the file service needed dropping.
    if (!sessions_) return;
    // Loads in flight finish against the old holder, which no longer reaches anyone. It
    // goes once the event loop is back, as it may be the one calling this.
    SessionNotifier* old = sessions_.release();
    old->disconnect();
    // Kept so that the destructor can delete it if the container goes before the deferred delete
    // runs.
    retiredSessions_.emplace_back(old);
    old->deleteLater();
    buildSessions();
    emit sessionNotifierReplaced(sessions_.get());
}

ChartNotifier& AppContainer::charts() {
    if (!charts_) {
        charts_ = std::make_unique<ChartNotifier>();
        SessionNotifier& source = sessions();
        connect(&source, &SessionNotifier::sessionsChanged, charts_.get(), &ChartNotifier::setSessions);
        charts_->setSessions(source.state()->sessions);
    }
    return *charts_;
}

ServiceConnection& AppContainer::serviceConnection() {
    if (!service_) service_ = std::make_unique<ServiceConnection>(settings());
    return *service_;
}

AuthNotifier& AppContainer::auth() {
    if (!auth_) {
        std::shared_ptr<TokenStore> tokens = options_.tokens ? options_.tokens : std::make_shared<TokenStore>();
        auth_ = std::make_unique<AuthNotifier>(serviceConnection(), settings(), std::move(tokens), preferences_,
                                               metrics_);
        // service_ exists here because serviceConnection() was called in the constructor's
        // arguments just above.
        service_->setAuth(auth_.get());
    }
    return *auth_;
}

ReplayerNotifier& AppContainer::replayer() {
    if (!replayer_) replayer_ = std::make_unique<ReplayerNotifier>();
    return *replayer_;
}

SyncNotifier& AppContainer::sync() {
    if (!sync_) sync_ = std::make_unique<SyncNotifier>();
    return *sync_;
}

SyncRunner& AppContainer::syncRunner() {
    if (!syncRunner_) {
        // The runner holds this service, so the destructor resets the runner before it.
        syncService_ = std::make_unique<SyncService>(serviceConnection());
        // The session holder is looked up at each run: it is rebuilt when the hero changes.
        syncRunner_ = std::make_unique<SyncRunner>(sync(), *syncService_, auth(), handHistoryCache(), preferences_,
                                                   background_, [this] { return sessions().state()->sessions; });
    }
    return *syncRunner_;
}

HandSummaryUploader& AppContainer::handSummaryUploader() {
    if (!summaryUploader_) {
        HandSummaryUploaderOptions options;
        // The uploader reads the same database file as the hand-history cache.
        options.databasePath = handHistoryCache().databasePath();
        summaryUploader_ = std::make_unique<HandSummaryUploader>(auth(), serviceConnection(), settings(), options);
    }
    return *summaryUploader_;
}

}  // namespace feltmark
