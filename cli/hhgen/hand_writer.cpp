/*
 * Turns a HandRecord into hand-history text: a header with the stakes, table and seat lines, then
 * one line per recorded event in order, then the summary block with pots, rake, board and each
 * dealt seat's outcome. Every line ends through line(), so the configured line ending is used
 * throughout, and every amount goes through appendMoney. Event lines take board cards, hole cards
 * and hand values from the record, not from the event, so the record must be complete before write
 * is called.
 */
#include "cli/hhgen/hand_writer.h"

#include <array>
#include <string_view>

#include "cli/hhgen/number_text.h"

namespace feltmark::hhgen {
namespace {

// Chat events index this array with Event::to. Its size is tied to kChatPhrases, so any phrase
// index below that count finds an entry.
constexpr std::array<std::string_view, kChatPhrases> kChat = {"nh",     "gg",     "ty",   "lol", "nice hand", "wp",
                                                              "ty sir", "unreal", "sick", "gl",  "ok",        "rigged",
                                                              "thx",    ":)",     "omg",  "vnh"};

// Writes `count` cards inside brackets, separated by spaces, with each card's text from
// appendCard. For example, two cards give "[X Y]" and a count of 0 gives "[]".
void appendCards(std::string& out, const Card* cards, int count) {
    out += '[';
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        appendCard(out, cards[i]);
    }
    out += ']';
}

// Picks the label for a collect line. A hand with at most one pot says "pot"; otherwise index 0 is
// "main pot" and every later index is "side pot". The caller adds the number suffix when there are
// three or more pots.
std::string_view potName(std::size_t index, std::size_t pots) {
    if (pots <= 1) return "pot";
    if (index == 0) return "main pot";
    return "side pot";
}

}  // namespace

HandWriter::HandWriter(const TableSetup& setup, const PlayerNames& names, bool crlf)
    : setup_(setup), names_(names), lineEnd_(crlf ? "\r\n" : "\n") {}

void HandWriter::write(const HandRecord& record, std::string& out) const {
    writeHeader(record, out);
    for (const Event& event : record.events) writeEvent(record, event, out);
    writeSummary(record, out);
    // The summary's last line already ended, so these two bare line endings produce two empty
    // lines.
    line(out);
    line(out);
}

void HandWriter::writeHeader(const HandRecord& record, std::string& out) const {
    out += "PokerStars Hand #";
    // handId is unsigned, and appendNumber takes a signed value, so the id is cast here.
    appendNumber(out, static_cast<std::int64_t>(record.handId));
    out += ": Hold'em No Limit (";
    appendMoney(out, setup_.stakes.smallBlind);
    out += '/';
    appendMoney(out, setup_.stakes.bigBlind);
    if (setup_.currencyWord) out += " USD";
    out += ") - ";
    appendHeaderTime(out, record.time);
    line(out);
    out += "Table '";
    out += setup_.name;
    out += "' ";
    appendNumber(out, setup_.maxSeats);
    out += "-max Seat #";
    appendNumber(out, record.buttonSeat);
    out += " is the button";
    line(out);
    // Every seat in the record is listed, including seats sitting out, which get a marker. The
    // summary later lists only dealt seats.
    for (const SeatRecord& seat : record.seats) {
        out += "Seat ";
        appendNumber(out, seat.seat);
        out += ": ";
        out += names_[seat.name];
        out += " (";
        appendMoney(out, seat.chips);
        out += " in chips)";
        if (seat.sittingOut) out += " is sitting out";
        line(out);
    }
}

