#pragma once

#include "core/models/ai_overlay.h"

#include <qcoro/qcorotask.h>

#include <string>
#include <vector>

namespace feltmark {

// Asks the web service what it knows about the hands of one session. The session holder
// decides when to ask and caches the answers per session; the service client implements
// the requests. A failed request raises; the holder then keeps that overlay empty.
class AiOverlayFetcher {
public:
    virtual ~AiOverlayFetcher() = default;

    // Whether requests can be made now (a user is signed in).
    virtual bool canFetch() const = 0;

    // Overall grades of the analysed hands among these.
    virtual QCoro::Task<AiGradeMap> fetchGrades(std::vector<std::string> handIds) = 0;
    // Predictions worth showing for these hands.
    virtual QCoro::Task<AiPredictionMap> fetchPredictions(std::vector<std::string> handIds) = 0;
    // Leak patterns repeated across these hands.
    virtual QCoro::Task<AILeakPatternSummary> fetchLeakPatterns(std::vector<std::string> handIds) = 0;
};

}  // namespace feltmark
