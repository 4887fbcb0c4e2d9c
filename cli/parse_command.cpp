/*
 * Parses PokerStars hand-history files, or the hand-history files inside named folders, and writes
 * the hands to standard output in one of three formats. Paths are first expanded into a file list.
 * Each file is then read and parsed for the given hero, and its hands are written as TSV rows, as
 * elements of a single JSON array, or as a per-file summary line followed by a total. Hero profit
 * is summed as integer micros through toMicros. An unreadable path or file is reported on standard
 * error and skipped, and it makes the exit status 1 while the rest still prints.
 */
#include "cli/command_line.h"
#include "cli/commands.h"
#include "core/json/json_writer.h"
#include "core/parser/pokerstars_parser.h"
#include "core/util/files.h"
#include "core/util/text.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace feltmark::cli {
namespace {

namespace fs = std::filesystem;

enum class Format { summary, tsv, json };

// An unknown name throws invalid_argument, which main turns into usage and exit status 2.
Format formatFrom(const std::string& name) {
    if (name == "summary") return Format::summary;
    if (name == "tsv") return Format::tsv;
    if (name == "json") return Format::json;
    throw std::invalid_argument("unknown format " + name + " (summary, tsv or json)");
}

// Tabs and line breaks inside a field would break the row.
std::string tsvField(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// Writes one row per hand in the header's column order. hero_seat is empty when the hand has no
// hero seat, amounts have two decimals, and the board cards are space-separated (empty when the
// hand has no board). Only the table name goes through tsvField.
void writeTsvRow(const ParsedHand& hand) {
    const HandMetadata& meta = hand.metadata();
    std::string board;
    for (const Card& card : hand.board().all()) board += (board.empty() ? "" : " ") + card.notation();
    std::cout << meta.handId << '\t' << tsvField(meta.tableName) << '\t' << meta.timestamp.toIso() << '\t'
              << (hand.heroSeat() ? std::to_string(*hand.heroSeat()) : "") << '\t' << formatFixed2(hand.heroProfit())
              << '\t' << formatFixed2(hand.result().totalPot) << '\t' << formatFixed2(hand.result().rake) << '\t'
              << hand.actions().size() << '\t' << board << '\n';
}

// Files named on the command line, or the hand-history files of a named folder.
// Paths that cannot be read are reported and make the exit status 1.
std::vector<fs::path> inputFiles(const std::vector<std::string>& paths, int& status) {
    std::vector<fs::path> files;
    for (const std::string& path : paths) {
        std::error_code error;
        // The error_code overloads do not throw; a path whose status cannot be read fails both
        // tests and gets the "No such file or directory" message.
        if (fs::is_directory(path, error)) {
            try {
                for (fs::path& file : listHandHistoryFiles(path)) files.push_back(std::move(file));
            } catch (const fs::filesystem_error& failure) {
                std::cerr << "feltmark-cli: cannot list " << path << ": " << failure.code().message() << "\n";
                status = 1;
            }
        } else if (fs::exists(path, error)) {
            files.emplace_back(path);
        } else {
            std::cerr << "feltmark-cli: cannot read " << path << ": No such file or directory\n";
            status = 1;
        }
    }
    return files;
}

}  // namespace

int runParse(const std::vector<std::string>& args) {
    const CommandLine line = parseCommandLine(args, {"hero", "format"});
    // A call with no PATH at all is a usage error, not exit status 1.
    if (line.positional.empty()) throw std::invalid_argument("no PATH given");
    const Format format = formatFrom(line.option("format").value_or("summary"));
    const PokerStarsParser parser(line.option("hero").value_or(""));

    int status = 0;
    const std::vector<fs::path> files = inputFiles(line.positional, status);
    std::int64_t totalMicros = 0;
    std::size_t totalHands = 0;
    std::size_t filesRead = 0;
    // firstJson places commas between elements across all files, so several files still form one
    // array, and no hands at all prints "[]".
    bool firstJson = true;
    if (format == Format::tsv) {
        std::cout << "hand_id\ttable\ttimestamp\thero_seat\thero_profit\ttotal_pot\trake\tactions\tboard\n";
    }
    if (format == Format::json) std::cout << '[';
    for (const fs::path& file : files) {
        std::string text;
        try {
            text = readTextFile(file);
        } catch (const std::exception& error) {
            std::cerr << "feltmark-cli: cannot read " << file.string() << ": " << error.what() << "\n";
            status = 1;
            continue;
        }
        const std::vector<HandPtr> hands = parser.parseFile(text);
        ++filesRead;
        std::int64_t fileMicros = 0;
        for (const HandPtr& hand : hands) {
            // Summing micros avoids floating drift: hands of +1.50, -0.25 and 0 give 1250000
            // micros, which prints as a profit of 1.25.
            fileMicros += toMicros(hand->heroProfit());
            if (format == Format::tsv) writeTsvRow(*hand);
            if (format == Format::json) {
                std::cout << (firstJson ? "" : ",") << hand->toJson();
                firstJson = false;
            }
        }
        // The totals only count files that were read, so filesRead can be smaller than the number
        // of listed files.
        totalMicros += fileMicros;
        totalHands += hands.size();
        if (format == Format::summary) {
            std::cout << file.string() << ": " << hands.size() << " hands, hero " << formatProfit(fromMicros(fileMicros))
                      << "\n";
        }
    }
    if (format == Format::json) std::cout << "]\n";
    if (format == Format::summary) {
        std::cout << "total: " << filesRead << " files, " << totalHands << " hands, hero "
                  << formatProfit(fromMicros(totalMicros)) << "\n";
    }
    // The status is 0 only when every path and file could be read; a file with zero hands still
    // counts as success.
    return status;
}

}  // namespace feltmark::cli
