/*
 * Formats dollar amounts as text with two decimals, spelling out NaN and printing whole numbers
 * without decimals.
 */
#include "core/ai/amount_text.h"

#include "core/util/text.h"

#include <cmath>
#include <cstdio>

namespace feltmark {

std::string formatAmount2(double value) {
    if (std::isnan(value)) return "NaN";
    return formatFixed2(value);
}

std::string formatWholeOrAmount2(double value) {
    // Infinities and fractions keep the two-decimal form, so 2.5 gives "2.50" while 200.0 takes
    // the whole-number path.
    if (!std::isfinite(value) || value != std::trunc(value)) return formatAmount2(value);
    char buffer[400];
    // Mapping -0.0 to 0.0 prints "0" rather than "-0". The 400-byte buffer holds the largest
    // finite double, which has 309 digits.
    std::snprintf(buffer, sizeof buffer, "%.0f", value == 0 ? 0.0 : value);
    return buffer;
}

}  // namespace feltmark
