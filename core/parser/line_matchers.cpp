/*
 * Matches hand-history lines against fixed regex-like patterns without a regex engine. It fills a
 * RegexMatch with group 0 for the whole match and numbered groups for the captures. Line wraps the
 * text with literal, run and character-class tests, and amount and digits take greedy number runs.
 * lazyName imitates a lazy `(.+?)` by trying each later occurrence of the literal after it and
 * keeping the first whose remainder matches. Most matchers are anchored at the line start, build
 * the match left to right and end through finish, and matchLine resets the match and then
 * dispatches on LinePattern.
 */
#include "core/parser/line_matchers.h"

#include "core/util/text.h"

namespace feltmark {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// The character classes of the patterns, over ASCII as the patterns are compiled.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The same six ASCII characters as the `\s` class.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isWord(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
// Ranks are upper-case only and suits lower-case only; summaryCard widens both for its
// case-insensitive search.
bool isRank(char c) { return (c >= '2' && c <= '9') || c == 'T' || c == 'J' || c == 'Q' || c == 'K' || c == 'A'; }
bool isSuit(char c) { return c == 'h' || c == 'd' || c == 'c' || c == 's'; }

// A cursor over one line; reads past the end see NUL, which no pattern accepts.
class Line {
public:
    // singleLine promises the text holds no line feed, so the newline search is skipped. Otherwise
    // kUnknown defers that search to the first dotLimit call.
    Line(std::string_view text, bool singleLine) : text_(text), firstNewline_(singleLine ? npos : kUnknown) {}

    // Returning NUL past the end lets matchers test fixed offsets such as c + 5 without checking
    // the length first.
    char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
    std::size_t size() const { return text_.size(); }
    std::string_view slice(std::size_t begin, std::size_t end) const { return text_.substr(begin, end - begin); }
    std::size_t find(std::string_view what, std::size_t from) const { return findText(text_, what, from); }
    std::size_t find(char what, std::size_t from) const { return findByte(text_, what, from); }

