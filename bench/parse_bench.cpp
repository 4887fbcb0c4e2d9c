// Parser throughput on files already in memory (one thread, CPU time), against the least work any parser
// must do on the same bytes: split into trimmed lines and find the hand headers.
#include "bench/bench_util.h"
#include "core/parser/pokerstars_parser.h"
#include "core/util/files.h"
#include "core/util/text.h"

#include <iostream>

namespace {

// Drops a byte-order mark, splits into trimmed lines, as every parser must, and counts
// the hand headers.
std::size_t countHandsByLineSplit(std::string_view text) {
    if (feltmark::startsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t hands = 0;
    for (std::string_view line : feltmark::splitTrimmedLines(text)) {
        if (feltmark::startsWith(line, "PokerStars Hand #")) ++hands;
    }
    return hands;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: parse_bench CORPUS_DIR\n";
        return 2;
    }
    std::vector<std::string> files;
    std::size_t bytes = 0;
    for (const auto& path : feltmark::listHandHistoryFiles(argv[1])) {
        files.push_back(feltmark::readTextFile(path));
        bytes += files.back().size();
    }
    const feltmark::PokerStarsParser parser("Hero");
    // The hands of one run are kept until it has been timed: freeing them is not parsing.
    std::vector<std::vector<feltmark::HandPtr>> kept(files.size());
    std::size_t parsedHands = 0;
    double parseSeconds = 1e300;
    for (int run = 0; run < 5; ++run) {
        parseSeconds = std::min(parseSeconds, feltmark::bench::fastestCpuSeconds(1, [&] {
            parsedHands = 0;
            for (std::size_t i = 0; i < files.size(); ++i) {
                kept[i] = parser.parseFile(files[i]);
                parsedHands += kept[i].size();
            }
        }));
        for (auto& hands : kept) hands.clear();
    }
    std::size_t headerLines = 0;
    const double splitSeconds = feltmark::bench::fastestCpuSeconds(7, [&] {
        headerLines = 0;
        for (const std::string& text : files) headerLines += countHandsByLineSplit(text);
    });
    if (parsedHands == 0 || parsedHands != headerLines) {
        std::cerr << "parsed " << parsedHands << " hands but found " << headerLines << " headers\n";
        return 1;
    }
    feltmark::bench::report("parse.hands_per_s", parsedHands / parseSeconds);
    feltmark::bench::report("parse.mb_per_s", bytes / 1e6 / parseSeconds);
    feltmark::bench::report("parse.ratio_vs_linesplit", parseSeconds / splitSeconds);
    return 0;
}
