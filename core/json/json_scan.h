#pragma once

#include <cstddef>
#include <string_view>

// Finding the extent of JSON values without decoding them, so that the parts of a large
// document can be handed to separate parsers.
namespace feltmark::json {

// Index of the first character at or after `pos` that is not JSON white space.
std::size_t skipWhitespace(std::string_view text, std::size_t pos);

// Index just past the value starting at `pos` (no white space before it). Strings and
// nesting are followed exactly; scalars are taken up to the next delimiter and are not
// checked. Raises FormatError when the text ends inside the value or a bracket does
// not match.
std::size_t skipValue(std::string_view text, std::size_t pos);

}  // namespace feltmark::json