    // True only when the whole of `what` lies in the text starting at i. i may equal the size,
    // where only an empty `what` matches.
    bool literal(std::size_t i, std::string_view what) const {
        return i <= text_.size() && text_.compare(i, what.size(), what) == 0 && text_.size() - i >= what.size();
    }
    template <typename Predicate>
    std::size_t run(std::size_t i, Predicate accepts) const {
        // Greedy: returns the first index from i that the predicate rejects, or the size, or i
        // itself when nothing is accepted.
        std::size_t end = i;
        while (end < text_.size() && accepts(text_[end])) ++end;
        return end;
    }
    // `\s*$`: only white space from here on.
    bool blankFrom(std::size_t i) const { return run(i, isSpace) == text_.size(); }
    // `[2-9TJQKA][hdcs]`
    bool card(std::size_t i) const { return isRank(at(i)) && isSuit(at(i + 1)); }
    // End of `.+?` or `.+` starting at i: `.` takes anything but a line feed.
    std::size_t dotLimit(std::size_t i) const {
        // The first line feed is found once and cached. A call starting at or before it reuses the
        // cached value, and only a start past it searches again. For "ab\ncd\nef", dotLimit(0) is
        // 2 and dotLimit(4) is 5.
        if (firstNewline_ == kUnknown) firstNewline_ = findByte(text_, '\n');
        if (firstNewline_ == npos) return text_.size();
        if (firstNewline_ >= i) return firstNewline_;
        const std::size_t newline = findByte(text_, '\n', i);
        return newline == npos ? text_.size() : newline;
    }

private:
    // Marks text not yet searched; it differs from npos, which means no line feed was found.
    static constexpr std::size_t kUnknown = npos - 1;
    std::string_view text_;
    mutable std::size_t firstNewline_;
};

// `\$?([\d.]+)` at i: the amount's end, or npos. The run is greedy, and nothing that
// follows an amount in any pattern can start with a digit or a point, so the longest
// run is the only one that can succeed.
std::size_t amount(const Line& line, std::size_t i, RegexMatch& m, std::size_t group) {
    // The '$' is optional. A lone '$' or an empty run gives npos, and the run takes any mix of
    // digits and points, so "." alone counts as an amount.
    if (line.at(i) == '$') ++i;
    const std::size_t end = line.run(i, [](char c) { return isDigit(c) || c == '.'; });
    if (end == i) return npos;
    m.set(group, line.slice(i, end));
    return end;
}

// `(\d+)` at i: its end, or npos.
std::size_t digits(const Line& line, std::size_t i, RegexMatch& m, std::size_t group) {
    const std::size_t end = line.run(i, isDigit);
    if (end == i) return npos;
    m.set(group, line.slice(i, end));
    return end;
}

// A lazy `(.+?)` from `start` followed by text beginning with `next`: tries the
// occurrences of `next` in order and returns the end of the first whose remainder
// `rest(at)` accepts (rest returns the match's end or npos).
template <typename Rest>
std::size_t lazyName(const Line& line, std::size_t start, std::string_view next, RegexMatch& m, std::size_t group,
                     Rest rest) {
    // `.` cannot cross a line feed, so the literal that ends the name must start at or before the
    // first line feed after start.
    const std::size_t limit = line.dotLimit(start);
    // Searching from start + 1 gives the name at least one character. For "Bob: folds" with next
    // ": folds", the first occurrence is at 3 and the name is "Bob". In "Seat 1: Bob (x) ($5 in
    // chips)", the " (" after Bob fails the remainder, and the next one gives the name "Bob (x)".
    for (std::size_t at = line.find(next, start + 1); at != npos && at <= limit; at = line.find(next, at + 1)) {
        const std::size_t end = rest(at);
        if (end != npos) {
            m.set(group, line.slice(start, at));
            return end;
        }
    }
    return npos;
}

// Group 0 runs from the start of the line to end; npos from a failed step means no match.
bool finish(const Line& line, std::size_t end, RegexMatch& m) {
    if (end == npos) return false;
    m.set(0, line.slice(0, end));
    return true;
}

// ^(.+?)<verb> where the verb ends the line but for white space.
bool nameThenFinal(const Line& line, std::string_view verb, RegexMatch& m) {
    // Only white space may follow the verb: "Alice: folds " matches with name "Alice", while
    // "Alice: folds hand" does not.
    return finish(line,
                  lazyName(line, 0, verb, m, 1,
                           [&](std::size_t at) { return line.blankFrom(at + verb.size()) ? line.size() : npos; }),
                  m);
}

// ^(.+?)<verb>\$?([\d.]+)<tail> where an empty tail means "to the end but white space".
bool nameVerbAmount(const Line& line, std::string_view verb, std::string_view tail, bool toEnd, RegexMatch& m) {
    // There are three endings. toEnd needs only white space after the amount, and a non-empty tail
    // must follow the amount literally. An empty tail without toEnd ends the match right after the
    // amount, whatever follows, as for the blind posts.
    return finish(line, lazyName(line, 0, verb, m, 1, [&](std::size_t at) {
                      const std::size_t end = amount(line, at + verb.size(), m, 2);
                      if (end == npos) return npos;
                      if (toEnd) return line.blankFrom(end) ? line.size() : npos;
                      return line.literal(end, tail) ? end + tail.size() : npos;
                  }),
                  m);
}

// ^(.+?): raises \$?([\d.]+) to \$?([\d.]+)<tail>
bool raises(const Line& line, bool allIn, RegexMatch& m) {
    static constexpr std::string_view verb = ": raises ";
    static constexpr std::string_view allInTail = " and is all-in";
    // "Bob: raises $2 to $6" gives group 2 "2" and group 3 "6". The all-in form needs its tail
    // right after the second amount and allows any text after that tail.
    return finish(line, lazyName(line, 0, verb, m, 1, [&](std::size_t at) {
                      std::size_t end = amount(line, at + verb.size(), m, 2);
                      if (end == npos || !line.literal(end, " to ")) return npos;
                      end = amount(line, end + 4, m, 3);
                      if (end == npos) return npos;
                      if (allIn) return line.literal(end, allInTail) ? end + allInTail.size() : npos;
                      return line.blankFrom(end) ? line.size() : npos;
                  }),
                  m);
}

bool handHeader(const Line& line, RegexMatch& m) {
    static constexpr std::string_view prefix = "PokerStars Hand #";
    static constexpr std::string_view game = "Hold'em No Limit (";
    if (!line.literal(0, prefix)) return false;
    // For "... Hand #123: Hold'em No Limit ($0.01/$0.02 USD)", group 1 is 123, groups 2 and 3 are
    // the blinds and group 4 is USD. At least one white-space character must follow the colon.
    std::size_t i = digits(line, prefix.size(), m, 1);
    if (i == npos || line.at(i) != ':') return false;
    const std::size_t spaces = line.run(i + 1, isSpace);
    if (spaces == i + 1 || !line.literal(spaces, game)) return false;
    i = amount(line, spaces + game.size(), m, 2);
    if (i == npos || line.at(i) != '/') return false;
    i = amount(line, i + 1, m, 3);
    if (i == npos) return false;
    i = line.run(i, isSpace);
    // The word before ')' is optional, so group 4 is absent for "($0.01/$0.02)", and white space
    // alone before ')' is also accepted.
    const std::size_t word = line.run(i, isWord);
    if (word > i) m.set(4, line.slice(i, word));
    if (line.at(word) != ')') return false;
    return finish(line, word + 1, m);
}

bool tableInfo(const Line& line, RegexMatch& m) {
    static constexpr std::string_view prefix = "Table '";
    if (!line.literal(0, prefix)) return false;
    // The table name runs to the first quote after the prefix, must be non-empty, and that quote
    // must be followed by a space. "Table 'T1' 9-max Seat #4 is the button" gives groups T1, 9 and
    // 4. The offsets 11 and 14 are the lengths of "-max Seat #" and " is the button".
    const std::size_t quote = line.find('\'', prefix.size());
    if (quote == npos || quote == prefix.size() || !line.literal(quote, "' ")) return false;
    m.set(1, line.slice(prefix.size(), quote));
    std::size_t i = digits(line, quote + 2, m, 2);
    if (i == npos || !line.literal(i, "-max Seat #")) return false;
    i = digits(line, i + 11, m, 3);
    if (i == npos || !line.literal(i, " is the button")) return false;
    return finish(line, i + 14, m);
}

// (\d{4}/\d{2}/\d{2}) (\d{1,2}:\d{2}:\d{2}) (\w+) at i.
bool timestampAt(const Line& line, std::size_t i, RegexMatch& m) {
    // True when count digits start at `at`; the NUL past the end makes it fail on a short line.
    const auto digitsAt = [&](std::size_t at, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            if (!isDigit(line.at(at + k))) return false;
        }
        return true;
    };
    if (!digitsAt(i, 4) || line.at(i + 4) != '/' || !digitsAt(i + 5, 2) || line.at(i + 7) != '/' ||
        !digitsAt(i + 8, 2) || line.at(i + 10) != ' ' || !isDigit(line.at(i + 11))) {
        return false;
    }
    // \d{1,2} is greedy: a second digit is taken when present, and then a colon must follow it.
    const std::size_t colon = isDigit(line.at(i + 12)) ? i + 13 : i + 12;
    if (line.at(colon) != ':' || !digitsAt(colon + 1, 2) || line.at(colon + 3) != ':' || !digitsAt(colon + 4, 2) ||
        line.at(colon + 6) != ' ') {
        return false;
    }
    // With a one-digit hour the colon is at i + 12 and group 2 spans seven characters; with two
    // digits it is at i + 13 and spans eight. The zone word after the space must be non-empty.
    const std::size_t wordStart = colon + 7;
    const std::size_t wordEnd = line.run(wordStart, isWord);
    if (wordEnd == wordStart) return false;
    m.set(0, line.slice(i, wordEnd));
    m.set(1, line.slice(i, i + 10));
    m.set(2, line.slice(i + 11, colon + 6));
    m.set(3, line.slice(wordStart, wordEnd));
    return true;
}

