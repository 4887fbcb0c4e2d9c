/*
 * Exercises the service client over real loopback HTTP. It covers how failures are classified and
 * decoded, how bodies are decoded by content type, and how the connect and receive limits apply.
 * It also covers how a 401 leads to at most one session renewal and resend, and how the app's
 * connection swaps clients when the base URL changes. Three kinds of server are used: the full
 * test service, a scripted server that answers per path and can hold or drip its answers, and a
 * raw listener that never answers. Each call is driven to completion with finish, and failureOf
 * turns a call that must fail into its ServiceError.
 */
#include "app/app_container.h"
#include "app/services/service_client.h"
#include "app/services/service_auth.h"
#include "app/services/service_connection.h"
#include "tests/app/support/scripted_http_server.h"
#include "tests/app/support/service_fixture.h"
#include "tests/app/support/service_test_main.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <stdexcept>

using namespace feltmark;
using namespace feltmark::testing;
using namespace std::chrono_literals;

namespace {

// A loopback port whose listening socket never takes a connection off its queue. With
// room in the queue, the kernel completes the connection and takes the request, and no
// answer ever comes; with a queue of one that is already full, a connection never stands.
class StalledListener {
public:
    // connecting keeps a connection from ever being set up; answering lets it connect and then
    // never answers.
    enum class Stage { connecting, answering };

    explicit StalledListener(Stage stage) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address has port 0, so bind lets the kernel pick a free port, which
        // getsockname then reads back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(fd_, stage == Stage::connecting ? 0 : 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot open a loopback listener");
        }
        port_ = ntohs(address.sin_port);
        if (stage == Stage::connecting) {
            filler_ = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(filler_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
                throw std::runtime_error("cannot fill the listener's queue");
            }
        }
    }
    ~StalledListener() {
        if (filler_ >= 0) close(filler_);
        close(fd_);
    }
    // Not copyable, since a copy would close the same sockets twice.
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    // Only the port differs between listeners; no path is ever served.
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int filler_ = -1;
    unsigned short port_ = 0;
};

// A session whose renewal the test scripts: it counts renewals and renews to a fixed
// token, or fails, raises, or leaves no token.
class ScriptedAuth : public ServiceAuth {
public:
    // raises throws inside the coroutine, so the exception comes out where the client awaits the
    // renewal.
    enum class Renewal { succeeds, fails, raises, leavesNoToken };

    explicit ScriptedAuth(Renewal renewal = Renewal::succeeds) : renewal_(renewal) {}

    std::optional<std::string> accessToken() const override { return token_; }
    QCoro::Task<bool> refreshSession() override {
        // Counted before the outcome, so a renewal that raises still counts.
        ++renewals;
        switch (renewal_) {
        case Renewal::succeeds: token_ = "renewed-token"; co_return true;
        case Renewal::fails: co_return false;
        case Renewal::raises: throw std::runtime_error("the renewal broke");
        case Renewal::leavesNoToken: token_.reset(); co_return true;
        }
        // Not reached for any of the four outcomes; it gives every path a return.
        co_return false;
    }

    // Read by the tests to check that a 401 causes exactly one renewal, or none.
    int renewals = 0;

private:
    Renewal renewal_;
    // Starts as the token the tests send, so a resend can be told apart by renewed-token.
    std::optional<std::string> token_ = "old-token";
};

// The failure of a call that must fail.
ServiceError failureOf(QCoro::Task<ServiceResponse> call) {
    try {
        finish(std::move(call));
    } catch (const ServiceError& error) {
        return error;
    }
    // A call that succeeds fails the test here instead of returning a default error.
    throw std::runtime_error("the call succeeded");
}

}  // namespace

