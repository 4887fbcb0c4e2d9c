// Chart and replayer speed on a parsed corpus: one candle recompute against building the
// hand index once, and a full replay of a long hand (one thread, CPU time).
#include "bench/bench_util.h"
#include "core/charts/chart_recompute.h"
#include "core/charts/chart_window.h"
#include "core/parser/pokerstars_parser.h"
#include "core/replayer/replayer_operations.h"
#include "core/util/files.h"

#include <iostream>
#include <thread>

namespace {

using feltmark::HandPtr;

// Parses every file of the folder into one session per file, on two worker threads as
// the application does.
std::vector<std::vector<HandPtr>> parseSessions(const std::filesystem::path& folder) {
    // The listing fixes each file's index, so each session lands at the same position as its file
    // whichever thread parses it.
    const std::vector<std::filesystem::path> files = feltmark::listHandHistoryFiles(folder);
    std::vector<std::vector<HandPtr>> sessions(files.size());
    // The worker starting at `first` takes files first, first+2, first+4 and so on. With starts 0
    // and 1 the two threads split the even and odd indices, and each writes only its own slots of
    // `sessions`, so no lock is needed. Each worker builds its own parser.
    const auto work = [&](std::size_t first) {
        const feltmark::PokerStarsParser parser("Hero");
        for (std::size_t i = first; i < files.size(); i += 2) sessions[i] = parser.parseFile(feltmark::readTextFile(files[i]));
    };
    std::thread other(work, 1);
    work(0);
    // The join must come before the return, because the worker holds `files` and `sessions` by
    // reference.
    other.join();
    return sessions;
}

// A nine-handed hand of exactly 60 actions: a raised and re-raised pot, a raised flop,
// a raised turn and a four-way all-in on the river.
constexpr std::string_view kLongHand = R"(PokerStars Hand #250000000001:  Hold'em No Limit ($0.50/$1 USD) - 2024/02/10 20:00:00 CET [2024/02/10 14:00:00 ET]
Table 'Vega' 9-max Seat #9 is the button
Seat 1: Sam ($500 in chips)
Seat 2: Bea ($500 in chips)
Seat 3: Cy ($500 in chips)
Seat 4: Di ($500 in chips)
Seat 5: Ed ($500 in chips)
Seat 6: Flo ($500 in chips)
Seat 7: Gus ($500 in chips)
Seat 8: Hal ($500 in chips)
Seat 9: Hero ($500 in chips)
Sam: posts small blind $0.50
Bea: posts big blind $1
*** HOLE CARDS ***
Dealt to Hero [Ah Kd]
Cy: raises $2 to $3
Di: calls $3
Ed: calls $3
Flo: calls $3
Gus: calls $3
Hal: calls $3
Hero: raises $9 to $12
Sam: calls $11.50
Bea: calls $11
Cy: calls $9
Di: calls $9
Ed: calls $9
Flo: calls $9
Gus: calls $9
Hal: calls $9
*** FLOP *** [2c 7d Qs]
Sam: checks
Bea: checks
Cy: bets $20
Di: calls $20
Ed: calls $20
Flo: raises $40 to $60
Gus: calls $60
Hal: calls $60
Hero: calls $60
Sam: calls $60
Bea: calls $60
Cy: calls $40
Di: calls $40
Ed: calls $40
*** TURN *** [2c 7d Qs] [5h]
Sam: checks
Bea: checks
Cy: checks
Di: checks
Ed: checks
Flo: bets $100
Gus: folds
Hal: calls $100
Hero: raises $200 to $300
Sam: folds
Bea: folds
Cy: folds
Di: folds
Ed: calls $300
Flo: calls $200
Hal: calls $200
*** RIVER *** [2c 7d Qs 5h] [9s]
Ed: checks
Flo: checks
Hal: checks
Hero: bets $128 and is all-in
Ed: calls $128 and is all-in
Flo: calls $128 and is all-in
Hal: calls $128 and is all-in
*** SHOW DOWN ***
Ed: shows [Qd Qc] (three of a kind, Queens)
Flo: shows [7h 7c] (three of a kind, Sevens)
Hal: shows [Ks Kc] (a pair of Kings)
Hero: shows [Ah Kd] (high card Ace)
Ed collected $10 from side pot
Ed collected $1981 from main pot
*** SUMMARY ***
Total pot $1994 | Side pot $10. | Main pot $1981. | Rake $3
Board [2c 7d Qs 5h 9s]
Seat 5: Ed showed [Qd Qc] and won ($1991) with three of a kind, Queens
)";

