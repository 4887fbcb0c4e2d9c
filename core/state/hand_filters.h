#pragma once

#include "core/state/session_list.h"

#include <cstdint>
#include <optional>

namespace feltmark {

struct HandFiltersChanges;

// Which hands of the current session the hand list shows.
struct HandFilters {
    bool showdownsOnly = false;
    bool hideZeroProfit = true;
    std::optional<double> minPotSize{};
    std::optional<double> maxPotSize{};

    // A bound once set stays; only a fresh HandFilters (clearing the filters) removes it.
    HandFilters copyWith(const HandFiltersChanges& changes) const;
    // Zero-profit hands hidden, bounds and showdowns at their defaults, kept when all of
    // them hold; a pot equal to a bound is kept.
    bool keeps(const ParsedHand& hand) const;

    bool operator==(const HandFilters&) const = default;
};

struct HandFiltersChanges {
    std::optional<bool> showdownsOnly{};
    std::optional<bool> hideZeroProfit{};
    std::optional<double> minPotSize{};
    std::optional<double> maxPotSize{};
};

// Order of the hand list; the sort code relies on this order.
enum class HandSort : std::uint8_t { chronological, profitDescending, profitAscending };

// The hands the filters keep, in their order.
HandList applyHandFilters(const HandList& hands, const HandFilters& filters);
// Sorted in place: chronological is newest first; hands that tie keep their order.
void applyHandSort(HandList& hands, HandSort sort);

}  // namespace feltmark