bool timestamp(const Line& line, RegexMatch& m, std::size_t from) {
    // Each '/' is tried as the first date separator, four characters after a candidate start, and
    // that start must not lie before `from`. Slashes are visited left to right, so the leftmost
    // timestamp wins.
    for (std::size_t i = line.find('/', from); i != npos; i = line.find('/', i + 1)) {
        if (i >= from + 4 && timestampAt(line, i - 4, m)) return true;
    }
    return false;
}

// ^Seat (\d+): (.+?) \(\$?([\d.]+) in chips\)<tail>
bool seatInfo(const Line& line, bool sittingOut, RegexMatch& m) {
    if (!line.literal(0, "Seat ")) return false;
    const std::size_t seatEnd = digits(line, 5, m, 1);
    if (seatEnd == npos || !line.literal(seatEnd, ": ")) return false;
    static constexpr std::string_view chips = " in chips)";
    static constexpr std::string_view away = " is sitting out";
    // The name is lazy up to a " (" whose remainder is an amount followed by " in chips)". The
    // plain form then allows only white space; the sitting-out form needs " is sitting out" and
    // allows anything after it.
    return finish(line, lazyName(line, seatEnd + 2, " (", m, 2, [&](std::size_t at) {
                      const std::size_t end = amount(line, at + 2, m, 3);
                      if (end == npos || !line.literal(end, chips)) return npos;
                      if (sittingOut) return line.literal(end + chips.size(), away) ? end + chips.size() + away.size() : npos;
                      return line.blankFrom(end + chips.size()) ? line.size() : npos;
                  }),
                  m);
}

