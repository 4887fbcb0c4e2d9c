#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "cli/hhgen/hand_record.h"

namespace feltmark::hhgen {

struct CorpusOptions {
    std::uint64_t hands = 0;
    std::uint64_t files = 1;
    std::uint64_t seed = 1;
    std::string hero = "Hero";
    std::filesystem::path out;
};

// What the corpus contains, so that tests can tell it covers the cases it should.
struct CorpusStats {
    std::uint64_t hands = 0;
    std::uint64_t heroDealt = 0;
    std::uint64_t heroSittingOut = 0;
    std::uint64_t showdowns = 0;
    std::uint64_t sidePots = 0;
    std::uint64_t splitPots = 0;
    std::uint64_t cashOuts = 0;
    std::uint64_t heroCashOuts = 0;
    std::uint64_t allIns = 0;
    std::uint64_t uncalledBets = 0;
    std::uint64_t mucks = 0;
    std::uint64_t joins = 0;
    std::uint64_t leaves = 0;
    std::uint64_t noCurrencyWordFiles = 0;
    std::uint64_t crlfFiles = 0;
    std::uint64_t byteOrderMarkFiles = 0;
    std::uint64_t filesOverMidnight = 0;
    std::array<std::uint64_t, 10> handsByPlayersDealt{};

    void add(const HandRecord& record);
};

// Writes the corpus into the folder (created when missing): one hand-history file per
// table session and expected.tsv with the hero's net result of every hand in cents.
// Raises std::runtime_error when a file cannot be written.
CorpusStats writeCorpus(const CorpusOptions& options);

}  // namespace feltmark::hhgen
