/*
 * Splits hand-history text into hands at lines that start with the hand-start literal and builds a
 * ParsedHand from each. For each hand, a bit set of cheap literal facts is computed once per line,
 * and every later stage (metadata, players, hole cards, actions and board, result) tests those
 * bits before running a pattern. Metadata must parse first, and the summary marker's index bounds
 * both the action scan and the result scan. The named-verb facts are filled lazily and written
 * back into the shared per-line buffer, so parseResult reuses what readAction learned. Dispatch
 * chooses hand-written matchers or regex search; exhaustive sets every fact so every pattern is
 * tried.
 */
#include "core/parser/pokerstars_parser.h"

#include "core/parser/line_matchers.h"
#include "core/parser/regex_patterns.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <algorithm>

namespace feltmark {
namespace {

// A line starting with this begins a new hand in parseFile and earns kStartsHand in lineFacts.
constexpr std::string_view kHandStart = "PokerStars Hand #";
// The UTF-8 byte order mark, stripped once from the start of a file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The action patterns in the order the reader tries them.
enum ActionPattern : unsigned {
    // Enumerator values index kPatterns in linePattern and give the bit positions in candidate
    // masks, so both must change together. readAction tries bits upward, so when verbCandidates
    // offers both, the all-in variant is tried before the plain one.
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
    // Fifteen patterns, so every mask fits in the low bits of an unsigned.
    kActionPatternCount,
};

// Cheap facts about a line: literal text that the patterns using them require, so a
// line is only offered to patterns that can match it.
enum LineFact : std::uint16_t {
    kStartsSeat = 1 << 0,
    kHasChips = 1 << 1,
    kHasSittingOut = 1 << 2,
    kStartsDealt = 1 << 3,
    kStartsMarker = 1 << 4,
    kHasCollected = 1 << 5,
    kHasCashedOut = 1 << 6,
    kStartsTotalPot = 1 << 7,
    kStartsTable = 1 << 8,
    kStartsUncalled = 1 << 9,
    kStartsHand = 1 << 10,
    // kHasCollected and kHasCashedOut have been worked out (they are found lazily).
    kNamedVerbsKnown = 1 << 11,
    // Includes kNamedVerbsKnown, so in exhaustive mode learnNamedVerbFacts never scans and every
    // fact gate passes.
    kAllFacts = 0xFFFF,
};

// Facts for the two patterns whose literal follows a name: " collected " and
// " cashed out the hand for ", each after at least one character. One pass over the
// line's "c"s finds both.
std::uint16_t namedVerbFacts(std::string_view line) {
    std::uint16_t facts = 0;
    // Starting at 2 leaves room for one name character and the space, and keeps line[at - 1] in
    // bounds. For "A collected $1" the "c" is at 2 and line[1] is the space.
    for (std::size_t at = findByte(line, 'c', 2); at != line.npos; at = findByte(line, 'c', at + 1)) {
        if (line[at - 1] != ' ') continue;
        const std::string_view rest = line.substr(at);
        if (startsWith(rest, "collected ")) facts |= kHasCollected;
        else if (startsWith(rest, "cashed out the hand for ")) facts |= kHasCashedOut;
    }
    return facts;
}

void learnNamedVerbFacts(std::string_view line, std::uint16_t& facts) {
    // Once the known bit is set, later calls return at once, so a line is scanned at most once per
    // facts value.
    if (!(facts & kNamedVerbsKnown)) facts |= namedVerbFacts(line) | kNamedVerbsKnown;
}

// Patterns whose match runs to the end of the line but for white space. After ": ",
// their text holds neither " collected " nor " cashed out the hand for ", so on a line
// they match, those can only occur within the name.
bool endsTheLine(ActionPattern pattern) {
    // For these seven patterns, readAction scans only the captured name for the named-verb
    // literals instead of the whole line.
    switch (pattern) {
        case kFolds:
        case kChecks:
        case kCalls:
        case kBets:
        case kRaises:
        case kMucks:
        case kDoesntShow: return true;
        default: return false;
    }
}

// Seat lines: whether " in chips)" occurs, and " in chips) is sitting out".
std::uint16_t seatFacts(std::string_view line) {
    std::uint16_t facts = 0;
    // Every ")" is checked because a name may itself hold parentheses. The at < 9 test keeps the
    // substr in bounds.
    for (std::size_t at = findByte(line, ')'); at != line.npos; at = findByte(line, ')', at + 1)) {
        if (at < 9 || line.substr(at - 9, 9) != " in chips") continue;
        facts |= kHasChips;
        // The sitting-out suffix is only looked for right after a " in chips" match, so
        // kHasSittingOut never appears without kHasChips.
        if (startsWith(line.substr(at), ") is sitting out")) facts |= kHasSittingOut;
    }
    return facts;
}

constexpr unsigned bit(ActionPattern pattern) { return 1u << pattern; }
// Low fifteen bits set: every action pattern is a candidate.
constexpr unsigned kAllActionPatterns = (1u << kActionPatternCount) - 1;

LinePattern linePattern(ActionPattern pattern) {
    // Ordered exactly like ActionPattern. It is indexed without a check, so the argument must be
    // below kActionPatternCount.
    static constexpr LinePattern kPatterns[] = {
        LinePattern::postsSmallBlind, LinePattern::postsBigBlind, LinePattern::folds,     LinePattern::checks,
        LinePattern::callsAllIn,      LinePattern::calls,         LinePattern::betsAllIn, LinePattern::bets,
        LinePattern::raisesAllIn,     LinePattern::raises,        LinePattern::shows,     LinePattern::mucks,
        LinePattern::doesntShow,      LinePattern::collected,     LinePattern::uncalledBet,
    };
    return kPatterns[pattern];
}

// Copies the trimmed group so the action owns its name apart from the file's text.
std::string name(std::string_view group) { return std::string(trim(group)); }

PokerAction makeAction(ActionPattern pattern, const RegexMatch& m, Street street) {
    PokerAction action;
    action.street = street;
    // Group 1 is the player for every pattern but the uncalled bet, which the default case
    // overwrites.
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
            // Group 2 is the raise size and group 3 the total it raises to.
            action.toAmount = parseAmount(m[3]);
            action.isAllIn = pattern == kRaisesAllIn;
            break;
        case kShows:
            action.type = ActionType::shows;
            // Groups 2 and 3 are the two shown cards and group 4 the hand description.
            action.shownCards = CardPair{Card::fromNotation(m[2]), Card::fromNotation(m[3])};
            action.handDescription = std::string(m[4]);
            break;
        case kMucks: action.type = ActionType::mucks; break;
        case kDoesntShow: action.type = ActionType::doesntShow; break;
        case kCollected:
            action.type = ActionType::collected;
            action.amount = parseAmount(m[2]);
            break;
        // Reached only for kUncalledBet, whose groups come the other way round: amount in group 1,
        // player in group 2.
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
    // A ": " at the very end of the line offers no verb.
    if (rest.empty()) return 0;
    // Branching on the first byte means at most two prefix comparisons per split point.
    switch (rest[0]) {
        case 'p':
            if (startsWith(rest, "posts small blind ")) return bit(kPostsSmallBlind);
            if (startsWith(rest, "posts big blind ")) return bit(kPostsBigBlind);
            return 0;
        case 'f': return startsWith(rest, "folds") ? bit(kFolds) : 0;
        case 'c':
            if (startsWith(rest, "checks")) return bit(kChecks);
            // Both call bits are offered, and the matcher decides whether the all-in variant
            // applies.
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

// The player named by a summary line with an optional position marker. Heads-up, the
// button's line carries two markers, "Hero (button) (small blind) collected ($0.10)", and
// the pattern takes only one, leaving "Hero (button)" as the name; such a name is the
// seat's player followed by markers, so it is read as that player.
std::string summaryName(const RegexMatch& m, const SeatMap& seats) {
    // Group 1 is the seat number and group 2 the captured name.
    std::string captured = name(m[2]);
    const Player* seated = seats.find(parseInt(m[1]));
    // An unknown seat or an exact name match keeps the capture unchanged.
    if (seated == nullptr || captured == seated->name()) return captured;
    const std::string& seatedName = seated->name();
    std::string_view rest = std::string_view(captured);
    // A capture that extends the seated name with anything but markers, such as "Heroine" for
    // "Hero", is kept as captured.
    if (!startsWith(rest, seatedName)) return captured;
    rest.remove_prefix(seatedName.size());
    // Only whole markers may follow: " (…)" repeated.
    while (!rest.empty()) {
        if (!startsWith(rest, " (")) return captured;
        const std::size_t close = rest.find(')');
        if (close == rest.npos) return captured;
        // Drops one " (...)" marker. For "Hero (button)" the rest " (button)" has its ")" at 8,
        // leaving it empty, so "Hero" is returned.
        rest.remove_prefix(close + 1);
    }
    return seatedName;
}

LocalDateTime timestampFrom(const RegexMatch& m) {
    const std::string_view date = m[1];
    const std::string_view time = m[2];
    // Searching from 5 skips the slash after the four-digit year and finds the one that ends the
    // month, so month and day may have one or two digits.
    const std::size_t dateSlash = date.find('/', 5);
    const std::size_t firstColon = time.find(':');
    // Minutes are the two characters after the first colon and seconds start three after it. For
    // "9:05:30", firstColon is 1, minutes are "05" and seconds are "30".
    return LocalDateTime::fromParts(parseInt(date.substr(0, 4)), parseInt(date.substr(5, dateSlash - 5)),
                                    parseInt(date.substr(dateSlash + 1)), parseInt(time.substr(0, firstColon)),
                                    parseInt(time.substr(firstColon + 1, 2)), parseInt(time.substr(firstColon + 4)));
}

}  // namespace

// clock_ supplies the timestamp when a header carries none.
PokerStarsParser::PokerStarsParser(std::string heroName, Dispatch dispatch, Clock clock)
    : heroName_(std::move(heroName)), dispatch_(dispatch), clock_(clock) {}

bool PokerStarsParser::match(LinePattern pattern, std::string_view line, RegexMatch& m, std::size_t from,
                             bool singleLine) const {
    // Only the fast dispatch uses the hand-written matchers. Any other dispatch searches the
    // reference regex from `from` and ignores singleLine.
    if (dispatch_ == Dispatch::fast) return matchLine(pattern, line, m, from, singleLine);
    return ParserPatterns::instance().get(pattern).search(line, m, from);
}

bool PokerStarsParser::match(LinePattern pattern, std::string_view line) const {
    // For callers that only need a yes or no. Because the groups go to this local, a caller's own
    // match object stays untouched.
    RegexMatch unused;
    return match(pattern, line, unused);
}

std::optional<CardPair> PokerStarsParser::summaryCards(std::string_view text) const {
    std::vector<Card> cards;
    RegexMatch m;
    std::size_t from = 0;
    // Repeated searches collect every card token. from moves to just past each match, computed
    // from m[0]'s position, so m[0] must view into text.
    while (from <= text.size() && match(LinePattern::summaryCard, text, m, from)) {
        const std::string_view whole = m[0];
        cards.push_back(Card::fromNotation(whole));
        from = static_cast<std::size_t>(whole.data() - text.data()) + whole.size();
    }
    // Only the first two cards are kept, and fewer than two give no pair.
    if (cards.size() < 2) return std::nullopt;
    return CardPair{cards[0], cards[1]};
}

std::uint16_t PokerStarsParser::lineFacts(std::string_view line) const {
    // Every fact set means every gate passes, so each stage falls back to its patterns.
    if (dispatch_ == Dispatch::exhaustive) return kAllFacts;
    if (line.empty()) return 0;
    std::uint16_t facts = 0;
    // Only the first byte picks which prefixes are tested. Named-verb facts are left unknown here
    // and found later by learnNamedVerbFacts.
    switch (line[0]) {
        case 'S':
            // The costlier ")" scan runs only on lines that already start with "Seat ".
            if (startsWith(line, "Seat ")) facts |= kStartsSeat | seatFacts(line);
            break;
        case 'D':
            if (startsWith(line, "Dealt to ")) facts |= kStartsDealt;
            break;
        case '*':
            if (startsWith(line, "*** ")) facts |= kStartsMarker;
            break;
        case 'T':
            if (startsWith(line, "Total pot ")) facts |= kStartsTotalPot;
            if (startsWith(line, "Table '")) facts |= kStartsTable;
            break;
        case 'U':
            if (startsWith(line, "Uncalled bet (")) facts |= kStartsUncalled;
            break;
        case 'P':
            if (startsWith(line, kHandStart)) facts |= kStartsHand;
            break;
        default: break;
    }
    return facts;
}

bool PokerStarsParser::mayContain(std::string_view line, std::string_view text) const {
    // A substring pre-filter, skipped in exhaustive mode so that only the pattern decides.
    return dispatch_ == Dispatch::exhaustive || findText(line, text) != line.npos;
}

std::vector<HandPtr> PokerStarsParser::parseFile(std::string_view text) const {
    if (startsWith(text, kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<HandPtr> hands;
    // Lines are gathered one hand at a time, so the working set stays small whatever
    // the file's size.
    std::vector<std::string_view> handLines;
    // A hand that throws is logged and dropped, and parsing goes on with the next. A hand whose
    // parse returns null is dropped silently.
    const auto parseGathered = [&] {
        if (handLines.empty()) return;
        try {
            if (HandPtr hand = parseHandLines(handLines)) hands.push_back(std::move(hand));
        } catch (const std::exception& error) {
            logLine(std::string("Error parsing hand: ") + error.what());
        }
        handLines.clear();
    };
    bool inHand = false;
    std::size_t start = 0;
    // The <= bound also handles a last line without a line feed. A file ending in a line feed
    // yields one final empty line.
    while (start <= text.size()) {
        std::size_t newline = text.find('\n', start);
        if (newline == text.npos) newline = text.size();
        const std::string_view line = trim(text.substr(start, newline - start));
        // Lines before the first hand start are never gathered, because inHand is still false.
        if (startsWith(line, kHandStart)) {
            parseGathered();
            inHand = true;
        }
        if (inHand) handLines.push_back(line);
        start = newline + 1;
    }
    // Flushes the last hand, which no following hand start triggers.
    parseGathered();
    return hands;
}

HandPtr PokerStarsParser::parseHand(std::string_view text) const {
    // For text holding one hand. Unlike parseFile, it neither strips a byte order mark nor drops
    // lines before the header.
    const std::vector<std::string_view> lines = splitTrimmedLines(text);
    return parseHandLines(lines);
}

HandPtr PokerStarsParser::parseHandLines(Lines lines) const {
    if (lines.empty()) return nullptr;
    // One buffer per thread, reused across hands. The Facts view into it is valid only until the
    // next call on this thread.
    thread_local std::vector<std::uint16_t> factsBuffer;
    factsBuffer.resize(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) factsBuffer[i] = lineFacts(lines[i]);
    const Facts facts(factsBuffer.data(), lines.size());

    std::optional<HandMetadata> metadata = parseMetadata(lines, facts);
    // Without a recognised header on the first line, the hand is rejected as a whole.
    if (!metadata) return nullptr;
    // With no summary marker, summary stays at the line count: actions are read from every line
    // and the summary-section scan in parseResult is empty.
    std::size_t summary = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if ((facts[i] & kStartsMarker) && match(LinePattern::streetSummary, lines[i])) {
            summary = i;
            break;
        }
    }
    Players players = parsePlayers(lines, facts, metadata->buttonSeat);
    std::optional<int> heroSeat;
    for (auto& [seat, player] : players.seats) {
        // The first seat whose name equals heroName_ exactly is the hero. If none does, heroSeat
        // stays empty.
        if (player.name() == heroName_) {
            player.isHero = true;
            heroSeat = seat;
            break;
        }
    }
    parseHoleCards(lines, facts, players.seats);
    // Actions are gathered in a reused buffer and then copied out at their exact count,
    // so a kept hand holds no spare capacity.
    thread_local std::vector<PokerAction> gathered;
    gathered.clear();
    BoardCards board;
    parseActionsAndBoard(lines, facts, summary, gathered, board);
    std::vector<PokerAction> actions(std::make_move_iterator(gathered.begin()), std::make_move_iterator(gathered.end()));
    HandResult result = parseResult(lines, facts, summary, players.seats);
    return std::make_shared<ParsedHand>(std::move(*metadata), heroSeat, std::move(players.seats),
                                        std::move(actions), board, std::move(result));
}

std::optional<HandMetadata> PokerStarsParser::parseMetadata(Lines lines, Facts facts) const {
    RegexMatch m;
    // The header must be the first line. Groups 2 and 3 hold the blinds and group 4 an optional
    // currency.
    if (!(facts[0] & kStartsHand) || !match(LinePattern::handHeader, lines[0], m)) return std::nullopt;
    HandMetadata metadata;
    metadata.handId = std::string(m[1]);
    metadata.smallBlind = parseAmount(m[2]);
    metadata.bigBlind = parseAmount(m[3]);
    metadata.currency = m.group(4) ? std::string(*m.group(4)) : std::string("USD");

    // Of a header with two times (the client's and one in brackets) the first counts.
    metadata.timestamp = match(LinePattern::timestamp, lines[0], m) ? timestampFrom(m) : clock_();

    // The table line is looked for only among the first five lines. If it is missing, table name,
    // seat count and button keep HandMetadata's defaults.
    for (std::size_t i = 0; i < std::min<std::size_t>(5, lines.size()); ++i) {
        if ((facts[i] & kStartsTable) && match(LinePattern::tableInfo, lines[i], m)) {
            metadata.tableName = std::string(m[1]);
            metadata.maxSeats = parseInt(m[2]);
            metadata.buttonSeat = parseInt(m[3]);
            break;
        }
    }
    return metadata;
}

PokerStarsParser::Players PokerStarsParser::parsePlayers(Lines lines, Facts facts, int buttonSeat) const {
    Players players;
    players.seats.reserve(10);
    RegexMatch m;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Both facts are needed, since a seat line without " in chips" can be a summary line.
        if (!(facts[i] & kHasChips) || !(facts[i] & kStartsSeat)) continue;
        // The sitting-out pattern is tried first, and only when the suffix was seen. Otherwise the
        // plain seat pattern must match.
        const bool sittingOut = (facts[i] & kHasSittingOut) && match(LinePattern::seatInfoSittingOut, lines[i], m);
        if (!sittingOut && !match(LinePattern::seatInfo, lines[i], m)) continue;
        const int seat = parseInt(m[1]);
        const double chips = parseAmount(m[3]);
        players.seats.set(seat, Player(name(m[2]), seat, chips, chips, std::nullopt,
                                       sittingOut ? PlayerStatus::sittingOut : PlayerStatus::active));
        // Sitting-out players are stored but left out of activeSeats, so positions are worked out
        // among active seats only.
        if (!sittingOut) players.activeSeats.push_back(seat);
    }
    const auto positions = calculatePositions(buttonSeat, players.activeSeats);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        // positions[i] belongs to activeSeats[i]. An empty entry leaves that player's position
        // unset.
        if (positions[i]) players.seats.find(players.activeSeats[i])->position = positions[i];
    }
    return players;
}

void PokerStarsParser::parseHoleCards(Lines lines, Facts facts, SeatMap& seats) const {
    RegexMatch m;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!(facts[i] & kStartsDealt) || !match(LinePattern::holeCards, lines[i], m)) continue;
        const std::string_view playerName = trim(m[1]);
        // Linear search by exact name. Cards dealt to an unseated name are ignored, and a later
        // line for the same player overwrites an earlier one.
        const auto owner = std::find_if(seats.begin(), seats.end(),
                                        [&](const SeatMap::Entry& entry) { return entry.second.name() == playerName; });
        if (owner != seats.end()) owner->second.holeCards = CardPair{Card::fromNotation(m[2]), Card::fromNotation(m[3])};
    }
}

