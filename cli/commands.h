#pragma once

#include <string>
#include <vector>

namespace feltmark::cli {


// Each command takes its arguments (after the command name) and returns the exit status.
int runParse(const std::vector<std::string>& args);
int runImport(const std::vector<std::string>& args);
int runIndex(const std::vector<std::string>& args);

}  // namespace feltmark::cli
