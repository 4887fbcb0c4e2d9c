/*
 * Serves canned HTTP answers from a QTcpServer on a port the OS picks on loopback. Each accepted
 * socket is owned by the server, and its bytes collect in buffers_ until the head and a body of
 * Content-Length bytes have arrived. onReadable then records the request's Authorization header
 * under its path, without the query. The answer is then either held in held_ until releaseHeld or
 * passed to respond. respond sends the whole body and closes the connection, or starts drip for
 * chunked output. A socket's destruction removes its buffer and held entries, so releaseHeld only
 * sees live sockets.
 */
#include "tests/app/support/scripted_http_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace feltmark::testing {
namespace {

QByteArray reasonOf(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 404: return "Not Found";
    // Other statuses get a generic reason phrase; only the number carries meaning for clients.
    default: return "Status";
    }
}

// Header lines of an answer; a dripped body is sent in chunks, as it is not known to be
// whole in advance.
QByteArray headOf(const ScriptedHttpServer::Answer& answer, bool chunked) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonOf(answer.status) + "\r\n";
    // An empty body that is not chunked gets no Content-Type, as with the default 404.
    if (!answer.body.empty() || chunked) head += "Content-Type: " + QByteArray::fromStdString(answer.contentType) + "\r\n";
    head += chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                    : "Content-Length: " + QByteArray::number(static_cast<qsizetype>(answer.body.size())) + "\r\n";
    // Each connection carries one request; the server closes it after the answer.
    return head + "Connection: close\r\n\r\n";
}

// Sends the body one byte per tick, then the closing chunk.
void drip(QPointer<QTcpSocket> socket, std::string body, std::chrono::milliseconds interval) {
    // The timer is parented to the socket, and the connection uses the socket as its context, so
    // both stop when the socket is destroyed.
    auto* timer = new QTimer(socket);
    // The captured copies in the lambda are const, so the position lives in shared storage. Each
    // tick sends a chunk of size 1: body "ab" goes out as "1\r\na\r\n", "1\r\nb\r\n", then
    // "0\r\n\r\n".
    auto next = std::make_shared<std::size_t>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, next] {
        if (*next < body.size()) {
            socket->write(QByteArray("1\r\n") + body[(*next)++] + "\r\n");
            return;
        }
        timer->stop();
        socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
    });
    timer->start(interval);
}

}  // namespace

ScriptedHttpServer::ScriptedHttpServer() {
    // Port 0 lets the OS pick a free port, which baseUrl then reports.
    if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen on loopback");
    connect(&server_, &QTcpServer::newConnection, this, &ScriptedHttpServer::onConnection);
}

std::string ScriptedHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }

// Replaces any earlier answer for the path and affects only requests that arrive later.
void ScriptedHttpServer::answer(const std::string& path, Answer answer) { answers_[path] = std::move(answer); }

// One authorization entry is stored per request, so its count is the number of requests.
int ScriptedHttpServer::received(const std::string& path) const {
    return static_cast<int>(authorizations(path).size());
}

std::vector<std::string> ScriptedHttpServer::authorizations(const std::string& path) const {
    const auto found = received_.find(path);
    return found == received_.end() ? std::vector<std::string>{} : found->second;
}

void ScriptedHttpServer::releaseHeld() {
    // The held flag is cleared so that respond sends the answer now.
    for (auto& [socket, answer] : held_) {
        answer.held = false;
        respond(socket, answer);
    }
    held_.clear();
}

void ScriptedHttpServer::onConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Parented to the server, so any socket still open is deleted with it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] {
            buffers_.erase(socket);
            std::erase_if(held_, [socket](const auto& entry) { return entry.first == socket; });
        });
    }
}

void ScriptedHttpServer::onReadable(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    // Until the blank line that ends the head has arrived, the request is incomplete.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    const QByteArray head = buffer.left(headEnd).toLower();
    qsizetype length = 0;
    if (const qsizetype at = head.indexOf("content-length:"); at >= 0) {
        // The head is lowercased above so the header name matches in any case; 15 is the length of
        // "content-length:".
        length = head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
    }
    // The whole request must be present: with headEnd 100 and length 10, at least 114 bytes are
    // needed.
    if (buffer.size() < headEnd + 4 + length) return;

    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    std::string authorization;
    for (const QByteArray& line : buffer.left(headEnd).split('\n')) {
        // 14 is the length of "authorization:"; trimming drops the leading space and the trailing
        // "\r". If there are several such headers, the last one wins.
        if (line.toLower().startsWith("authorization:")) authorization = line.mid(14).trimmed().toStdString();
    }
    buffer.clear();
    std::string path = requestLine.size() > 1 ? requestLine[1].toStdString() : "/";
    path = path.substr(0, path.find('?'));
    received_[path].push_back(authorization);
    const auto found = answers_.find(path);
    // An unknown path gets a 404 with the other Answer defaults, so the body is empty.
    const Answer answer = found == answers_.end() ? Answer{.status = 404} : found->second;
    if (answer.held) {
        held_.emplace_back(socket, answer);
        return;
    }
    respond(socket, answer);
}

void ScriptedHttpServer::respond(QTcpSocket* socket, const Answer& answer) {
    // A zero interval sends the whole body at once.
    const bool dripping = answer.dripInterval.count() > 0;
    socket->write(headOf(answer, dripping));
    if (dripping) {
        drip(socket, answer.body, answer.dripInterval);
        return;
    }
    socket->write(QByteArray::fromStdString(answer.body));
    socket->disconnectFromHost();
}

}  // namespace feltmark::testing
