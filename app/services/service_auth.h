#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

namespace feltmark {

// What service calls need from the signed-in session: the access token of the moment
// and a renewal of the token pair. The authentication holder provides it.
class ServiceAuth : public QObject {
public:
    using QObject::QObject;

    virtual std::optional<std::string> accessToken() const = 0;
    // Renews the token pair; false, with the session signed out, when that fails.
    virtual QCoro::Task<bool> refreshSession() = 0;
};

}  // namespace feltmark
