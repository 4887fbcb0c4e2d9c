/*
 * Text helpers for parsing and printing amounts. Trimming and line splitting return views into the
 * caller's text, so their results live only as long as that text. The number parsers raise
 * FormatError on any form they do not accept, and the formatters fix how dollar amounts are shown.
 */
#include "core/util/text.h"

#include "core/util/errors.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace feltmark {

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isAsciiSpace(text[begin])) ++begin;
    while (end > begin && isAsciiSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Every line feed starts a new piece, so "a\nb" gives two lines, "a\n" gives "a" and an empty
// line, and empty text gives one empty line.
std::vector<std::string_view> splitTrimmedLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            lines.push_back(trim(text.substr(start)));
            return lines;
        }
        lines.push_back(trim(text.substr(start, newline - start)));
        start = newline + 1;
    }
}

double parseAmount(std::string_view digits) {
    // Up to 15 digits fit a double's mantissa exactly, and dividing by an exact power of
    // ten rounds once, so this gives the same value as the general conversion below.
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Up to 16 characters are allowed so that 15 digits plus one point still qualify. Anything
    // longer, or holding a second point or another character, falls through to the checked
    // conversion.
    if (!digits.empty() && digits.size() <= 16) {
        std::int64_t mantissa = 0;
        int digitCount = 0;
        int fractionDigits = -1;
        bool plain = true;
        for (char c : digits) {
            if (c >= '0' && c <= '9') {
                mantissa = mantissa * 10 + (c - '0');
                ++digitCount;
                if (fractionDigits >= 0) ++fractionDigits;
            } else if (c == '.' && fractionDigits < 0) {
                fractionDigits = 0;
            } else {
                plain = false;
                break;
            }
        }
        if (plain && digitCount > 0 && digitCount <= 15) {
            // For example "0.05" gives mantissa 5, three digits and fractionDigits 2, so 5 / 1e2 =
            // 0.05; with no point the divisor is 1e0.
            return static_cast<double>(mantissa) / kPowersOfTen[fractionDigits < 0 ? 0 : fractionDigits];
        }
    }
    double value = 0;
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    // from_chars accepts forms a digits-and-points capture never holds (signs, exponents),
    // so only digits and at most one point are let through.
    int points = 0;
    bool anyDigit = false;
    for (char c : digits) {
        if (c == '.') ++points;
        else if (c >= '0' && c <= '9') anyDigit = true;
        else points = 2;
    }
    // Setting points to 2 on any other character lets this one test reject it, along with texts
    // made only of points.
    if (!anyDigit || points > 1) throw FormatError("Invalid double: " + std::string(digits));
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (ec != std::errc() || ptr != last) throw FormatError("Invalid double: " + std::string(digits));
    return value;
}

int parseInt(std::string_view digits) {
    int value = 0;
    const char* last = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), last, value);
    // The sign is tested after from_chars because from_chars for int accepts a leading minus. The
    // empty test stays before front(), which an empty view cannot answer.
    if (digits.empty() || ec != std::errc() || ptr != last || digits.front() == '-') {
        throw FormatError("Invalid integer: " + std::string(digits));
    }
    return value;
}

std::string formatFixed2(double value) {
    double magnitude = std::fabs(value);
    // Exact halves (k + 0.005 held exactly in binary) are exactly the multiples of 1/8
    // with an odd numerator; they round up, the others round to nearest.
    const double eighths = magnitude * 8;
    // For example 2.125 gives eighths 17, which is odd, so the magnitude is nudged one step up and
    // %.2f prints 2.13. 2.25 gives 18, which is even, and is left alone.
    if (eighths < 1e15 && eighths == std::floor(eighths) && std::fmod(eighths, 2.0) == 1.0) {
        magnitude = std::nextafter(magnitude, std::numeric_limits<double>::infinity());
    }
    char buffer[64];
    // The sign is written apart from the absolute value, so -0.0 prints "0.00" while -0.001 prints
    // "-0.00".
    std::snprintf(buffer, sizeof buffer, "%s%.2f", std::signbit(value) && value != 0 ? "-" : "", magnitude);
    return buffer;
}

std::string formatProfit(double dollars) {
    // -0.0 compares >= 0, so a negative zero also gets the plus sign.
    return std::string(dollars >= 0 ? "+" : "") + "$" + formatFixed2(dollars);
}

std::string formatShortest(double value) {
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ptr);
}

// llround rounds to the nearest whole, so a product a hair above or below a whole micro-dollar, as
// 0.05 * 1e6 may be, still lands on 50000.
std::int64_t toMicros(double dollars) { return std::llround(dollars * 1'000'000.0); }

double fromMicros(std::int64_t micros) { return static_cast<double>(micros) / 1'000'000.0; }

}  // namespace feltmark