class ServiceClientTest : public QObject {
    Q_OBJECT

private slots:
    void failuresCarryTheStatusAndTheDecodedBody() {
        TestServiceServer server;
        auto client = std::make_shared<ServiceClient>(server.baseUrl());

        // The test service rejects an unauthenticated /api/users/me with 401 and the detail Not
        // authenticated, which what() folds into its message.
        const ServiceError unauthorized = failureOf(client->send(ServiceRequest::get("/api/users/me")));
        QCOMPARE(unauthorized.kind(), ServiceError::Kind::badStatus);
        QCOMPARE(unauthorized.status(), 401);
        QCOMPARE(unauthorized.detail(), std::optional<std::string>("Not authenticated"));
        QCOMPARE(std::string(unauthorized.what()), std::string("The service answered 401: Not authenticated"));

        // An email of 7 has the wrong type, so the service rejects the body with 422 and an object
        // body whose detail is set.
        const ServiceError invalid = failureOf(client->send(ServiceRequest::post("/api/auth/login", {{"email", 7}})));
        QCOMPARE(invalid.status(), 422);
        QVERIFY(invalid.body().is_object());
        QVERIFY(invalid.detail().has_value());

        ScriptedHttpServer scripted;
        // A plain-text error body is kept as a JSON string and yields no detail.
        scripted.answer("/api/maintenance", {.status = 503, .contentType = "text/plain", .body = "down for a while"});
        auto scriptedClient = std::make_shared<ServiceClient>(scripted.baseUrl());
        const ServiceError unavailable = failureOf(scriptedClient->send(ServiceRequest::get("/api/maintenance")));
        QCOMPARE(unavailable.status(), 503);
        QCOMPARE(unavailable.body().dump(), nlohmann::json("down for a while").dump());
        QCOMPARE(unavailable.detail(), std::nullopt);
        // Paths that were not scripted answer 404 with no body, which decodes to null.
        const ServiceError missing = failureOf(scriptedClient->send(ServiceRequest::get("/api/missing")));
        QCOMPARE(missing.status(), 404);
        QVERIFY(missing.body().is_null());
    }

    void answersAreDecodedAndReadOnlyInTheExpectedShape() {
        ScriptedHttpServer scripted;
        scripted.answer("/api/list", {.body = R"([{"id": 1}, {"id": 2}])"});
        scripted.answer("/api/text", {.contentType = "text/plain", .body = "plain words"});
        scripted.answer("/api/empty", {.status = 204});
        auto client = std::make_shared<ServiceClient>(scripted.baseUrl());

        const ServiceResponse list = finish(client->send(ServiceRequest::get("/api/list")));
        // A JSON array can be read only as a list.
        QVERIFY(list.list() && list.list()->size() == 2);
        QVERIFY(!list.object());
        const ServiceResponse text = finish(client->send(ServiceRequest::get("/api/text")));
        // Text that is not JSON decodes to a JSON string, which reads neither as an object nor as
        // a list.
        QCOMPARE(text.data.dump(), nlohmann::json("plain words").dump());
        QVERIFY(!text.object() && !text.list());
        const ServiceResponse empty = finish(client->send(ServiceRequest::get("/api/empty")));
        // A 204 has no body, so data is null and no error is raised.
        QCOMPARE(empty.status, 204);
        QVERIFY(empty.data.is_null());
    }

    void aStoppedServiceIsAConnectionFailure() {
        TestServiceServer server;
        server.stop();
        auto client = std::make_shared<ServiceClient>(server.baseUrl());
        const ServiceError refused = failureOf(client->send(ServiceRequest::get("/api/users/me")));
        QCOMPARE(refused.kind(), ServiceError::Kind::connection);
        // A refused connection has status 0 and no body.
        QCOMPARE(refused.status(), 0);
        QVERIFY(refused.body().is_null());
    }

    void callsThatTakeTooLongAreAbandoned_data() {
        QTest::addColumn<StalledListener::Stage>("stage");
        QTest::addColumn<bool>("longCall");
        QTest::addColumn<ServiceError::Kind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("limitMs");
        // The limits 300, 400 and 900 ms match ServiceTimeouts{300ms, 400ms, 900ms} below, in that
        // order: connect, answer, and answer to a long call.
        QTest::newRow("no connection") << StalledListener::Stage::connecting << false
                                       << ServiceError::Kind::connection
                                       << "No connection to the service within 300 ms" << 300;
        QTest::newRow("no answer") << StalledListener::Stage::answering << false << ServiceError::Kind::noResponse
                                   << "The service did not answer within 400 ms" << 400;
        QTest::newRow("no answer to a long call")
            << StalledListener::Stage::answering << true << ServiceError::Kind::noResponse
            << "The service did not answer within 900 ms" << 900;
    }

    void callsThatTakeTooLongAreAbandoned() {
        QFETCH(StalledListener::Stage, stage);
        QFETCH(bool, longCall);
        QFETCH(ServiceError::Kind, kind);
        QFETCH(QString, message);
        QFETCH(int, limitMs);
        const StalledListener listener(stage);
        auto client = std::make_shared<ServiceClient>(listener.baseUrl(), ServiceTimeouts{300ms, 400ms, 900ms});
        ServiceRequest request = ServiceRequest::post("/api/ai/hand-summaries", {{"summaries", nlohmann::json::array()}});
        // longCall selects the third limit, 900 ms, instead of 400.
        request.longCall = longCall;

        QElapsedTimer clock;
        clock.start();
        const ServiceError error = failureOf(client->send(std::move(request)));
        QCOMPARE(error.kind(), kind);
        QCOMPARE(QString::fromStdString(error.what()), message);
        // Coarse timers may fire up to 5 % early.
        QVERIFY2(clock.elapsed() >= limitMs * 95 / 100, QByteArray::number(clock.elapsed()));
    }

