#pragma once

#include <cstdint>

namespace feltmark::hhgen {

// xoshiro256** seeded through splitmix64. Our own generator and our own range mapping,
// so that a seed gives the same corpus with every compiler and standard library.
class Random {
public:
    explicit Random(std::uint64_t seed);

    std::uint64_t next();
    // Uniform in [0, bound); bound must be positive.
    std::uint64_t below(std::uint64_t bound);
    // Uniform in [low, high], both included.
    std::int64_t between(std::int64_t low, std::int64_t high);
    // True with the given chance in thousandths.
    bool chance(int permille);
    // A generator for a sub-stream, independent of how much this one is used later.
    Random fork();

private:
    std::uint64_t state_[4];
};

// One step of splitmix64: also used to derive seeds from a seed and an index.
std::uint64_t splitmix64(std::uint64_t& state);

}  // namespace feltmark::hhgen
