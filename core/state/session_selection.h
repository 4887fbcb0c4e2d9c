#pragma once

#include "core/state/session_list.h"

#include <optional>
#include <string>
#include <string_view>

namespace feltmark {

// The selected session (a real or a day id) and hand.
struct SessionSelection {
    std::optional<std::string> sessionId{};
    std::optional<std::string> handId{};

    bool operator==(const SessionSelection&) const = default;
};

// What was selected before a reload.
struct SelectionBeforeReload {
    // The reload replaces the startup index with the full sessions.
    bool hydration = false;
    std::optional<std::string> startupSelectedDay{};
    std::optional<std::string> currentHandId{};
    std::optional<std::string> currentSessionId{};
};

// The selection after new sessions arrive: the hand the user is looking at stays
// selected (in its session, or the first session that holds it), else the first hand of
// the selected session, else of the day picked on the startup-index screen, else of the
// first session.
SessionSelection deriveSelectionAfterSessionReload(const SelectionBeforeReload& before,
                                                   const SessionListPtr& sessions);

// The first hand, sessions and hands in list order, whose id is the text or ends with
// it (so the 8-digit short id finds it); null for empty text or no match.
HandPtr findHandForGoTo(const SessionList& sessions, std::string_view text);

}  // namespace feltmark