void PokerStarsParser::parseActionsAndBoard(Lines lines, Facts facts, std::size_t summary,
                                            std::vector<PokerAction>& actions, BoardCards& board) const {
    Street street = Street::preflop;
    RegexMatch m;
    // Summary lines are excluded, so a hand's summary entries never become actions.
    for (std::size_t i = 0; i < summary; ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) continue;
        // Street markers are tried in order. A marker line that matches none falls through to
        // readAction.
        if (facts[i] & kStartsMarker) {
            if (match(LinePattern::streetHoleCards, line)) {
                street = Street::preflop;
                continue;
            }
            if (match(LinePattern::streetFlop, line, m)) {
                board.flop = {Card::fromNotation(m[1]), Card::fromNotation(m[2]), Card::fromNotation(m[3])};
                street = Street::flop;
                continue;
            }
            if (match(LinePattern::streetTurn, line, m)) {
                board.turn = Card::fromNotation(m[1]);
                street = Street::turn;
                continue;
            }
            if (match(LinePattern::streetRiver, line, m)) {
                board.river = Card::fromNotation(m[1]);
                street = Street::river;
                continue;
            }
            if (match(LinePattern::streetShowdown, line)) {
                street = Street::showdown;
                continue;
            }
        }
        // facts[i] is passed by reference, so named-verb facts learned here stay in the shared
        // buffer for parseResult. singleLine holds because these lines were split at line feeds.
        if (auto action = readAction(line, facts[i], street, true)) actions.push_back(std::move(*action));
    }
}

