#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace feltmark::testing {

// Starts a helper process of a test (server, bus, keyring) with stdout and stderr
// appended to `output` and stdin from `input` (/dev/null when empty). The process is
// killed when the test process ends in any way, a crash or a time-out included, so that
// no helper outlives its test. Call from the main thread: the kernel ties the child to
// the thread that started it.
pid_t spawnChild(const std::vector<std::string>& args, const std::filesystem::path& output,
                 const std::filesystem::path& input = {});

}  // namespace feltmark::testing
