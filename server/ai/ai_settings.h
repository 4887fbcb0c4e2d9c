#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace feltmark::server {

// A ready-made question the coach panel offers.
struct QuickPrompt {
    std::string key;
    std::string title;
    std::string prompt;
    std::int64_t sortOrder = 0;
};

// What the service tells desktops about AI coaching, from the server's configuration.
struct AiSettings {
    std::vector<std::string> providerOrder;
    std::string provider;
    std::string model;
    std::string analysisPromptVersion = "1";
    std::vector<QuickPrompt> prompts = defaultQuickPrompts();

    static std::vector<QuickPrompt> defaultQuickPrompts();
};

// Reads the "ai" object of the config file over the defaults; raises std::invalid_argument
// naming the offending key.
AiSettings readAiSettings(const nlohmann::json& section);

}  // namespace feltmark::server
