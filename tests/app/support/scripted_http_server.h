#pragma once

#include <QObject>
#include <QTcpServer>

#include <chrono>
#include <map>
#include <string>
#include <vector>

class QTcpSocket;

namespace feltmark::testing {

// A small HTTP/1.1 server on a free loopback port that gives canned answers, for what
// the real service never does on request: answers that are not JSON, answers held back
// until the test releases them, and answers that trickle in slowly. Runs on the test's
// event loop; unknown paths are answered 404 with an empty body.
class ScriptedHttpServer : public QObject {

public:
    struct Answer {
        int status = 200;
        std::string contentType = "application/json";
        std::string body{};
        // Held until releaseHeld().
        bool held = false;
        // When set, the body goes out one byte per interval.
        std::chrono::milliseconds dripInterval{0};
    };

    ScriptedHttpServer();

    std::string baseUrl() const;
    // How requests to `path` (without the query) are answered from now on.
    void answer(const std::string& path, Answer answer);
    // Requests received so far for `path`.
    int received(const std::string& path) const;
    // The Authorization headers of those requests, in order ("" for none).
    std::vector<std::string> authorizations(const std::string& path) const;
    // Sends the answers held back so far.
    void releaseHeld();

private:
    void onConnection();
    void onReadable(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Answer& answer);

    QTcpServer server_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, std::vector<std::string>> received_;
    std::map<QTcpSocket*, QByteArray> buffers_;
    std::vector<std::pair<QTcpSocket*, Answer>> held_;
};

}  // namespace feltmark::testing
