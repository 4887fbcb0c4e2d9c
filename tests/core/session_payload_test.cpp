/*
 * Tests SessionPayloadReader. The reader opens a sessions payload from a text buffer and reports
 * how many sessions it holds. Repeated buildNext calls then build the sessions in batches on a
 * worker pool, and takeSessions hands them over. The tests check that the reader finds the
 * sessions array whatever the whitespace, key order, escapes or extra keys, and they cover
 * malformed text, other versions and entries that are not objects.
 */
#include "core/services/session_payload.h"
#include "core/util/errors.h"
#include "core/util/worker_pool.h"
#include "tests/core/test_support.h"

#include <gtest/gtest.h>

namespace feltmark {
namespace {

std::optional<SessionPayloadReader> open(const std::string& json) {
    return SessionPayloadReader::open(TextBuffer(json));
}

TEST(SessionPayloadReader, findsTheSessionsWhateverTheLayout) {
    const std::string session = encodeSessionsPayload(
        {testing::makeSession("s1", LocalDateTime::fromParts(2024, 1, 15), {})});
    // Keeps everything from the '{' after the first "[{" up to, but not including, the last two
    // characters. For an encoding ending in "]}", that leaves exactly the one session object.
    const std::string body = session.substr(session.find("[{") + 1, session.size() - session.find("[{") - 3);
    struct Case {
        std::string json;
        std::size_t sessions;
    };
    const Case cases[] = {
        {R"({"version":1,"sessions":[]})", 0},
        {" {\n \"sessions\" : [ " + body + " , " + body + " ] ,\"version\":1.0 , \"extra\":{\"a\":[\"]\"]}} \n", 2},
        {R"({"\u0076ersion":1,"sessions":[)" + body + "]}", 1},
    };
    WorkerPool pool(2);
    for (const Case& c : cases) {
        std::optional<SessionPayloadReader> reader = open(c.json);
        ASSERT_TRUE(reader) << c.json;
        EXPECT_EQ(reader->sessionCount(), c.sessions);
        // Builds one session per call until buildNext reports nothing left.
        while (reader->buildNext(1, pool)) {
        }
        const std::vector<Session> sessions = reader->takeSessions();
        ASSERT_EQ(sessions.size(), c.sessions);
        for (const Session& read : sessions) EXPECT_EQ(read.id, "s1");
    }
}

// Broken text throws FormatError: a non-object root, no sessions key, trailing text, a trailing or
// missing comma, or a truncated session. Well-formed payloads with version 2 or a string version
// give no reader instead. Array entries that are not objects pass open and fail only when built.
TEST(SessionPayloadReader, rejectsWhatIsNotAPayload) {
    for (const std::string json : {R"([])", R"({"version":1})", R"({"version":1,"sessions":[]} x)",
                                   R"({"version":1,"sessions":[1,]})", R"({"version":1 "sessions":[]})",
                                   R"({"version":1,"sessions":[{"id":)"}) {
        EXPECT_THROW(open(json), FormatError) << json;
    }
    for (const std::string json : {R"({"version":2,"sessions":[]})", R"({"version":"1","sessions":[]})"}) {
        EXPECT_FALSE(open(json)) << json;
    }
    WorkerPool pool(1);
    std::optional<SessionPayloadReader> notObjects = open(R"({"version":1,"sessions":[[],"x"]})");
    ASSERT_TRUE(notObjects);
    EXPECT_THROW(notObjects->buildNext(2, pool), FormatError);
}

}  // namespace
}  // namespace feltmark
