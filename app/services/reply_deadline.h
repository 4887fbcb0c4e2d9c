#pragma once

#include <QTimer>

#include <chrono>

class QNetworkReply;

namespace feltmark {

// How long a service call may take.
struct ServiceTimeouts {
    // Until the connection stands.
    std::chrono::milliseconds connect{10'000};
    // The longest silence, sending or receiving, once connected.
    std::chrono::milliseconds receive{20'000};
    // The same for the calls on which the service works long.
    std::chrono::milliseconds longCall{120'000};
};

// Aborts a reply that takes too long: no connection within the connect limit, or no byte
// moving either way for longer than the transfer limit once connected. Must not outlive
// the reply. Qt reports no progress for a request without a body until the answer's
// headers come, so for such a request the connect limit runs until then.
class ReplyDeadline {
public:
    enum class Expired { none, connecting, transferring };

    ReplyDeadline(QNetworkReply& reply, std::chrono::milliseconds connect, std::chrono::milliseconds transfer);

    Expired expired() const { return expired_; }

private:
    void onActivity();
    void onTimeout();

    QNetworkReply& reply_;
    std::chrono::milliseconds connect_;
    std::chrono::milliseconds transfer_;
    QTimer timer_;
    bool connected_ = false;
    Expired expired_ = Expired::none;
};

}  // namespace feltmark
