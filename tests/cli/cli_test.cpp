// feltmark-cli run as a user runs it: real files, its output and exit status.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// `out` holds standard output. `status` stays -1 unless the process exited normally.
struct CliRun {
    std::string out;
    int status = -1;
};

// Runs the CLI with the arguments (already quoted for the shell); stderr goes to `err`.
CliRun runCli(const std::string& args, const std::filesystem::path& err = "/dev/null") {
    // The shell redirects standard error to `err`; the default, /dev/null, throws it away. The
    // program path is quoted, and the arguments must be quoted by the caller.
    const std::string command = std::string("'") + FELTMARK_CLI + "' " + args + " 2>'" + err.string() + "'";
    CliRun run;
    // popen runs the command through the shell and reads its standard output.
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), got);
    const int raw = pclose(pipe);
    // pclose gives a wait status, and a run ended by a signal becomes -1, which no expected exit
    // code matches.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fixture path is wrapped in single quotes so it can be pasted straight into a command.
const std::string kFixture = std::string("'") + FELTMARK_TEST_DATA "/two_hands.txt'";

TEST(CliParse, summaryPerFileAndTotal) {
    const CliRun run = runCli("parse --hero Hero " + kFixture);
    EXPECT_EQ(run.status, 0);
    // Across both hands in the file, the hero's net result is $-9.90.
    EXPECT_NE(run.out.find("two_hands.txt: 2 hands, hero $-9.90\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("total: 1 files, 2 hands, hero $-9.90\n"), std::string::npos) << run.out;
}

TEST(CliParse, tsvHasAHeaderAndOneRowPerHand) {
    const CliRun run = runCli("parse --hero Hero --format tsv " + kFixture);
    EXPECT_EQ(run.status, 0);
    std::istringstream lines(run.out);
    std::string header;
    std::string first;
    std::getline(lines, header);
    std::getline(lines, first);
    EXPECT_EQ(header, "hand_id\ttable\ttimestamp\thero_seat\thero_profit\ttotal_pot\trake\tactions\tboard");
    // Columns are separated by tabs, timestamps carry milliseconds and the board cards are
    // separated by spaces.
    EXPECT_EQ(first, "254343434343\tAlcor IV\t2024-01-15T21:04:33.000\t2\t0.85\t1.80\t0.05\t12\t2c 7d Qs");
    // Without a hero the seat column is empty and the profit zero.
    const CliRun noHero = runCli("parse --format tsv " + kFixture);
    // Without a hero, two tabs in a row leave the seat empty.
    EXPECT_NE(noHero.out.find("254343434343\tAlcor IV\t2024-01-15T21:04:33.000\t\t0.00\t"), std::string::npos);
}

TEST(CliParse, jsonIsOneArrayOfHands) {
    // The same file given twice yields 4 hands, all in one JSON array.
    const CliRun run = runCli("parse --hero Hero --format json " + kFixture + " " + kFixture);
    EXPECT_EQ(run.status, 0);
    const nlohmann::json hands = nlohmann::json::parse(run.out);
    ASSERT_EQ(hands.size(), 4u);
    EXPECT_EQ(hands[0]["metadata"]["handId"], "254343434343");
    EXPECT_EQ(hands[0]["heroSeat"], 2);
    EXPECT_TRUE(hands[0]["actions"][2].contains("toAmount"));  // the full form, nulls and all
}

TEST(CliParse, aMissingPathIsReportedAndTheOthersStillRead) {
    const std::filesystem::path err = std::filesystem::temp_directory_path() / "feltmark-cli-test.err";
    // A missing path gives exit status 1, but the readable file is still summarised.
    const CliRun run = runCli("parse --hero Hero /no/such/folder " + kFixture, err);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(readAll(err).find("/no/such/folder"), std::string::npos);
    EXPECT_NE(run.out.find("total: 1 files, 2 hands"), std::string::npos);
    std::filesystem::remove(err);
}

TEST(CliParse, aFolderReadsItsTextFilesOnly) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "feltmark-cli-folder";
    // Anything left in this fixed folder is cleared first so that the file count is exact.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "nested");
    std::filesystem::copy_file(FELTMARK_TEST_DATA "/two_hands.txt", folder / "a.txt");
    std::filesystem::copy_file(FELTMARK_TEST_DATA "/two_hands.txt", folder / "B.TXT");
    std::filesystem::copy_file(FELTMARK_TEST_DATA "/two_hands.txt", folder / "nested" / "c.txt");
    const CliRun run = runCli("parse --hero Hero '" + folder.string() + "'");
    // Of the three copies, only a.txt is read: B.TXT has an upper-case extension and c.txt sits in
    // a nested folder, so the total is 1 file.
    EXPECT_NE(run.out.find("total: 1 files, 2 hands"), std::string::npos) << run.out;
    std::filesystem::remove_all(folder);
}

TEST(CliParse, badArgumentsShowTheUsage) {
    // An unknown format, a missing path and an unknown command each give exit status 2.
    EXPECT_EQ(runCli("parse --format xml " + kFixture).status, 2);
    EXPECT_EQ(runCli("parse").status, 2);
    EXPECT_EQ(runCli("frobnicate").status, 2);
}

}  // namespace
