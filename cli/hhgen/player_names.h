#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/hhgen/random.h"

namespace feltmark::hhgen {

// The screen names of a corpus: the hero first (id 0), then a pool of distinct
// opponents with spaces, dots, digits and non-ASCII letters, as real lobbies have.
class PlayerNames {
public:
    static constexpr int kHero = 0;

    PlayerNames(std::string hero, int poolSize, Random& random);

    std::string_view operator[](int id) const { return names_[static_cast<std::size_t>(id)]; }
    // A random opponent id (never the hero).
    int randomOpponent(Random& random) const;

private:
    std::vector<std::string> names_;
};

// Whether a name can be written in a hand history and read back unchanged: not empty,
// no surrounding blanks, no control characters, and none of the characters the line
// formats use as delimiters.
bool isWritableName(std::string_view name);

}  // namespace feltmark::hhgen