// Returns the fastest of 21 CPU-timed recomputes, in microseconds, alternating between the state
// as given and a copy whose unit is bb.
double recomputeMicros(feltmark::ChartRecomputer& recomputer, const feltmark::ChartState& state,
                       const feltmark::ChartHands& hands) {
    // Every run asks for the other unit, so that no run finds its signature unchanged.
    feltmark::ChartState usd = state;
    feltmark::ChartState bb = state;
    bb.unit = feltmark::ChartUnit::bb;
    bool flip = false;
    std::size_t candles = 0;
    const double seconds = feltmark::bench::fastestCpuSeconds(21, [&] {
        flip = !flip;
        const auto next = recomputer.recompute(flip ? bb : usd, hands);
        candles = next ? next->candles.size() : 0;
    });
    // `candles` holds the last run's count, and it is zero when recompute gave nothing, so a
    // recompute that produced nothing is rejected rather than reported as fast.
    if (candles == 0) throw std::runtime_error("a recompute gave no candles");
    return seconds * 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: state_bench CORPUS_DIR\n";
        return 2;
    }
    const std::vector<std::vector<HandPtr>> sessions = parseSessions(argv[1]);
    // One span per session over the vectors in `sessions`, which therefore must outlive `hands`.
    std::vector<std::span<const HandPtr>> views(sessions.begin(), sessions.end());
    const feltmark::ChartHands hands = feltmark::ChartHands::of(&sessions, views);

    feltmark::HandIndex index;
    // The fastest of three builds is kept; the last build stays in `index` for the count printed
    // at the end.
    const double buildSeconds =
        feltmark::bench::fastestCpuSeconds(3, [&] { index = feltmark::HandIndex::build(hands.sessions); });

    feltmark::ChartRecomputer recomputer;
    const feltmark::ChartState initial = feltmark::ChartState::initial(feltmark::LocalDateTime::now());
    // This untimed first recompute with the initial state runs before `recomputer.index()` is read
    // for the preset windows below.
    recomputer.recompute(initial, hands);
    const feltmark::LocalDateTime now = feltmark::LocalDateTime::now();

    // Only the window and preset change from the initial state; the timeframe and unit stay as
    // they were.
    feltmark::ChartState daily = initial;
    const feltmark::ChartWindow year =
        feltmark::presetWindow(feltmark::ChartRangePreset::last1y, {}, recomputer.index(), now);
    daily.windowStart = year.start;
    daily.windowEnd = year.end;
    daily.rangePreset = feltmark::ChartRangePreset::last1y;
    const double dailyMicros = recomputeMicros(recomputer, daily, hands);

    // Starts from the daily state and switches to hourly candles with hand detail over today's
    // window; the range preset stays last1y.
    feltmark::ChartState handsView = daily;
    handsView.timeframe = feltmark::ChartTimeframe::hourly;
    handsView.hourlyDetail = feltmark::ChartHourlyDetail::hands;
    const feltmark::ChartWindow today =
        feltmark::presetWindow(feltmark::ChartRangePreset::today, {}, recomputer.index(), now);
    handsView.windowStart = today.start;
    handsView.windowEnd = today.end;
    const double handsMicros = recomputeMicros(recomputer, handsView, hands);

    const HandPtr longHand = feltmark::PokerStarsParser("Hero").parseHand(kLongHand);
    // The action count is checked so that a parse that drops actions fails here instead of timing
    // a shorter replay.
    if (!longHand || longHand->actions().size() != 60) {
        std::cerr << "the long hand has " << (longHand ? longHand->actions().size() : 0) << " actions, not 60\n";
        return 1;
    }
    const feltmark::ReplayerState loaded = *feltmark::replayer::loadHand({}, longHand).state;
    int lastIndex = 0;
    // Each of 200 runs copies the loaded state and steps until stepForward returns no state, so
    // the copy is part of the timed work.
    const double replaySeconds = feltmark::bench::fastestCpuSeconds(200, [&] {
        feltmark::ReplayerState state = loaded;
        while (auto next = feltmark::replayer::stepForward(state).state) state = std::move(*next);
        lastIndex = state.actionIndex;
    });
    // 59 is the zero-based index of the last of the 60 actions; any other value means the replay
    // stopped early.
    if (lastIndex != 59) {
        std::cerr << "the replay stopped at action " << lastIndex << "\n";
        return 1;
    }

    // Goes to stderr so that stdout holds only the "name value" lines.
    std::cerr << index.size() << " hands indexed, " << feltmark::handsInWindow(index, year).count()
              << " in the one-year window\n";
    feltmark::bench::report("state.index_build_ms", buildSeconds * 1e3);
    feltmark::bench::report("state.candles_daily_1y_us", dailyMicros);
    feltmark::bench::report("state.candles_hands_220_us", handsMicros);
    // Converts microseconds to seconds before dividing; for example, a 500 µs recompute against a
    // 0.05 s build gives 0.01.
    feltmark::bench::report("state.candles_vs_index_build", dailyMicros / 1e6 / buildSeconds);
    feltmark::bench::report("state.replay_full_hand_us", replaySeconds * 1e6);
    return 0;
}
