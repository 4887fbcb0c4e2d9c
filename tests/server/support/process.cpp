/*
 * Starts, stops and waits for child processes for the server tests, using posix_spawn and waitpid.
 * spawnProcess redirects output to a file. runProcess builds on it to run a command to completion
 * in a temporary directory. waitUntilListening polls a server's log for its listening line while
 * watching that the child is still alive.
 */
#include "tests/server/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

// Passed to posix_spawn so that the child inherits the test's environment.
extern char** environ;

namespace feltmark::server::test {

// Standard input comes from input, or from /dev/null when input is empty. stdout is appended to
// output, created with mode 0600, and stderr is duplicated onto it so both streams are interleaved
// in one file.
pid_t spawnProcess(const std::vector<std::string>& args, const std::filesystem::path& output,
                   const std::filesystem::path& input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string in = input.empty() ? "/dev/null" : input.string();
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    // posix_spawn takes a non-const argv. The strings in args outlive the call.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn uses argv[0] as a path without searching PATH, so commands must be given with a
    // full path.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) throw std::runtime_error("cannot start " + args.front());
    return pid;
}

int stopProcess(pid_t pid) {
    // Asks the process to stop first, then polls 200 times at 50 ms, giving it up to 10 s to exit.
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
        // An exit by signal, rather than a normal exit, also reports -1.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The process did not stop in time, so it is killed and reaped so that it does not remain a
    // zombie.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

ProcessResult runProcess(const std::vector<std::string>& args, const std::string& input) {
    char directory[] = "/tmp/feltmark-run.XXXXXX";
    if (!mkdtemp(directory)) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path root(directory);
    // The temporary stream is flushed and closed at the end of this statement, before the child
    // opens the file.
    std::ofstream(root / "input") << input;
    const pid_t pid = spawnProcess(args, root / "output", root / "input");
    int status = 0;
    waitpid(pid, &status, 0);
    ProcessResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(root / "output")};
    std::filesystem::remove_all(root);
    return result;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

unsigned short waitUntilListening(pid_t& pid, const std::filesystem::path& log, std::size_t logStart,
                                  std::chrono::milliseconds patience) {
    static const std::regex listening(R"(listening on https?://[^ ]*:(\d+) )");
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        std::smatch match;
        // logStart skips earlier log content, so a listening line from a previous start is not
        // matched again.
        const std::string text = readFile(log).substr(logStart);
        if (std::regex_search(text, match, listening)) return static_cast<unsigned short>(std::stoi(match[1]));
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // pid is cleared because the child has already been reaped and must not be stopped
            // again.
            pid = 0;
            throw std::runtime_error("feltmark-server exited at start:\n" + text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    throw std::runtime_error("feltmark-server did not start listening:\n" + readFile(log));
}

}  // namespace feltmark::server::test
