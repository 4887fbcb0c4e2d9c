/*
 * Sends the password change as a JSON PUT through the client's renewing send and turns any failure
 * into a message for the user.
 */
#include "app/services/password_change.h"

#include "app/services/service_client.h"

namespace feltmark {

QCoro::Task<std::optional<std::string>> changePassword(std::shared_ptr<ServiceClient> client,
                                                       std::string currentPassword, std::string newPassword) {
    ServiceRequest request;
    request.method = "PUT";
    request.path = "/api/users/me/password";
    request.body = nlohmann::json{{"current_password", std::move(currentPassword)},
                                  {"new_password", std::move(newPassword)}};
    try {
        QCoro::Task<ServiceResponse> sending = client->send(std::move(request));
        co_await sending;
        co_return std::nullopt;
    } catch (const ServiceError& error) {
        // Only an error body that is an object gives the service's wording; a text or null body
        // falls through to the generic message below.
        if (error.body().is_object()) co_return error.detail().value_or("Failed");
    } catch (const std::exception&) {
    }
    co_return "Failed to change password";
}

}  // namespace feltmark
