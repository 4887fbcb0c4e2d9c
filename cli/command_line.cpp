/*
 * Sorts arguments into positional words, valued options and flags by the name sets the caller
 * passes; a valued option takes the next argument as its value.
 */
#include "cli/command_line.h"

#include <stdexcept>

namespace feltmark::cli {

std::optional<std::string> CommandLine::option(const std::string& name) const {
    const auto found = options.find(name);
    if (found == options.end()) return std::nullopt;
    return found->second;
}

CommandLine parseCommandLine(const std::vector<std::string>& args, const std::set<std::string>& valued,
                             const std::set<std::string>& flags) {
    CommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Any word not starting with "--", and a bare "--", is positional.
        if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
            line.positional.push_back(arg);
            continue;
        }
        const std::string name = arg.substr(2);
        // Flags are checked first, so a name in both sets counts as a flag.
        if (flags.count(name)) {
            line.flags.insert(name);
        } else if (valued.count(name)) {
            if (i + 1 >= args.size()) throw std::invalid_argument("missing value for " + arg);
            // A repeated option keeps its last value.
            line.options[name] = args[++i];
        } else {
            throw std::invalid_argument("unknown option " + arg);
        }
    }
    return line;
}

}  // namespace feltmark::cli
