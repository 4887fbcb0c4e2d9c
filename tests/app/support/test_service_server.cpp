/*
 * Runs the server binary as a child process whose output goes to server.log in a temporary folder,
 * and reads that log back both to learn the listening port and to list the requests answered.
 * start builds the command line, spawns the child and waits for it to listen. stop ends the child
 * and clears pid_, and both methods check pid_, so repeated calls do nothing. The first start
 * passes port 0, and the port that waitUntilListening reports is kept in port_ and passed again on
 * later starts. requests parses the whole log afresh on each call, and count filters that list.
 */
#include "tests/app/support/test_service_server.h"

#include "tests/app/support/child_process.h"
#include "tests/server/support/process.h"

#include <chrono>
#include <regex>
#include <sstream>

namespace feltmark::testing {

using server::test::stopProcess;

TestServiceServer::TestServiceServer(std::vector<std::string> extraArgs)
    : dataDir_(root_ / "data"), extraArgs_(std::move(extraArgs)) {
    start();
}

TestServiceServer::~TestServiceServer() { stop(); }

std::string TestServiceServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string TestServiceServer::log() const { return server::test::readFile(root_ / "server.log"); }

void TestServiceServer::start() {
    if (pid_) return;
    std::vector<std::string> args = {FELTMARK_SERVER_BIN,   "serve",          "--host", "127.0.0.1",
                                     "--port",              std::to_string(port_),
                                     "--data-dir",          dataDir_.string(), "--password-ops-limit", "1",
                                     "--password-mem-limit", "8KiB"};
    // The extra options come after the fixed ones, so they reflect whatever setExtraArgs last set.
    args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
    // The log is appended to across restarts, so its current size marks where this start's output
    // begins and is handed to the wait.
    const std::size_t logStart = log().size();
    pid_ = spawnChild(args, root_ / "server.log");
    port_ = server::test::waitUntilListening(pid_, root_ / "server.log", logStart, std::chrono::seconds(30));
}

void TestServiceServer::stop() {
    if (!pid_) return;
    stopProcess(pid_);
    pid_ = 0;
}

std::vector<TestServiceServer::Request> TestServiceServer::requests() const {
    // "<time> <address> <method> <path> <status> <duration>ms"
    static const std::regex line(R"(^\S+ \S+ ([A-Z]+) (\S+) (\d{3}) [0-9.]+ms$)");
    std::vector<Request> requests;
    std::istringstream lines(log());
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        // Lines that are not access-log lines do not match and are skipped; the status group is
        // exactly three digits, so stoi always gets a number.
        if (std::regex_match(text, match, line)) requests.push_back({match[1], match[2], std::stoi(match[3])});
    }
    return requests;
}

int TestServiceServer::count(std::string_view method, std::string_view path) const {
    int count = 0;
    // The comparison is a bool, which adds 0 or 1.
    for (const Request& request : requests()) count += request.method == method && request.path == path;
    return count;
}

}  // namespace feltmark::testing
