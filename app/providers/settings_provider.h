#pragma once

#include "core/settings/settings_state.h"
#include "core/settings/settings_store.h"

#include <QObject>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <string>

namespace feltmark {

class PreferencesStore;

using SettingsStatePtr = std::shared_ptr<const SettingsState>;

// The user's settings as one published value. Starts with the defaults, loads the
// stored values right after creation without the caller waiting, and writes each change
// to the preferences store before it publishes it. The store is used on a thread of its
// own, one call after another, so a setter never undoes an earlier one and the
// interface thread never waits for the disk.
class SettingsNotifier : public QObject {
    Q_OBJECT

public:
    explicit SettingsNotifier(std::shared_ptr<PreferencesStore> preferences, QObject* parent = nullptr);
    // Finishes the writes already started.
    ~SettingsNotifier() override;

    const SettingsStatePtr& state() const { return state_; }
    // Whether the stored values have been published (until then the defaults are in effect).
    bool isLoaded() const { return loaded_; }

    // Each stores its keys, then publishes. A write that fails is logged and not published.
    QCoro::Task<> setPokerClient(PokerClient client);
    QCoro::Task<> setHeroName(std::string name);
    // Also remembers the folder as the last one chosen.
    QCoro::Task<> setHandHistoryPath(std::string path);
    QCoro::Task<> setGroupSessionsByTable(bool group);
    QCoro::Task<> setApiBaseUrl(std::string url);
    QCoro::Task<> setSkipZeroProfitAi(bool skip);
    // Amounts clamped to 0 … 1,000,000, kept in the order given.
    QCoro::Task<> setAiProfitRange(bool enabled, double minUsd, double maxUsd);
    QCoro::Task<> setAiPotRange(bool enabled, double minUsd, double maxUsd);
    // Clamped to 0 … 1.
    QCoro::Task<> setReportCoverageWarnThreshold(double threshold);
    QCoro::Task<> setAppTheme(AppThemeType theme);

    // A write of the store, given the settings as last written; gives the new settings.
    using Change = std::function<SettingsState(SettingsStore&, const SettingsState&)>;

signals:
    void stateChanged(const feltmark::SettingsStatePtr& state);

private:
    // The store and the settings as last written, used only on the store's thread.
    struct Writer {
        explicit Writer(std::shared_ptr<PreferencesStore> from) : preferences(std::move(from)), store(*preferences) {}
        std::shared_ptr<PreferencesStore> preferences;
        SettingsStore store;
        SettingsState stored;
    };
    QCoro::Task<> load();
    QCoro::Task<> change(Change change);
    void publish(const SettingsState& state);

    std::shared_ptr<Writer> writer_;
    QThreadPool storeThread_;
    SettingsStatePtr state_;
    bool loaded_ = false;
};

}  // namespace feltmark
