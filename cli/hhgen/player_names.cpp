/*
 * Builds the table from id to name. The hero sits at id 0, followed by random opponents. Each
 * opponent name is a stem, an optional joint and tail, and an optional number, kept only if it is
 * writable and not yet used. A set of seen names, seeded with the hero, rejects duplicates, so no
 * opponent has the hero's name.
 */
#include "cli/hhgen/player_names.h"

#include <array>
#include <set>

namespace feltmark::hhgen {
namespace {

constexpr std::array<std::string_view, 48> kStems = {
    "AceHunter",  "river rat",  "NitPicker", "donk",        "fish",        "Jürgen K",   "Mr. Pink", "Åsa Lind",
    "Zoë",        "Łukasz",     "Ørjan",     "Σωκράτης",    "Иван Петров", "José María", "François", "Müller",
    "Çağlar",     "Nguyễn Văn", "李明",      "BluffMaster", "tilted",      "c.bet",      "shove.it", "GTO wizard",
    "checkraise", "QuadQueen",  "kicker",    "the nuts",    "Dr. Fold",    "limp.king",  "SnapCall", "Señor Ríos",
    "Kowalski",   "Björk",      "Þór",       "Šimon",       "Ålesund",     "Grüße",      "Élodie",   "Ömer",
    "d.j.",       "pokerface",  "ValueTown", "Mañana",      "stackz",      "Ñoño",       "Αλέξης",   "Dmitrïy"};
// Empty entries let a chosen joint or tail add nothing to the name.
constexpr std::array<std::string_view, 6> kJoints = {"", "", " ", ".", "_", "-"};
constexpr std::array<std::string_view, 16> kTails = {"",     "",  "",  "",   "77", "88",  "2009", "_x",
                                                     " Jr.", "X", "ö", "99", "13", " II", "én",   "xx"};

}  // namespace

PlayerNames::PlayerNames(std::string hero, int poolSize, Random& random) {
    std::set<std::string> seen{hero};
    names_.push_back(std::move(hero));
    // The loop stops once poolSize opponents follow the hero. A rejected candidate is simply drawn
    // again.
    while (static_cast<int>(names_.size()) <= poolSize) {
        std::string name(kStems[random.below(kStems.size())]);
        if (random.chance(450)) {
            name += kJoints[random.below(kJoints.size())];
            name += kTails[random.below(kTails.size())];
        }
        if (random.chance(300)) name += std::to_string(random.below(1000));
        if (!isWritableName(name) || !seen.insert(name).second) continue;
        names_.push_back(std::move(name));
    }
}

// Adding 1 skips id 0, which is the hero.
int PlayerNames::randomOpponent(Random& random) const { return 1 + static_cast<int>(random.below(names_.size() - 1)); }

bool isWritableName(std::string_view name) {
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x80 and above pass, so multibyte UTF-8 names such as the non-ASCII stems are
        // accepted.
        if (byte < 0x20 || byte == 0x7F) return false;
        // These are the characters that hand-history lines place around names, amounts and cards.
        if (c == ':' || c == '(' || c == ')' || c == '[' || c == ']' || c == '\'' || c == '"') return false;
    }
    return true;
}

}  // namespace feltmark::hhgen
