/*
 * Turns a sync failure into user-facing text: a ServiceError by its kind, adding the HTTP status
 * for a bad status, and any other exception by what().
 */
#include "app/services/sync_error_text.h"

#include "app/services/service_error.h"

namespace feltmark {

std::string syncErrorText(const std::exception& error) {
    const auto* service = dynamic_cast<const ServiceError*>(&error);
    if (!service) return error.what();
    switch (service->kind()) {
    case ServiceError::Kind::connection:
        return "Cannot reach sync server";
    case ServiceError::Kind::noResponse:
        return "Network error";
    case ServiceError::Kind::badStatus:
        return "Sync server error (" + std::to_string(service->status()) + ")";
    }
    // Reached for a kind with no case above.
    return error.what();
}

}  // namespace feltmark
