#include "core/parser/pokerstars_parser.h"

#include "core/parser/regex_patterns.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <algorithm>

namespace feltmark {
namespace {

constexpr std::string_view kHandStart = "PokerStars Hand #";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The action patterns in the order the reader tries them.
enum ActionPattern : unsigned {
    kPostsSmallBlind,
    kPostsBigBlind,
    kFolds,
    kChecks,
    kCallsAllIn,
    kCalls,
    kBetsAllIn,
    kBets,
    kRaisesAllIn,
    kRaises,
    kShows,
    kMucks,
    kDoesntShow,
    kCollected,
    kUncalledBet,
    kActionPatternCount,
};

constexpr unsigned bit(ActionPattern pattern) { return 1u << pattern; }
constexpr unsigned kAllActionPatterns = (1u << kActionPatternCount) - 1;

const Regex& actionRegex(const ParserPatterns& p, ActionPattern pattern) {
    switch (pattern) {
        case kPostsSmallBlind: return p.postsSmallBlind;
        case kPostsBigBlind: return p.postsBigBlind;
        case kFolds: return p.folds;
        case kChecks: return p.checks;
        case kCallsAllIn: return p.callsAllIn;
        case kCalls: return p.calls;
        case kBetsAllIn: return p.betsAllIn;
        case kBets: return p.bets;
        case kRaisesAllIn: return p.raisesAllIn;
        case kRaises: return p.raises;
        case kShows: return p.shows;
        case kMucks: return p.mucks;
        case kDoesntShow: return p.doesntShow;
        case kCollected: return p.collected;
        default: return p.uncalledBet;
    }
}

std::string name(std::string_view group) { return std::string(trim(group)); }

PokerAction makeAction(ActionPattern pattern, const RegexMatch& m, Street street) {
    PokerAction action;
    action.street = street;
    action.playerName = name(m[1]);
    switch (pattern) {
        case kPostsSmallBlind:
        case kPostsBigBlind:
            action.type = ActionType::posts;
            action.amount = parseAmount(m[2]);
            break;
        case kFolds: action.type = ActionType::folds; break;
        case kChecks: action.type = ActionType::checks; break;
        case kCallsAllIn:
        case kCalls:
            action.type = ActionType::calls;
            action.amount = parseAmount(m[2]);
            action.isAllIn = pattern == kCallsAllIn;
            break;
        case kBetsAllIn:
        case kBets:
            action.type = ActionType::bets;
            action.amount = parseAmount(m[2]);
            action.isAllIn = pattern == kBetsAllIn;
            break;
        case kRaisesAllIn:
        case kRaises:
            action.type = ActionType::raises;
            action.amount = parseAmount(m[2]);
            action.toAmount = parseAmount(m[3]);
            action.isAllIn = pattern == kRaisesAllIn;
            break;
        case kShows:
            action.type = ActionType::shows;
            action.shownCards = CardPair{Card::fromNotation(m[2]), Card::fromNotation(m[3])};
            action.handDescription = std::string(m[4]);
            break;
        case kMucks: action.type = ActionType::mucks; break;
        case kDoesntShow: action.type = ActionType::doesntShow; break;
        case kCollected:
            action.type = ActionType::collected;
            action.amount = parseAmount(m[2]);
            break;
        default:
            action.type = ActionType::returned;
            action.playerName = name(m[2]);
            action.amount = parseAmount(m[1]);
            break;
    }
    return action;
}

// Which verbs can follow a ": " at this point of a line.
unsigned verbCandidates(std::string_view rest) {
    if (rest.empty()) return 0;
    switch (rest[0]) {
        case 'p':
            if (startsWith(rest, "posts small blind ")) return bit(kPostsSmallBlind);
            if (startsWith(rest, "posts big blind ")) return bit(kPostsBigBlind);
            return 0;
        case 'f': return startsWith(rest, "folds") ? bit(kFolds) : 0;
        case 'c':
            if (startsWith(rest, "checks")) return bit(kChecks);
            if (startsWith(rest, "calls ")) return bit(kCallsAllIn) | bit(kCalls);
            return 0;
        case 'b': return startsWith(rest, "bets ") ? bit(kBetsAllIn) | bit(kBets) : 0;
        case 'r': return startsWith(rest, "raises ") ? bit(kRaisesAllIn) | bit(kRaises) : 0;
        case 's': return startsWith(rest, "shows [") ? bit(kShows) : 0;
        case 'm': return startsWith(rest, "mucks hand") ? bit(kMucks) : 0;
        case 'd': return startsWith(rest, "doesn't show hand") ? bit(kDoesntShow) : 0;
        default: return 0;
    }
}

std::optional<CardPair> summaryCards(std::string_view text) {
    const Regex& card = ParserPatterns::instance().summaryCard;
    std::vector<Card> cards;
    RegexMatch m;
    std::size_t from = 0;
    while (from <= text.size() && card.search(text, m, from)) {
        const std::string_view whole = m[0];
        cards.push_back(Card::fromNotation(whole));
        from = static_cast<std::size_t>(whole.data() - text.data()) + whole.size();
    }
    if (cards.size() < 2) return std::nullopt;
    return CardPair{cards[0], cards[1]};
}

LocalDateTime timestampFrom(const RegexMatch& m) {
    const std::string_view date = m[1];
    const std::string_view time = m[2];
    const std::size_t dateSlash = date.find('/', 5);
    const std::size_t firstColon = time.find(':');
    return LocalDateTime::fromParts(parseInt(date.substr(0, 4)), parseInt(date.substr(5, dateSlash - 5)),
                                    parseInt(date.substr(dateSlash + 1)), parseInt(time.substr(0, firstColon)),
                                    parseInt(time.substr(firstColon + 1, 2)), parseInt(time.substr(firstColon + 4)));
}

}  // namespace

PokerStarsParser::PokerStarsParser(std::string heroName, Dispatch dispatch)
    : heroName_(std::move(heroName)), dispatch_(dispatch) {}

bool PokerStarsParser::mayStartWith(std::string_view line, std::string_view prefix) const {
    return dispatch_ == Dispatch::exhaustive || startsWith(line, prefix);
}

bool PokerStarsParser::mayContain(std::string_view line, std::string_view text) const {
    // Every pattern with such a literal has at least one character before it.
    return dispatch_ == Dispatch::exhaustive || (line.size() > text.size() && line.find(text, 1) != line.npos);
}

std::vector<HandPtr> PokerStarsParser::parseFile(std::string_view text) const {
    if (startsWith(text, kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    const std::vector<std::string_view> lines = splitTrimmedLines(text);
    std::vector<HandPtr> hands;
    const auto parseRange = [&](std::size_t begin, std::size_t end) {
        try {
            if (HandPtr hand = parseHandLines(std::span(lines).subspan(begin, end - begin))) {
                hands.push_back(std::move(hand));
            }
        } catch (const std::exception& error) {
            logLine(std::string("Error parsing hand: ") + error.what());
        }
    };
    std::optional<std::size_t> handStart;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!startsWith(lines[i], kHandStart)) continue;
        if (handStart) parseRange(*handStart, i);
        handStart = i;
    }
    if (handStart) parseRange(*handStart, lines.size());
    return hands;
}

HandPtr PokerStarsParser::parseHand(std::string_view text) const {
    const std::vector<std::string_view> lines = splitTrimmedLines(text);
    return parseHandLines(lines);
}

HandPtr PokerStarsParser::parseHandLines(std::span<const std::string_view> lines) const {
    if (lines.empty()) return nullptr;
    std::optional<HandMetadata> metadata = parseMetadata(lines);
    if (!metadata) return nullptr;
    Players players = parsePlayers(lines, metadata->buttonSeat);
    std::optional<int> heroSeat;
    for (auto& [seat, player] : players.seats) {
        if (player.name() == heroName_) {
            player.isHero = true;
            heroSeat = seat;
            break;
        }
    }
    parseHoleCards(lines, players.seats);
    std::vector<PokerAction> actions;
    BoardCards board;
    parseActionsAndBoard(lines, actions, board);
    HandResult result = parseResult(lines);
    return std::make_shared<ParsedHand>(std::move(*metadata), heroSeat, std::move(players.seats),
                                        std::move(actions), board, std::move(result));
}

std::optional<HandMetadata> PokerStarsParser::parseMetadata(std::span<const std::string_view> lines) const {
    const ParserPatterns& p = ParserPatterns::instance();
    RegexMatch m;
    if (!mayStartWith(lines[0], kHandStart) || !p.handHeader.search(lines[0], m)) return std::nullopt;
    HandMetadata metadata;
    metadata.handId = std::string(m[1]);
    metadata.smallBlind = parseAmount(m[2]);
    metadata.bigBlind = parseAmount(m[3]);
    metadata.currency = m.group(4) ? std::string(*m.group(4)) : std::string("USD");

    // Of a header with two times (the client's and one in brackets) the first counts.
    metadata.timestamp = p.timestamp.search(lines[0], m) ? timestampFrom(m) : LocalDateTime::now();

    for (std::size_t i = 0; i < std::min<std::size_t>(5, lines.size()); ++i) {
        if (mayStartWith(lines[i], "Table '") && p.tableInfo.search(lines[i], m)) {
            metadata.tableName = std::string(m[1]);
            metadata.maxSeats = parseInt(m[2]);
            metadata.buttonSeat = parseInt(m[3]);
            break;
        }
    }
    return metadata;
}

PokerStarsParser::Players PokerStarsParser::parsePlayers(std::span<const std::string_view> lines,
                                                         int buttonSeat) const {
    const ParserPatterns& p = ParserPatterns::instance();
    Players players;
    RegexMatch m;
    for (std::string_view line : lines) {
        if (!mayStartWith(line, "Seat ")) continue;
        const bool sittingOut = p.seatInfoSittingOut.search(line, m);
        if (!sittingOut && !p.seatInfo.search(line, m)) continue;
        const int seat = parseInt(m[1]);
        const double chips = parseAmount(m[3]);
        players.seats.set(seat, Player(name(m[2]), seat, chips, chips, std::nullopt,
                                       sittingOut ? PlayerStatus::sittingOut : PlayerStatus::active));
        if (!sittingOut) players.activeSeats.push_back(seat);
    }
    for (int seat : players.activeSeats) {
        if (const auto position = calculatePosition(seat, buttonSeat, players.activeSeats)) {
            players.seats.find(seat)->position = position;
        }
    }
    return players;
}

void PokerStarsParser::parseHoleCards(std::span<const std::string_view> lines, SeatMap& seats) const {
    const ParserPatterns& p = ParserPatterns::instance();
    RegexMatch m;
    for (std::string_view line : lines) {
        if (!mayStartWith(line, "Dealt to ") || !p.holeCards.search(line, m)) continue;
        const std::string_view playerName = trim(m[1]);
        const auto owner = std::find_if(seats.begin(), seats.end(),
                                        [&](const SeatMap::Entry& entry) { return entry.second.name() == playerName; });
        if (owner != seats.end()) owner->second.holeCards = CardPair{Card::fromNotation(m[2]), Card::fromNotation(m[3])};
    }
}

void PokerStarsParser::parseActionsAndBoard(std::span<const std::string_view> lines,
                                            std::vector<PokerAction>& actions, BoardCards& board) const {
    const ParserPatterns& p = ParserPatterns::instance();
    Street street = Street::preflop;
    RegexMatch m;
    for (std::string_view line : lines) {
        if (line.empty()) continue;
        if (mayStartWith(line, "*** ")) {
            if (p.streetSummary.search(line)) return;
            if (p.streetHoleCards.search(line)) {
                street = Street::preflop;
                continue;
            }
            if (p.streetFlop.search(line, m)) {
                board.flop = {Card::fromNotation(m[1]), Card::fromNotation(m[2]), Card::fromNotation(m[3])};
                street = Street::flop;
                continue;
            }
            if (p.streetTurn.search(line, m)) {
                board.turn = Card::fromNotation(m[1]);
                street = Street::turn;
                continue;
            }
            if (p.streetRiver.search(line, m)) {
                board.river = Card::fromNotation(m[1]);
                street = Street::river;
                continue;
            }
            if (p.streetShowdown.search(line)) {
                street = Street::showdown;
                continue;
            }
        }
        if (auto action = parseAction(line, street)) actions.push_back(std::move(*action));
    }
}

unsigned PokerStarsParser::actionCandidates(std::string_view line) const {
    if (dispatch_ == Dispatch::exhaustive) return kAllActionPatterns;
    unsigned candidates = 0;
    // The name before ": " may itself hold ": ", so every occurrence is a possible split.
    for (std::size_t at = line.find(": ", 1); at != line.npos; at = line.find(": ", at + 1)) {
        candidates |= verbCandidates(line.substr(at + 2));
    }
    if (mayContain(line, " collected ")) candidates |= bit(kCollected);
    if (startsWith(line, "Uncalled bet (")) candidates |= bit(kUncalledBet);
    return candidates;
}

std::optional<PokerAction> PokerStarsParser::parseAction(std::string_view line, Street street) const {
    const ParserPatterns& p = ParserPatterns::instance();
    const unsigned candidates = actionCandidates(line);
    RegexMatch m;
    for (unsigned pattern = 0; pattern < kActionPatternCount; ++pattern) {
        if ((candidates & (1u << pattern)) == 0) continue;
        const auto which = static_cast<ActionPattern>(pattern);
        if (actionRegex(p, which).search(line, m)) return makeAction(which, m, street);
    }
    return std::nullopt;
}

HandResult PokerStarsParser::parseResult(std::span<const std::string_view> lines) const {
    const ParserPatterns& p = ParserPatterns::instance();
    HandResult result;
    std::vector<WinnerInfo> cashOuts;
    bool inSummary = false;
    RegexMatch m;
    const auto isWinner = [&](std::string_view playerName) {
        return std::any_of(result.winners.begin(), result.winners.end(),
                           [&](const WinnerInfo& winner) { return winner.playerName == playerName; });
    };
    const auto showdownEntry = [&](bool won, bool cashedOut) {
        result.showdownPlayers.push_back(ShowdownInfo{name(m[2]), summaryCards(m[3]), std::nullopt, won, cashedOut});
    };
    for (std::string_view line : lines) {
        if (!inSummary) {
            if (mayStartWith(line, "*** ") && p.streetSummary.search(line)) {
                inSummary = true;
            } else if (mayContain(line, " collected ") && p.collected.search(line, m)) {
                const auto potType = m.group(3);
                result.winners.push_back(WinnerInfo{name(m[1]), parseAmount(m[2]),
                                                    potType ? std::optional<std::string>(*potType) : std::nullopt});
            } else if (mayContain(line, " cashed out the hand for ") && p.cashedOut.search(line, m)) {
                cashOuts.push_back(WinnerInfo{name(m[1]), parseAmount(m[2]), "cashout"});
            }
            continue;
        }
        if (mayStartWith(line, "Total pot ") && p.totalPot.search(line, m)) {
            result.totalPot = parseAmount(m[1]);
            if (m.group(2)) result.rake = parseAmount(m[2]);
            continue;
        }
        if (!mayStartWith(line, "Seat ")) continue;
        if (p.summaryShowedWon.search(line, m)) {
            showdownEntry(true, p.cashedOutMarker.search(line));
        } else if (p.summaryShowedLost.search(line, m)) {
            showdownEntry(false, p.cashedOutMarker.search(line));
        } else if (p.summaryMucked.search(line, m)) {
            showdownEntry(false, false);
        } else if (p.summaryCollected.search(line, m)) {
            std::string playerName = name(m[2]);
            if (!isWinner(playerName)) result.winners.push_back(WinnerInfo{std::move(playerName), parseAmount(m[3]), {}});
        }
    }
    // A player who cashed out was paid the cash-out amount and gave up every pot; the
    // house keeps what the hand history still shows that player collecting.
    for (WinnerInfo& cashOut : cashOuts) {
        std::erase_if(result.winners, [&](const WinnerInfo& winner) {
            return winner.playerName == cashOut.playerName && winner.potType != "cashout";
        });
        result.winners.push_back(std::move(cashOut));
    }
    return result;
}

}  // namespace feltmark
