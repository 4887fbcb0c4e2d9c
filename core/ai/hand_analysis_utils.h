#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace feltmark {

class ParsedHand;

// The hand as plain text for the AI service: header, players, hero cards, the actions
// street by street and the result. Every line ends with a line feed. The text is also
// what the hand hash is taken of, so any change to it changes every hand's identity on
// the service.
std::string formatHandForAnalysis(const ParsedHand& hand);

// The actions as a JSON list of objects: street, action_index (actions before this one on
// the same street, from 0), player, action_type, amount and to_amount (null when absent).
nlohmann::json buildHandActions(const ParsedHand& hand);

// 64 lower-case hexadecimal digits of the SHA-256 of the hand text's UTF-8 bytes.
std::string handHash(std::string_view handText);
std::string handHash(const ParsedHand& hand);

}  // namespace feltmark