bool holeCards(const Line& line, RegexMatch& m) {
    static constexpr std::string_view prefix = "Dealt to ";
    if (!line.literal(0, prefix)) return false;
    // "Dealt to Hero [Ah Kd]" gives group 1 Hero and the two cards in groups 2 and 3. The match
    // ends after ']', whatever follows.
    return finish(line, lazyName(line, prefix.size(), " [", m, 1, [&](std::size_t at) {
                      const std::size_t c = at + 2;
                      if (!line.card(c) || line.at(c + 2) != ' ' || !line.card(c + 3) || line.at(c + 5) != ']') return npos;
                      m.set(2, line.slice(c, c + 2));
                      m.set(3, line.slice(c + 3, c + 5));
                      return c + 6;
                  }),
                  m);
}

bool marker(const Line& line, std::string_view text, RegexMatch& m) {
    // Group 0 is just the marker text; the rest of the line is not checked.
    return line.literal(0, text) && finish(line, text.size(), m);
}

bool streetFlop(const Line& line, RegexMatch& m) {
    static constexpr std::string_view prefix = "*** FLOP *** [";
    if (!line.literal(0, prefix)) return false;
    // c is the first card's offset: cards sit at c, c + 3 and c + 6, separated by single spaces,
    // with ']' at c + 8.
    const std::size_t c = prefix.size();
    if (!line.card(c) || line.at(c + 2) != ' ' || !line.card(c + 3) || line.at(c + 5) != ' ' || !line.card(c + 6) ||
        line.at(c + 8) != ']') {
        return false;
    }
    m.set(1, line.slice(c, c + 2));
    m.set(2, line.slice(c + 3, c + 5));
    m.set(3, line.slice(c + 6, c + 8));
    return finish(line, c + 9, m);
}

// ^\*\*\* TURN \*\*\* \[.+?\] \[([2-9TJQKA][hdcs])\] and the same for the river.
bool laterStreet(const Line& line, std::string_view prefix, RegexMatch& m) {
    if (!line.literal(0, prefix)) return false;
    // The earlier board between the first brackets is skipped through lazyName with a throwaway
    // match, since only the new card is captured. "*** TURN *** [Ah Kd 2c] [7s]" gives group 1
    // "7s".
    RegexMatch unused;
    return finish(line, lazyName(line, prefix.size(), "] [", unused, 0, [&](std::size_t at) {
                      if (!line.card(at + 3) || line.at(at + 5) != ']') return npos;
                      m.set(1, line.slice(at + 3, at + 5));
                      return at + 6;
                  }),
                  m);
}

