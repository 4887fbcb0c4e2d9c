#include "tests/app/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace feltmark::testing {

pid_t spawnChild(const std::vector<std::string>& args, const std::filesystem::path& output,
                 const std::filesystem::path& input) {
    // Everything the child needs is prepared before the fork: after it, only calls that
    // are safe in a copy of a threaded process may run.
    const std::string in = input.empty() ? "/dev/null" : input.string();
    const std::string out = output.string();
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot start " + args.front());
    if (pid == 0) {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
        const int inFd = open(in.c_str(), O_RDONLY | O_CLOEXEC);
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (inFd < 0 || outFd < 0 || dup2(inFd, 0) < 0 || dup2(outFd, 1) < 0 || dup2(outFd, 2) < 0) _exit(127);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    return pid;
}

}  // namespace feltmark::testing