    // The receive limit is the longest silence, not the length of the whole answer.
    void aSlowButSteadyAnswerIsNotCutOff() {
        ScriptedHttpServer scripted;
        // The answer arrives in pieces 100 ms apart, and the leading spaces are valid JSON
        // whitespace that lengthen the dripped body.
        scripted.answer("/api/slow", {.body = R"(     {"ok": true})", .dripInterval = 100ms});
        auto client = std::make_shared<ServiceClient>(scripted.baseUrl(), ServiceTimeouts{1000ms, 700ms, 700ms});
        QElapsedTimer clock;
        clock.start();
        const ServiceResponse answer = finish(client->send(ServiceRequest::get("/api/slow")));
        QCOMPARE(answer.data.dump(), nlohmann::json({{"ok", true}}).dump());
        // The whole answer took longer than the 700 ms receive limit, yet it was not cut off.
        QVERIFY(clock.elapsed() > 700);
    }

    // Six connections per host are open at most; a request that waits for one of them
    // has not started to connect, so the connect limit does not apply to the wait.
    void aRequestQueuedBehindBusyConnectionsIsNotTimedOutAsUnconnected() {
        ScriptedHttpServer scripted;
        // Held answers keep all six connections busy.
        scripted.answer("/api/ai/config", {.body = R"({"ok": true})", .held = true});
        auto client = std::make_shared<ServiceClient>(scripted.baseUrl(), ServiceTimeouts{300ms, 10s, 10s});
        std::vector<QCoro::Task<ServiceResponse>> calls;
        for (int i = 0; i < 7; ++i) {
            calls.push_back(client->send(ServiceRequest::post("/api/ai/config", {{"call", i}})));
        }
        // Six requests arrive, and the seventh waits for a free connection.
        QTRY_COMPARE_WITH_TIMEOUT(scripted.received("/api/ai/config"), 6, kServiceWaitMs);
        // Well past the connect limit while the seventh waits.
        QTest::qWait(700);
        // Rescripted before the release, so the seventh request, which reaches the server only
        // after a connection frees, is answered without being held.
        scripted.answer("/api/ai/config", {.body = R"({"ok": true})"});
        scripted.releaseHeld();
        // All seven succeed, the seventh included, even though it waited well past the 300 ms
        // connect limit.
        for (auto& call : calls) QCOMPARE(finish(std::move(call)).data.dump(), std::string(R"({"ok":true})"));
        QCOMPARE(scripted.received("/api/ai/config"), 7);
    }

    void aResentRequestAnsweredUnauthorizedAgainFailsWithoutAnotherRenewal() {
        ScriptedHttpServer scripted;
        scripted.answer("/api/ai/config", {.status = 401, .body = R"({"detail": "Not for you"})"});
        ScriptedAuth auth;
        // Passing the scripted auth is what lets the client renew the session on a 401.
        auto client = std::make_shared<ServiceClient>(scripted.baseUrl(), ServiceTimeouts{}, &auth);

        const ServiceError error = failureOf(client->send(ServiceRequest::get("/api/ai/config", "old-token")));
        QCOMPARE(error.status(), 401);
        QCOMPARE(error.detail(), std::optional<std::string>("Not for you"));
        // One renewal and two requests, the first with the old token and the resend with the
        // renewed one; the caller gets the resend's 401.
        QCOMPARE(auth.renewals, 1);
        QCOMPARE(scripted.authorizations("/api/ai/config"),
                 (std::vector<std::string>{"Bearer old-token", "Bearer renewed-token"}));
    }

