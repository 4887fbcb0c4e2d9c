#pragma once

#include <chrono>
#include <optional>

namespace feltmark {

// When an upload to a signed address is tried again.
struct UploadRetryRule {
    static constexpr int maxAttempts = 3;
    // Signed addresses are issued for about an hour; past this point of a run they may
    // have expired, so an upload is not started any more.
    static constexpr std::chrono::minutes addressLifetime{50};

    // May an upload still start this long after the run's clock started?
    static bool mayStart(std::chrono::milliseconds sinceRunStart) { return sinceRunStart < addressLifetime; }

    // The wait after the failed attempt (counted from 1) before the next one; none after
    // the last.
    static std::optional<std::chrono::milliseconds> waitAfterFailure(int attempt) {
        if (attempt < 1 || attempt >= maxAttempts) return std::nullopt;
        return std::chrono::milliseconds(500 * attempt);
    }
};

}  // namespace feltmark
