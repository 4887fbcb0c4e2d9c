/*
 * Sets up isolated server runs for the API tests: a fresh temporary directory, a scratch database
 * on the chosen backend and a spawned feltmark-server on a loopback port it picks itself. A
 * TestServer builds its ScratchDatabase before start() so the server's --db argument exists, and
 * tears down in reverse: it stops the process, drops the database, then deletes the directory.
 * commonArgs() is shared by the serving process and by runCommand(), so both use one data dir and
 * database.
 */
#include "tests/server/support/test_server.h"

#include "core/crypto/encoding.h"
#include "core/crypto/random.h"
#include "server/storage/postgres_connection.h"

#include <chrono>
#include <stdexcept>

namespace feltmark::server::test {
namespace {

// mkdtemp rewrites the XXXXXX suffix in place, which is why the template is a writable array and
// not a string literal.
std::filesystem::path makeTempDir() {
    char directory[] = "/tmp/feltmark-server-test.XXXXXX";
    if (!mkdtemp(directory)) throw std::runtime_error("mkdtemp failed");
    return directory;
}

// Reads the admin URL that the PostgreSQL fixture left in its state directory, trimming trailing
// newlines and carriage returns; a file that is empty after trimming means no cluster was started,
// and the error says how to start one.
std::string postgresAdminUrl() {
    const std::filesystem::path file = std::filesystem::path(FELTMARK_PG_STATE_DIR) / "url";
    std::string url = readFile(file);
    while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
    if (url.empty()) {
        throw std::runtime_error("no PostgreSQL test cluster (" + file.string() +
                                 "); ctest starts it through the server_postgres fixture");
    }
    return url;
}

}  // namespace

std::string backendName(Backend backend) { return backend == Backend::sqlite ? "sqlite" : "postgresql"; }

void PrintTo(Backend backend, std::ostream* out) { *out << backendName(backend); }

// The SQLite backend only needs a file URL inside the test directory and leaves name_ empty, which
// tells the destructor there is nothing to drop.
ScratchDatabase::ScratchDatabase(Backend backend, const std::filesystem::path& directory) {
    if (backend == Backend::sqlite) {
        url_ = "sqlite://" + (directory / "test.db").string();
        return;
    }
    adminUrl_ = postgresAdminUrl();
    name_ = "test_" + toHex(randomBytes(8));
    openPostgres(adminUrl_)->executeScript("CREATE DATABASE " + name_);
    url_ = adminUrl_;
    // Swaps the admin database in the URL for the new one, for example
    // "…/postgres?sslmode=disable" becomes "…/test_<hex>?sslmode=disable"; the 10 is the length of
    // "/postgres?". If the admin URL lacks that text, find gives npos and replace throws.
    url_.replace(url_.find("/postgres?"), 10, "/" + name_ + "?");
}

// Failures are swallowed because this runs during teardown, where a throwing destructor would
// terminate the test run.
ScratchDatabase::~ScratchDatabase() {
    if (name_.empty()) return;
    try {
        // WITH (FORCE) drops the database even if some connection is still open.
        openPostgres(adminUrl_)->executeScript("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
    }
}

TestServer::TestServer(Backend backend, std::vector<std::string> extraArgs)
    : root_(makeTempDir()), dataDir_(root_ / "data"), extraArgs_(std::move(extraArgs)) {
    database_ = std::make_unique<ScratchDatabase>(backend, root_);
    start();
}

// The server is stopped before the database is dropped so it holds no connections, and the
// directory, which holds the SQLite file and the log, is removed last.
TestServer::~TestServer() {
    if (pid_) stopProcess(pid_);
    database_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

// Cheap password hashing limits keep registration fast; the same list is appended to every
// runCommand() call.
std::vector<std::string> TestServer::commonArgs() const {
    return {"--data-dir", dataDir_.string(), "--db", database_->url(), "--password-ops-limit", "1",
            "--password-mem-limit", "8KiB"};
}

// Port 0 lets the system choose a free port, which is then read back from the log. logStart is
// measured before spawning because the log is appended to across restarts, so only the new run's
// lines are searched.
void TestServer::start() {
    std::vector<std::string> args = {FELTMARK_SERVER_BIN, "serve", "--host", "127.0.0.1", "--port", "0"};
    for (const std::string& arg : commonArgs()) args.push_back(arg);
    for (const std::string& arg : extraArgs_) args.push_back(arg);
    const std::size_t logStart = log().size();
    pid_ = spawnProcess(args, root_ / "server.log");
    port_ = waitUntilListening(pid_, root_ / "server.log", logStart, std::chrono::seconds(15));
}

// pid_ is cleared before start() so that if the new start throws, the destructor does not signal
// the old, already stopped process.
void TestServer::restart() {
    stopProcess(pid_);
    pid_ = 0;
    start();
}

std::string TestServer::log() const { return readFile(root_ / "server.log"); }

HttpReply TestServer::request(const std::string& method, const std::string& target, const std::string& body,
                              const Headers& headers) const {
    return httpRequest(port_, method, target, body, headers);
}

HttpReply TestServer::post(const std::string& target, const nlohmann::json& body, const Headers& headers) const {
    return request("POST", target, body.dump(), headers);
}

HttpReply TestServer::get(const std::string& target, const std::string& accessToken) const {
    return request("GET", target, {}, bearer(accessToken));
}

// EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a function that
// returns a value; on failure the tokens come back empty.
Account TestServer::registerAccount(const std::string& email, const std::string& password) {
    const HttpReply reply = post("/api/auth/register", {{"email", email}, {"password", password}});
    EXPECT_EQ(reply.status, 201) << reply.body;
    const nlohmann::json tokens = reply.json();
    return {email, password, tokens.value("access_token", ""), tokens.value("refresh_token", "")};
}

// The binary goes in front and the shared arguments after the caller's own, so a call like
// {"migrate"} becomes "<bin> migrate --data-dir … --db …".
ProcessResult TestServer::runCommand(std::vector<std::string> args, const std::string& input) const {
    args.insert(args.begin(), FELTMARK_SERVER_BIN);
    for (const std::string& arg : commonArgs()) args.push_back(arg);
    return runProcess(args, input);
}

SigningKeys TestServer::keys() const { return loadSigningKeys({}, dataDir_); }

}  // namespace feltmark::server::test