unsigned PokerStarsParser::verbPatternCandidates(std::string_view line) const {
    // Collected and uncalled-bet patterns are left out because readAction tries them separately
    // after the verbs.
    if (dispatch_ == Dispatch::exhaustive) return kAllActionPatterns & ~(bit(kCollected) | bit(kUncalledBet));
    unsigned candidates = 0;
    // The name before ": " may itself hold ": ", so every occurrence is a possible split.
    for (std::size_t at = findText(line, ": ", 1); at != line.npos; at = findText(line, ": ", at + 1)) {
        candidates |= verbCandidates(line.substr(at + 2));
    }
    return candidates;
}

std::optional<PokerAction> PokerStarsParser::parseAction(std::string_view line, Street street) const {
    std::uint16_t facts = lineFacts(line);
    // For a line given on its own: facts are computed here, and singleLine is true only when the
    // text holds no line feed.
    return readAction(line, facts, street, findByte(line, '\n') == line.npos);
}

std::optional<PokerAction> PokerStarsParser::readAction(std::string_view line, std::uint16_t& facts, Street street,
                                                        bool singleLine) const {
    RegexMatch m;
    const unsigned verbs = verbPatternCandidates(line);
    // Only verb patterns below kCollected are tried, in enum order. The first one that matches
    // decides the action.
    for (unsigned pattern = 0; pattern < kCollected; ++pattern) {
        if ((verbs & (1u << pattern)) == 0) continue;
        const auto which = static_cast<ActionPattern>(pattern);
        if (!match(linePattern(which), line, m, 0, singleLine)) continue;
        if (endsTheLine(which)) learnNamedVerbFacts(m[1], facts);
        return makeAction(which, m, street);
    }
    // Without a verb match, the whole line is scanned once for the named verbs before collected
    // and uncalled bets are tried.
    learnNamedVerbFacts(line, facts);
    if ((facts & kHasCollected) && match(LinePattern::collected, line, m, 0, singleLine)) {
        return makeAction(kCollected, m, street);
    }
    if ((facts & kStartsUncalled) && match(LinePattern::uncalledBet, line, m, 0, singleLine)) {
        return makeAction(kUncalledBet, m, street);
    }
    return std::nullopt;
}

