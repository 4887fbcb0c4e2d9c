/*
 * Appends decimal numbers and dollar amounts to a string, building the digits by hand.
 */
#include "cli/hhgen/number_text.h"

namespace feltmark::hhgen {

void appendNumber(std::string& out, std::int64_t value, int width) {
    char digits[20];
    int n = 0;
    // Digits come out least significant first and are written back in reverse. The do-while yields
    // "0" for zero, and 20 slots hold any int64. For example, value 5 with width 2 gives "05".
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < width; ++i) out += '0';
    while (n > 0) out += digits[--n];
}

void appendMoney(std::string& out, std::int64_t cents) {
    out += '$';
    appendNumber(out, cents / 100);
    // 1050 gives "$10.50", 100 gives "$1", and 5 gives "$0.05" through the two-digit padding.
    if (cents % 100 != 0) {
        out += '.';
        appendNumber(out, cents % 100, 2);
    }
}

}  // namespace feltmark::hhgen
