#pragma once

#include "app/providers/session_provider.h"
#include "app/providers/settings_provider.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace feltmark {

class AuthNotifier;
class CacheDatabase;
class ChartNotifier;
class Executor;
class FileService;
class HandSummaryUploader;
class PreferencesStore;
class ReplayerNotifier;
class ServiceConnection;
class StartupMetrics;
class SyncNotifier;
class SyncRunner;
class SyncService;
class TokenStore;
class WorkerPool;

// What the container is built on; the defaults are the platform's own places.
struct AppContainerOptions {
    std::filesystem::path databasePath;  // empty: the standard cache database path
    std::shared_ptr<PreferencesStore> preferences;  // null: QSettings at the standard place
    // Null: the process-wide recorder. Its runs are stored in the preferences.
    StartupMetrics* metrics = nullptr;
    // Null: the system keyring under the application's name.
    std::shared_ptr<TokenStore> tokens{};
};

// The application-wide state holders and the services under them. Each is created at its
// first use and kept for the application's life, except the file service and with it
// the session holder, which are rebuilt when the hero name changes (the sessions are
// parsed from that player's point of view), and the service client, which the service
// connection rebuilds when the base URL changes. Everything here lives on the interface
// thread; the threads the services use are owned here and joined when it goes.
class AppContainer : public QObject {
    Q_OBJECT

public:
    // The hero when the setting is empty.
    static constexpr std::string_view kFallbackHeroName = "01 Gullwhist";

    explicit AppContainer(AppContainerOptions options = {}, QObject* parent = nullptr);
    ~AppContainer() override;

    const std::shared_ptr<PreferencesStore>& preferences() const { return preferences_; }
    StartupMetrics& startupMetrics() const { return metrics_; }

    CacheDatabase& handHistoryCache();
    // Reads folders as the hero of the settings (the fallback hero when none is set).
    const std::shared_ptr<const FileService>& fileService();
    SettingsNotifier& settings();
    SessionNotifier& sessions();
    ChartNotifier& charts();
    ReplayerNotifier& replayer();
    // The web service client of the settings' base URL; the session renews its tokens.
    ServiceConnection& serviceConnection();
    // Made with the service connection; restores the saved session at once.
    AuthNotifier& auth();
    // The progress of the hand-history upload.
    SyncNotifier& sync();
    // Uploads the files behind the current sessions; made with the sync holder.
    SyncRunner& syncRunner();
    // Uploads the queued hand summaries while the user is signed in.
    HandSummaryUploader& handSummaryUploader();

signals:
    // The session holder was rebuilt for a new hero; the old one is discarded.
    void sessionNotifierReplaced(feltmark::SessionNotifier* sessions);

private:
    void onSettingsChanged(const SettingsStatePtr& settings);
    std::string heroName();
    void buildSessions();

    AppContainerOptions options_;
    std::shared_ptr<PreferencesStore> preferences_;
    StartupMetrics& metrics_;

    // Declared in the order they are needed, so that each is destroyed after its users.
    std::shared_ptr<WorkerPool> workers_;
    QThreadPool background_;
    std::shared_ptr<Executor> executor_;
    QThreadPool waits_;
    std::shared_ptr<CacheDatabase> cache_;
    std::shared_ptr<const FileService> fileService_;
    std::unique_ptr<SettingsNotifier> settings_;
    std::unique_ptr<ServiceConnection> service_;
    std::unique_ptr<AuthNotifier> auth_;
    std::unique_ptr<SessionNotifier> sessions_;
    std::vector<QPointer<SessionNotifier>> retiredSessions_;
    std::unique_ptr<ChartNotifier> charts_;
    std::unique_ptr<ReplayerNotifier> replayer_;
    std::unique_ptr<SyncNotifier> sync_;
    std::unique_ptr<SyncService> syncService_;
    std::unique_ptr<SyncRunner> syncRunner_;
    std::unique_ptr<HandSummaryUploader> summaryUploader_;
};

}  // namespace feltmark
