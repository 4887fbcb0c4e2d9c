#pragma once

#include "core/models/session.h"
#include "core/util/text_buffer.h"

#include <simdjson.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace feltmark {

class WorkerPool;

// The stored form of a folder's sessions: {"version":1,"sessions":[...]}.
// {"version":1,"hero_name":...,"sessions":[...]}; the hero is the one the hands were
// parsed for, left out when not given.
std::string encodeSessionsPayload(const std::vector<Session>& sessions,
                                  const std::optional<std::string>& heroName = std::nullopt);

// The sessions of a stored payload, built a slice at a time so that a caller on an event
// loop can get control back between slices. Sessions are built in parallel, each hand
// keeping its players, actions, board and result undecoded.
class SessionPayloadReader {
public:
    // Finds the payload's version and the text of each session. Nothing when the version
    // is not 1. Raises FormatError when the text is not a payload object.
    static std::optional<SessionPayloadReader> open(TextBuffer json);

    std::size_t sessionCount() const { return ranges_.size(); }
    // The hero the stored hands were parsed for, when the payload names one.
    const std::optional<std::string>& heroName() const { return heroName_; }
    bool done() const { return sessions_.size() == ranges_.size(); }

    // Builds up to `count` further sessions on the pool's workers (never call it from one
    // of them). Raises FormatError for a session that does not read, such as one lacking
    // a required key. Returns whether sessions remain.
    bool buildNext(std::size_t count, WorkerPool& pool);

    // The sessions built so far, in payload order.
    std::vector<Session> takeSessions() { return std::move(sessions_); }

private:
    explicit SessionPayloadReader(TextBuffer json) : json_(std::move(json)) {}

    TextBuffer json_;
    std::vector<std::pair<std::size_t, std::size_t>> ranges_;  // offset, length
    std::vector<Session> sessions_;
    std::optional<std::string> heroName_;
};

}  // namespace feltmark
