#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace feltmark {

// The service's provisional guess at a leak in a hand not yet analysed.
struct AIHandPrediction {
    std::string handId;
    std::string predictionStatus = "missing";
    double mistakeProbability = 0;
    std::string likelyLeakType = "routine";
    std::int64_t analysisPriority = 0;
    std::string priorityTier = "background";

    bool operator==(const AIHandPrediction&) const = default;
};

// A leak that repeats across the hands of a session.
struct AILeakPattern {
    std::string title = "Repeated leak";
    std::string source = "provisional";
    std::string severity = "low";
    std::int64_t frequency = 0;
    std::int64_t flagged = 0;
    double estimatedEvLossBb = 0;
    double averageMistakeProbability = 0;
    std::vector<std::string> reviewHandIds;
    std::vector<std::string> confirmedHandIds;

    bool operator==(const AILeakPattern&) const = default;
};

// The leak patterns of one session; empty until the service answers.
struct AILeakPatternSummary {
    std::int64_t totalHands = 0;
    std::int64_t analyzedHands = 0;
    std::vector<AILeakPattern> patterns;

    bool operator==(const AILeakPatternSummary&) const = default;
};

// Hand id to the overall grade of its analysis, and to its prediction.
using AiGradeMap = std::map<std::string, std::string>;
using AiPredictionMap = std::map<std::string, AIHandPrediction>;

}  // namespace feltmark