void HandWriter::writeEvent(const HandRecord& record, const Event& event, std::string& out) const {
    // The name is looked up for every event, including board and showdown markers whose text never
    // uses it, so event.name must be a valid id even for those events.
    const std::string_view name = names_[event.name];
    // Puts the player's name first. The argument brings its own leading colon or space, so each
    // case chooses its separator.
    const auto said = [&](std::string_view what) {
        out += name;
        out += what;
    };
    const auto allIn = [&] {
        if (event.allIn) out += " and is all-in";
    };
    switch (event.kind) {
        case EventKind::smallBlind:
            said(": posts small blind ");
            appendMoney(out, event.amount);
            break;
        case EventKind::bigBlind:
            said(": posts big blind ");
            appendMoney(out, event.amount);
            break;
        case EventKind::holeCards:
            out += "*** HOLE CARDS ***";
            // The dealt-to line appears only when the hero is seated and not sitting out. It goes
            // on its own line here, and the single line() after the switch ends it.
            if (record.heroDealt()) {
                const SeatRecord& hero = record.seats[static_cast<std::size_t>(record.heroIndex)];
                line(out);
                out += "Dealt to ";
                out += names_[hero.name];
                out += ' ';
                appendCards(out, hero.hole.data(), 2);
            }
            break;
        case EventKind::fold: said(": folds"); break;
        case EventKind::check: said(": checks"); break;
        case EventKind::call:
            said(": calls ");
            appendMoney(out, event.amount);
            allIn();
            break;
        case EventKind::bet:
            said(": bets ");
            appendMoney(out, event.amount);
            allIn();
            break;
        // A raise prints the increment and then the new street total. For example, amount 20 and
        // to 30 give "raises $0.20 to $0.30".
        case EventKind::raise:
            said(": raises ");
            appendMoney(out, event.amount);
            out += " to ";
            appendMoney(out, event.to);
            allIn();
            break;
        case EventKind::flop:
            out += "*** FLOP *** ";
            appendCards(out, record.board.data(), 3);
            break;
        case EventKind::turn:
            // The turn line repeats the three flop cards, then prints the fourth card in its own
            // brackets. The river repeats four cards and adds the fifth. Both read record.board,
            // so the board must already hold those cards.
            out += "*** TURN *** ";
            appendCards(out, record.board.data(), 3);
            out += ' ';
            appendCards(out, record.board.data() + 3, 1);
            break;
        case EventKind::river:
            out += "*** RIVER *** ";
            appendCards(out, record.board.data(), 4);
            out += ' ';
            appendCards(out, record.board.data() + 4, 1);
            break;
        case EventKind::uncalledBet:
            out += "Uncalled bet (";
            appendMoney(out, event.amount);
            out += ") returned to ";
            out += name;
            break;
        case EventKind::cashOut:
            said(" cashed out the hand for ");
            appendMoney(out, event.amount);
            out += " | Cash Out Fee ";
            appendMoney(out, event.to);
            break;
        case EventKind::showdown: out += "*** SHOW DOWN ***"; break;
        case EventKind::show: {
            // event.player must be a valid seat index here, because the shown hole cards and the
            // hand description come from that seat's record.
            const SeatRecord& seat = record.seats[static_cast<std::size_t>(event.player)];
            said(": shows ");
            appendCards(out, seat.hole.data(), 2);
            out += " (";
            out += describe(seat.value);
            out += ')';
            break;
        }
        case EventKind::muck: said(": mucks hand"); break;
        case EventKind::doesntShow: said(": doesn't show hand"); break;
        case EventKind::collect:
            said(" collected ");
            appendMoney(out, event.amount);
            out += " from ";
            // With exactly two pots the side pot stays plain "side pot". With three or more pots
            // each side pot gets its index, so to 2 among three pots prints "side pot-2".
            out += potName(static_cast<std::size_t>(event.to), record.pots.size());
            if (record.pots.size() > 2 && event.to > 0) {
                out += '-';
                appendNumber(out, event.to);
            }
            break;
        case EventKind::join:
            said(" joins the table at seat #");
            appendNumber(out, event.seat);
            break;
        case EventKind::leave: said(" leaves the table"); break;
        case EventKind::chat:
            said(" said, \"");
            // event.to must be below kChatPhrases, which is the array's size.
            out += kChat[static_cast<std::size_t>(event.to)];
            out += '"';
            break;
        case EventKind::timedOut: said(" has timed out"); break;
        case EventKind::sitsOut: said(" is sitting out"); break;
        case EventKind::returns: said(" has returned"); break;
    }
    // Every event ends with one line ending here, including the hole-cards case, which may already
    // have started a second line.
    line(out);
}

void HandWriter::writeSummary(const HandRecord& record, std::string& out) const {
    out += "*** SUMMARY ***";
    line(out);
    out += "Total pot ";
    appendMoney(out, record.totalPot);
    // The breakdown appears only when there are side pots. For example, pots {300, 120} write "
    // Main pot $3. Side pot $1.20." With a third pot the side labels become "Side pot-1 " and
    // "Side pot-2 ".
    if (record.pots.size() > 1) {
        for (std::size_t i = 0; i < record.pots.size(); ++i) {
            out += i == 0 ? " Main pot " : " Side pot";
            if (i > 0 && record.pots.size() > 2) {
                out += '-';
                appendNumber(out, static_cast<std::int64_t>(i));
            }
            if (i > 0) out += ' ';
            appendMoney(out, record.pots[i]);
            out += '.';
        }
    }
    out += " | Rake ";
    appendMoney(out, record.rake);
    line(out);
    // The board line is left out when no board cards were dealt, as in a hand that ends preflop.
    if (record.boardCount > 0) {
        out += "Board ";
        appendCards(out, record.board.data(), record.boardCount);
        line(out);
    }
    // Seats that were not dealt in get no summary line.
    for (const SeatRecord& seat : record.seats) {
        if (seat.finish != Finish::notDealt) writeSummarySeat(seat, out);
    }
}

void HandWriter::writeSummarySeat(const SeatRecord& seat, std::string& out) const {
    // This array is indexed by Street's underlying value, so its order must match the enum's
    // order: preflop, flop, turn, river.
    static constexpr std::array<std::string_view, 4> kFoldedOn = {"folded before Flop", "folded on the Flop",
                                                                  "folded on the Turn", "folded on the River"};
    out += "Seat ";
    appendNumber(out, seat.seat);
    out += ": ";
    out += names_[seat.name];
    if (seat.button) out += " (button)";
    if (seat.smallBlind) out += " (small blind)";
    if (seat.bigBlind) out += " (big blind)";
    out += ' ';
    const auto showed = [&] {
        out += "showed ";
        appendCards(out, seat.hole.data(), 2);
    };
    switch (seat.finish) {
        case Finish::notDealt: break;
        case Finish::folded:
            out += kFoldedOn[static_cast<std::size_t>(seat.foldStreet)];
            // "(didn't bet)" is added only to a preflop fold by a seat that put no money into the
            // pot.
            if (seat.foldStreet == Street::preflop && !seat.putMoneyIn) out += " (didn't bet)";
            break;
        case Finish::collected:
            out += "collected (";
            appendMoney(out, seat.won);
            out += ')';
            break;
        case Finish::showedWon:
            showed();
            out += " and won (";
            appendMoney(out, seat.won);
            out += ") with ";
            out += describe(seat.value);
            break;
        case Finish::showedLost:
            showed();
            out += " and lost with ";
            out += describe(seat.value);
            break;
        case Finish::mucked:
            out += "mucked ";
            appendCards(out, seat.hole.data(), 2);
            break;
    }
    // The cash-out mark comes after the outcome text, so a cashed-out seat still shows how the
    // hand ended, and its won figure is what the pots paid.
    if (seat.cashedOut) out += " (cashed out)";
    line(out);
}

}  // namespace feltmark::hhgen
