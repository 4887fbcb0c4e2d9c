// Generated corpora against the parser, and the generator's own invariants that make
// its expected results trustworthy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/hhgen/corpus_writer.h"
#include "cli/hhgen/game_clock.h"
#include "cli/hhgen/hand_evaluator.h"
#include "cli/hhgen/options.h"
#include "cli/hhgen/pot_distribution.h"
#include "cli/hhgen/table.h"
#include "core/parser/pokerstars_parser.h"
#include "core/util/log.h"

namespace feltmark::hhgen {
namespace {

namespace fs = std::filesystem;

// A fresh, uniquely named folder under the system temp directory, removed with all its contents
// when the object is destroyed.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "feltmark-corpus-XXXXXX").string();
        // mkdtemp overwrites the trailing XXXXXX in place, so the string's own buffer is passed
        // and then holds the created path.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Binary mode keeps CRLF line ends and a byte order mark as written, so the parser sees the file's
// exact bytes.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One row of expected.tsv: the hand's id and the hero's net result in whole cents.
struct ExpectedHand {
    std::string handId;
    long long heroNetCents;
};

// expected.tsv as file name -> hands in order, plus the file names in order.
std::vector<std::pair<std::string, std::vector<ExpectedHand>>> readExpected(const fs::path& dir) {
    std::ifstream in(dir / "expected.tsv");
    std::string line;
    // The first line must be the header; a mismatch is reported, but reading goes on.
    std::getline(in, line);
    EXPECT_EQ(line, "file\thand_id\thero_net_cents");
    std::vector<std::pair<std::string, std::vector<ExpectedHand>>> files;
    while (std::getline(in, line)) {
        const auto tab1 = line.find('\t');
        const auto tab2 = line.find('\t', tab1 + 1);
        const std::string file = line.substr(0, tab1);
        // Rows of one file are contiguous, so a new group starts whenever the name changes; a name
        // that reappeared later would form a second group.
        if (files.empty() || files.back().first != file) files.emplace_back(file, std::vector<ExpectedHand>{});
        // The id lies between the two tabs and the cents after the second; stoll throws if that
        // field is not a number.
        files.back().second.push_back({line.substr(tab1 + 1, tab2 - tab1 - 1), std::stoll(line.substr(tab2 + 1))});
    }
    return files;
}

// Keeps the console log lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        // The sink captures this, so the destructor clears the sink before lines_ goes away.
        setLogSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    ~LogCapture() { setLogSink({}); }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// Writes 20000 hands in 40 files with a fixed seed and checks the run covered the hard cases. It
// then parses every file and compares each hand's id and hero result with expected.tsv.
TEST(Corpus, everyHandParsesToTheSimulatedHeroResult) {
    TempDir dir;
    CorpusOptions options;
    options.hands = 20000;
    options.files = 40;
    options.seed = 20240115;
    // The hero's name has spaces, a dot and a non-ASCII letter; the parser below is built with the
    // same name.
    options.hero = "Zoë M. Hero";
    options.out = dir.path();
    const CorpusStats stats = writeCorpus(options);

    // The corpus must hold the situations the parser has to get right.
    EXPECT_EQ(stats.hands, 20000u);
    // Lower bounds, not exact counts: they hold for this seed and make sure each rare case is
    // present in the corpus.
    EXPECT_GT(stats.heroDealt, 10000u);
    EXPECT_GT(stats.heroSittingOut, 0u);
    EXPECT_GT(stats.showdowns, 500u);
    EXPECT_GT(stats.sidePots, 20u);
    EXPECT_GT(stats.splitPots, 10u);
    EXPECT_GT(stats.cashOuts, 5u);
    EXPECT_GT(stats.heroCashOuts, 0u);
    EXPECT_GT(stats.allIns, 200u);
    EXPECT_GT(stats.uncalledBets, 5000u);
    EXPECT_GT(stats.mucks, 50u);
    EXPECT_GT(stats.joins, 20u);
    EXPECT_GT(stats.leaves, 20u);
    EXPECT_GT(stats.noCurrencyWordFiles, 0u);
    EXPECT_GT(stats.crlfFiles, 0u);
    EXPECT_GT(stats.byteOrderMarkFiles, 0u);
    EXPECT_GT(stats.filesOverMidnight, 0u);
    // Hands dealt to two players and to nine both occur.
    EXPECT_GT(stats.handsByPlayersDealt[2], 0u);
    EXPECT_GT(stats.handsByPlayersDealt[9], 0u);

    // Capture begins only after writing, so only lines logged while parsing are checked at the
    // end.
    LogCapture log;
    const PokerStarsParser parser(options.hero);
    const auto expected = readExpected(dir.path());
    ASSERT_EQ(expected.size(), 40u);
    std::size_t compared = 0;
    for (const auto& [file, hands] : expected) {
        const std::vector<HandPtr> parsed = parser.parseFile(readFile(dir.path() / file));
        ASSERT_EQ(parsed.size(), hands.size()) << file;
        for (std::size_t i = 0; i < hands.size(); ++i) {
            const ParsedHand& hand = *parsed[i];
            ASSERT_EQ(hand.metadata().handId, hands[i].handId) << file;
            // heroProfit is in dollars. Rounding dollars × 100 to the nearest cent absorbs
            // floating-point error: 0.29 × 100 is 28.999… in a double and rounds to 29.
            EXPECT_EQ(std::llround(hand.heroProfit() * 100), hands[i].heroNetCents)
                << file << " hand " << hands[i].handId;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 20000u);
    // A line with this text fails the test even when every count and result matched.
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("Error parsing hand"), std::string::npos) << line;
}

// Writes a small corpus for the seed and returns every file in the folder, name to contents,
// before the folder is removed.
std::map<std::string, std::string> corpusFiles(std::uint64_t seed) {
    TempDir dir;
    CorpusOptions options;
    options.hands = 3000;
    options.files = 5;
    options.seed = seed;
    options.out = dir.path();
    writeCorpus(options);
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        files[entry.path().filename().string()] = readFile(entry.path());
    }
    return files;
}

TEST(Corpus, sameSeedGivesTheSameBytesAndAnotherSeedDiffers) {
    const auto first = corpusFiles(11);
    // Five hand files plus expected.tsv.
    EXPECT_EQ(first.size(), 6u);
    // A second run with the same seed must match byte for byte.
    EXPECT_EQ(first, corpusFiles(11));
    const auto other = corpusFiles(12);
    // The expected results, not only the written text, must change with the seed.
    EXPECT_NE(first.at("expected.tsv"), other.at("expected.tsv"));
    EXPECT_NE(first, other);
}

// Every chip a hand takes in goes back out: to the players, to the rake, or to the
// house's side of a cash-out.
TEST(Simulation, chipsAreConservedInEveryHand) {
    // Fixed seeds make every run of this test play the same hands.
    Random names(5);
    const PlayerNames pool("Hero", 200, names);
    const Stakes stakes[] = {{1, 2, 25, 50}, {25, 50, 100, 250}, {100, 200, 150, 300}};
    long long cashOuts = 0;
    long long sidePots = 0;
    for (int maxSeats : {6, 9}) {
        for (const Stakes& stake : stakes) {
            TableSetup setup;
            setup.name = "Test";
            setup.maxSeats = maxSeats;
            setup.stakes = stake;
            setup.heroSeat = 2;
            setup.targetPlayers = maxSeats;
            // A distinct seed per seat count and stake, so each of the six tables plays its own
            // hands.
            Random random(static_cast<std::uint64_t>(maxSeats * 1000 + stake.bigBlind));
            Table table(setup, pool, random);
            HandRecord record;
            // 4000 hands per table, 24000 in all.
            for (int hand = 0; hand < 4000; ++hand) {
                table.playHand(record);
                Cents nets = 0;
                for (const SeatRecord& seat : record.seats) {
                    nets += seat.net;
                    // No seat may lose more than it had at the start of the hand, and a seat
                    // sitting out neither wins nor loses.
                    ASSERT_GE(seat.chips + seat.net, 0);
                    if (seat.sittingOut) {
                        ASSERT_EQ(seat.net, 0);
                    }
                }
                // Player nets, rake and the house's cash-out share sum to zero. For example, nets
                // of +95 and -100 balance with 5 of rake.
                ASSERT_EQ(nets + record.rake + record.houseTake, 0) << "hand " << hand;
                Cents pots = 0;
                for (Cents pot : record.pots) pots += pot;
                // The pots hold the total pot after the rake has been taken out of them.
                ASSERT_EQ(pots + record.rake, record.totalPot) << "hand " << hand;
                // No rake is taken on a hand that ends before the flop.
                if (record.boardCount < 3) {
                    ASSERT_EQ(record.rake, 0);
                }
                // Counted so the test fails if the sample never produced a cash-out or a side pot.
                cashOuts += record.houseTake != 0;
                sidePots += record.pots.size() > 1;
            }
        }
    }
    EXPECT_GT(cashOuts, 0);
    EXPECT_GT(sidePots, 0);
}

// Parses space-separated notation such as "As 2d" into cards.
std::vector<Card> cards(const std::string& text) {
    std::vector<Card> result;
    std::istringstream in(text);
    std::string notation;
    while (in >> notation) result.push_back(cardFromNotation(notation));
    return result;
}

HandValue valueOf(const std::string& text) { return evaluate(cards(text)); }

TEST(HandEvaluator, describesTheBestFiveOfSeven) {
    const std::pair<const char*, const char*> cases[] = {
        {"As 2d 3c 4h 5s 9d Kc", "a straight, Ace to Five"},
        {"As 2d 3c 4h 5s 6d Kc", "a straight, Deuce to Six"},
        {"Ts Jd Qc Kh As 2d 2c", "a straight, Ten to Ace"},
        {"2h 7h 9h Jh 3h 4s 5d", "a flush, Jack high"},
        {"Ah 2h 3h 4h 5h Kd Kc", "a straight flush, Ace to Five"},
        {"Th Jh Qh Kh Ah 9h 8h", "a Royal Flush"},
        {"Kd Kc Ks 7h 7d 7c 2s", "a full house, Kings full of Sevens"},
        {"Kd Kc 7s 7h 4d 4c As", "two pair, Kings and Sevens"},
        {"9d 9c 9s 9h Ad Kc Qs", "four of a kind, Nines"},
        {"2d 2c 2s Ah Td 8c 5s", "three of a kind, Deuces"},
        {"Ad Ac 8s 6h 4d 3c 2s", "a pair of Aces"},
        {"Ad Jc 8s 6h 4d 3c 9s", "high card Ace"},
    };
    // The evaluator picks the best five of seven cards. A wheel reads Ace to Five, and a pair on
    // the board is ignored when a straight is better.
    for (const auto& [hand, description] : cases) EXPECT_EQ(describe(valueOf(hand)), description) << hand;
}

TEST(HandEvaluator, ordersHandsAndSplitsTies) {
    const std::string board = " 2c 5d 9h Jc Kd";
    // Each pair of hole cards beats the next one on this board.
    const char* ranked[] = {"Qh Th", "9c 9d", "Ks 9s", "Kc Qs", "Kh Ts", "Ah 3s", "Qc 3h"};
    for (std::size_t i = 0; i + 1 < std::size(ranked); ++i) {
        EXPECT_GT(valueOf(ranked[i] + board), valueOf(ranked[i + 1] + board)) << ranked[i] << " vs " << ranked[i + 1];
    }
    // A flush beats a straight; the board's straight splits when nobody improves.
    EXPECT_GT(valueOf("Ah 3h 4h 5c 6h 7h Kd"), valueOf("8s 3h 4h 5c 6h 7h Kd"));
    // Both players play the board's straight, Nine to King, so the values are equal.
    EXPECT_EQ(valueOf("2s 2d 9c Tc Jh Qd Ks"), valueOf("3s 4d 9c Tc Jh Qd Ks"));
    // The fifth card is a kicker; a sixth is not.
    EXPECT_GT(valueOf("Ah Kc Ad 9s 7c 5d 2h"), valueOf("Ah Qc Ad 9s 7c 5d 2h"));
    EXPECT_EQ(valueOf("Ah Kc Ad Qs Jc 5d 2h"), valueOf("Ah Kc Ad Qs Jc 4d 3h"));
}

// The all-in amounts set the levels. The first pot takes 30 from each of the four, 120, open to A,
// B and C. The second takes the rest, 70 + 70 + 30 from D, 170, open to B and C. D's chips count,
// but D can win neither pot.
TEST(PotDistribution, buildsSidePotsFromAllInLevels) {
    // A all-in for 30, B and C in for 100, D folded after putting in 60.
    const Stake stakes[] = {{30, true}, {100, true}, {100, true}, {60, false}};
    std::vector<Pot> pots;
    buildPots(stakes, pots);
    ASSERT_EQ(pots.size(), 2u);
    EXPECT_EQ(pots[0].amount, 120);
    EXPECT_EQ(pots[0].eligible, 0b0111u);
    EXPECT_EQ(pots[1].amount, 170);
    EXPECT_EQ(pots[1].eligible, 0b0110u);
}

TEST(PotDistribution, oddCentsGoToTheFirstWinnersLeftOfTheButton) {
    // Three tied players share 101 cents at 33 each, and the two odd cents go one each to players
    // 1 and 2. Player 0 holds the worse hand and gets nothing.
    const HandValue tie = valueOf("As Ks Qd Jc 9h 3d 2c");
    const HandValue worse = valueOf("Ad Kd Qc Jh 8h 3c 2d");
    const std::vector<HandValue> values = {worse, tie, tie, tie};
    std::vector<std::pair<int, Cents>> paid;
    splitPot(Pot{101, 0b1111u}, values, [&](int player, Cents share) { paid.emplace_back(player, share); });
    EXPECT_EQ(paid, (std::vector<std::pair<int, Cents>>{{1, 34}, {2, 34}, {3, 33}}));
}

TEST(PotDistribution, rakeIsCappedAndShared) {
    const Stakes stakes{5, 10, 50, 100};
    // The flag turns rake on. The cap is lower with two players than with six: 10000 cents gives
    // 100 with six but 50 with two.
    EXPECT_EQ(rakeFor(1000, false, 6, stakes), 0);
    EXPECT_EQ(rakeFor(1000, true, 6, stakes), 50);
    EXPECT_EQ(rakeFor(10000, true, 6, stakes), 100);
    EXPECT_EQ(rakeFor(10000, true, 2, stakes), 50);
    std::vector<Pot> pots = {{40, 0}, {960, 0}};
    // Taking 50 from two pots removes it from them together and leaves the small pot at least 37
    // of its 40.
    takeRake(pots, 50);
    EXPECT_EQ(pots[0].amount + pots[1].amount, 950);
    EXPECT_GE(pots[0].amount, 37);
}

// The header's two clocks: Central European time with summer time, and US Eastern
// time, whose summer time starts earlier and ends later.
TEST(GameClock, writesBothTimeZonesOfTheHeader) {
    // Each case pairs a local time with the header text. Hours have no leading zero, and the ET
    // date can fall a day earlier. In the weeks when only one zone has changed, the gap is five
    // hours instead of six: 12:00 CET on 20 March is 7:00 ET.
    const std::pair<LocalSeconds, const char*> cases[] = {
        {localSeconds(2024, 1, 15, 21, 4, 33), "2024/01/15 21:04:33 CET [2024/01/15 15:04:33 ET]"},
        {localSeconds(2024, 1, 16, 3, 0, 5), "2024/01/16 3:00:05 CET [2024/01/15 21:00:05 ET]"},
        {localSeconds(2024, 3, 20, 12, 0, 0), "2024/03/20 12:00:00 CET [2024/03/20 7:00:00 ET]"},
        {localSeconds(2024, 3, 31, 3, 0, 0), "2024/03/31 3:00:00 CEST [2024/03/30 21:00:00 ET]"},
        {localSeconds(2024, 7, 1, 0, 30, 0), "2024/07/01 0:30:00 CEST [2024/06/30 18:30:00 ET]"},
        {localSeconds(2024, 10, 30, 9, 0, 0), "2024/10/30 9:00:00 CET [2024/10/30 4:00:00 ET]"},
        {localSeconds(2024, 11, 4, 9, 0, 0), "2024/11/04 9:00:00 CET [2024/11/04 3:00:00 ET]"},
    };
    for (const auto& [local, expected] : cases) {
        std::string text;
        appendHeaderTime(text, local);
        EXPECT_EQ(text, expected);
    }
    // 2:30 on 31 March does not exist in Central European time and moves an hour on, to 3:30,
    // while 1:59:59 is kept.
    EXPECT_EQ(skipMissingHour(localSeconds(2024, 3, 31, 2, 30, 0)), localSeconds(2024, 3, 31, 3, 30, 0));
    EXPECT_EQ(skipMissingHour(localSeconds(2024, 3, 31, 1, 59, 59)), localSeconds(2024, 3, 31, 1, 59, 59));
    std::string date;
    // File dates are the local date as eight digits, even in the last second of a leap day.
    appendFileDate(date, localSeconds(2024, 2, 29, 23, 59, 59));
    EXPECT_EQ(date, "20240229");
}

TEST(Options, readsTheCommandLine) {
    const std::vector<std::string_view> args = {"--hands", "2600", "--seed", "9", "--hero", "Ana B.", "--out", "x"};
    const std::optional<CorpusOptions> options = parseArguments(args);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->hands, 2600u);
    // Without --files, 2600 hands go into five files.
    EXPECT_EQ(options->files, 5u);
    EXPECT_EQ(options->seed, 9u);
    EXPECT_EQ(options->hero, "Ana B.");
    EXPECT_EQ(options->out, fs::path("x"));
    // Without --files, 10 hands go into one file.
    EXPECT_EQ(parseArguments(std::vector<std::string_view>{"--hands", "10", "--out", "x"})->files, 1u);
    // --help gives no options and throws nothing, unlike the bad command lines below.
    EXPECT_FALSE(parseArguments(std::vector<std::string_view>{"--help"}));
}

TEST(Options, rejectsBadCommandLines) {
    // Rejected: missing --hands or --out, a count that is not a positive number, more files than
    // hands or zero files, an option without its value, an unknown option, and hero names with a
    // colon and parentheses or a leading space.
    const std::vector<std::vector<std::string_view>> bad = {
        {},
        {"--out", "x"},
        {"--hands", "10"},
        {"--hands", "ten", "--out", "x"},
        {"--hands", "0", "--out", "x"},
        {"--hands", "-5", "--out", "x"},
        {"--hands", "10", "--files", "11", "--out", "x"},
        {"--hands", "10", "--files", "0", "--out", "x"},
        {"--hands", "10", "--out"},
        {"--hands", "10", "--out", "x", "--colour", "red"},
        {"--hands", "10", "--out", "x", "--hero", "Bob: the (builder)"},
        {"--hands", "10", "--out", "x", "--hero", " Bob"},
    };
    // Each must throw UsageError; PrintToString shows which arguments failed.
    for (const auto& args : bad) EXPECT_THROW(parseArguments(args), UsageError) << ::testing::PrintToString(args);
}

}  // namespace
}  // namespace feltmark::hhgen