// ^(.+?): shows \[(card) (card)\] \((.+?)\)\s*$
bool shows(const Line& line, RegexMatch& m) {
    static constexpr std::string_view verb = ": shows [";
    return finish(line, lazyName(line, 0, verb, m, 1, [&](std::size_t at) {
                      const std::size_t c = at + verb.size();
                      if (!line.card(c) || line.at(c + 2) != ' ' || !line.card(c + 3) || !line.literal(c + 5, "] (")) {
                          return npos;
                      }
                      // The lazy description ends at a ")" followed only by white space: the
                      // last character that is not white space.
                      const std::size_t start = c + 8;
                      std::size_t last = line.size();
                      while (last > start && isSpace(line.at(last - 1))) --last;
                      // The description needs at least one character and no line feed before its
                      // closing ')'. "Bob: shows [Ah Kd] (a pair of Aces)" gives group 4 "a pair
                      // of Aces".
                      if (last <= start + 1 || line.at(last - 1) != ')' || line.dotLimit(start) < last - 1) return npos;
                      m.set(2, line.slice(c, c + 2));
                      m.set(3, line.slice(c + 3, c + 5));
                      m.set(4, line.slice(start, last - 1));
                      return line.size();
                  }),
                  m);
}

// ^(.+?) collected \$?([\d.]+) from (?:(main|side) )?pot
bool collected(const Line& line, RegexMatch& m) {
    static constexpr std::string_view verb = " collected ";
    return finish(line, lazyName(line, 0, verb, m, 1, [&](std::size_t at) {
                      const std::size_t end = amount(line, at + verb.size(), m, 2);
                      if (end == npos || !line.literal(end, " from ")) return npos;
                      const std::size_t pot = end + 6;
                      // Group 3 is "main" or "side" when present and is absent for a plain "pot";
                      // any text may follow. "Bob collected $3 from side pot" gives Bob, 3 and
                      // side.
                      if (line.literal(pot, "main pot") || line.literal(pot, "side pot")) {
                          m.set(3, line.slice(pot, pot + 4));
                          return pot + 8;
                      }
                      return line.literal(pot, "pot") ? pot + 3 : npos;
                  }),
                  m);
}

bool uncalledBet(const Line& line, RegexMatch& m) {
    static constexpr std::string_view prefix = "Uncalled bet (";
    static constexpr std::string_view returned = ") returned to ";
    if (!line.literal(0, prefix)) return false;
    const std::size_t end = amount(line, prefix.size(), m, 1);
    if (end == npos || !line.literal(end, returned)) return false;
    const std::size_t name = end + returned.size();
    // The name is a greedy `.+` to the end of the first line. "Uncalled bet ($1) returned to Bob"
    // gives 1 and Bob, and an empty name fails.
    const std::size_t nameEnd = line.dotLimit(name);
    if (nameEnd == name) return false;
    m.set(2, line.slice(name, nameEnd));
    return finish(line, nameEnd, m);
}

bool totalPot(const Line& line, RegexMatch& m) {
    static constexpr std::string_view prefix = "Total pot ";
    if (!line.literal(0, prefix)) return false;
    const std::size_t potEnd = amount(line, prefix.size(), m, 1);
    if (potEnd == npos) return false;
    // The optional (?:.+?Rake \$?([\d.]+)): at least one character, then the first
    // "Rake " followed by an amount.
    const std::size_t limit = line.dotLimit(potEnd);
    for (std::size_t at = line.find("Rake ", potEnd + 1); at != npos && at <= limit; at = line.find("Rake ", at + 1)) {
        const std::size_t end = amount(line, at + 5, m, 2);
        if (end != npos) return finish(line, end, m);
    }
    return finish(line, potEnd, m);
}

