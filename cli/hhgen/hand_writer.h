#pragma once

#include <string>

#include "cli/hhgen/hand_record.h"
#include "cli/hhgen/player_names.h"

namespace feltmark::hhgen {

// Writes hands as the PokerStars client does, line for line.
class HandWriter {
public:
    HandWriter(const TableSetup& setup, const PlayerNames& names, bool crlf);

    // Appends the hand's text and the blank lines that separate it from the next hand.
    void write(const HandRecord& record, std::string& out) const;

private:
    void line(std::string& out) const { out += lineEnd_; }
    void writeHeader(const HandRecord& record, std::string& out) const;
    void writeEvent(const HandRecord& record, const Event& event, std::string& out) const;
    void writeSummary(const HandRecord& record, std::string& out) const;
    void writeSummarySeat(const SeatRecord& seat, std::string& out) const;

    const TableSetup& setup_;
    const PlayerNames& names_;
    const char* lineEnd_;
};

}  // namespace feltmark::hhgen
