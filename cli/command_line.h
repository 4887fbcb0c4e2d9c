#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace feltmark::cli {

// Options of one command: "--name value" pairs for the names given as valued, "--name"
// alone for the flags; everything else is positional.
struct CommandLine {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    std::set<std::string> flags;

    std::optional<std::string> option(const std::string& name) const;
    bool flag(const std::string& name) const { return flags.count(name) > 0; }
};

// Raises std::invalid_argument on an unknown option or a missing value.
CommandLine parseCommandLine(const std::vector<std::string>& args, const std::set<std::string>& valued,
                             const std::set<std::string>& flags = {});

}  // namespace feltmark::cli
