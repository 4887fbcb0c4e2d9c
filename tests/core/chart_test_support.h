#pragma once

#include "core/models/hand.h"
#include "core/time/local_date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace feltmark {

inline void PrintTo(const LocalDateTime& time, std::ostream* out) { *out << time.toIso(); }

inline LocalDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return LocalDateTime::fromParts(year, month, day, hour, minute, second);
}

// Milliseconds since the epoch of a UTC time.
inline std::int64_t utc(int year, int month, int day, int hour = 0, int minute = 0) {
    return LocalDateTime::fromParts(year, month, day, hour, minute).millis();
}

// Runs each test in Berlin's zone, whose summer time starts on 2024-03-31 at 02:00 and
// ends on 2024-10-27 at 03:00, and restores the zone afterwards.
class InBerlin : public testing::Test {
protected:
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) saved_ = zone;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

struct ChartHandPlan {
    LocalDateTime time;
    double profit = 0;
    std::string table = "Alcor";
    double bigBlind = 0.10;
};

// A hand at `time` in which the hero wins `profit` dollars (loses, when negative).
inline HandPtr chartHand(const ChartHandPlan& plan, std::string handId) {
    HandMetadata metadata;
    metadata.handId = std::move(handId);
    metadata.tableName = plan.table;
    metadata.smallBlind = plan.bigBlind / 2;
    metadata.bigBlind = plan.bigBlind;
    metadata.timestamp = plan.time;
    SeatMap players;
    players.set(1, Player("Hero", 1, 100, 100, Position::sb, PlayerStatus::active, std::nullopt, true));
    players.set(2, Player("Villain", 2, 100, 100, Position::bb));
    std::vector<PokerAction> actions;
    HandResult result;
    if (plan.profit < 0) {
        PokerAction call;
        call.playerName = "Hero";
        call.type = ActionType::calls;
        call.amount = -plan.profit;
        actions.push_back(call);
    } else if (plan.profit > 0) {
        result.winners.push_back({"Hero", plan.profit, std::nullopt});
    }
    return std::make_shared<ParsedHand>(metadata, 1, players, actions, BoardCards{}, result);
}

// Hands with ids "1", "2", … in the given order.
inline std::vector<HandPtr> chartHands(const std::vector<ChartHandPlan>& plans) {
    std::vector<HandPtr> hands;
    for (const ChartHandPlan& plan : plans) hands.push_back(chartHand(plan, std::to_string(hands.size() + 1)));
    return hands;
}

// `count` hands from `first`, `spacingMinutes` apart, each winning `profit`.
inline std::vector<HandPtr> handsEvery(LocalDateTime first, int count, int spacingMinutes, double profit = 1) {
    std::vector<ChartHandPlan> plans;
    for (int i = 0; i < count; ++i) {
        plans.push_back({LocalDateTime::fromMillis(first.millis() + std::int64_t{i} * spacingMinutes * 60'000), profit});
    }
    return chartHands(plans);
}

}  // namespace feltmark
