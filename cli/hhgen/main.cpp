/*
 * Command-line entry point. It parses the arguments, prints usage when asked, then writes the
 * corpus and reports how many hands went into how many files.
 */
#include <exception>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/hhgen/corpus_writer.h"
#include "cli/hhgen/options.h"

int main(int argc, char** argv) {
    using namespace feltmark::hhgen;
    // argv[0] is dropped because parseArguments expects only the options.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    std::optional<CorpusOptions> options;
    try {
        options = parseArguments(args);
    } catch (const UsageError& error) {
        std::cerr << "hhgen: " << error.what() << "\n" << usageText();
        // Exit code 2 means bad arguments, and the usage text follows the message. Code 1 means
        // writing failed. Code 0 means help or success.
        return 2;
    }
    if (!options) {
        std::cout << usageText();
        return 0;
    }
    try {
        const CorpusStats stats = writeCorpus(*options);
        std::cout << "wrote " << stats.hands << " hands in " << options->files << " files to " << options->out.string()
                  << "\n";
    } catch (const std::exception& error) {
        std::cerr << "hhgen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
