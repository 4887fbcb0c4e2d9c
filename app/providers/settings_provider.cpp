#include "app/providers/settings_provider.h"

#include "app/services/run_in_pool.h"
#include "core/services/preferences_store.h"
#include "core/util/log.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

namespace feltmark {

SettingsNotifier::SettingsNotifier(std::shared_ptr<PreferencesStore> preferences, QObject* parent)
    : QObject(parent),
      writer_(std::make_shared<Writer>(std::move(preferences))),
      state_(std::make_shared<const SettingsState>()) {
    storeThread_.setMaxThreadCount(1);
    load();
}

SettingsNotifier::~SettingsNotifier() { storeThread_.waitForDone(); }

QCoro::Task<> SettingsNotifier::load() {
    QPointer<SettingsNotifier> self(this);
    QFuture<SettingsState> load = runInPool(storeThread_, [writer = writer_] {
        writer->stored = writer->store.load();
        return writer->stored;
    });
    const SettingsState loaded = co_await load;
    if (!self) co_return;
    loaded_ = true;
    publish(loaded);
}

QCoro::Task<> SettingsNotifier::change(Change change) {
    QPointer<SettingsNotifier> self(this);
    QFuture<SettingsState> write = runInPool(storeThread_, [writer = writer_, change = std::move(change)] {
        writer->stored = change(writer->store, writer->stored);
        return writer->stored;
    });
    std::optional<SettingsState> written;
    try {
        written = co_await write;
    } catch (const std::exception& error) {
        logLine(std::string("Error saving settings: ") + error.what());
    }
    if (!self || !written) co_return;
    publish(*written);
}

void SettingsNotifier::publish(const SettingsState& state) {
    state_ = std::make_shared<const SettingsState>(state);
    emit stateChanged(state_);
}

QCoro::Task<> SettingsNotifier::setPokerClient(PokerClient client) {
    return change([client](SettingsStore& store, const SettingsState& state) {
        return store.setPokerClient(state, client);
    });
}

QCoro::Task<> SettingsNotifier::setHeroName(std::string name) {
    return change([name = std::move(name)](SettingsStore& store, const SettingsState& state) {
        return store.setHeroName(state, name);
    });
}

QCoro::Task<> SettingsNotifier::setHandHistoryPath(std::string path) {
    return change([path = std::move(path)](SettingsStore& store, const SettingsState& state) {
        return store.setHandHistoryPath(state, path);
    });
}

QCoro::Task<> SettingsNotifier::setGroupSessionsByTable(bool group) {
    return change([group](SettingsStore& store, const SettingsState& state) {
        return store.setGroupSessionsByTable(state, group);
    });
}

QCoro::Task<> SettingsNotifier::setApiBaseUrl(std::string url) {
    return change([url = std::move(url)](SettingsStore& store, const SettingsState& state) {
        return store.setApiBaseUrl(state, url);
    });
}

QCoro::Task<> SettingsNotifier::setSkipZeroProfitAi(bool skip) {
    return change([skip](SettingsStore& store, const SettingsState& state) {
        return store.setSkipZeroProfitAi(state, skip);
    });
}

QCoro::Task<> SettingsNotifier::setAiProfitRange(bool enabled, double minUsd, double maxUsd) {
    return change([=](SettingsStore& store, const SettingsState& state) {
        return store.setAiProfitRange(state, enabled, minUsd, maxUsd);
    });
}

QCoro::Task<> SettingsNotifier::setAiPotRange(bool enabled, double minUsd, double maxUsd) {
    return change([=](SettingsStore& store, const SettingsState& state) {
        return store.setAiPotRange(state, enabled, minUsd, maxUsd);
    });
}

QCoro::Task<> SettingsNotifier::setReportCoverageWarnThreshold(double threshold) {
    return change([threshold](SettingsStore& store, const SettingsState& state) {
        return store.setReportCoverageWarnThreshold(state, threshold);
    });
}

QCoro::Task<> SettingsNotifier::setAppTheme(AppThemeType theme) {
    return change([theme](SettingsStore& store, const SettingsState& state) {
        return store.setAppTheme(state, theme);
    });
}

}  // namespace feltmark
