/*
 * Reads the "ai" section of the server configuration over the built-in defaults. Types are checked
 * as it goes, and each error names the offending key, as in ai.prompts[2].title. Absent optional
 * keys keep their defaults, and a present "prompts" list replaces the six default prompts
 * entirely. Any key outside the known five is refused.
 */
#include "server/ai/ai_settings.h"

#include <algorithm>
#include <stdexcept>

namespace feltmark::server {
namespace {

std::string readText(const nlohmann::json& object, const char* key, const std::string& fallback) {
    const auto found = object.find(key);
    if (found == object.end()) return fallback;
    // An absent key keeps the fallback, but a present key of any other type, null included, is an
    // error.
    if (!found->is_string()) throw std::invalid_argument(std::string("ai.") + key + " must be text");
    return found->get<std::string>();
}

std::string requireText(const nlohmann::json& object, const char* key, std::size_t index) {
    const auto found = object.find(key);
    // Unlike readText, this also refuses an empty string, along with a missing or non-text value.
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
        throw std::invalid_argument("ai.prompts[" + std::to_string(index) + "]." + key + " must be non-empty text");
    }
    return found->get<std::string>();
}

QuickPrompt readPrompt(const nlohmann::json& item, std::size_t index) {
    if (!item.is_object()) throw std::invalid_argument("ai.prompts[" + std::to_string(index) + "] must be an object");
    // The list position is the default sort order, so prompts without sort_order keep the order
    // they were written in.
    QuickPrompt prompt{requireText(item, "key", index), requireText(item, "title", index),
                       requireText(item, "prompt", index), static_cast<std::int64_t>(index)};
    if (const auto order = item.find("sort_order"); order != item.end()) {
        // A number written with a fraction, even 1.0, is refused here.
        if (!order->is_number_integer()) {
            throw std::invalid_argument("ai.prompts[" + std::to_string(index) + "].sort_order must be an integer");
        }
        prompt.sortOrder = order->get<std::int64_t>();
    }
    return prompt;
}

}  // namespace

// Sort orders 0 to 5 place the defaults in the order listed.
std::vector<QuickPrompt> AiSettings::defaultQuickPrompts() {
    return {
        {"full", "Full analysis",
         "Review this hand street by street. Grade each of my decisions, say what a strong regular would do "
         "instead where it differs, and finish with the one lesson to take away.",
         0},
        {"preflop", "Preflop",
         "Was my preflop play right for my position, the stack depths and the action before me? Compare it with "
         "a sound opening, calling and 3-betting strategy.",
         1},
        {"sizing", "Bet sizing",
         "Look at every bet and raise I made. Was each size right for the board, the ranges and my goal with the "
         "bet? Suggest better sizes where they would earn more or lose less.",
         2},
        {"value", "Value",
         "Did I get the most value from my strong hands here? Point out where I could have bet bigger, bet more "
         "streets or chosen a line that keeps worse hands paying.",
         3},
        {"fold", "Folding",
         "Were my folds and calls right? Work through the pot odds and my opponent's likely range at each "
         "decision where I could have folded.",
         4},
        {"range", "Ranges",
         "Estimate my opponents' ranges street by street from their actions, and say how my hand stood against "
         "those ranges at each decision.",
         5},
    };
}

AiSettings readAiSettings(const nlohmann::json& section) {
    if (!section.is_object()) throw std::invalid_argument("ai must be an object");
    AiSettings settings;
    settings.provider = readText(section, "provider", settings.provider);
    settings.model = readText(section, "model", settings.model);
    settings.analysisPromptVersion = readText(section, "analysis_prompt_version", settings.analysisPromptVersion);
    // Entries are appended to an empty list, so the configured list is used as given, order and
    // duplicates included.
    if (const auto order = section.find("provider_order"); order != section.end()) {
        if (!order->is_array()) throw std::invalid_argument("ai.provider_order must be a list of text");
        for (const auto& name : *order) {
            if (!name.is_string()) throw std::invalid_argument("ai.provider_order must be a list of text");
            settings.providerOrder.push_back(name.get<std::string>());
        }
    }
    if (const auto prompts = section.find("prompts"); prompts != section.end()) {
        if (!prompts->is_array()) throw std::invalid_argument("ai.prompts must be a list");
        // Clearing first means an empty list leaves no prompts at all rather than the defaults.
        settings.prompts.clear();
        for (std::size_t i = 0; i < prompts->size(); ++i) settings.prompts.push_back(readPrompt((*prompts)[i], i));
    }
    // Unknown keys are checked only after the known ones are read, so a bad value in a known key
    // is reported before an unknown key.
    for (const auto& [key, value] : section.items()) {
        static const std::vector<std::string> known = {"provider", "model", "analysis_prompt_version",
                                                       "provider_order", "prompts"};
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            throw std::invalid_argument("unknown setting ai." + key);
        }
    }
    return settings;
}

}  // namespace feltmark::server
