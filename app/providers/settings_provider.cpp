/*
 * Publishes the user's settings as one shared immutable value and sends every load and write
 * through a single-thread pool, where a Writer holds the store and the settings as last written.
 * The constructor starts load once. Each setter wraps a store setter in a Change through storing
 * and hands it to change, which applies it on that thread to the last written settings and
 * publishes the result back on the caller's thread. A QPointer guard drops any result that arrives
 * after the notifier was destroyed.
 */
#include "app/providers/settings_provider.h"

#include "app/services/run_in_pool.h"
#include "core/services/preferences_store.h"
#include "core/util/log.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

namespace feltmark {
namespace {

// The change that calls one of the store's setters with these values.
template <typename... Params, typename... Values>
SettingsNotifier::Change storing(SettingsState (SettingsStore::*setter)(const SettingsState&, Params...),
                                 Values... values) {
    // The setter and the values are captured by copy, so the Change can run later on the store's
    // thread after the caller's arguments are gone.
    return [setter, values...](SettingsStore& store, const SettingsState& state) {
        return (store.*setter)(state, values...);
    };
}

}  // namespace

SettingsNotifier::SettingsNotifier(std::shared_ptr<PreferencesStore> preferences, QObject* parent)
    : QObject(parent),
      writer_(std::make_shared<Writer>(std::move(preferences))),
      state_(std::make_shared<const SettingsState>()) {
    // With a single thread, the queued load and changes run strictly in the order they were
    // submitted, and each one reads the `stored` that the one before it left.
    storeThread_.setMaxThreadCount(1);
    load();
}

// Queued writes reach the store before the notifier goes away; the lambdas hold their own copy of
// the Writer pointer, so the Writer stays alive until they finish.
SettingsNotifier::~SettingsNotifier() { storeThread_.waitForDone(); }

QCoro::Task<> SettingsNotifier::load() {
    // The coroutine resumes only after the pool work ends, and the notifier may be gone by then,
    // so the guard turns that resumption into a no-op.
    QPointer<SettingsNotifier> self(this);
    QFuture<SettingsState> load = runInPool(storeThread_, [writer = writer_] {
        // The loaded values become the base that every later change builds on.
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
        // Each change builds on writer->stored rather than on state_, so setters queued back to
        // back all take effect. For example, with setHeroName and then setAppTheme queued, the
        // theme write already sees the new name.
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
    return change(storing(&SettingsStore::setPokerClient, client));
}

QCoro::Task<> SettingsNotifier::setHeroName(std::string name) {
    return change(storing(&SettingsStore::setHeroName, std::move(name)));
}

QCoro::Task<> SettingsNotifier::setHandHistoryPath(std::string path) {
    return change(storing(&SettingsStore::setHandHistoryPath, std::move(path)));
}

QCoro::Task<> SettingsNotifier::setGroupSessionsByTable(bool group) {
    return change(storing(&SettingsStore::setGroupSessionsByTable, group));
}

QCoro::Task<> SettingsNotifier::setApiBaseUrl(std::string url) {
    return change(storing(&SettingsStore::setApiBaseUrl, std::move(url)));
}

QCoro::Task<> SettingsNotifier::setSkipZeroProfitAi(bool skip) {
    return change(storing(&SettingsStore::setSkipZeroProfitAi, skip));
}

QCoro::Task<> SettingsNotifier::setAiProfitRange(bool enabled, double minUsd, double maxUsd) {
    return change(storing(&SettingsStore::setAiProfitRange, enabled, minUsd, maxUsd));
}

QCoro::Task<> SettingsNotifier::setAiPotRange(bool enabled, double minUsd, double maxUsd) {
    return change(storing(&SettingsStore::setAiPotRange, enabled, minUsd, maxUsd));
}

QCoro::Task<> SettingsNotifier::setReportCoverageWarnThreshold(double threshold) {
    return change(storing(&SettingsStore::setReportCoverageWarnThreshold, threshold));
}

QCoro::Task<> SettingsNotifier::setAppTheme(AppThemeType theme) {
    return change(storing(&SettingsStore::setAppTheme, theme));
}

}  // namespace feltmark