// ^Seat (\d+): (.+?) (?:\([^)]+\) )?<rest>, where rest(at) reads from `at` and returns
// the match's end or npos. The optional position marker is tried first.
template <typename Rest>
bool summarySeat(const Line& line, RegexMatch& m, Rest rest) {
    if (!line.literal(0, "Seat ")) return false;
    const std::size_t seatEnd = digits(line, 5, m, 1);
    if (seatEnd == npos || !line.literal(seatEnd, ": ")) return false;
    return finish(line, lazyName(line, seatEnd + 2, " ", m, 2, [&](std::size_t at) {
                      // At each space after the name, a non-empty "(...)" followed by a space is
                      // tried first. If the remainder fails after it, the remainder is tried right
                      // after the space. "Seat 2: Bob (button) collected ($4)" gives name Bob and
                      // amount 4.
                      if (line.at(at + 1) == '(') {
                          const std::size_t close = line.find(')', at + 2);
                          if (close != npos && close > at + 2 && line.at(close + 1) == ' ') {
                              const std::size_t end = rest(close + 2);
                              if (end != npos) return end;
                          }
                      }
                      return rest(at + 1);
                  }),
                  m);
}

// showed \[([^\]]+)\]<then>: the end of `then`, or npos.
std::size_t showedCards(const Line& line, std::size_t at, std::string_view then, RegexMatch& m) {
    if (!line.literal(at, "showed [")) return npos;
    const std::size_t start = at + 8;
    const std::size_t close = line.find(']', start);
    // The cards are everything up to the first ']', which must not be empty; `then` is matched
    // starting at that ']'.
    if (close == npos || close == start || !line.literal(close, then)) return npos;
    m.set(3, line.slice(start, close));
    return close + then.size();
}

bool summaryShowedWon(const Line& line, RegexMatch& m) {
    return summarySeat(line, m, [&](std::size_t at) {
        const std::size_t won = showedCards(line, at, "] and won (", m);
        if (won == npos) return npos;
        const std::size_t end = amount(line, won, m, 4);
        return end != npos && line.at(end) == ')' ? end + 1 : npos;
    });
}

bool summaryShowedLost(const Line& line, RegexMatch& m) {
    // The match ends right after "and lost", and any text after it is allowed.
    return summarySeat(line, m, [&](std::size_t at) { return showedCards(line, at, "] and lost", m); });
}

bool summaryCollected(const Line& line, RegexMatch& m) {
    return summarySeat(line, m, [&](std::size_t at) {
        if (!line.literal(at, "collected (")) return npos;
        const std::size_t end = amount(line, at + 11, m, 3);
        return end != npos && line.at(end) == ')' ? end + 1 : npos;
    });
}

bool summaryMucked(const Line& line, RegexMatch& m) {
    if (!line.literal(0, "Seat ")) return false;
    const std::size_t seatEnd = digits(line, 5, m, 1);
    if (seatEnd == npos || !line.literal(seatEnd, ": ")) return false;
    // No position marker is split off here, so a marker before " mucked [" stays in group 2.
    return finish(line, lazyName(line, seatEnd + 2, " mucked [", m, 2, [&](std::size_t at) {
                      const std::size_t start = at + 9;
                      const std::size_t close = line.find(']', start);
                      if (close == npos || close == start) return npos;
                      m.set(3, line.slice(start, close));
                      return close + 1;
                  }),
                  m);
}

bool cashedOutMarker(const Line& line, RegexMatch& m, std::size_t from) {
    static constexpr std::string_view marker = "(cashed out)";
    // Tries the marker as the last twelve characters, then as the last thirteen with a final '.'.
    // The size tests keep the subtraction from wrapping and keep the start at or after `from`.
    for (std::size_t tail : {marker.size(), marker.size() + 1}) {
        if (line.size() < tail || line.size() - tail < from) continue;
        const std::size_t at = line.size() - tail;
        if (line.literal(at, marker) && (tail == marker.size() || line.at(line.size() - 1) == '.')) {
            m.set(0, line.slice(at, line.size()));
            return true;
        }
    }
    return false;
}

bool cashedOut(const Line& line, RegexMatch& m) {
    // An empty tail without toEnd ends the match after the amount, whatever follows.
    return nameVerbAmount(line, " cashed out the hand for ", "", false, m);
}

