#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace feltmark::server::test {

// Starts a program with stdout and stderr appended to `output` and stdin from `input`
// (/dev/null when empty).
pid_t spawnProcess(const std::vector<std::string>& args, const std::filesystem::path& output,
                   const std::filesystem::path& input = {});

// Sends SIGTERM and waits; returns the exit status, or -1 when it had to be killed.
int stopProcess(pid_t pid);

struct ProcessResult {
    int exitCode = -1;
    std::string output;
};

// Runs a program to its end with the given text on stdin.
ProcessResult runProcess(const std::vector<std::string>& args, const std::string& input = {});

std::string readFile(const std::filesystem::path& file);

// Waits for a feltmark-server just started as `pid` to log its listening address in `log`
// after its first `logStart` bytes, and gives the port. Throws with the log when the
// server exits first (setting `pid` to 0) or is not listening within `patience`.
unsigned short waitUntilListening(pid_t& pid, const std::filesystem::path& log, std::size_t logStart,
                                  std::chrono::milliseconds patience);

}  // namespace feltmark::server::test
