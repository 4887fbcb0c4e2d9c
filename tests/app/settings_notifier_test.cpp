/*
 * Tests SettingsNotifier over a QSettingsPreferencesStore from a fresh workspace for each test. A
 * notifier starts with default settings and reads the stored ones after construction, when it
 * publishes stateChanged. On loading, stored values are clamped, given defaults or moved from old
 * keys. Setters write to the store and publish only when the write succeeds. loadedNotifier waits
 * for that first publish, so a test can read the loaded state directly.
 */
#include "app/providers/settings_provider.h"
#include "tests/app/app_test_support.h"

#include <QSignalSpy>
#include <QTest>


using namespace feltmark;
using namespace feltmark::testing;

class SettingsNotifierTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> workspace_;
    std::shared_ptr<QSettingsPreferencesStore> preferences_;

    std::unique_ptr<SettingsNotifier> loadedNotifier() {
        auto notifier = std::make_unique<SettingsNotifier>(preferences_);
        // The stored values arrive after creation; until then the defaults are in effect.
        if (!notifier->isLoaded()) {
            QSignalSpy loaded(notifier.get(), &SettingsNotifier::stateChanged);
            // QVERIFY returns from its enclosing function when it fails, so it is wrapped in a
            // void lambda; loadedNotifier itself returns a pointer.
            [&] { QVERIFY(loaded.wait()); }();
        }
        return notifier;
    }

private slots:
    void init() {
        workspace_ = std::make_unique<TestWorkspace>();
        preferences_ = workspace_->preferences;
    }
    void cleanup() {
        preferences_.reset();
        workspace_.reset();
    }

    void startsWithTheDefaultsAndLoadsWithoutWaiting() {
        preferences_->setString("hero_name", "Hero");
        SettingsNotifier notifier(preferences_);
        // Just after construction nothing is loaded yet, and the state equals a default
        // SettingsState.
        QVERIFY(!notifier.isLoaded());
        QCOMPARE(*notifier.state(), SettingsState());
        QTRY_VERIFY(notifier.isLoaded());
        QCOMPARE(notifier.state()->heroName, std::string("Hero"));
    }

    void storedValuesAreClampedAndMigrated() {
        preferences_->setString("app_theme", "neon");
        preferences_->setString("api_base_url", "");
        preferences_->setDouble("report_coverage_warn_threshold", 1.4);
        preferences_->setDouble("ai_pot_range_max_usd", -5);
        preferences_->setDouble("ai_profit_range_max_usd", 2'000'000);
        preferences_->setString("last_hand_history_dir", "/hh/stars");
        preferences_->setString("poker_client", "partypoker");

        const SettingsState loaded = *loadedNotifier()->state();
        // The test expects an unknown theme to become feltGold, an empty URL the default, 1.4 to
        // clamp to 1.0, -5 to 0.0 and 2,000,000 to 1,000,000.
        QCOMPARE(loaded.appTheme, AppThemeType::feltGold);
        QCOMPARE(loaded.apiBaseUrl, std::string(kDefaultApiBaseUrl));
        QCOMPARE(loaded.reportCoverageWarnThreshold, 1.0);
        QCOMPARE(loaded.aiPotRangeMaxUsd, 0.0);
        QCOMPARE(loaded.aiProfitRangeMaxUsd, 1'000'000.0);
        // The stored "partypoker" is expected to load as pokerstars.
        QCOMPARE(loaded.pokerClient, PokerClient::pokerstars);
        QCOMPARE(loaded.handHistoryPath, std::string("/hh/stars"));
        // The old last_hand_history_dir value is copied to hand_history_path in the store during
        // loading.
        QCOMPARE(preferences_->getString("hand_history_path").value(), std::string("/hh/stars"));
        // No value was stored for this, so the default applies.
        QCOMPARE(loaded.skipZeroProfitAi, true);
    }

    void everySetterStoresThenPublishes() {
        auto notifier = loadedNotifier();
        QSignalSpy published(notifier.get(), &SettingsNotifier::stateChanged);
        // Started back to back: each builds on the one before, none is lost.
        notifier->setHeroName("Villain");
        notifier->setAppTheme(AppThemeType::graphite);
        notifier->setHandHistoryPath("/hh/new");
        // Out-of-range bounds clamp: -3 becomes 0.0 and 5,000,000 becomes 1,000,000.0.
        notifier->setAiPotRange(true, -3, 5'000'000);
        finish(notifier->setReportCoverageWarnThreshold(0.5));
        QCOMPARE(published.count(), 5);

        const SettingsState& state = *notifier->state();
        QCOMPARE(state.heroName, std::string("Villain"));
        QCOMPARE(state.appTheme, AppThemeType::graphite);
        QCOMPARE(state.handHistoryPath, std::string("/hh/new"));
        QCOMPARE(state.aiPotRangeEnabled, true);
        QCOMPARE(state.aiPotRangeMinUsd, 0.0);
        QCOMPARE(state.aiPotRangeMaxUsd, 1'000'000.0);
        QCOMPARE(state.reportCoverageWarnThreshold, 0.5);
        // The path is also written under the old key, and the theme is stored as its name.
        QCOMPARE(preferences_->getString("last_hand_history_dir").value(), std::string("/hh/new"));
        QCOMPARE(preferences_->getString("app_theme").value(), std::string("graphite"));

        // What was published is what the next start reads.
        QCOMPARE(*loadedNotifier()->state(), state);
    }

    void aFailedWriteIsNotPublished() {
        auto notifier = loadedNotifier();
        const std::filesystem::path file = preferences_->fileName().toStdString();
        // Writing non-JSON into the preferences file makes the next write fail, so there is no
        // publish, the hero name stays the empty default, and the file is left unchanged.
        writeFile(file, "not json");
        QSignalSpy published(notifier.get(), &SettingsNotifier::stateChanged);
        finish(notifier->setHeroName("Villain"));
        QCOMPARE(published.count(), 0);
        QCOMPARE(notifier->state()->heroName, std::string());
        QCOMPARE(readFile(file), std::string("not json"));
    }
};

QTEST_GUILESS_MAIN(SettingsNotifierTest)
#include "settings_notifier_test.moc"
