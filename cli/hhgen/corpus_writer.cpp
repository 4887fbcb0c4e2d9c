/*
 * Generates a synthetic hand-history corpus. writeCorpus plans sessions and plays each hand on a
 * Table driven by a generator forked from the main Random. Each hand is formatted by HandWriter
 * into the session's OutputFile, and the hero's net goes to expected.tsv. CorpusStats tallies what
 * each HandRecord contains. One HandRecord is reused for every hand, and hand ids and the clock
 * carry over from file to file.
 */
#include "cli/hhgen/corpus_writer.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "cli/hhgen/hand_writer.h"
#include "cli/hhgen/player_names.h"
#include "cli/hhgen/session_plan.h"
#include "cli/hhgen/table.h"

namespace feltmark::hhgen {
namespace {

constexpr int kNamePool = 3000;
constexpr std::size_t kFlushSize = 1 << 20;

// A file written through one large buffer; every failure is raised with the path.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& path)
        : path_(path), file_(std::fopen(path.c_str(), "wb"), &std::fclose) {
        if (!file_) fail();
        // A whole hand is appended before flushIfFull is checked, so the buffer can pass
        // kFlushSize by one hand; the doubled reserve leaves room for that.
        buffer_.reserve(kFlushSize * 2);
    }

    std::string& buffer() { return buffer_; }

    void flushIfFull() {
        if (buffer_.size() >= kFlushSize) flush();
    }

    void close() {
        flush();
        // release passes the FILE to fclose here so the unique_ptr deleter does not close it
        // again; an object destroyed without close() has its file closed by the deleter, and
        // nothing left in the buffer is written.
        if (std::fclose(file_.release()) != 0) fail();
    }

private:
    void flush() {
        if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_.get()) != buffer_.size()) fail();
        buffer_.clear();
    }

    [[noreturn]] void fail() const { throw std::runtime_error("cannot write " + path_.string()); }

    std::filesystem::path path_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::string buffer_;
};

// Compares the formatted year-month-day strings, so the day boundary is local midnight.
bool sameDay(LocalSeconds a, LocalSeconds b) {
    std::string first;
    std::string second;
    appendFileDate(first, a);
    appendFileDate(second, b);
    return first == second;
}

}  // namespace

void CorpusStats::add(const HandRecord& record) {
    ++hands;
    if (record.heroIndex >= 0) {
        if (record.heroDealt()) {
            ++heroDealt;
        } else {
            ++heroSittingOut;
        }
    }
    // More than one pot means at least one side pot was built.
    if (record.pots.size() > 1) ++sidePots;
    int dealt = 0;
    for (const SeatRecord& seat : record.seats) dealt += seat.finish != Finish::notDealt;
    // Indexed by the number of dealt seats, so a hand can deal at most nine players.
    ++handsByPlayersDealt[static_cast<std::size_t>(dealt)];
    int lastPot = -1;
    bool allIn = false;
    for (const Event& event : record.events) {
        allIn = allIn || event.allIn;
        switch (event.kind) {
            case EventKind::showdown: ++showdowns; break;
            case EventKind::uncalledBet: ++uncalledBets; break;
            case EventKind::muck: ++mucks; break;
            case EventKind::join: ++joins; break;
            case EventKind::leave: ++leaves; break;
            case EventKind::cashOut:
                ++cashOuts;
                if (event.player == record.heroIndex) ++heroCashOuts;
                break;
            case EventKind::collect:
                // Shares of one pot are written one after the other.
                if (event.to == lastPot) ++splitPots;
                lastPot = static_cast<int>(event.to);
                break;
            default: break;
        }
    }
    // A hand counts once here however many all-in actions it had.
    allIns += allIn;
}

CorpusStats writeCorpus(const CorpusOptions& options) {
    std::filesystem::create_directories(options.out);
    Random random(options.seed);
    const PlayerNames names(options.hero, kNamePool, random);
    SessionPlanner planner(options.hands, options.files, random);
    // Ids start at 230,000,000,000 plus a random offset, and each hand adds at least 1, so they
    // rise across the whole corpus.
    std::uint64_t handId = 230'000'000'000ull + random.below(20'000'000'000ull);
    CorpusStats stats;
    OutputFile expected(options.out / "expected.tsv");
    expected.buffer() += "file\thand_id\thero_net_cents\n";
    HandRecord record;
    LocalSeconds clock = 0;
    for (std::uint64_t file = 0; file < options.files; ++file) {
        const SessionPlan plan = planner.next(clock);
        const std::string fileName = SessionPlanner::fileName(plan);
        // Each session's table draws from its own forked generator, while names, plans and hand
        // ids keep drawing from the main one.
        Random tableRandom = random.fork();
        Table table(plan.setup, names, tableRandom);
        const HandWriter writer(table.setup(), names, plan.crlf);
        OutputFile out(options.out / fileName);
        if (plan.byteOrderMark) out.buffer() += "\xEF\xBB\xBF";
        // The first hand uses the planned start; each later hand adds tableRandom.between(8, 75)
        // seconds and is moved past the hour that summer time skips.
        clock = plan.start;
        for (std::uint64_t hand = 0; hand < plan.hands; ++hand) {
            if (hand > 0) clock = skipMissingHour(clock + tableRandom.between(8, 75));
            // Id and time are set on the reused record before playHand, so the hand is played and
            // written with them.
            record.handId = handId;
            record.time = clock;
            handId += 1 + random.below(2000);
            table.playHand(record);
            writer.write(record, out.buffer());
            out.flushIfFull();
            stats.add(record);
            std::string& line = expected.buffer();
            line += fileName;
            line += '\t';
            line += std::to_string(record.handId);
            line += '\t';
            line += std::to_string(record.heroNet());
            line += '\n';
            expected.flushIfFull();
        }
        out.close();
        stats.noCurrencyWordFiles += !plan.setup.currencyWord;
        stats.crlfFiles += plan.crlf;
        stats.byteOrderMarkFiles += plan.byteOrderMark;
        // clock now holds the last hand's time, so this counts sessions whose last hand falls on a
        // later local day than their start.
        stats.filesOverMidnight += !sameDay(plan.start, clock);
    }
    expected.close();
    return stats;
}

}  // namespace feltmark::hhgen
