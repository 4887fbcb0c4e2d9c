#pragma once

#include "app/services/later_deleter.h"
#include "app/services/reply_deadline.h"
#include "app/services/request_slots.h"
#include "app/services/service_request.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace feltmark {

// A network manager whose exchanges keep the time-outs of ServiceTimeouts. At most as
// many requests are in flight as the network layer opens connections to one host; the
// rest wait for a place untimed, since the layer's own queue would spend their connect
// time. Must outlive the exchanges it runs. Lives on the interface thread.
class TimedNetwork {
public:
    explicit TimedNetwork(ServiceTimeouts timeouts = {});

    const ServiceTimeouts& timeouts() const { return timeouts_; }

    // Sends the request and gives the status and decoded body; raises ServiceError for a
    // failed transfer or a status outside 200–299. `transferLimit` is the longest silence
    // once connected.
    QCoro::Task<ServiceResponse> exchange(QNetworkRequest request, QByteArray method, QByteArray body,
                                          std::chrono::milliseconds transferLimit);

private:
    static constexpr int kRequestsInFlight = 6;

    ServiceTimeouts timeouts_;
    LaterPtr<QNetworkAccessManager> network_;
    RequestSlots inFlight_{kRequestsInFlight};
};

}  // namespace feltmark
