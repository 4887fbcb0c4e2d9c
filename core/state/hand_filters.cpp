/*
 * Filters and orders one session's hands for the hand list. copyWith folds a set of optional
 * changes into a copy of the filters. keeps tests a single hand against them, and applyHandFilters
 * copies the kept pointers in their existing order. applyHandSort then reorders that copy in
 * place, leaving the session's own list untouched.
 */
#include "core/state/hand_filters.h"

#include <algorithm>

namespace feltmark {

HandFilters HandFilters::copyWith(const HandFiltersChanges& changes) const {
    HandFilters next = *this;
    if (changes.showdownsOnly) next.showdownsOnly = *changes.showdownsOnly;
    if (changes.hideZeroProfit) next.hideZeroProfit = *changes.hideZeroProfit;
    if (changes.minPotSize) next.minPotSize = changes.minPotSize;
    if (changes.maxPotSize) next.maxPotSize = changes.maxPotSize;
    return next;
}

bool HandFilters::keeps(const ParsedHand& hand) const {
    if (hideZeroProfit && hand.heroProfit() == 0) return false;
    // With no showdown or pot test active, the hand's result is never read; the zero-profit test
    // above still runs first.
    if (!showdownsOnly && !minPotSize && !maxPotSize) return true;
    const HandResult& result = hand.result();
    if (showdownsOnly && result.showdownPlayers.empty()) return false;
    if (minPotSize && result.totalPot < *minPotSize) return false;
    if (maxPotSize && result.totalPot > *maxPotSize) return false;
    return true;
}

HandList applyHandFilters(const HandList& hands, const HandFilters& filters) {
    HandList kept;
    // The kept list can never be longer than the input, so one reservation covers every case.
    kept.reserve(hands.size());
    for (const HandPtr& hand : hands) {
        if (filters.keeps(*hand)) kept.push_back(hand);
    }
    return kept;
}

void applyHandSort(HandList& hands, HandSort sort) {
    switch (sort) {
    case HandSort::chronological:
        std::stable_sort(hands.begin(), hands.end(), [](const HandPtr& a, const HandPtr& b) {
            return a->metadata().timestamp > b->metadata().timestamp;
        });
        return;
    case HandSort::profitDescending:
        // Stable sort keeps equal profits in their filtered order, so two hands both at +5 stay in
        // the order they came.
        std::stable_sort(hands.begin(), hands.end(),
                         [](const HandPtr& a, const HandPtr& b) { return a->heroProfit() > b->heroProfit(); });
        return;
    case HandSort::profitAscending:
        std::stable_sort(hands.begin(), hands.end(),
                         [](const HandPtr& a, const HandPtr& b) { return a->heroProfit() < b->heroProfit(); });
        return;
    }
}

}  // namespace feltmark
