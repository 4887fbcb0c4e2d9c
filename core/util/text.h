#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace feltmark {

inline bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Trims ASCII white space from both ends.
std::string_view trim(std::string_view text);

// The first `c` at or after `from`, or npos. A plain loop: hand-history lines are
// short, and for them a library call costs more than the scan.
inline std::size_t findByte(std::string_view text, char c, std::size_t from = 0) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == c) return i;
    }
    return std::string_view::npos;
}

// The first occurrence of a non-empty `needle` at or after `from`, or npos; for short texts.
inline std::size_t findText(std::string_view text, std::string_view needle, std::size_t from = 0) {
    if (text.size() < needle.size()) return std::string_view::npos;
    const std::size_t last = text.size() - needle.size();
    for (std::size_t i = from; i <= last; ++i) {
        if (text[i] != needle[0]) continue;
        std::size_t k = 1;
        while (k < needle.size() && text[i + k] == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// Splits at every line feed and trims each piece (which also drops carriage returns).
std::vector<std::string_view> splitTrimmedLines(std::string_view text);

// Decodes an amount written as digits and points ("12", "0.05", ".5", "5.").
// Anything else ("1.2.3", ".", "") raises FormatError.
double parseAmount(std::string_view digits);

// Decodes a non-negative decimal integer; raises FormatError on anything else or overflow.
int parseInt(std::string_view digits);

// Writes a value with exactly two decimals, halves rounded away from zero; a negative
// value keeps its minus sign ("-2.25", and "-0.00" for a tiny loss).
std::string formatFixed2(double value);

// A profit as shown everywhere: "+$1.50", "+$0.00" for break-even, "$-2.25" for a loss.
std::string formatProfit(double dollars);

// The shortest text that reads back to the same double ("10", "0.05", "1e+21").
std::string formatShortest(double value);

// Dollar amounts summed in whole micro-dollars so that sums of cent amounts are exact.
std::int64_t toMicros(double dollars);
double fromMicros(std::int64_t micros);

inline bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

inline bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace feltmark
