/*
 * Reads typed values from a result row whatever type the driver stored in each cell. Every
 * accessor goes through cell, which checks the column index, and then converts. Integers truncate
 * reals, text is parsed with from_chars and must be consumed whole, and NULL reads as 0 or an
 * empty string.
 */
#include "server/storage/sql.h"

#include "core/util/text.h"

#include <charconv>

namespace feltmark::server {

const SqlValue& SqlRow::cell(std::size_t column) const {
    // An index past the row's width throws SqlError instead of reading out of bounds.
    if (column >= cells_.size()) throw SqlError("result column " + std::to_string(column) + " does not exist");
    return cells_[column];
}

bool SqlRow::isNull(std::size_t column) const { return std::holds_alternative<std::nullptr_t>(cell(column)); }

std::int64_t SqlRow::integer(std::size_t column) const {
    const SqlValue& value = cell(column);
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (const auto* real = std::get_if<double>(&value)) return static_cast<std::int64_t>(*real);
    if (const auto* text = std::get_if<std::string>(&value)) {
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
        // The whole text must parse: "42" gives 42, but "42x" stops at 'x', leaving end short, and
        // throws. Empty text fails with an error code.
        if (error != std::errc() || end != text->data() + text->size()) {
            throw SqlError("result column " + std::to_string(column) + " is not an integer");
        }
        return number;
    }
    // Only a NULL cell gets here, so NULL reads as 0.
    return 0;
}

double SqlRow::real(std::size_t column) const {
    const SqlValue& value = cell(column);
    if (const auto* real = std::get_if<double>(&value)) return *real;
    if (const auto* number = std::get_if<std::int64_t>(&value)) return static_cast<double>(*number);
    if (const auto* text = std::get_if<std::string>(&value)) {
        double number = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
        if (error != std::errc() || end != text->data() + text->size()) {
            throw SqlError("result column " + std::to_string(column) + " is not a number");
        }
        return number;
    }
    // Only a NULL cell gets here, so NULL reads as 0.0.
    return 0;
}

std::string SqlRow::text(std::size_t column) const {
    const SqlValue& value = cell(column);
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
    if (const auto* real = std::get_if<double>(&value)) return formatShortest(*real);
    // NULL reads as an empty string, so only isNull tells NULL apart from ''.
    return {};
}

}  // namespace feltmark::server
