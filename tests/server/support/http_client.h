#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace feltmark::server::test {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
    int status = 0;
    Headers headers;
    std::string body;

    // Case-insensitive; "" when absent.
    std::string header(const std::string& name) const;
    nlohmann::json json() const;
};

// One request on a fresh loopback connection. A body is sent with Content-Length and,
// unless the headers name another, Content-Type application/json.
HttpReply httpRequest(unsigned short port, const std::string& method, const std::string& target,
                      const std::string& body = {}, const Headers& headers = {});

// Writes raw bytes to the server and returns everything it sends back until it closes
// the connection (or two seconds pass in silence).
std::string rawExchange(unsigned short port, const std::string& bytes);
// The same, writing the pieces one by one with a pause before each after the first.
std::string rawExchange(unsigned short port, const std::vector<std::string>& pieces, std::chrono::milliseconds pause);

// A GET over TLS that trusts only the given PEM certificate.
HttpReply httpsGet(unsigned short port, const std::string& target, const std::string& certificateFile);

Headers bearer(const std::string& accessToken);

}  // namespace feltmark::server::test
