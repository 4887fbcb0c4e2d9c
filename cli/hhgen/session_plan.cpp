/*
 * Plans the corpus file by file. Each call to SessionPlanner::next takes a hand count from the
 * remaining budget, moves the session clock past the previous session, and draws a table name,
 * seat count, stakes, hero seat, player target and encoding flags. Every choice draws from one
 * shared Random, so a seed repeats its plan only if the calls come in the same order. fileName is
 * static and only formats a plan already made.
 */
#include "cli/hhgen/session_plan.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "cli/hhgen/number_text.h"

namespace feltmark::hhgen {
namespace {

// Weights are relative; the eight in kStakes sum to 100, so each is a percentage.
struct StakesChoice {
    Stakes stakes;
    int weight;
};

// Small blind, big blind, rake cap heads-up, rake cap with three or more players.
constexpr std::array<StakesChoice, 8> kStakes = {{
    {{1, 2, 25, 50}, 10},
    {{2, 5, 50, 100}, 15},
    {{5, 10, 50, 100}, 25},
    {{10, 25, 100, 200}, 18},
    {{25, 50, 100, 250}, 12},
    {{50, 100, 150, 300}, 9},
    {{100, 200, 150, 300}, 7},
    {{200, 500, 200, 300}, 4},
}};

// With an optional numeral from kNumerals there are 60 × 31 = 1860 possible table names.
constexpr std::array<std::string_view, 60> kStars = {
    "Alcor",     "Mizar",     "Dubhe",  "Merak",      "Phecda",   "Megrez",        "Alioth",    "Alkaid",    "Vega",
    "Deneb",     "Altair",    "Rigel",  "Sirius",     "Procyon",  "Capella",       "Aldebaran", "Arcturus",  "Antares",
    "Spica",     "Pollux",    "Castor", "Regulus",    "Achernar", "Canopus",       "Hadar",     "Acrux",     "Mimosa",
    "Shaula",    "Bellatrix", "Elnath", "Alnilam",    "Alnitak",  "Mintaka",       "Saiph",     "Wezen",     "Adhara",
    "Gacrux",    "Menkar",    "Mirfak", "Algol",      "Hamal",    "Diphda",        "Schedar",   "Caph",      "Ruchbah",
    "Alpheratz", "Mirach",    "Almach", "Enif",       "Markab",   "Scheat",        "Algenib",   "Fomalhaut", "Sadr",
    "Albireo",   "Kochab",    "Thuban", "Cor Caroli", "Zosma",    "Kaus Australis"};

constexpr std::array<std::string_view, 30> kNumerals = {
    "I",   "II",   "III",   "IV",   "V",   "VI",   "VII",   "VIII",   "IX",   "X",
    "XI",  "XII",  "XIII",  "XIV",  "XV",  "XVI",  "XVII",  "XVIII",  "XIX",  "XX",
    "XXI", "XXII", "XXIII", "XXIV", "XXV", "XXVI", "XXVII", "XXVIII", "XXIX", "XXX"};

// Well below 1860, so at least 1348 names stay free for chooseTableName.
constexpr std::size_t kRecentTables = 512;
constexpr LocalSeconds kMinute = 60;

}  // namespace

// 60 * 24 * 60 minutes is 60 days, so the first session starts at any minute within sixty days of
// the fixed moment.
SessionPlanner::SessionPlanner(std::uint64_t hands, std::uint64_t files, Random& random)
    : random_(random),
      handsLeft_(hands),
      filesLeft_(files),
      clock_(localSeconds(2022, 3, 1, 18, 0, 0) + random.between(0, 60 * 24 * 60) * kMinute) {}

SessionPlan SessionPlanner::next(LocalSeconds previousEnd) {
    SessionPlan plan;
    plan.hands = chooseHands();
    // Starting from the later of the planner's clock and the previous end means a session never
    // starts before the previous one ended; the gap adds 5 to 540 minutes.
    clock_ = skipMissingHour(std::max(clock_, previousEnd) + random_.between(5, 9 * 60) * kMinute);
    plan.start = clock_;
    TableSetup& setup = plan.setup;
    setup.name = chooseTableName();
    setup.maxSeats = random_.chance(650) ? 6 : 9;
    setup.stakes = chooseStakes();
    setup.currencyWord = !random_.chance(80);
    setup.heroSeat = static_cast<int>(random_.between(1, setup.maxSeats));
    // Six-seat tables get 2 players 10% of the time, 3 or 4 another 10%, else 5 or 6; nine-seat
    // tables get 3 to 6 10% of the time, else 7 to 9.
    const auto roll = random_.below(100);
    if (setup.maxSeats == 6) {
        setup.targetPlayers = roll < 10   ? 2
                              : roll < 20 ? static_cast<int>(random_.between(3, 4))
                                          : static_cast<int>(random_.between(5, 6));
    } else {
        setup.targetPlayers =
            roll < 10 ? static_cast<int>(random_.between(3, 6)) : static_cast<int>(random_.between(7, 9));
    }
    // CRLF is chosen for 20% of files and a byte order mark for 10%.
    plan.crlf = random_.chance(200);
    plan.byteOrderMark = random_.chance(100);
    return plan;
}

std::string SessionPlanner::fileName(const SessionPlan& plan) {
    std::string name = "HH";
    appendFileDate(name, plan.start);
    name += ' ';
    name += plan.setup.name;
    name += " - ";
    appendMoney(name, plan.setup.stakes.smallBlind);
    name += '-';
    appendMoney(name, plan.setup.stakes.bigBlind);
    name += " - USD No Limit Hold'em.txt";
    return name;
}

// About an even share of what is left, give or take half; every file gets a hand and
// the last file takes the rest.
std::uint64_t SessionPlanner::chooseHands() {
    std::uint64_t hands = handsLeft_;
    if (filesLeft_ > 1) {
        const std::uint64_t share = handsLeft_ / filesLeft_;
        // With 1000 hands over 4 files the share is 250 and varied is 125 to 375; the clamp then
        // keeps at least one hand for each of the 3 later files.
        const std::uint64_t varied = share * static_cast<std::uint64_t>(random_.between(50, 150)) / 100;
        hands = std::clamp<std::uint64_t>(varied, 1, handsLeft_ - (filesLeft_ - 1));
    }
    handsLeft_ -= hands;
    --filesLeft_;
    return hands;
}

Stakes SessionPlanner::chooseStakes() {
    int total = 0;
    for (const StakesChoice& choice : kStakes) total += choice.weight;
    // Example: pick 30 passes the weights 10 and 15 with 5 left, which is under 25, so the third
    // entry, blinds 5 and 10, is chosen.
    int pick = static_cast<int>(random_.below(static_cast<std::uint64_t>(total)));
    for (const StakesChoice& choice : kStakes) {
        if (pick < choice.weight) return choice.stakes;
        pick -= choice.weight;
    }
    return kStakes.front().stakes;
}

std::string SessionPlanner::chooseTableName() {
    for (;;) {
        std::string name(kStars[random_.below(kStars.size())]);
        if (random_.chance(850)) {
            name += ' ';
            name += kNumerals[random_.below(kNumerals.size())];
        }
        // A name among the recent ones is redrawn; the deque drops its oldest name once it holds
        // more than kRecentTables.
        if (std::find(recentTables_.begin(), recentTables_.end(), name) != recentTables_.end()) continue;
        recentTables_.push_back(name);
        if (recentTables_.size() > kRecentTables) recentTables_.pop_front();
        return name;
    }
}

}  // namespace feltmark::hhgen
