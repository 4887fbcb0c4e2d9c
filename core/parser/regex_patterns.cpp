/*
 * Holds the one shared set of compiled line patterns. instance builds the set on its first call,
 * and get maps each LinePattern name to its Regex, so callers can name a pattern by an enum value
 * instead of holding a reference.
 */
#include "core/parser/regex_patterns.h"

namespace feltmark {

const ParserPatterns& ParserPatterns::instance() {
    // A function-local static is initialized once, and thread-safely under C++ rules, so
    // concurrent first callers compile the patterns only once. A pattern that fails to compile
    // throws out of this first call.
    static const ParserPatterns patterns;
    return patterns;
}

const Regex& ParserPatterns::get(LinePattern pattern) const {
    // Every enumerator has a case. A new LinePattern without one here falls through to the return
    // below and silently yields summaryCard.
    switch (pattern) {
        case LinePattern::handHeader: return handHeader;
        case LinePattern::tableInfo: return tableInfo;
        case LinePattern::timestamp: return timestamp;
        case LinePattern::seatInfo: return seatInfo;
        case LinePattern::seatInfoSittingOut: return seatInfoSittingOut;
        case LinePattern::holeCards: return holeCards;
        case LinePattern::streetHoleCards: return streetHoleCards;
        case LinePattern::streetFlop: return streetFlop;
        case LinePattern::streetTurn: return streetTurn;
        case LinePattern::streetRiver: return streetRiver;
        case LinePattern::streetShowdown: return streetShowdown;
        case LinePattern::streetSummary: return streetSummary;
        case LinePattern::postsSmallBlind: return postsSmallBlind;
        case LinePattern::postsBigBlind: return postsBigBlind;
        case LinePattern::folds: return folds;
        case LinePattern::checks: return checks;
        case LinePattern::calls: return calls;
        case LinePattern::callsAllIn: return callsAllIn;
        case LinePattern::bets: return bets;
        case LinePattern::betsAllIn: return betsAllIn;
        case LinePattern::raises: return raises;
        case LinePattern::raisesAllIn: return raisesAllIn;
        case LinePattern::shows: return shows;
        case LinePattern::mucks: return mucks;
        case LinePattern::doesntShow: return doesntShow;
        case LinePattern::collected: return collected;
        case LinePattern::uncalledBet: return uncalledBet;
        case LinePattern::totalPot: return totalPot;
        case LinePattern::summaryShowedWon: return summaryShowedWon;
        case LinePattern::summaryShowedLost: return summaryShowedLost;
        case LinePattern::summaryMucked: return summaryMucked;
        case LinePattern::summaryCollected: return summaryCollected;
        case LinePattern::cashedOutMarker: return cashedOutMarker;
        case LinePattern::cashedOut: return cashedOut;
        case LinePattern::summaryCard: return summaryCard;
    }
    // Reached only by a value outside the enumerators, such as one cast from an int. It returns
    // the last pattern instead of flowing off the end of the function.
    return summaryCard;
}

}  // namespace feltmark
