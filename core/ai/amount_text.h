#pragma once

#include <string>

namespace feltmark {

// Two decimals as everywhere else ("2.50", "-2.50"); a value that is not a number reads "NaN".
std::string formatAmount2(double value);

// A whole number without decimals ("200"), anything else as formatAmount2 ("2.50").
std::string formatWholeOrAmount2(double value);

}  // namespace feltmark
