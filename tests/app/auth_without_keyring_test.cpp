#include "app/providers/auth_provider.h"
#include "app/services/token_store.h"
#include "core/util/log.h"
#include "tests/app/support/service_fixture.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace feltmark;
using namespace feltmark::testing;

namespace {

const std::string kPassword = "correct horse battery";

// The process's home and its standard folders, where a keyring library would put a
// file of its own; the test looks there for tokens written in the clear.
TempDir& home() {
    static TempDir dir;
    return dir;
}

// Files under `root` whose bytes contain `secret`.
std::vector<std::string> filesHolding(const std::filesystem::path& root, const std::string& secret) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        if (content.find(secret) != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
}

}  // namespace

// Runs without any session bus, as on a desktop without a keyring service.
class AuthWithoutKeyringTest : public QObject {
    Q_OBJECT

private:
    std::vector<std::string> logged_;

private slots:
    void init() {
        logged_.clear();
        setLogSink([this](std::string_view line) { logged_.emplace_back(line); });
    }
    void cleanup() { setLogSink({}); }

    void theSignInLastsForThisRunOnlyAndIsNeverWrittenInTheClear() {
        ServiceFixture fixture;
        auto app = fixture.startApp();
        AuthNotifier& auth = app->auth();
        QTRY_COMPARE_WITH_TIMEOUT(auth.state()->status, AuthStatus::unauthenticated, kServiceWaitMs);

        finish(auth.registerAccount("player@example.com", kPassword));
        QCOMPARE(auth.state()->status, AuthStatus::authenticated);
        QCOMPARE(finish(auth.refreshSession()), true);
        QCOMPARE(auth.state()->status, AuthStatus::authenticated);
        const std::string accessToken = *auth.state()->accessToken;
        const std::string refreshToken = *auth.state()->refreshToken;

        // One warning for the whole run, however often the tokens were read and written.
        QCOMPARE(logged_.size(), std::size_t(1));
        QVERIFY2(logged_.front().starts_with("Warning: the system keyring is not available"), logged_.front().c_str());
        QVERIFY(logged_.front().find(refreshToken) == std::string::npos);
        for (const std::string& secret : {accessToken, refreshToken}) {
            QCOMPARE(filesHolding(home().path(), secret), std::vector<std::string>{});
            QCOMPARE(filesHolding(fixture.workspace.dir.path(), secret), std::vector<std::string>{});
        }

        // The next start of the app finds no saved session.
        app.reset();
        auto restarted = fixture.startApp();
        QTRY_COMPARE_WITH_TIMEOUT(restarted->auth().state()->status, AuthStatus::unauthenticated, kServiceWaitMs);
        QCOMPARE(fixture.server.count("GET", "/api/users/me"), 2);
    }

    void signingOutForgetsTheTokensOfTheRun() {
        ServiceFixture fixture;
        auto tokens = fixture.tokenStore();
        finish(tokens->write(AuthNotifier::kRefreshTokenKey, "a-refresh-token"));
        QVERIFY(tokens->inMemory());
        QCOMPARE(finish(tokens->read(AuthNotifier::kRefreshTokenKey)), std::optional<std::string>("a-refresh-token"));
        finish(tokens->remove(AuthNotifier::kRefreshTokenKey));
        QCOMPARE(finish(tokens->read(AuthNotifier::kRefreshTokenKey)), std::nullopt);
        QCOMPARE(logged_.size(), std::size_t(1));
    }
};

int main(int argc, char** argv) {
    // No keyring service can answer: the session bus address leads nowhere, and no
    // desktop session is around to start one.
    const std::string root = home().str();
    setenv("HOME", root.c_str(), 1);
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        setenv(folder, (root + "/" + folder).c_str(), 1);
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root + "/no-bus").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    QCoreApplication app(argc, argv);
    AuthWithoutKeyringTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "auth_without_keyring_test.moc"
