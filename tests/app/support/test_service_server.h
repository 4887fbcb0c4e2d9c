#pragma once

#include "tests/core/test_support.h"

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace feltmark::testing {

// The real feltmark-server on a free loopback port, with a data folder and SQLite
// database of its own and cheap password hashing, so that tests stay quick. Stopped and
// removed at its end.
class TestServiceServer {
public:
    // One request the server answered, from its access log.
    struct Request {
        std::string method;
        std::string path;
        int status = 0;
    };

    // `extraArgs` go to `feltmark-server serve`, such as {"--access-token-ttl", "30s"}.
    explicit TestServiceServer(std::vector<std::string> extraArgs = {});
    ~TestServiceServer();
    TestServiceServer(const TestServiceServer&) = delete;
    TestServiceServer& operator=(const TestServiceServer&) = delete;

    // "http://127.0.0.1:PORT"; the port stays the same across stop and start.
    std::string baseUrl() const;
    const std::filesystem::path& dataDir() const { return dataDir_; }
    std::string log() const;

    // Stops the server, so that the port refuses connections; start brings it back on
    // the same port with the same data.
    void stop();
    void start();
    // The options of `feltmark-server serve` from the next start on.
    void setExtraArgs(std::vector<std::string> extraArgs) { extraArgs_ = std::move(extraArgs); }
    bool running() const { return pid_ != 0; }

    // Every request answered so far, in the order answered.
    std::vector<Request> requests() const;
    // How many requests with this method and path were answered.
    int count(std::string_view method, std::string_view path) const;

private:
    TempDir root_;
    std::filesystem::path dataDir_;
    std::vector<std::string> extraArgs_;
    pid_t pid_ = 0;
    unsigned short port_ = 0;
};

}  // namespace feltmark::testing
