#pragma once

#include "server/config/signing_key.h"
#include "tests/server/support/http_client.h"
#include "tests/server/support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace feltmark::server::test {

enum class Backend { sqlite, postgresql };

std::string backendName(Backend backend);
void PrintTo(Backend backend, std::ostream* out);

// A database of its own for one test: an SQLite file in the test's directory, or a fresh
// database in the private PostgreSQL cluster the test run started (dropped afterwards).
class ScratchDatabase {
public:
    ScratchDatabase(Backend backend, const std::filesystem::path& directory);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const std::string& url() const { return url_; }

private:
    std::string adminUrl_;
    std::string name_;
    std::string url_;
};

struct Account {
    std::string email;
    std::string password;
    std::string accessToken;
    std::string refreshToken;
};

// The real feltmark-server binary on a free loopback port, with its own data directory
// and database, and cheap password hashing so that tests stay quick.
class TestServer {
public:
    explicit TestServer(Backend backend, std::vector<std::string> extraArgs = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    unsigned short port() const { return port_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    std::string log() const;

    HttpReply request(const std::string& method, const std::string& target, const std::string& body = {},
                      const Headers& headers = {}) const;
    HttpReply post(const std::string& target, const nlohmann::json& body, const Headers& headers = {}) const;
    HttpReply get(const std::string& target, const std::string& accessToken) const;

    // Registers an account (asserting success) and returns it with its tokens.
    Account registerAccount(const std::string& email, const std::string& password = "correct horse battery");

    // Runs another feltmark-server command against the same data dir and database.
    ProcessResult runCommand(std::vector<std::string> args, const std::string& input = {}) const;

    // Stops the server and starts it again on the same data dir and database.
    void restart();

    // The keys this server signs with, read from its data dir.
    SigningKeys keys() const;

private:
    std::vector<std::string> commonArgs() const;
    void start();

    std::filesystem::path root_;
    std::filesystem::path dataDir_;
    std::unique_ptr<ScratchDatabase> database_;
    std::vector<std::string> extraArgs_;
    pid_t pid_ = 0;
    unsigned short port_ = 0;
};

// Base of the API tests, which run once per database backend.
class ServerTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override { server_ = std::make_unique<TestServer>(GetParam()); }
    void TearDown() override { server_.reset(); }
    TestServer& server() { return *server_; }

    std::unique_ptr<TestServer> server_;
};

#define FELTMARK_ON_BOTH_BACKENDS(Suite)                                                                    \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                              \
                             ::testing::Values(::feltmark::server::test::Backend::sqlite,                  \
                                               ::feltmark::server::test::Backend::postgresql),             \
                             [](const auto& test) { return ::feltmark::server::test::backendName(test.param); })

}  // namespace feltmark::server::test