// ([2-9TJQKA])([hdcs]) without regard to case, searched from `from`.
bool summaryCard(const Line& line, RegexMatch& m, std::size_t from) {
    const auto rank = [](char c) { return isRank(c) || c == 't' || c == 'j' || c == 'q' || c == 'k' || c == 'a'; };
    const auto suit = [](char c) { return isSuit(c) || c == 'H' || c == 'D' || c == 'C' || c == 'S'; };
    // Returns the first rank-suit pair at or after `from`, in either case, with the rank in group
    // 1 and the suit in group 2.
    for (std::size_t i = from; i + 1 < line.size(); ++i) {
        if (rank(line.at(i)) && suit(line.at(i + 1))) {
            m.set(0, line.slice(i, i + 2));
            m.set(1, line.slice(i, i + 1));
            m.set(2, line.slice(i + 1, i + 2));
            return true;
        }
    }
    return false;
}

}  // namespace

bool matchLine(LinePattern pattern, std::string_view text, RegexMatch& m, std::size_t from, bool singleLine) {
    const Line line(text, singleLine);
    // Cleared first, so groups from an earlier call never remain in m.
    m.reset();
    switch (pattern) {
        // These three search the line from `from`; the rest are anchored at the start.
        case LinePattern::timestamp: return timestamp(line, m, from);
        case LinePattern::cashedOutMarker: return cashedOutMarker(line, m, from);
        case LinePattern::summaryCard: return summaryCard(line, m, from);
        default: break;
    }
    if (from > 0) return false;  // "^" only matches at the start of the line
    switch (pattern) {
        case LinePattern::handHeader: return handHeader(line, m);
        case LinePattern::tableInfo: return tableInfo(line, m);
        case LinePattern::seatInfo: return seatInfo(line, false, m);
        case LinePattern::seatInfoSittingOut: return seatInfo(line, true, m);
        case LinePattern::holeCards: return holeCards(line, m);
        case LinePattern::streetHoleCards: return marker(line, "*** HOLE CARDS ***", m);
        case LinePattern::streetFlop: return streetFlop(line, m);
        case LinePattern::streetTurn: return laterStreet(line, "*** TURN *** [", m);
        case LinePattern::streetRiver: return laterStreet(line, "*** RIVER *** [", m);
        case LinePattern::streetShowdown: return marker(line, "*** SHOW DOWN ***", m);
        case LinePattern::streetSummary: return marker(line, "*** SUMMARY ***", m);
        case LinePattern::postsSmallBlind: return nameVerbAmount(line, ": posts small blind ", "", false, m);
        case LinePattern::postsBigBlind: return nameVerbAmount(line, ": posts big blind ", "", false, m);
        case LinePattern::folds: return nameThenFinal(line, ": folds", m);
        case LinePattern::checks: return nameThenFinal(line, ": checks", m);
        case LinePattern::calls: return nameVerbAmount(line, ": calls ", "", true, m);
        case LinePattern::callsAllIn: return nameVerbAmount(line, ": calls ", " and is all-in", false, m);
        case LinePattern::bets: return nameVerbAmount(line, ": bets ", "", true, m);
        case LinePattern::betsAllIn: return nameVerbAmount(line, ": bets ", " and is all-in", false, m);
        case LinePattern::raises: return raises(line, false, m);
        case LinePattern::raisesAllIn: return raises(line, true, m);
        case LinePattern::shows: return shows(line, m);
        case LinePattern::mucks: return nameThenFinal(line, ": mucks hand", m);
        case LinePattern::doesntShow: return nameThenFinal(line, ": doesn't show hand", m);
        case LinePattern::collected: return collected(line, m);
        case LinePattern::uncalledBet: return uncalledBet(line, m);
        case LinePattern::totalPot: return totalPot(line, m);
        case LinePattern::summaryShowedWon: return summaryShowedWon(line, m);
        case LinePattern::summaryShowedLost: return summaryShowedLost(line, m);
        case LinePattern::summaryMucked: return summaryMucked(line, m);
        case LinePattern::summaryCollected: return summaryCollected(line, m);
        case LinePattern::cashedOut: return cashedOut(line, m);
        // Any other value never matches.
        default: return false;
    }
}

}  // namespace feltmark
