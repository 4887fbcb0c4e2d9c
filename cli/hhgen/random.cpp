/*
 * Deterministic pseudo-random numbers: the constructor expands one seed into four state words
 * through splitmix64, next advances that state, and below, between, chance and fork all draw
 * through next, so one seed gives one fixed sequence.
 */
#include "cli/hhgen/random.h"

namespace feltmark::hhgen {

std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

namespace {

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

Random::Random(std::uint64_t seed) {
    // The seed is a local copy that splitmix64 advances on each call, so the four words get four
    // different outputs.
    for (std::uint64_t& word : state_) word = splitmix64(seed);
}

std::uint64_t Random::next() {
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
}

std::uint64_t Random::below(std::uint64_t bound) {
    // Rejecting the short top slice of the 64-bit range keeps every value equally likely.
    const std::uint64_t threshold = (0 - bound) % bound;
    for (;;) {
        const std::uint64_t r = next();
        // For bound 3, threshold is 2^64 mod 3 = 1: only r = 0 is redrawn, and the remaining 2^64
        // - 1 values split evenly over 0, 1 and 2.
        if (r >= threshold) return r % bound;
    }
}

std::int64_t Random::between(std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(high - low) + 1));
}

bool Random::chance(int permille) { return static_cast<int>(below(1000)) < permille; }

Random Random::fork() { return Random(next()); }

}  // namespace feltmark::hhgen
