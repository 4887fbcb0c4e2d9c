#include "core/charts/hand_index.h"

#include "core/charts/chart_time.h"
#include "core/util/text.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace feltmark {
namespace {

// What the index needs of each hand, read in one pass in the given order: the hands lie
// scattered in memory, so each is visited once and the rest works on these arrays.
struct GatheredHands {
    std::vector<std::int64_t> times;
    std::vector<double> profits;
    std::vector<double> bigBlinds;
    std::vector<std::string> handIds;
    // Table names numbered in the given order; 0 is the empty name.
    std::vector<int> tables;
    std::vector<std::string_view> tableNames{std::string_view()};
};

// Hands with a positive big blind.
GatheredHands gather(std::span<const std::span<const HandPtr>> sessions,
                     std::unordered_map<std::string_view, int>& tableNumbers) {
    GatheredHands gathered;
    std::size_t count = 0;
    for (const auto& hands : sessions) count += hands.size();
    gathered.times.reserve(count);
    gathered.profits.reserve(count);
    gathered.bigBlinds.reserve(count);
    gathered.handIds.reserve(count);
    gathered.tables.reserve(count);
    for (const auto& hands : sessions) {
        for (const HandPtr& hand : hands) {
            if (!hand || !(hand->metadata().bigBlind > 0)) continue;
            const HandMetadata& metadata = hand->metadata();
            gathered.times.push_back(metadata.timestamp.millis());
            gathered.profits.push_back(hand->heroProfit());
            gathered.bigBlinds.push_back(metadata.bigBlind);
            gathered.handIds.push_back(metadata.handId);
            int table = 0;
            if (!metadata.tableName.empty()) {
                const auto [it, added] =
                    tableNumbers.try_emplace(metadata.tableName, static_cast<int>(gathered.tableNames.size()));
                if (added) gathered.tableNames.push_back(metadata.tableName);
                table = it->second;
            }
            gathered.tables.push_back(table);
        }
    }
    return gathered;
}

struct Slot {
    std::int64_t time;
    std::int64_t instant;
    std::size_t position;
};

// Positions of the gathered hands in time order (equal times in the given order).
std::vector<Slot> timeOrder(const std::vector<std::int64_t>& times) {
    std::vector<Slot> order(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) order[i] = {times[i], 0, i};
    const auto byTime = [](const Slot& a, const Slot& b) { return a.time < b.time; };
    if (!std::is_sorted(order.begin(), order.end(), byTime)) std::stable_sort(order.begin(), order.end(), byTime);
    LocalInstants instants;
    for (Slot& slot : order) slot.instant = instants.of(LocalDateTime::fromMillis(slot.time));
    // Wall-clock order and instant order differ only for times in an hour that a
    // daylight-saving change skips or repeats.
    const auto byInstant = [](const Slot& a, const Slot& b) { return a.instant < b.instant; };
    if (!std::is_sorted(order.begin(), order.end(), byInstant)) {
        std::stable_sort(order.begin(), order.end(), byInstant);
    }
    return order;
}

}  // namespace

HandIndex HandIndex::build(std::span<const HandPtr> hands) {
    const std::span<const HandPtr> sessions[] = {hands};
    return build(sessions);
}

HandIndex HandIndex::build(std::span<const std::span<const HandPtr>> sessions) {
    std::unordered_map<std::string_view, int> tableNumbers;
    GatheredHands gathered = gather(sessions, tableNumbers);
    const std::vector<Slot> order = timeOrder(gathered.times);
    const std::size_t n = order.size();
    HandIndex index;
    index.times_.reserve(n);
    index.instants_.reserve(n);
    index.prefixUsd_.reserve(n + 1);
    index.prefixBb_.reserve(n + 1);
    index.handIds_.reserve(n);
    index.tableNumbers_.reserve(n);
    index.previousAtTable_.reserve(n);

    // Tables are renumbered in order of first appearance in time.
    std::vector<int> renumbered(gathered.tableNames.size(), -1);
    renumbered[0] = 0;
    std::vector<std::int64_t> lastHandAtTable(gathered.tableNames.size(), -1);
    // Dollar totals are summed in whole micro-dollars so that they stay exact to the cent.
    std::int64_t totalMicros = 0;
    double totalBb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = order[i].position;
        index.times_.push_back(order[i].time);
        index.instants_.push_back(order[i].instant);
        const double profit = gathered.profits[at];
        totalMicros += toMicros(profit);
        totalBb += profit / gathered.bigBlinds[at];
        index.prefixUsd_.push_back(fromMicros(totalMicros));
        index.prefixBb_.push_back(totalBb);
        index.handIds_.push_back(std::move(gathered.handIds[at]));

        const int table = gathered.tables[at];
        if (renumbered[table] < 0) {
            renumbered[table] = static_cast<int>(index.tableNames_.size());
            index.tableNames_.emplace_back(gathered.tableNames[table]);
        }
        index.tableNumbers_.push_back(renumbered[table]);
        index.previousAtTable_.push_back(lastHandAtTable[table]);
        lastHandAtTable[table] = static_cast<std::int64_t>(i);
    }
    return index;
}

const std::string& HandIndex::tableName(int number) const {
    if (number <= 0 || static_cast<std::size_t>(number) >= tableNames_.size()) return tableNames_.front();
    return tableNames_[static_cast<std::size_t>(number)];
}

std::size_t HandIndex::lowerBound(LocalDateTime time) const { return lowerBoundInstant(instantOf(time)); }

std::size_t HandIndex::lowerBoundInstant(std::int64_t instant, std::size_t from) const {
    from = std::min(from, instants_.size());
    return static_cast<std::size_t>(std::lower_bound(instants_.begin() + static_cast<std::ptrdiff_t>(from),
                                                     instants_.end(), instant) -
                                    instants_.begin());
}

int HandIndex::distinctTables(std::size_t first, std::size_t last) const {
    const std::int64_t before = static_cast<std::int64_t>(first);
    int count = 0;
    for (std::size_t i = first; i < last; ++i) count += previousAtTable_[i] < before ? 1 : 0;
    return count;
}

}  // namespace feltmark
