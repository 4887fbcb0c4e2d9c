#include "core/charts/hand_index.h"

#include "core/charts/chart_time.h"
#include "core/util/text.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace feltmark {
namespace {

struct Entry {
    std::int64_t time;
    std::int64_t instant;
    const ParsedHand* hand;
};

// Hands with a positive big blind, in time order (equal times in the given order).
std::vector<Entry> sortedEntries(std::span<const std::span<const HandPtr>> sessions) {
    std::vector<Entry> entries;
    std::size_t count = 0;
    for (const auto& hands : sessions) count += hands.size();
    entries.reserve(count);
    for (const auto& hands : sessions) {
        for (const HandPtr& hand : hands) {
            if (hand && hand->metadata().bigBlind > 0) entries.push_back({hand->metadata().timestamp.millis(), 0, hand.get()});
        }
    }
    const auto byTime = [](const Entry& a, const Entry& b) { return a.time < b.time; };
    if (!std::is_sorted(entries.begin(), entries.end(), byTime)) std::stable_sort(entries.begin(), entries.end(), byTime);

    LocalInstants instants;
    for (Entry& entry : entries) entry.instant = instants.of(LocalDateTime::fromMillis(entry.time));
    // Wall-clock order and instant order differ only for times in an hour that a
    // daylight-saving change skips or repeats.
    const auto byInstant = [](const Entry& a, const Entry& b) { return a.instant < b.instant; };
    if (!std::is_sorted(entries.begin(), entries.end(), byInstant)) {
        std::stable_sort(entries.begin(), entries.end(), byInstant);
    }
    return entries;
}

}  // namespace

HandIndex HandIndex::build(std::span<const HandPtr> hands) {
    const std::span<const HandPtr> sessions[] = {hands};
    return build(sessions);
}

HandIndex HandIndex::build(std::span<const std::span<const HandPtr>> sessions) {
    const std::vector<Entry> entries = sortedEntries(sessions);
    const std::size_t n = entries.size();
    HandIndex index;
    index.times_.reserve(n);
    index.instants_.reserve(n);
    index.prefixUsd_.reserve(n + 1);
    index.prefixBb_.reserve(n + 1);
    index.handIds_.reserve(n);
    index.tableNumbers_.reserve(n);
    index.previousAtTable_.reserve(n);

    std::unordered_map<std::string_view, int> tableNumbers;
    std::vector<std::int64_t> lastHandAtTable{-1};
    // Dollar totals are summed in whole micro-dollars so that they stay exact to the cent.
    std::int64_t totalMicros = 0;
    double totalBb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ParsedHand& hand = *entries[i].hand;
        const HandMetadata& metadata = hand.metadata();
        index.times_.push_back(entries[i].time);
        index.instants_.push_back(entries[i].instant);
        const double profit = hand.heroProfit();
        totalMicros += toMicros(profit);
        totalBb += profit / metadata.bigBlind;
        index.prefixUsd_.push_back(fromMicros(totalMicros));
        index.prefixBb_.push_back(totalBb);
        index.handIds_.push_back(metadata.handId);

        int table = 0;
        if (!metadata.tableName.empty()) {
            const auto [it, added] =
                tableNumbers.try_emplace(metadata.tableName, static_cast<int>(index.tableNames_.size()));
            if (added) {
                index.tableNames_.push_back(metadata.tableName);
                lastHandAtTable.push_back(-1);
            }
            table = it->second;
        }
        index.tableNumbers_.push_back(table);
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
