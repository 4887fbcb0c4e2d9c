/*
 * Qt tests of AppContainer's holders. Each test gets a fresh TestWorkspace in init, which cleanup
 * drops, and options points the container at that workspace's database, preferences and metrics.
 * The tests check that every accessor returns the same object on each call. They also check that a
 * changed hero name replaces the session holder, signalled by sessionNotifierReplaced, and that
 * the charts follow the replacement.
 */
#include "app/app_container.h"
#include "app/providers/chart_provider.h"
#include "app/providers/session_provider.h"
#include "app/services/cache_database.h"
#include "core/services/file_service.h"
#include "tests/app/app_test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace feltmark;
using namespace feltmark::testing;

class AppContainerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestWorkspace> workspace_;

    AppContainerOptions options() const {
        // The braces fill AppContainerOptions in field order: database path, preferences, metrics.
        return {workspace_->databasePath(), workspace_->preferences, workspace_->metrics.get()};
    }

private slots:
    void init() { workspace_ = std::make_unique<TestWorkspace>(); }
    void cleanup() { workspace_.reset(); }

    void holdersAreMadeOnceAndKept() {
        AppContainer container(options());
        // Comparing addresses shows that each accessor hands back one kept object, not a fresh one
        // per call.
        QCOMPARE(&container.sessions(), &container.sessions());
        QCOMPARE(&container.settings(), &container.settings());
        QCOMPARE(&container.charts(), &container.charts());
        QCOMPARE(&container.replayer(), &container.replayer());
        QCOMPARE(&container.handHistoryCache(), &container.handHistoryCache());
        QCOMPARE(container.handHistoryCache().databasePath(), workspace_->databasePath());
    }

    void aNewHeroNameRebuildsTheSessionHolder() {
        workspace_->preferences->setString("hero_name", "Somebody");
        AppContainer container(options());
        QSignalSpy replaced(&container, &AppContainer::sessionNotifierReplaced);

        // Made before the settings are read: the fallback hero, replaced once they arrive.
        SessionNotifier* first = &container.sessions();
        QCOMPARE(first->fileService().heroName(), std::string(AppContainer::kFallbackHeroName));
        ChartNotifier& charts = container.charts();
        // QTRY_COMPARE spins the event loop until the replacement made from the stored name
        // "Somebody" is signalled.
        QTRY_COMPARE(replaced.count(), 1);
        QCOMPARE(container.sessions().fileService().heroName(), std::string("Somebody"));

        finish(container.settings().setHeroName(kCorpusHero));
        QCOMPARE(replaced.count(), 2);
        // The signal carries the new holder as its first argument, and it must be the one
        // sessions() now returns.
        SessionNotifier* current = replaced.last().at(0).value<SessionNotifier*>();
        QCOMPARE(current, &container.sessions());
        QCOMPARE(container.fileService()->heroName(), kCorpusHero);
        // The container's file service is the same object the current holder uses.
        QCOMPARE(&current->fileService(), container.fileService().get());

        // The charts follow the holder of the day.
        const auto hh = writeCorpusFolder(workspace_->path("hh"), 80, 2, 21);
        finish(current->loadFromDirectory(hh.string()));
        QVERIFY(current->state()->totalHands() > 0);
        // The charts reference was taken before both replacements and now shows the hands loaded
        // into the current holder.
        QCOMPARE(charts.state()->totalHands, static_cast<std::size_t>(current->state()->totalHands()));

        // The same name again keeps the holder; an empty one means the fallback hero.
        finish(container.settings().setHeroName(kCorpusHero));
        // Setting the same name again emits nothing, so the count stays at 2.
        QCOMPARE(replaced.count(), 2);
        finish(container.settings().setHeroName(""));
        QCOMPARE(replaced.count(), 3);
        QCOMPARE(container.sessions().fileService().heroName(), std::string(AppContainer::kFallbackHeroName));
        // Going back to the fallback hero gives the charts a holder with no hands loaded.
        QCOMPARE(charts.state()->totalHands, std::size_t(0));
    }

    void aNewHeroNameReloadsProfitsForThatHeroRatherThanTheStoredOnes() {
        workspace_->preferences->setString("hero_name", kCorpusHero);
        AppContainer container(options());
        QSignalSpy replaced(&container, &AppContainer::sessionNotifierReplaced);
        container.sessions();
        QTRY_COMPARE(replaced.count(), 1);
        const auto hh = writeCorpusFolder(workspace_->path("hh"), 120, 2, 5);
        finish(container.sessions().loadFromDirectory(hh.string()));
        // A non-zero profit shows the corpus hero was found in the loaded hands.
        QVERIFY(container.sessions().state()->totalProfit() != 0);

        // The folder is unchanged, so only the hero tells the stored sessions apart.
        finish(container.settings().setHeroName("Nobody Seated"));
        QCOMPARE(replaced.count(), 2);
        finish(container.sessions().loadFromDirectory(hh.string()));
        // Hands still load from the unchanged folder, but the profit for the new hero is zero.
        // This shows the sessions were rebuilt for that name rather than reused with the stored
        // profits.
        QCOMPARE(container.sessions().state()->totalProfit(), 0.0);
        QVERIFY(container.sessions().state()->totalHands() > 0);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(AppContainerTest)
#include "app_container_test.moc"
