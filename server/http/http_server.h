#pragma once

#include "server/http/router.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace feltmark::server {

struct TlsFiles {
    std::filesystem::path certificateChain;
    std::filesystem::path privateKey;
};

struct HttpServerOptions {
    std::string host = "127.0.0.1";
    unsigned short port = 8787;
    std::size_t bodyLimit = 16 * 1024 * 1024;
    // How long a connection may sit between requests before it is closed.
    std::chrono::seconds idleTimeout{60};
    // How long a client may stay silent in the middle of a request or of an answer.
    std::chrono::seconds requestTimeout{60};
    unsigned ioThreads = 1;
    unsigned workerThreads = 4;
    std::optional<TlsFiles> tls;
    bool accessLog = true;
    // Take the client address from the last X-Forwarded-For entry (behind a proxy only).
    bool trustForwardedFor = false;
};

// Event-driven HTTP/1.1 server: connections wait on the network threads without holding
// any thread, and every handler runs on a separate pool of worker threads so that
// database and password work never stalls the network.
class HttpServer {
public:
    HttpServer(HttpServerOptions options, const Router& router);
    ~HttpServer();

    // Binds and listens; returns the port, which the system chose when the options ask for 0.
    unsigned short listen();

    // Serves until SIGINT or SIGTERM; then stops accepting, lets requests under way finish
    // (for at most ten seconds) and returns.
    void run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace feltmark::server
