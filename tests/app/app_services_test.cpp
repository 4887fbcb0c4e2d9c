/*
 * Tests the preferences store backed by QSettings: how it keeps value types, how it shares its
 * file with the core file store, how it refuses to write over a damaged file, and how runInPool
 * passes back an error thrown on a pool thread. Each slot gets a fresh TestWorkspace from init,
 * which sends user-scope QSettings files to a temporary folder. So store() opens
 * "feltmark-test"/"prefs" there, and preferencesFile() names the JSON file it maps to. cleanup
 * drops the workspace before the next slot.
 */
#include "app/services/qsettings_preferences_store.h"
#include "app/services/run_in_pool.h"
#include "core/services/file_service.h"
#include "core/services/preferences_store.h"
#include "tests/app/app_test_support.h"

#include <QCoreApplication>
#include <QTest>

#include <qcoro/qcorofuture.h>

#include <fstream>

using namespace feltmark;
using namespace feltmark::testing;

class AppServicesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> workspace_;

    std::filesystem::path preferencesFile() const { return workspace_->path("feltmark-test") / "prefs.json"; }
    // Each call builds a new store object on the same file, so a test can read back through an
    // instance that never saw the writes.
    QSettingsPreferencesStore store() const { return QSettingsPreferencesStore("feltmark-test", "prefs"); }

private slots:
    void init() { workspace_ = std::make_unique<TestWorkspace>(); }
    void cleanup() { workspace_.reset(); }

    void preferencesKeepTheirTypes() {
        QSettingsPreferencesStore preferences = store();
        // Ties store() to the path built by preferencesFile(), which the other tests write and
        // read directly.
        QCOMPARE(preferences.fileName(), QString::fromStdString(preferencesFile().string()));
        preferences.setString("name", "Hero");
        preferences.setBool("flag", true);
        preferences.setDouble("amount", 0.65);
        preferences.setStringList("one", {"only"});
        // The empty list must come back as an empty list, not as a missing value, as the read
        // below checks.
        preferences.setStringList("none", {});

        // A fresh store reads the file back; a value asked for as another type is missing.
        QSettingsPreferencesStore again = store();
        QCOMPARE(again.getString("name").value(), std::string("Hero"));
        QCOMPARE(again.getBool("flag").value(), true);
        QCOMPARE(again.getDouble("amount").value(), 0.65);
        QCOMPARE(again.getStringList("one").value(), std::vector<std::string>{"only"});
        QCOMPARE(again.getStringList("none").value(), std::vector<std::string>{});
        QVERIFY(!again.getBool("name"));
        QVERIFY(!again.getString("flag"));
        QVERIFY(!again.getDouble("name"));
        QVERIFY(!again.getString("missing"));
        again.remove("name");
        // A brand-new store no longer sees the key, so the removal reached the file itself.
        QVERIFY(!store().getString("name"));
    }

    void theCoreFileStoreReadsTheSameFile() {
        store().setString("hand_history_path", "/hh");
        // The whole number 200 is stored through setDouble, and the core store must read it back
        // as the double 200.0.
        store().setDouble("report_coverage_warn_threshold", 200);
        FilePreferencesStore core(preferencesFile());
        QCOMPARE(core.getString("hand_history_path").value(), std::string("/hh"));
        QCOMPARE(core.getDouble("report_coverage_warn_threshold").value(), 200.0);
    }

    void aDamagedFileIsNeverOverwritten() {
        std::filesystem::create_directories(preferencesFile().parent_path());
        // Truncated JSON: the object is never closed.
        std::ofstream(preferencesFile()) << "{\"hero_name\": \"Hero\",";
        QSettingsPreferencesStore preferences = store();
        QVERIFY_THROWS_EXCEPTION(PreferencesError, preferences.getString("hero_name"));
        QVERIFY_THROWS_EXCEPTION(PreferencesError, preferences.setString("hero_name", "Other"));
        // Neither the failed read nor the failed write changed a byte of the file.
        QCOMPARE(readFile(preferencesFile()), std::string("{\"hero_name\": \"Hero\","));
    }

    void workInAPoolRaisesItsOwnError() {
        QThreadPool pool;
        // Turns a FileSystemError raised by the awaited future into its path. Any other outcome
        // gives "no error", so the check shows the error crossed from the pool thread with its own
        // type and path.
        const auto failing = [](QFuture<int> work) -> QCoro::Task<std::string> {
            try {
                co_await work;
            } catch (const FileSystemError& error) {
                co_return error.path();
            }
            co_return std::string("no error");
        };
        const auto missingFolder = []() -> int { throw FileSystemError("Directory not found", "/gone"); };
        QCOMPARE(finish(failing(runInPool(pool, missingFolder))), std::string("/gone"));
        const auto answering = [](QFuture<int> work) -> QCoro::Task<int> { co_return co_await work; };
        // The normal path: the value returned on the pool thread arrives through the future.
        QCOMPARE(finish(answering(runInPool(pool, [] { return 42; }))), 42);
    }
};

QTEST_GUILESS_MAIN(AppServicesTest)
#include "app_services_test.moc"
