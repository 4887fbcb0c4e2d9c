#pragma once

#include "core/models/hand.h"
#include "core/time/local_date_time.h"

#include <simdjson.h>

#include <cstdint>
#include <string>
#include <vector>

namespace feltmark {

class JsonWriter;

// Aggregates over a list of hands, from the hero's point of view.
struct SessionSummary {
    std::int64_t totalHands = 0;
    std::int64_t handsWon = 0;
    std::int64_t handsLost = 0;
    double netProfit = 0;
    double biggestWin = 0;
    double biggestLoss = 0;
    std::int64_t showdowns = 0;
    std::int64_t showdownsWon = 0;

    // A break-even hand counts as neither won nor lost; a hand with any showdown entry is
    // a showdown, won when an entry carries the hero's name and is marked won.
    static SessionSummary fromHands(const std::vector<HandPtr>& hands);

    // "SessionSummary(120 hands, $-3.25)"
    std::string toString() const;

    void writeJson(JsonWriter& out) const;
    // Every key is required; raises FormatError otherwise.
    static SessionSummary fromJson(simdjson::ondemand::object& object);
};

// One hand-history file: one table on one day.
struct Session {
    std::string id;
    std::string filename;
    std::string filePath;
    LocalDateTime date;
    std::string tableName;
    std::string stakes;
    std::vector<HandPtr> hands;
    SessionSummary summary;

    // "Session(Alcor IV, 2024-01-15T00:00:00.000, 120 hands)"
    std::string toString() const;

    void writeJson(JsonWriter& out) const;
    // Every key is required; hands keep their parts undecoded. Raises FormatError.
    static Session fromJson(simdjson::ondemand::object& object);
};

}  // namespace feltmark
