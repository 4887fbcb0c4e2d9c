#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace feltmark {

// One call to the web service.
struct ServiceRequest {
    std::string method = "GET";
    // Relative to the base URL; begins with "/api/".
    std::string path;
    // Query parameters with snake_case keys, in this order.
    std::vector<std::pair<std::string, std::string>> query{};
    // Sent as JSON when given.
    std::optional<nlohmann::json> body{};
    // Sent as "Authorization: Bearer <token>" when not empty.
    std::string bearerToken{};
    // The service works long on it (hand analysis, summary and hand-input batches): the
    // long time-out applies instead of the receive time-out.
    bool longCall = false;
    // The one resend after a token renewal; its 401 is never answered by another renewal.
    bool retried = false;

    static ServiceRequest get(std::string path, std::string bearerToken = {});
    static ServiceRequest post(std::string path, nlohmann::json body, std::string bearerToken = {});
};

// A successful answer (status 200–299).
struct ServiceResponse {
    int status = 0;
    // The decoded body: JSON, else its text, else null when it is empty.
    nlohmann::json data;

    // The body when it has the expected shape; null otherwise, which callers take as no
    // data (never as an error).
    const nlohmann::json* object() const { return data.is_object() ? &data : nullptr; }
    const nlohmann::json* list() const { return data.is_array() ? &data : nullptr; }
};

inline ServiceRequest ServiceRequest::get(std::string path, std::string bearerToken) {
    ServiceRequest request;
    request.path = std::move(path);
    request.bearerToken = std::move(bearerToken);
    return request;
}

inline ServiceRequest ServiceRequest::post(std::string path, nlohmann::json body, std::string bearerToken) {
    ServiceRequest request;
    request.method = "POST";
    request.path = std::move(path);
    request.body = std::move(body);
    request.bearerToken = std::move(bearerToken);
    return request;
}

}  // namespace feltmark
