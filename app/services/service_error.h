#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace feltmark {

// A failed call to the web service.
class ServiceError : public std::runtime_error {
public:
    enum class Kind {
        // The service could not be reached: refused, unknown host, no connection in time.
        connection,
        // The request went out but no answer came back (time-out, connection lost).
        noResponse,
        // The service answered with a status outside 200–299.
        badStatus,
    };

    static ServiceError connectionFailed(const std::string& message);
    static ServiceError noResponse(const std::string& message);
    // `body` is the decoded answer: JSON, else its text, else null.
    static ServiceError badStatus(int status, nlohmann::json body);

    Kind kind() const { return kind_; }
    // The answer's status; 0 when there was no answer.
    int status() const { return status_; }
    const nlohmann::json& body() const { return body_; }
    // The service's own message: the `detail` text of an error body that is an object.
    std::optional<std::string> detail() const;

private:
    ServiceError(Kind kind, const std::string& message, int status, nlohmann::json body);

    Kind kind_;
    int status_;
    nlohmann::json body_;
};

}  // namespace feltmark
