#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>

namespace feltmark {

class ServiceClient;

// Changes the signed-in user's password (PUT /api/users/me/password). The request
// carries no token of its own: the service answers 401, and the client renews the session
// and sends it again with the new token. Gives nothing on success, else the message for
// the user: the service's `detail` when it answered with an object ("Failed" when that
// has none), otherwise "Failed to change password".
QCoro::Task<std::optional<std::string>> changePassword(std::shared_ptr<ServiceClient> client,
                                                       std::string currentPassword, std::string newPassword);

}  // namespace feltmark
