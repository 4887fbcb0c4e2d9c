#pragma once

#include <cstdint>
#include <string>

namespace feltmark::hhgen {

// Decimal digits of a non-negative value, zero-padded to at least `width` digits.
void appendNumber(std::string& out, std::int64_t value, int width = 1);

// "$0.05", "$1", "$10.50": the client drops the cents of whole dollar amounts.
void appendMoney(std::string& out, std::int64_t cents);

}  // namespace feltmark::hhgen
