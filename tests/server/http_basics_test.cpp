/*
 * Runs the server as a separate process and checks its HTTP behaviour from outside. The checks
 * cover routing errors, JSON and body-size errors, timeouts, keep-alive, the access log, static
 * pages and their headers, signing-key persistence and TLS. Most tests use the HttpBasics fixture,
 * which starts a fresh SQLite-backed server for each test. Tests that need command-line options
 * build their own TestServer. Raw-socket checks go through rawExchange so that the tests can send
 * invalid or partial HTTP.
 */
#include "tests/server/support/test_server.h"

#include <sys/stat.h>

namespace feltmark::server::test {
namespace {

class HttpBasics : public ::testing::Test {
protected:
    // Each TEST_F gets its own server instance, so state such as registered accounts never leaks
    // between tests.
    TestServer server{Backend::sqlite};
};

TEST_F(HttpBasics, unknownRoutesAndMethods) {
    const HttpReply unknown = server.request("GET", "/api/nothing-here");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.json(), nlohmann::json({{"detail", "Not found"}}));
    // A trailing slash is not normalized away, so it names a different, unknown route.
    EXPECT_EQ(server.request("GET", "/api/users/me/").status, 404);

    const HttpReply wrongMethod = server.request("DELETE", "/api/users/me");
    EXPECT_EQ(wrongMethod.status, 405);
    EXPECT_EQ(wrongMethod.header("Allow"), "GET");
    EXPECT_TRUE(wrongMethod.json().contains("detail"));
}

TEST_F(HttpBasics, malformedJsonIs400AndOtherShapesAre422) {
    const HttpReply broken = server.request("POST", "/api/auth/login", R"({"email": "a@b.com", )");
    EXPECT_EQ(broken.status, 400);
    EXPECT_EQ(broken.json()["detail"], "Malformed JSON");
    // An empty body is treated as malformed JSON. Valid JSON of the wrong shape or with wrong
    // types gets 422 instead.
    EXPECT_EQ(server.request("POST", "/api/auth/login", "").status, 400);
    EXPECT_EQ(server.request("POST", "/api/auth/login", R"(["a@b.com"])").status, 422);
    EXPECT_EQ(server.request("POST", "/api/auth/login", R"({"email": 5, "password": "x"})").status, 422);
}

TEST_F(HttpBasics, oversizeBodiesAre413BeforeTheyAreRead) {
    // The declared length is 16 MiB plus one byte, but only a few body bytes follow. The 413 must
    // therefore come from the header alone, before the server waits for the rest.
    const std::string answer = rawExchange(server.port(),
                                           "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                           "application/json\r\nContent-Length: 16777217\r\n\r\n{\"email\":");
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
    EXPECT_NE(answer.find(R"("detail")"), std::string::npos);
    // A body of exactly the limit is read and judged on its content.
    const std::string atLimit = "{\"email\":\"" + std::string(16 * 1024 * 1024 - 12, 'a') + "\"}";
    EXPECT_EQ(server.request("POST", "/api/auth/login", atLimit).status, 422);
}

TEST(HttpLimits, chunkedBodyOverTheConfiguredLimitIs413) {
    TestServer server(Backend::sqlite, {"--max-body-size", "1KiB"});
    const std::string chunk(800, 'x');
    std::string request = "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The chunk size 320 is hexadecimal for 800, so three chunks make 2400 bytes against the 1 KiB
    // limit (1024).
    for (int i = 0; i < 3; ++i) request += "320\r\n" + chunk + "\r\n";
    request += "0\r\n\r\n";
    const std::string answer = rawExchange(server.port(), request);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
}

TEST(HttpLimits, slowBodiesMayTakeLongerThanTheTimeoutButSilenceMayNot) {
    TestServer server(Backend::sqlite, {"--request-timeout", "1"});
    const std::string body = R"({"email": "slow@example.com", "password": "whatever it is"})";
    const std::string head = "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n";
    std::vector<std::string> pieces = {head};
    // Pieces of size / 4 + 1 split the body into four parts. With a 600 ms pause before each,
    // every gap is under the 1 s timeout, but the whole upload takes about 2.4 s.
    for (std::size_t at = 0; at < body.size(); at += body.size() / 4 + 1) pieces.push_back(body.substr(at, body.size() / 4 + 1));
    const std::string dribbled = rawExchange(server.port(), pieces, std::chrono::milliseconds(600));
    // The slow body is read in full and judged, and 401 is the login answer for an unknown
    // account.
    EXPECT_EQ(dribbled.rfind("HTTP/1.1 401", 0), 0u) << dribbled;

    // This single pause of 2.5 s exceeds the timeout, so the server closes the connection without
    // replying and nothing is received.
    const std::string stalled =
        rawExchange(server.port(), {head + body.substr(0, 10), body.substr(10)}, std::chrono::milliseconds(2500));
    EXPECT_EQ(stalled, "");
}

TEST_F(HttpBasics, garbageRequestGets400AndTheServerCarriesOn) {
    const std::string answer = rawExchange(server.port(), "THIS IS NOT HTTP\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
    // A new connection after the garbage request still gets a normal answer, showing the server
    // kept running.
    EXPECT_EQ(server.request("GET", "/nowhere").status, 404);
}

TEST_F(HttpBasics, keepAliveServesSeveralRequestsOnOneConnection) {
    const std::string one = "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string answer =
        rawExchange(server.port(), one + one + "GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::size_t count = 0;
    // Each search restarts one past the last match, counting non-overlapping status lines.
    for (std::size_t at = answer.find("HTTP/1.1 404"); at != std::string::npos; at = answer.find("HTTP/1.1 404", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 3u) << answer;
}

TEST_F(HttpBasics, accessLogNamesRequestsButNoSecrets) {
    const Account account = server.registerAccount("logged@example.com", "secret-password-1");
    server.get("/api/users/me", account.accessToken);
    server.post("/api/auth/refresh", {{"refresh_token", account.refreshToken}});
    // The query carries a value that must not be logged. The log entry checked below shows the
    // path with its query removed.
    server.request("GET", "/api/ai/hand-summaries/stats?start=2024-01-01&signature=topsecretvalue", {},
                   bearer(account.accessToken));
    const std::string log = server.log();
    EXPECT_NE(log.find(" POST /api/auth/register 201 "), std::string::npos) << log;
    EXPECT_NE(log.find(" GET /api/users/me 200 "), std::string::npos) << log;
    EXPECT_NE(log.find(" GET /api/ai/hand-summaries/stats 200 "), std::string::npos) << log;
    // Tokens, the password, the query value and the account email must all be absent from the log.
    for (const std::string& secret : {account.accessToken, account.refreshToken, std::string("secret-password-1"),
                                      std::string("topsecretvalue"), std::string("logged@example.com")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

TEST_F(HttpBasics, forgotPasswordPageIsServedWithSafeHeaders) {
    const HttpReply page = server.request("GET", "/pages/forgot-password.html");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page.header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    EXPECT_NE(page.header("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);
    EXPECT_EQ(page.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(page.header("X-Frame-Options"), "DENY");
    EXPECT_NE(page.body.find("feltmark-server user reset-password"), std::string::npos);
    EXPECT_NE(page.body.find("/pages/site.css"), std::string::npos);
    const HttpReply css = server.request("GET", "/pages/site.css");
    EXPECT_EQ(css.status, 200);
    EXPECT_EQ(css.header("Content-Type"), "text/css; charset=utf-8");
}

TEST_F(HttpBasics, signingKeyIsPrivateAndSurvivesRestarts) {
    const Account account = server.registerAccount("restart@example.com");
    struct stat status {};
    ASSERT_EQ(stat((server.dataDir() / "signing.key").c_str(), &status), 0);
    // Only the owner may read or write the key file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    server.restart();
    // A token issued before the restart still verifies, so the key was reloaded from disk rather
    // than regenerated.
    EXPECT_EQ(server.get("/api/users/me", account.accessToken).status, 200);
    const std::string secret = readFile(server.dataDir() / "signing.key");
    // Checks the first 64 characters of the key file against the log.
    EXPECT_EQ(server.log().find(secret.substr(0, 64)), std::string::npos);
}

TEST(HttpTls, servesHttpsWithTheConfiguredCertificate) {
    char directory[] = "/tmp/feltmark-tls.XXXXXX";
    ASSERT_TRUE(mkdtemp(directory));
    const std::string cert = std::string(directory) + "/cert.pem";
    const std::string key = std::string(directory) + "/key.pem";
    const ProcessResult made = runProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                           "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj",
                                           "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key,
                                           "-out", cert});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    {
        // The server lives inside this block so that it is stopped before its certificate
        // directory is removed below.
        TestServer server(Backend::sqlite, {"--tls-cert", cert, "--tls-key", key});
        const HttpReply page = httpsGet(server.port(), "/pages/forgot-password.html", cert);
        EXPECT_EQ(page.status, 200);
        EXPECT_NE(page.header("Strict-Transport-Security").find("max-age="), std::string::npos);
        EXPECT_NE(server.log().find("listening on https://"), std::string::npos);
        // Plain HTTP sent to the TLS port must not receive a normal 200 OK response.
        EXPECT_EQ(rawExchange(server.port(), "GET /pages/site.css HTTP/1.1\r\nHost: x\r\n\r\n").find("200 OK"),
                  std::string::npos);
    }
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace feltmark::server::test
