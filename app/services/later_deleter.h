#pragma once

#include <QObject>

#include <memory>

namespace feltmark {

// Deletes a QObject once the event loop is back, so that an object whose signal resumed
// the code that drops it is never deleted within its own signal.
struct LaterDeleter {
    void operator()(QObject* object) const {
        if (object) object->deleteLater();
    }
};

template <typename T>
using LaterPtr = std::unique_ptr<T, LaterDeleter>;

}  // namespace feltmark
