#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace feltmark::server {

struct HttpHeader {
    std::string name;
    std::string value;
};

// A request as handlers see it, independent of the transport.
struct Request {
    std::string method;
    std::string path;   // the target before "?", as sent
    std::string query;  // the target after "?", undecoded
    std::vector<HttpHeader> headers;
    std::string body;
    std::string remoteAddress;

    // Case-insensitive header lookup.
    std::optional<std::string> header(std::string_view name) const;
    // The first query parameter of that name, percent-decoded.
    std::optional<std::string> queryParam(std::string_view name) const;
};

struct Response {
    int status = 200;
    std::vector<HttpHeader> headers;
    std::string body;
    // Ends the connection after this answer (for example when the body was not read).
    bool closeConnection = false;

    Response& header(std::string name, std::string value) {
        headers.push_back({std::move(name), std::move(value)});
        return *this;
    }
};

Response jsonResponse(int status, const nlohmann::json& body);
// Every error answer: {"detail": text}.
Response errorResponse(int status, std::string_view detail);
Response noContent();

// Thrown by handlers to answer with an error; the router turns it into errorResponse.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, const std::string& detail) : std::runtime_error(detail), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// Percent-decoding of a query component ("+" is a space); none for broken escapes.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace feltmark::server
