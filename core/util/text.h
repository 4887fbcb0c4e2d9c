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

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);

}  // namespace feltmark
