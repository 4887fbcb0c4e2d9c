#include "app/services/reply_deadline.h"

#include <QNetworkReply>

namespace feltmark {

ReplyDeadline::ReplyDeadline(QNetworkReply& reply, std::chrono::milliseconds connect,
                             std::chrono::milliseconds transfer)
    : reply_(reply), connect_(connect), transfer_(transfer) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { onTimeout(); });
    // A request may wait for a free connection first; connecting is timed from its start.
    QObject::connect(&reply, &QNetworkReply::socketStartedConnecting, &timer_, [this] {
        if (!connected_) timer_.start(connect_);
    });
    const auto activity = [this] { onActivity(); };
    QObject::connect(&reply, &QNetworkReply::encrypted, &timer_, activity);
    QObject::connect(&reply, &QNetworkReply::uploadProgress, &timer_, activity);
    QObject::connect(&reply, &QNetworkReply::requestSent, &timer_, activity);
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &timer_, activity);
    QObject::connect(&reply, &QNetworkReply::downloadProgress, &timer_, activity);
    timer_.start(connect_);
}

void ReplyDeadline::onActivity() {
    connected_ = true;
    timer_.start(transfer_);
}

void ReplyDeadline::onTimeout() {
    expired_ = connected_ ? Expired::transferring : Expired::connecting;
    // Aborting finishes the reply at once, and whoever awaits it may then end this
    // deadline; so not from within the timer's own signal.
    QMetaObject::invokeMethod(&reply_, &QNetworkReply::abort, Qt::QueuedConnection);
}

}  // namespace feltmark