    // Logout belongs with the sign-in paths: a failed renewal signs out, and a renewal
    // started by the logout's own 401 would wait for itself.
    void unauthorizedAnswersOfTheSessionPathsAndOtherStatusesReachTheCaller_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        for (const char* path : {"/api/auth/login", "/api/auth/register", "/api/auth/refresh", "/api/auth/logout"}) {
            QTest::newRow(path) << path << 401;
        }
        QTest::newRow("forbidden") << "/api/reports" << 403;
        QTest::newRow("server error") << "/api/reports" << 500;
    }

    void unauthorizedAnswersOfTheSessionPathsAndOtherStatusesReachTheCaller() {
        QFETCH(QString, path);
        QFETCH(int, status);
        ScriptedHttpServer scripted;
        scripted.answer(path.toStdString(), {.status = status, .body = R"({"detail": "No"})"});
        ScriptedAuth auth;
        auto client = std::make_shared<ServiceClient>(scripted.baseUrl(), ServiceTimeouts{}, &auth);
        const ServiceError error =
            failureOf(client->send(ServiceRequest::post(path.toStdString(), nlohmann::json::object())));
        QCOMPARE(error.status(), status);
        // These paths and statuses cause no renewal and no resend.
        QCOMPARE(auth.renewals, 0);
        QCOMPARE(scripted.received(path.toStdString()), 1);
    }

    void aRenewalThatGivesNoTokenPassesTheFirstFailureOn_data() {
        QTest::addColumn<ScriptedAuth::Renewal>("renewal");
        QTest::newRow("renewal fails") << ScriptedAuth::Renewal::fails;
        QTest::newRow("renewal raises") << ScriptedAuth::Renewal::raises;
        QTest::newRow("renewal leaves no token") << ScriptedAuth::Renewal::leavesNoToken;
    }

    void aRenewalThatGivesNoTokenPassesTheFirstFailureOn() {
        QFETCH(ScriptedAuth::Renewal, renewal);
        ScriptedHttpServer scripted;
        scripted.answer("/api/ai/config", {.status = 401, .body = R"({"detail": "Token expired"})"});
        ScriptedAuth auth(renewal);
        auto client = std::make_shared<ServiceClient>(scripted.baseUrl(), ServiceTimeouts{}, &auth);
        // The caller gets the first 401 with its detail; with no new token there is no resend.
        const ServiceError error = failureOf(client->send(ServiceRequest::get("/api/ai/config", "old-token")));
        // Even when the renewal raises, the caller sees the 401 rather than the renewal's
        // exception.
        QCOMPARE(error.status(), 401);
        QCOMPARE(error.detail(), std::optional<std::string>("Token expired"));
        QCOMPARE(auth.renewals, 1);
        QCOMPARE(scripted.received("/api/ai/config"), 1);
    }

    void aNewBaseUrlGivesANewClientWhileCallsUnderWayFinishOnTheirOwn() {
        ServiceFixture fixture;
        ScriptedHttpServer first;
        first.answer("/api/ai/config", {.body = R"({"from": "first"})", .held = true});
        // The stored base URL points at the first server, which holds its answers, before the app
        // starts.
        fixture.workspace.preferences->setString("api_base_url", first.baseUrl());
        auto app = fixture.startApp();
        ServiceConnection& connection = app->serviceConnection();

        // Asked for before the stored settings are in, the client is still the stored one.
        std::shared_ptr<ServiceClient> original = finish(connection.client());
        QCOMPARE(original->baseUrl(), first.baseUrl());
        const std::weak_ptr<ServiceClient> watched = original;
        // This call stays held at the first server until releaseHeld below.
        QCoro::Task<ServiceResponse> underWay = original->send(ServiceRequest::get("/api/ai/config"));
        QTRY_COMPARE_WITH_TIMEOUT(first.received("/api/ai/config"), 1, kServiceWaitMs);

        // Changing the base URL makes the connection build a new client for the fixture's server.
        finish(app->settings().setApiBaseUrl(fixture.server.baseUrl()));
        const std::shared_ptr<ServiceClient> rebuilt = finish(connection.client());
        QVERIFY(rebuilt != original);
        QCOMPARE(rebuilt->baseUrl(), fixture.server.baseUrl());
        // The new client reaches the fixture server, which answers 401 because there is no
        // session.
        QCOMPARE(failureOf(rebuilt->send(ServiceRequest::get("/api/users/me"))).status(), 401);
        QCOMPARE(fixture.server.count("GET", "/api/users/me"), 1);

        // The old client is only kept alive by its call, which ends on the old address.
        original.reset();
        // The task under way still owns the old client.
        QVERIFY(!watched.expired());
        first.releaseHeld();
        QCOMPARE(finish(std::move(underWay)).data.dump(), nlohmann::json({{"from", "first"}}).dump());
        // The held call finished at the first server; the fixture server never saw it.
        QCOMPARE(fixture.server.count("GET", "/api/ai/config"), 0);
        // Once the call has finished, nothing keeps the old client alive.
        QVERIFY(watched.expired());
    }
};

FELTMARK_SERVICE_TEST_MAIN(ServiceClientTest, TestSessionBus::Keyring::none)
#include "service_client_test.moc"
