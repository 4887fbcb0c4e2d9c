/*
 * Builds service errors through three factories. The two without an answer carry status 0 and a
 * null body, and badStatus builds its message from the status plus the body's detail text when
 * there is one.
 */
#include "app/services/service_error.h"

namespace feltmark {
namespace {

std::optional<std::string> detailOf(const nlohmann::json& body) {
    if (!body.is_object()) return std::nullopt;
    const auto detail = body.find("detail");
    // A missing or non-text detail, such as {"detail": [..]}, gives nothing instead of throwing.
    if (detail == body.end() || !detail->is_string()) return std::nullopt;
    return detail->get<std::string>();
}

std::string statusMessage(int status, const nlohmann::json& body) {
    std::string message = "The service answered " + std::to_string(status);
    // For status 404 and the body {"detail":"Not found"}, the message is "The service answered
    // 404: Not found".
    if (const auto detail = detailOf(body)) message += ": " + *detail;
    return message;
}

}  // namespace

ServiceError::ServiceError(Kind kind, const std::string& message, int status, nlohmann::json body)
    : std::runtime_error(message), kind_(kind), status_(status), body_(std::move(body)) {}

ServiceError ServiceError::connectionFailed(const std::string& message) {
    return ServiceError(Kind::connection, message, 0, nullptr);
}

ServiceError ServiceError::noResponse(const std::string& message) {
    return ServiceError(Kind::noResponse, message, 0, nullptr);
}

ServiceError ServiceError::badStatus(int status, nlohmann::json body) {
    const std::string message = statusMessage(status, body);
    return ServiceError(Kind::badStatus, message, status, std::move(body));
}

std::optional<std::string> ServiceError::detail() const { return detailOf(body_); }

}  // namespace feltmark
