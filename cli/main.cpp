/*
 * Picks a command function by the first argument and passes it the remaining arguments as strings.
 * A missing or unknown command prints usage and exits with 2. An invalid_argument thrown by a
 * command is printed after the command's name, followed by usage, and also exits with 2. Other
 * exceptions are not caught here.
 */
#include "cli/commands.h"

#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Command = int (*)(const std::vector<std::string>&);

// The table is a function-local static, built on the first call and shared afterwards.
const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> table = {
        {"parse", feltmark::cli::runParse},
        {"import", feltmark::cli::runImport},
        {"index", feltmark::cli::runIndex},
    };
    return table;
}

int usage() {
    std::cerr << "usage: feltmark-cli COMMAND [OPTIONS]\n"
                 "  parse [--hero NAME] [--format summary|tsv|json] PATH...\n"
                 "  import FOLDER [--hero NAME] [--db PATH] [--prefer-index]\n"
                 "  index FOLDER [--db PATH]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const auto command = commands().find(argv[1]);
    if (command == commands().end()) return usage();
    try {
        // The command's return value becomes the process exit status.
        return command->second(std::vector<std::string>(argv + 2, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::cerr << "feltmark-cli " << argv[1] << ": " << error.what() << "\n";
        return usage();
    }
}