HandResult PokerStarsParser::parseResult(Lines lines, Facts facts, std::size_t summary, const SeatMap& seats) const {
    HandResult result;
    std::vector<WinnerInfo> cashOuts;
    RegexMatch m;
    for (std::size_t i = 0; i < summary; ++i) {
        // Reuses any facts readAction already stored for this line, so the scan is not repeated.
        learnNamedVerbFacts(lines[i], facts[i]);
        if ((facts[i] & kHasCollected) && match(LinePattern::collected, lines[i], m)) {
            // Group 3 is an optional pot label, such as a side pot.
            const auto potType = m.group(3);
            result.winners.push_back(WinnerInfo{name(m[1]), parseAmount(m[2]),
                                                potType ? std::optional<std::string>(*potType) : std::nullopt});
        } else if ((facts[i] & kHasCashedOut) && match(LinePattern::cashedOut, lines[i], m)) {
            // Cash-outs are held back so they can replace that player's pot wins after both scans.
            cashOuts.push_back(WinnerInfo{name(m[1]), parseAmount(m[2]), "cashout"});
        }
    }
    const auto isWinner = [&](std::string_view playerName) {
        return std::any_of(result.winners.begin(), result.winners.end(),
                           [&](const WinnerInfo& winner) { return winner.playerName == playerName; });
    };
    // Reads the enclosing m, so it must run right after a successful summary match. The
    // cashedOutMarker test in its argument uses the two-argument match, which leaves m intact.
    const auto showdownEntry = [&](bool won, bool cashedOut) {
        result.showdownPlayers.push_back(
            ShowdownInfo{summaryName(m, seats), summaryCards(m[3]), std::nullopt, won, cashedOut});
    };
    for (std::size_t i = summary + 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if ((facts[i] & kStartsTotalPot) && match(LinePattern::totalPot, line, m)) {
            result.totalPot = parseAmount(m[1]);
            if (m.group(2)) result.rake = parseAmount(m[2]);
            continue;
        }
        if (!(facts[i] & kStartsSeat)) continue;
        // Showed and mucked lines all hold cards in brackets.
        const bool cards = mayContain(line, "[");
        if (cards && match(LinePattern::summaryShowedWon, line, m)) {
            showdownEntry(true, match(LinePattern::cashedOutMarker, line));
        } else if (cards && match(LinePattern::summaryShowedLost, line, m)) {
            showdownEntry(false, match(LinePattern::cashedOutMarker, line));
        } else if (cards && match(LinePattern::summaryMucked, line, m)) {
            // Mucked entries take the captured name directly instead of summaryName, and never
            // count as won.
            result.showdownPlayers.push_back(ShowdownInfo{name(m[2]), summaryCards(m[3]), std::nullopt, false, false});
        } else if (mayContain(line, " collected (") && match(LinePattern::summaryCollected, line, m)) {
            std::string playerName = summaryName(m, seats);
            // A summary collection is added only for a player with no collected line before the
            // summary, so one win is not counted twice. Its amount is group 3.
            if (!isWinner(playerName)) result.winners.push_back(WinnerInfo{std::move(playerName), parseAmount(m[3]), {}});
        }
    }
    // A player who cashed out was paid the cash-out amount and gave up every pot; the
    // house keeps what the hand history still shows that player collecting.
    for (WinnerInfo& cashOut : cashOuts) {
        // Drops every non-cash-out win of that player. If Bob collected $5 in the main pot and
        // cashed out for $4, he is left with only the $4 cash-out entry.
        std::erase_if(result.winners, [&](const WinnerInfo& winner) {
            return winner.playerName == cashOut.playerName && winner.potType != "cashout";
        });
        result.winners.push_back(std::move(cashOut));
    }
    return result;
}

}  // namespace feltmark
