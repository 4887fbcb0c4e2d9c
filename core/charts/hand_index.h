#pragma once

#include "core/charts/chart_options.h"
#include "core/models/hand.h"
#include "core/time/local_date_time.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace feltmark {

// What the chart's hand index was built from: the session list (its identity, which
// the caller keeps unique by holding the list while the index lives), the number of
// sessions and the number of hands in all of them.
struct HandSourceKey {
    const void* identity = nullptr;
    std::size_t length = 0;
    std::size_t handCount = 0;

    bool operator==(const HandSourceKey&) const = default;
};

// Every hand of every session with a positive big blind, sorted by time, with running
// totals in both units, so that any window's candles take two binary searches and one
// pass over the window's hands.
class HandIndex {
public:
    // Hands whose big blind is not above 0 are left out. Hands at the same time keep
    // the order in which they are given.
    static HandIndex build(std::span<const std::span<const HandPtr>> sessions);
    static HandIndex build(std::span<const HandPtr> hands);

    std::size_t size() const { return instants_.size(); }
    bool empty() const { return instants_.empty(); }

    // The hand's own wall-clock time, and the instant it stands for in the computer's zone.
    LocalDateTime time(std::size_t hand) const { return LocalDateTime::fromMillis(times_[hand]); }
    std::int64_t instant(std::size_t hand) const { return instants_[hand]; }
    // Running total before the hand (0 for the first; size() gives the grand total).
    double prefix(std::size_t hand, ChartUnit unit) const {
        return unit == ChartUnit::bb ? prefixBb_[hand] : prefixUsd_[hand];
    }
    std::span<const double> prefixes(ChartUnit unit) const { return unit == ChartUnit::bb ? prefixBb_ : prefixUsd_; }
    const std::string& handId(std::size_t hand) const { return handIds_[hand]; }
    // Tables are numbered 1, 2, 3 … in order of first appearance; 0 is the empty name.
    int tableNumber(std::size_t hand) const { return tableNumbers_[hand]; }
    // The empty text for 0 or an unknown number.
    const std::string& tableName(int number) const;

    // The first hand whose time is not before the given time (compared as instants).
    std::size_t lowerBound(LocalDateTime time) const;
    std::size_t lowerBoundInstant(std::int64_t instant, std::size_t from = 0) const;
    // Distinct table numbers among hands first … last − 1.
    int distinctTables(std::size_t first, std::size_t last) const;

private:
    std::vector<std::int64_t> times_;
    std::vector<std::int64_t> instants_;
    std::vector<double> prefixUsd_{0.0};
    std::vector<double> prefixBb_{0.0};
    std::vector<std::string> handIds_;
    std::vector<int> tableNumbers_;
    // The previous hand at the same table, or -1; a hand is its table's first in a range
    // exactly when its previous one lies before the range.
    std::vector<std::int64_t> previousAtTable_;
    std::vector<std::string> tableNames_{std::string()};
};

}  // namespace feltmark
